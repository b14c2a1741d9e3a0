#include "gui/pagina_historico.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/texto_qt.h"

namespace kv {

namespace {

QColor ParaQColor(Cor c) {
    return QColor(c.R, c.G, c.B);
}

QString Numero(int n) {
    return QString::number(n);
}

// The counts of a run that never wrote its end are not known; one that never started has none.
bool TemContagem(const ExecucaoRegistrada& e) {
    return e.desfecho != Desfecho::EmAndamento && e.desfecho != Desfecho::Interrompida &&
           e.desfecho != Desfecho::PastaOcupada;
}

}  // namespace

PaginaHistorico::PaginaHistorico(std::string pastaPrograma, QWidget* parent)
    : QWidget(parent), pasta_(std::move(pastaPrograma)) {
    setObjectName("PgHistorico");
    auto* geral = new QVBoxLayout(this);

    aviso_ = new QLabel;
    aviso_->setObjectName("LbAvisoHistorico");
    aviso_->setTextFormat(Qt::PlainText);
    aviso_->setWordWrap(true);
    QPalette p = aviso_->palette();
    p.setColor(QPalette::WindowText, QColor(255, 0, 0));
    aviso_->setPalette(p);
    aviso_->hide();
    geral->addWidget(aviso_);

    lista_ = new QTreeWidget;
    lista_->setObjectName("LvHistorico");
    lista_->setRootIsDecorated(false);
    lista_->setUniformRowHeights(true);
    lista_->setAlternatingRowColors(true);
    lista_->setSelectionMode(QAbstractItemView::SingleSelection);
    lista_->setHeaderLabels({"Data", "Origem", "Resultado", "Registros", "Inc", "Alt", "Recusados",
                             QString::fromUtf8("Duração")});
    lista_->header()->setStretchLastSection(false);
    lista_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    geral->addWidget(lista_, 3);

    detalhes_ = new QPlainTextEdit;
    detalhes_->setObjectName("EdDetalhesHistorico");
    detalhes_->setReadOnly(true);
    detalhes_->setPlaceholderText(
        QString::fromUtf8("Selecione uma atualização para ver as suas falhas."));
    geral->addWidget(detalhes_, 2);

    connect(lista_, &QTreeWidget::currentItemChanged, this, [this] { MostraDetalhes(); });
    Recarrega();
}

void PaginaHistorico::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    Recarrega();
}

void PaginaHistorico::Recarrega() {
    // Keep the selected run selected.
    std::string selecionada;
    if (QTreeWidgetItem* item = lista_->currentItem()) {
        const auto i = static_cast<std::size_t>(lista_->indexOfTopLevelItem(item));
        if (i < execucoes_.size()) selecionada = execucoes_[i].Id;
    }

    auto lidas = LeHistorico(pasta_, Maximo);
    execucoes_.assign(lidas.rbegin(), lidas.rend());

    lista_->clear();
    QTreeWidgetItem* atual = nullptr;
    for (const auto& e : execucoes_) {
        auto* item = new QTreeWidgetItem;
        item->setText(Data, ParaQt(e.Inicio.DataCurta() + " " + e.Inicio.HoraCompleta()));
        item->setText(Origem, ParaQt(TextoGatilho(e.gatilho)));
        item->setText(Resultado, ParaQt(TextoDesfecho(e.desfecho)));
        item->setForeground(Resultado, ParaQColor(CorExecucao(e)));
        if (TemContagem(e)) {
            // A cancelled run handled part of what it selected.
            item->setText(Registros, e.desfecho == Desfecho::Cancelada && e.Tratados >= 0
                                         ? Numero(e.Tratados) + " de " + Numero(e.Lidos)
                                         : Numero(e.Lidos));
            item->setText(Inc, Numero(e.Incluidos));
            item->setText(Alt, Numero(e.Alterados));
            item->setText(Recusados, Numero(e.Recusados));
            item->setText(Duracao, ParaQt(TextoDuracao(e.Duracao)));
        }
        for (int c : {Registros, Inc, Alt, Recusados, Duracao})
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        lista_->addTopLevelItem(item);
        if (e.Id == selecionada) atual = item;
    }
    if (atual != nullptr) lista_->setCurrentItem(atual);
    MostraDetalhes();
}

void PaginaHistorico::Avisa(const QString& texto) {
    aviso_->setText(texto);
    aviso_->show();
}

void PaginaHistorico::MostraDetalhes() {
    QTreeWidgetItem* item = lista_->currentItem();
    const int i = item != nullptr ? lista_->indexOfTopLevelItem(item) : -1;
    if (i < 0 || static_cast<std::size_t>(i) >= execucoes_.size()) {
        detalhes_->clear();
        return;
    }
    const ExecucaoRegistrada& e = execucoes_[static_cast<std::size_t>(i)];
    std::string texto = cp1252("Atualização de ") + e.Inicio.DataCurta() + " " +
                        e.Inicio.HoraCompleta() + " (" + TextoGatilho(e.gatilho);
    if (!e.Modo.empty()) texto += ", modo " + e.Modo;
    texto += ")\n" + ResumoExecucao(e) + "\n";
    if (e.desfecho == Desfecho::Cancelada)
        texto += cp1252(
            "Cancelada antes do fim: os registros não tratados ficaram na fila para a próxima "
            "atualização.\n");
    if (e.desfecho == Desfecho::PastaOcupada)
        texto += cp1252(
            "Não iniciada: outra atualização desta pasta estava em andamento (a janela ou o "
            "--service); a próxima atualização programada tenta de novo.\n");
    if (e.desfecho == Desfecho::CanceladaAntes)
        texto += cp1252(
            "Parada pedida antes da exportação: nada foi exportado e a fila espera a "
            "próxima atualização.\n");
    if (e.desfecho == Desfecho::Interrompida)
        texto += cp1252(
            "O programa parou antes do fim da atualização (encerrado à força ou "
            "falta de energia); as linhas não tratadas continuam na fila.\n");
    if (!e.LinhasPorGrupo.empty()) {
        texto += "Registros por grupo:";
        for (const auto& [grupo, linhas] : e.LinhasPorGrupo)
            texto += " " + grupo + ": " + std::to_string(linhas) + ";";
        texto.back() = '\n';
    }
    texto += "\n";
    if (e.Falhas.empty()) {
        texto += "Nenhuma falha registrada.";
    } else {
        for (const auto& f : e.Falhas) texto += TextoOcorrencia(f) + "\n";
    }
    // Messages of a run nobody started by hand, which no dialog showed.
    if (!e.Avisos.empty()) {
        texto += "\n\nMensagens:\n";
        for (const auto& a : e.Avisos) texto += a + "\n";
    }
    detalhes_->setPlainText(ParaQtLinhas(texto));
}

}  // namespace kv
