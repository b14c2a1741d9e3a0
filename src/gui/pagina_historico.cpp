/*
 * Shows the run journal as a list, with a text box for the failures of the current row. Recarrega
 * reads the journal into execucoes_ and rebuilds the tree in the same order, so the index of a row
 * is also the index of its run; MostraDetalhes relies on that. The page loads when it is built and
 * again at each show event.
 */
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
    // The selection is kept by Id, not by position, because new runs push the older ones down. It
    // must be taken before execucoes_ is replaced, while row and vector still match.
    if (QTreeWidgetItem* item = lista_->currentItem()) {
        const auto i = static_cast<std::size_t>(lista_->indexOfTopLevelItem(item));
        if (i < execucoes_.size()) selecionada = execucoes_[i].Id;
    }

    auto lidas = LeHistorico(pasta_, Maximo);
    // The reverse copy puts the last run read at index 0, which is the top row.
    execucoes_.assign(lidas.rbegin(), lidas.rend());

    lista_->clear();
    QTreeWidgetItem* atual = nullptr;
    for (const auto& e : execucoes_) {
        auto* item = new QTreeWidgetItem;
        const auto colunas = ColunasListaHistorico(e);
        // Colunas closes the enum, so it equals the number of columns, 8. A new column needs an
        // enumerator before it, a header label and a text from ColunasListaHistorico.
        for (int c = 0; c < Colunas; ++c)
            item->setText(c, ParaQt(colunas[static_cast<std::size_t>(c)]));
        item->setForeground(Resultado, ParaQColor(CorExecucao(e)));
        for (int c : {Registros, Inc, Alt, Recusados, Duracao})
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        lista_->addTopLevelItem(item);
        if (e.Id == selecionada) atual = item;
    }
    if (atual != nullptr) lista_->setCurrentItem(atual);
    // If the selected run has dropped out of the last 500, no row is made current above, and this
    // call empties the old details.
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
    detalhes_->setPlainText(ParaQtLinhas(DetalhesExecucao(e)));
}

}  // namespace kv
