#include "gui/bandeja.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <array>
#include <utility>

#include "gui/janela_principal.h"
#include "gui/pagina_historico.h"
#include "gui/texto_qt.h"
#include "shell/agente.h"

namespace kv {

namespace {

// The program's mark with a badge in the corner that says the state. Drawn: no image files.
QIcon Desenha(EstadoBandeja estado) {
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 64, 128));
    g.drawRoundedRect(1, 1, 30, 30, 6, 6);
    g.setPen(Qt::white);
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(15);
    g.setFont(f);
    if (estado == EstadoBandeja::SemHistorico) {
        g.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "Kv");
        return QIcon(p);
    }
    g.drawText(QRect(0, 0, 26, 24), Qt::AlignCenter, "Kv");

    const QRectF selo(17, 17, 15, 15);
    QColor cor;
    switch (estado) {
        case EstadoBandeja::OK:
            cor = QColor(0, 150, 0);
            break;
        case EstadoBandeja::Executando:
            cor = QColor(0, 120, 215);
            break;
        case EstadoBandeja::Falha:
            cor = QColor(220, 0, 0);
            break;
        case EstadoBandeja::SemHistorico:
            break;
    }
    g.setPen(QPen(Qt::white, 1.5));
    g.setBrush(cor);
    g.drawEllipse(selo);
    QPen traco(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(traco);
    g.setBrush(Qt::NoBrush);
    switch (estado) {
        case EstadoBandeja::OK: {  // a tick
            QPainterPath v;
            v.moveTo(20.5, 24.5);
            v.lineTo(23.5, 27.5);
            v.lineTo(28.5, 21);
            g.drawPath(v);
            break;
        }
        case EstadoBandeja::Executando: {  // an open circle with an arrow head
            g.drawArc(QRectF(20.5, 20.5, 8, 8), 90 * 16, 270 * 16);
            g.drawLine(QPointF(24.5, 20.5), QPointF(27, 19));
            g.drawLine(QPointF(24.5, 20.5), QPointF(26.5, 22.5));
            break;
        }
        case EstadoBandeja::Falha:  // an exclamation mark
            g.drawLine(QPointF(24.5, 20.5), QPointF(24.5, 25.5));
            g.drawPoint(QPointF(24.5, 28.5));
            break;
        case EstadoBandeja::SemHistorico:
            break;
    }
    return QIcon(p);
}

// A long database message would make a tooltip of many lines.
std::string Curto(std::string s, std::size_t n) {
    if (s.size() > n) s = s.substr(0, n - 3) + "...";
    return s;
}

}  // namespace

const QIcon& Bandeja::Icone(EstadoBandeja estado) {
    static const std::array<QIcon, 4> icones{
        Desenha(EstadoBandeja::SemHistorico), Desenha(EstadoBandeja::OK),
        Desenha(EstadoBandeja::Executando), Desenha(EstadoBandeja::Falha)};
    return icones[static_cast<std::size_t>(estado)];
}

Bandeja::Bandeja(JanelaPrincipal& janela, Agente& agente, QSystemTrayIcon* icone)
    : janela_(janela), agente_(agente), modelo_(agente.Janela), icone_(icone) {
    // Where the last runs left the agent, from the journal: a run of another process that is
    // still going is not this program's state.
    const auto historico = LeHistorico(modelo_.PastaPrograma, 50);
    for (auto it = historico.rbegin(); it != historico.rend(); ++it)
        if (it->Terminada()) {
            ultima_ = *it;
            break;
        }
    if (ultima_) {
        ultimaFalhou_ = ultima_->Falhou();
        estado_ = ultimaFalhou_ ? EstadoBandeja::Falha : EstadoBandeja::OK;
    }

    menu_ = new QMenu(&janela_);
    menu_->setObjectName("MnBandeja");
    atualizar_ = menu_->addAction("Atualizar");
    atualizar_->setObjectName("AcAtualizar");
    // The same confirmation as the button.
    connect(atualizar_, &QAction::triggered, this, [this] { modelo_.Clica("BtAtualizar"); });
    QAction* mostrar = menu_->addAction("Mostrar");
    mostrar->setObjectName("AcMostrar");
    connect(mostrar, &QAction::triggered, this, [this] { janela_.MostraDaBandeja(); });
    menu_->addSeparator();
    QAction* sair = menu_->addAction("Sair");
    sair->setObjectName("AcSair");
    connect(sair, &QAction::triggered, this, [this] { janela_.close(); });
    if (icone_ != nullptr) icone_->setContextMenu(menu_);

    avisoAnterior_ = std::exchange(agente_.Diario.Aviso,
                                   [this](const std::string& texto) { AvisoDoDiario(texto); });
    agente_.Atualizacao.Eventos.Observa(this);
    modelo_.Observa(this);
    if (agente_.Atualizacao.Eventos.EmAndamento()) estado_ = EstadoBandeja::Executando;
    Aplica();
}

Bandeja::~Bandeja() {
    modelo_.DeixaDeObservar(this);
    agente_.Atualizacao.Eventos.DeixaDeObservar(this);
    agente_.Diario.Aviso = std::move(avisoAnterior_);
}

template <class F>
void Bandeja::NaInterface(F&& f) {
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
}

