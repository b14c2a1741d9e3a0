/*
 * Checks which answer a caller gets back from the confirmation and message dialogs, what they
 * display, and how they behave when a second thread asks. Mensagens holds its caller until the
 * dialog is answered, so the answer must be arranged before the call. Responde queues one action
 * for the dialog, while the tests with threads leave a repeating timer running; both fire inside
 * the event loop that turns while the dialog is open. What was seen comes back through locals
 * captured by reference, and what a thread wrote is checked only after it is joined.
 */
#include "gui/dialogos.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "ambiente_gui.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste_gui::Espera;
using teste_gui::Tecla;

// Runs `acao` on the dialog as soon as it is up, then returns what the caller got.
std::string Responde(ApresentadorQt& apresentador, TipoDialogo tipo, const std::string& texto,
                     const std::string& padrao, std::function<void(DialogoMensagem&)> acao) {
    // One cast is enough: it makes the base class the type of the whole expression, and the other
    // dialog converts to it.
    DialogoMensagem& dialogo = tipo == TipoDialogo::Confirmacao
                                   ? static_cast<DialogoMensagem&>(apresentador.Confirmacao())
                                   : apresentador.Mensagem();
    // Queued before the blocking call below, so it fires in the dialog's own loop. Espera covers a
    // timer that fires before the dialog is visible; if it stays hidden for all 400 rounds, acao
    // is not run. acao is copied into the lambda, while dialogo refers to the presenter's object.
    QTimer::singleShot(0, [&dialogo, acao] {
        if (Espera([&dialogo] { return dialogo.isVisible(); })) acao(dialogo);
    });
    Mensagens mensagens(apresentador);
    return tipo == TipoDialogo::Confirmacao ? mensagens.Confirma_Mensagem(texto, padrao)
                                            : mensagens.Mostra_Mensagem(texto, padrao);
}

// sendEvent delivers to exactly the widget it is given, so the key goes where the dialog's
// keyboard focus is, or to the dialog itself when there is none. A key the focused button ignores
// travels up to its parents, which is how Esc can reach the dialog.
void AoFoco(DialogoMensagem& d, int tecla) {
    QWidget* foco = d.focusWidget() != nullptr ? d.focusWidget() : &d;
    Tecla(foco, tecla, tecla == Qt::Key_Escape ? QString("\x1b") : QString("\r"));
}

TEST(Dialogos, RespostasPorTeclaBotaoECaixaDeFechar) {
    ApresentadorQt apresentador;
    struct Caso {
        const char* nome;
        TipoDialogo tipo;
        const char* padrao;
        std::function<void(DialogoMensagem&)> acao;
        const char* resposta;
    };
    const auto tecla = [](int t) { return [t](DialogoMensagem& d) { AoFoco(d, t); }; };
    // The lookup is by object name, not caption; a name that matches nothing gives a null pointer,
    // and click() on it would crash.
    const auto botao = [](const char* nome) {
        return [nome](DialogoMensagem& d) { d.findChild<QPushButton*>(nome)->click(); };
    };
    const auto fecha = [](DialogoMensagem& d) { d.close(); };
    // Esc and the close box differ: with default N, Esc answers C and closing answers N. Enter
    // gives the default, an empty one counting as N in a confirmation. A message closed with an
    // empty default returns it empty.
    const Caso casos[] = {
        {"Enter no padrao N", TipoDialogo::Confirmacao, "N", tecla(Qt::Key_Return), "N"},
        {"Enter no padrao S", TipoDialogo::Confirmacao, "S", tecla(Qt::Key_Return), "S"},
        {"Enter no padrao vazio", TipoDialogo::Confirmacao, "", tecla(Qt::Key_Return), "N"},
        {"Esc", TipoDialogo::Confirmacao, "N", tecla(Qt::Key_Escape), "C"},
        {"caixa de fechar", TipoDialogo::Confirmacao, "N", fecha, "N"},
        {"Sim", TipoDialogo::Confirmacao, "N", botao("BTSIM"), "S"},
        {"Cancelar", TipoDialogo::Confirmacao, "S", botao("BTCancela"), "C"},
        {"OK por Enter", TipoDialogo::Mensagem, "S", tecla(Qt::Key_Return), "S"},
        {"OK fechado", TipoDialogo::Mensagem, "", fecha, ""},
    };
    // All rows share one presenter, so a default left over from the row before would show: the
    // second row expects S right after an N.
    for (const auto& c : casos) {
        EXPECT_EQ(Responde(apresentador, c.tipo, "Deseja realmente atualizar os dados agora ?",
                           c.padrao, c.acao),
                  c.resposta)
            << c.nome;
    }
}

