// The main window on screen: renders every control of Tkvfini and feeds user input back.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <string>

#include "shell/kvuini.h"

class QLabel;
class QLineEdit;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;

namespace kv {

class ExecutorQt;
class PaginaHistorico;

class JanelaPrincipal : public QMainWindow, public ObservadorJanela {
    Q_OBJECT

  public:
    explicit JanelaPrincipal(Tkvfini& modelo, QWidget* parent = nullptr);
    ~JanelaPrincipal() override;

    // Model -> widgets; any thread (changes from another thread are applied on the GUI thread).
    void ControleAlterado(const EstadoControle& estado) override;
    void CaptionAlterado(const std::string& caption) override;
    void PaginaAlterada(int indice) override;
    void VisibilidadeAlterada(bool visivel) override;
    void Repintar() override;

    // The widget that shows the control `nome` (objectName = control name).
    QWidget* Widget(const std::string& nome) const;
    // Null where the desktop has no notification area.
    QSystemTrayIcon* Bandeja() const { return CoolTrayIcon1; }
    // The "Histórico" page (the run journal).
    PaginaHistorico* Historico() const { return historico_; }

    // A dialog of the program has just closed over the window (called before its caller
    // goes on): the activation sequence runs, when the window is on screen.
    void DialogoFechado();

  public slots:
    // A click on the notification-area icon.
    void MostraDaBandeja();

  signals:
    // BtSaida or the title-bar close: the program ends.
    void Encerrado();
    // The window was closed during a run: the program ends when the run has concluded, and
    // nothing may wait for an answer meanwhile.
    void Saindo();

  protected:
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void changeEvent(QEvent* evento) override;

  private:
    QWidget* MontaTitulo();
    QWidget* MontaPrincipal();
    QWidget* MontaArquivos();
    QWidget* MontaProgramacao();
    QWidget* MontaProgresso();
    QWidget* MontaRodape();
    void MontaBandeja();

    // Widgets for the model's controls, named and wired to it.
    QLabel* Rot(Rotulo& r);
    QWidget* Campo(CampoTexto& c);
    QWidget* Marca(CaixaMarca& c);
    QWidget* Bot(Botao& b);
    QWidget* Luz_(Luz& l);
    QWidget* Bar(Barra& b);
    void Registra(Controle& c, QWidget* w);

    void Aplica(const EstadoControle& estado);
    // Back on screen after being hidden or minimised by the model.
    void Reapareceu();
    void SaiuDoCampo(QLineEdit* campo, Qt::FocusReason motivo);
    template <class F>
    void NaJanela(F&& f);

    Tkvfini& modelo_;
    // The activation's database steps, on a thread of their own.
    ExecutorQt* executorAtivacao_ = nullptr;
    std::map<std::string, QWidget*> widgets_;
    QTabWidget* Pagina = nullptr;
    QTimer* Timer1 = nullptr;
    QSystemTrayIcon* CoolTrayIcon1 = nullptr;
    // Not activated since it was first shown, or since it was hidden or minimised.
    bool ativacaoPendente_ = true;
    bool fechando_ = false;
    // The run journal: the "Histórico" page.
    PaginaHistorico* historico_ = nullptr;
};

}  // namespace kv
