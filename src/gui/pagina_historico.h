// The "Histórico" page: the last runs from the run journal, newest first; selecting one shows
// its failure lines.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "shell/historico.h"

class QLabel;
class QPlainTextEdit;
class QTreeWidget;

namespace kv {

class PaginaHistorico : public QWidget {
    Q_OBJECT

  public:
    explicit PaginaHistorico(std::string pastaPrograma, QWidget* parent = nullptr);

    // Columns of the list.
    enum Coluna { Data, Origem, Resultado, Registros, Inc, Alt, Recusados, Duracao, Colunas };
    static constexpr std::size_t Maximo = 500;

    QTreeWidget* Lista() const { return lista_; }
    QPlainTextEdit* Detalhes() const { return detalhes_; }
    // The runs as listed, newest first.
    const std::vector<ExecucaoRegistrada>& Execucoes() const { return execucoes_; }

  public slots:
    // Reads the journal again.
    void Recarrega();
    // A warning about the journal itself, kept in view on the page.
    void Avisa(const QString& texto);

  protected:
    void showEvent(QShowEvent* evento) override;

  private:
    void MostraDetalhes();

    std::string pasta_;
    QLabel* aviso_;
    QTreeWidget* lista_;
    QPlainTextEdit* detalhes_;
    std::vector<ExecucaoRegistrada> execucoes_;
};

}  // namespace kv