TEST(Dialogos, TextosDosDialogosEDuasLinhas) {
    ApresentadorQt apresentador;
    Txxfmsg1& confirma = apresentador.Confirmacao();
    EXPECT_EQ(confirma.windowTitle(), QString::fromUtf8("Confirmação"));
    EXPECT_EQ(confirma.BTSIM->text(), "&Sim");
    EXPECT_EQ(confirma.BtNAO->text(), QString::fromUtf8("&Não"));
    EXPECT_EQ(confirma.BTCancela->text(), "&Cancelar");
    EXPECT_EQ(confirma.BTSIM->toolTip(), QString::fromUtf8("Confirma a opção"));
    EXPECT_EQ(confirma.BtNAO->toolTip(), QString::fromUtf8("Cancela a opção"));
    EXPECT_EQ(apresentador.Mensagem().windowTitle(), "Mensagem");
    EXPECT_EQ(apresentador.Mensagem().BtOK->text(), "OK");

    // The default button and the focus follow the default answer.
    QString linha1, linha2;
    bool naoPadrao = false, naoFoco = false;
    Responde(apresentador, TipoDialogo::Confirmacao,
             cp1252("Não foi possível executar#") + "UPDATE KVTBCO SET DESCRI='#'", "N",
             [&](DialogoMensagem& d) {
                 // The labels and focus are read while the dialog is up; close() then ends the
                 // call, without which Responde would not return.
                 linha1 = d.LbMensagem1->text();
                 linha2 = d.LbMensagem2->text();
                 naoPadrao = confirma.BtNAO->isDefault() && !confirma.BTSIM->isDefault();
                 naoFoco = d.focusWidget() == confirma.BtNAO;
                 d.close();
             });
    // The first "#" splits the text and is dropped; the later one, inside the quotes, stays in the
    // second line.
    EXPECT_EQ(linha1, QString::fromUtf8("Não foi possível executar"));
    EXPECT_EQ(linha2, "UPDATE KVTBCO SET DESCRI='#'");
    EXPECT_TRUE(naoPadrao);
    EXPECT_TRUE(naoFoco);

    // A message without "#" after a two-line one: the second line is empty. A carriage return
    // breaks the line.
    Responde(apresentador, TipoDialogo::Confirmacao, "Uma\rlinha", "S", [&](DialogoMensagem& d) {
        linha1 = d.LbMensagem1->text();
        linha2 = d.LbMensagem2->text();
        naoPadrao = confirma.BtNAO->isDefault();
        d.close();
    });
    EXPECT_EQ(linha1, "Uma\nlinha");
    EXPECT_EQ(linha2, "");
    // The N call left this true, so false shows that the default button moved with the new answer.
    EXPECT_FALSE(naoPadrao);

    // A database's message with escapes and a tab: shown, not obeyed.
    Responde(apresentador, TipoDialogo::Mensagem, "Erro#\x1B]0;pwned\x07\tX\x7F", "S",
             [&](DialogoMensagem& d) {
                 linha2 = d.LbMensagem2->text();
                 d.close();
             });
    // Control bytes turn into a backslash, x and two hex digits, the tab included (09); printable
    // characters such as "]0;pwned" and X pass unchanged.
    EXPECT_EQ(linha2, "\\x1B]0;pwned\\x07\\x09X\\x7F");
}

// The run asks from its own thread: the dialog still opens on the GUI thread and the caller
// waits for the answer.
TEST(Dialogos, PerguntaDeOutraThread) {
    ApresentadorQt apresentador;
    Mensagens mensagens(apresentador);
    QTimer respondedor;
    QObject::connect(&respondedor, &QTimer::timeout, [&] {
        if (apresentador.Confirmacao().isVisible()) apresentador.Confirmacao().BTSIM->click();
    });
    respondedor.start(5);
    std::string resposta;
    // A plain bool is enough: the queued call sets it on the timer's thread, the same one that
    // reads it in Espera.
    bool pronto = false;
    std::thread run([&] {
        resposta = mensagens.Confirma_Mensagem("Continuar?", "N");
        QMetaObject::invokeMethod(
            &respondedor, [&] { pronto = true; }, Qt::QueuedConnection);
    });
    // Events must keep running here: joining straight away would block the GUI thread that has to
    // open the dialog.
    const bool terminou = Espera([&] { return pronto; }, 4000);
    // After a failed wait the thread may still be held by the dialog, and join() would then never
    // return.
    if (!terminou) apresentador.Confirmacao().BTSIM->click();
    run.join();
    EXPECT_TRUE(terminou);
    EXPECT_EQ(resposta, "S");
}

// A message from the run while the window shows one of the same kind: each is shown and
// answered, none returns unseen.
TEST(Dialogos, DuasMensagensAoMesmoTempo) {
    ApresentadorQt apresentador;
    Mensagens mensagens(apresentador);
    // Atomic because the run's thread sets it while the timer reads it on the GUI thread.
    std::atomic<bool> daRunRespondida{false};
    std::string respostaDaRun;
    std::thread run;
    std::vector<std::string> vistas;
    QTimer respondedor;
    QObject::connect(&respondedor, &QTimer::timeout, [&] {
        // Two messages can be up as separate windows, so they are counted among the top-level
        // widgets instead of asking the presenter for its one.
        std::vector<Txxfmsg2*> abertas;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<Txxfmsg2*>(w); m != nullptr && m->isVisible())
                abertas.push_back(m);
        // joinable() turns true once the thread is started and stays so until join(), so the run
        // asks only once.
        if (abertas.size() == 1 && !run.joinable()) {
            // The first is up: now the run asks too.
            run = std::thread([&] {
                respostaDaRun = mensagens.Mostra_Mensagem("da run", "");
                daRunRespondida = true;
            });
        } else if (abertas.size() == 2) {
            // Both on screen: answer the run's, then the window's.
            for (Txxfmsg2* m : abertas)
                if (m->LbMensagem1->text() == "da run") {
                    vistas.push_back(m->LbMensagem1->text().toStdString());
                    m->BtOK->click();
                }
        } else if (abertas.size() == 1 && daRunRespondida) {
            // Between the click on "da run" and the flag being set, one message is open and no
            // branch applies; that tick does nothing.
            vistas.push_back(abertas[0]->LbMensagem1->text().toStdString());
            abertas[0]->BtOK->click();
        }
    });
    respondedor.start(5);
    const std::string daJanela = mensagens.Mostra_Mensagem("da janela", "");
    respondedor.stop();
    // Joined before its answer is read; the check avoids the exception join() throws if the thread
    // was never started.
    if (run.joinable()) run.join();
    EXPECT_EQ(vistas, (std::vector<std::string>{"da run", "da janela"}));
    EXPECT_EQ(respostaDaRun, "S");
    EXPECT_EQ(daJanela, "S");
}

}  // namespace
}  // namespace kv