void Bandeja::Agenda() {
    // From the run's thread, a row at a time: one update waiting is enough.
    if (QThread::currentThread() == thread()) {
        Aplica();
        return;
    }
    if (atualizacaoPendente_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            atualizacaoPendente_ = false;
            Aplica();
        },
        Qt::QueuedConnection);
}

void Bandeja::InicioAtualizacao(const ExecucaoRegistrada&) {
    {
        std::lock_guard lock(mutex_);
        grupo_.clear();
        nome_.clear();
        linha_.clear();
        subLinha_.clear();
    }
    NaInterface([this] {
        estado_ = EstadoBandeja::Executando;
        Aplica();
    });
}

void Bandeja::FimAtualizacao(const ExecucaoRegistrada& execucao) {
    NaInterface([this, execucao] { Concluida(execucao); });
}

void Bandeja::ControleAlterado(const EstadoControle& e) {
    const std::string& n = e.Nome;
    std::string* campo = n == "LbMensagem" ? &grupo_
                         : n == "LbNome1"  ? &nome_
                         : n == "LbQuant1" ? &linha_
                         : n == "LbQuant2" ? &subLinha_
                                           : nullptr;
    if (campo != nullptr) {
        {
            std::lock_guard lock(mutex_);
            *campo = e.Texto;
        }
        Agenda();
    } else if (n == "LbDataProxAtu" || n == "LbHoraProxAtu" || n == "BtAtualizar") {
        Agenda();
    }
}

void Bandeja::Concluida(const ExecucaoRegistrada& execucao) {
    ultima_ = execucao;
    const bool falhou = execucao.Falhou();
    estado_ = falhou ? EstadoBandeja::Falha : EstadoBandeja::OK;
    Aplica();
    // One balloon per change: a failure after a run that ended well (or the first run of all),
    // and the first run that ends well again; none for a failure that repeats.
    if (falhou != ultimaFalhou_) {
        std::string texto = ResumoExecucao(execucao);
        if (falhou) {
            if (!execucao.Falhas.empty())
                texto += "\n" + Curto(TextoOcorrencia(execucao.Falhas.front()), 200);
            Notifica(ParaQt(cp1252("Falha na última Atualização")), ParaQt(texto), true);
        } else {
            Notifica(ParaQt(cp1252("Atualização OK")),
                     ParaQt(cp1252("As atualizações voltaram a funcionar.\n") + texto), false);
        }
    }
    ultimaFalhou_ = falhou;
    if (PaginaHistorico* pagina = janela_.Historico()) pagina->Concluida(execucao);
}

void Bandeja::Notifica(const QString& titulo, const QString& texto, bool falha) {
    if (icone_ != nullptr && QSystemTrayIcon::supportsMessages())
        icone_->showMessage(
            titulo, texto, falha ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information, 20000);
    emit Notificado(titulo, texto);
}

void Bandeja::AvisoDoDiario(const std::string& texto) {
    NaInterface([this, t = ParaQt(texto)] {
        janela_.statusBar()->showMessage(t, 60000);
        if (PaginaHistorico* pagina = janela_.Historico()) pagina->Avisa(t);
        if (icone_ != nullptr && QSystemTrayIcon::supportsMessages())
            icone_->showMessage("KvNETw8", t, QSystemTrayIcon::Warning, 20000);
    });
}

void Bandeja::Aplica() {
    std::string estado;
    switch (estado_) {
        case EstadoBandeja::Executando: {
            std::lock_guard lock(mutex_);
            estado = cp1252("Atualização em andamento");
            // The group, what it handles (subgroup, employee, company) and the row.
            if (!grupo_.empty()) {
                estado += ": " + grupo_;
                if (!nome_.empty()) estado += " - " + Curto(nome_, 60);
                const std::string& linha = subLinha_.empty() ? linha_ : subLinha_;
                if (!linha.empty()) estado += ", registro " + linha;
            }
            break;
        }
        case EstadoBandeja::OK:
        case EstadoBandeja::Falha:
            estado = cp1252("Última atualização: ") + ultima_->Inicio.DataCurta() + " " +
                     ultima_->Inicio.HoraCompleta().substr(0, 5) + " - " + ResumoExecucao(*ultima_);
            if (estado_ == EstadoBandeja::Falha && !ultima_->Falhas.empty())
                estado += "\n" + Curto(TextoOcorrencia(ultima_->Falhas.front()), 120);
            break;
        case EstadoBandeja::SemHistorico:
            estado = cp1252("Nenhuma atualização registrada");
            break;
    }
    std::string dica = std::string(Tkvfini::DicaBandeja) + "\n" + estado;
    std::string proxima = modelo_.LbDataProxAtu.Caption();
    const std::string hora = modelo_.LbHoraProxAtu.Caption();
    if (!hora.empty()) proxima += " " + hora;
    if (!proxima.empty()) dica += cp1252("\nPróxima atualização: ") + proxima;
    dica_ = ParaQt(dica);

    atualizar_->setEnabled(modelo_.BtAtualizar.Enabled());
    if (icone_ != nullptr) {
        icone_->setIcon(Icone(estado_));
        icone_->setToolTip(dica_);
    }
}

}  // namespace kv
