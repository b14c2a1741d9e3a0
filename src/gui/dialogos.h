// The two message dialogs of the agent and the Apresentador that shows them.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStyle>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "support/xxumsg.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kv {

// What both dialogs share: an icon, two centred lines split by "#", a panel of buttons.
// The answer starts as the caller's default; a button overwrites it and closes the dialog,
// the close box leaves it.
class DialogoMensagem : public QDialog {
    Q_OBJECT

  public:
    // Shows `texto` modally; `resposta` in: the default, out: the answer.
    void Exibe(const std::string& texto, std::string& resposta);
    const std::string& Resposta() const { return resposta_; }

    QLabel* LbMensagem1;
    QLabel* LbMensagem2;

  protected:
    DialogoMensagem(const QString& caption, QStyle::StandardPixmap icone);
    QPushButton* NovoBotao(const char* nome, const QString& caption, const QString& dica,
                           const char* resposta);
    // Each time the dialog shows: which button Enter presses and which has the focus.
    virtual void Ativa() {}
    void showEvent(QShowEvent* evento) override;

    std::string resposta_;

  private:
    QHBoxLayout* botoes_;
};

// Confirmation: "Sim" / "Não" / "Cancelar"; Esc presses "Cancelar".
class Txxfmsg1 : public DialogoMensagem {
    Q_OBJECT

  public:
    Txxfmsg1();
    QPushButton* BTSIM;
    QPushButton* BtNAO;
    QPushButton* BTCancela;

  protected:
    void Ativa() override;
    void keyPressEvent(QKeyEvent* evento) override;
};

// Message: one "OK".
class Txxfmsg2 : public DialogoMensagem {
    Q_OBJECT

  public:
    Txxfmsg2();
    QPushButton* BtOK;

  protected:
    void Ativa() override;
};

class JanelaPrincipal;

// Shows the dialogs on the GUI thread; a caller on another thread (the run) waits for the
// answer.
class ApresentadorQt : public QObject, public Apresentador {
    Q_OBJECT

  public:
    ApresentadorQt();
    ~ApresentadorQt() override;

    void Apresenta(TipoDialogo tipo, const std::string& texto, std::string& resposta) override;

    // The window the dialogs belong to: it gets the focus back when a dialog closes. When it
    // is leaving the program, the dialogs stop waiting for answers (Encerra).
    void DefineJanela(JanelaPrincipal* janela);

    Txxfmsg1& Confirmacao() { return *msg1_; }
    Txxfmsg2& Mensagem() { return *msg2_; }

  public slots:
    // The program is ending: a dialog on screen closes with its default answer, and later
    // messages go to stderr with the default answer, so that no run waits on one.
    void Encerra();

  private:
    void ApresentaAqui(TipoDialogo tipo, const std::string& texto, std::string& resposta);

    std::unique_ptr<Txxfmsg1> msg1_;
    std::unique_ptr<Txxfmsg2> msg2_;
    // Dialogs made for a message while the shared one of its kind was still open.
    std::vector<DialogoMensagem*> extras_;
    QPointer<JanelaPrincipal> janela_;
    std::atomic<bool> encerrando_{false};
    ApresentadorConsole console_{stderr};
};

}  // namespace kv
