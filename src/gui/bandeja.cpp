/*
 * Paints the notification icon's state pictures and keeps the icon, tooltip and menu in step with
 * the agent. The constructor hooks into the agent's callbacks and observer lists, and the
 * destructor takes the hooks out. Changes may arrive on the run's thread; Agenda and NaInterface
 * carry them to the GUI thread, where Aplica reads the state afresh from the model instead of
 * receiving it.
 */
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
    // Without a history there is no badge, so the mark is centred on the full square; the other
    // states centre it in a 26 by 24 box, up and left of the corner.
    if (estado == EstadoBandeja::SemHistorico) {
        g.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "Kv");
        return QIcon(p);
    }
    g.drawText(QRect(0, 0, 26, 24), Qt::AlignCenter, "Kv");

    // The badge covers 17 to 32 both ways, so its centre is 24.5; the strokes below are placed
    // around that point and must move with it.
    const QRectF selo(17, 17, 15, 15);
    const auto corSelo = CorDoSelo(estado);
    const QColor cor = corSelo ? QColor(corSelo->R, corSelo->G, corSelo->B) : QColor();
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
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock: start 90 is the top, and a sweep of 270 leaves the upper right quarter
            // open.
            g.drawArc(QRectF(20.5, 20.5, 8, 8), 90 * 16, 270 * 16);
            g.drawLine(QPointF(24.5, 20.5), QPointF(27, 19));
            g.drawLine(QPointF(24.5, 20.5), QPointF(26.5, 22.5));
            break;
        }
        case EstadoBandeja::Falha:  // an exclamation mark
            g.drawLine(QPointF(24.5, 20.5), QPointF(24.5, 25.5));
            g.drawPoint(QPointF(24.5, 28.5));
            break;
        case EstadoBandeja::Cancelada:  // two bars: stopped
            g.drawLine(QPointF(22.5, 21), QPointF(22.5, 28));
            g.drawLine(QPointF(26.5, 21), QPointF(26.5, 28));
            break;
        case EstadoBandeja::SemHistorico:
            break;
    }
    return QIcon(p);
}

}  // namespace

const QIcon& Bandeja::Icone(EstadoBandeja estado) {
    // Painted once, at the first call, which needs the QApplication to exist since QPixmap depends
    // on it. The state's numeric value is the index, so this order must follow the enum's.
    static const std::array<QIcon, 5> icones{
        Desenha(EstadoBandeja::SemHistorico), Desenha(EstadoBandeja::OK),
        Desenha(EstadoBandeja::Executando), Desenha(EstadoBandeja::Falha),
        Desenha(EstadoBandeja::Cancelada)};
    return icones[static_cast<std::size_t>(estado)];
}

Bandeja::Bandeja(JanelaPrincipal& janela, Agente& agente, QSystemTrayIcon* icone)
    : janela_(janela),
      agente_(agente),
      modelo_(agente.Janela),
      situacao_(agente.Situacao),
      icone_(icone) {
    // The window is the parent and deletes the menu; setContextMenu does not take ownership.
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

    // The earlier handler is kept aside, not called, until the destructor puts it back.
    avisoAnterior_ = std::exchange(agente_.Diario.Aviso,
                                   [this](const std::string& texto) { AvisoDoDiario(texto); });
    situacao_.AoMudar = [this] { Agenda(); };
    situacao_.AoNotificar = [this](const Balao& b) { NaInterface([this, b] { Notifica(b); }); };
    agente_.Atualizacao.Eventos.Observa(this);
    modelo_.Observa(this);
    Aplica();
}

// Takes out the hooks that captured this object before its members go. Calls still queued need no
// handling: Qt drops events posted to a destroyed QObject.
Bandeja::~Bandeja() {
    modelo_.DeixaDeObservar(this);
    agente_.Atualizacao.Eventos.DeixaDeObservar(this);
    situacao_.AoMudar = nullptr;
    situacao_.AoNotificar = nullptr;
    agente_.Diario.Aviso = std::move(avisoAnterior_);
}

// Runs f at once on the GUI thread, otherwise queues it and returns without waiting, so f must own
// what it uses: the callers capture balloon and text by value.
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
    // exchange returns the old value: the first change posts an update, and later ones return here
    // until it starts. A hundred rows during one busy moment cost one repaint.
    if (atualizacaoPendente_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before Aplica reads the model, so a change landing meanwhile posts a new
            // update. Cleared afterwards, that change could be lost.
            atualizacaoPendente_ = false;
            Aplica();
        },
        Qt::QueuedConnection);
}

void Bandeja::FimAtualizacao(const ExecucaoRegistrada&) {
    // The journal holds the run now.
    NaInterface([this] {
        if (PaginaHistorico* pagina = janela_.Historico()) pagina->Recarrega();
    });
}

void Bandeja::ControleAlterado(const EstadoControle& e) {
    // The menu's "Atualizar" follows the button.
    if (e.Nome == "BtAtualizar") Agenda();
}

void Bandeja::Notifica(const Balao& b) {
    const QString titulo = ParaQt(b.Titulo), texto = ParaQtLinhas(b.Texto);
    if (icone_ != nullptr && QSystemTrayIcon::supportsMessages())
        icone_->showMessage(titulo, texto,
                            b.Falha ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information,
                            20000);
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
    estado_ = situacao_.Estado();
    dica_ = ParaQtLinhas(situacao_.Dica());
    atualizar_->setEnabled(modelo_.BtAtualizar.Enabled());
    // The QPointer turns null if the icon is destroyed first.
    if (icone_ != nullptr) {
        icone_->setIcon(Icone(estado_));
        icone_->setToolTip(dica_);
    }
}

}  // namespace kv
