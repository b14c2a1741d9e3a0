/*
 * Drives the main window through key events, clicks and model calls, and checks that the widgets
 * and the Tkvfini model follow each other in both directions. Every test gets a fresh fixture with
 * its own program folder, fixed clock, scripted message presenter and model. The window is then
 * built on that model and shown, and its first activation is what brings the files' values in, so
 * a test opens the window before it looks for widgets. Changes made on the window's own thread are
 * checked at once, while those that need the event loop are awaited with Espera or Assenta.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <thread>

#include "ambiente_gui.h"
#include "gui/dialogos.h"
#include "gui/janela_principal.h"
#include "gui/lampada.h"
#include "shell/programacao.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste_gui::Assenta;
using teste_gui::Espera;
using teste_gui::Tecla;

// %GRUPO% stands for the group file's path, known only once the test folder exists. Tuesday and
// Sunday are NAO and Saturday has its own times, so a test can tell a day that was loaded, clicked
// or copied from its neighbour.
const char* const IniExemplo =
    "IDEGRU=%GRUPO%\r\n"
    "ARQDLL=libfbclient.so.2\r\n"
    "ARQWOR=vardeln.fdb\r\n"
    "SEG=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n"
    "TER=NAO das 09:00 as 17:00 a cada 01:00 hrs\r\n"
    "QUA=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n"
    "QUI=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n"
    "SEX=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n"
    "SAB=SIM das 10:00 as 12:00 a cada 00:30 hrs\r\n"
    "DOM=NAO das 10:00 as 12:00 a cada 01:00 hrs\r\n"
    "ULT=15/03/2010 14:05 Segunda-feira\r\n"
    "MIN=00:05\r\n";

// The window on a program folder with a filled KvNETw8.ini and a group file.
class JanelaGuiTest : public ::testing::Test {
  protected:
    // The members, modelo included, are built before this body runs, so the files are written
    // after the model exists and reach it at the window's activation. The 7 is the length of
    // "%GRUPO%". With comIni false the folder gets neither file.
    explicit JanelaGuiTest(bool comIni = true) {
        if (comIni) {
            std::string ini = IniExemplo;
            ini.replace(ini.find("%GRUPO%"), 7, pasta.Arquivo("grupo.txt"));
            pasta.Grava("KvNETw8.ini", ini);
            pasta.Grava("grupo.txt",
                        "ARQDAD=/vardel/VardelD.FDB\r\nARQPAR=/vardel/VardelP.FDB\r\n");
        }
    }

    // Shows the window and waits for its first activation.
    void Abre(Apresentador* apresentador = nullptr) {
        // The presenter is swapped before the window is shown, because the activation itself can
        // raise a message.
        if (apresentador != nullptr) mensagens.TrocaApresentador(*apresentador);
        janela = std::make_unique<JanelaPrincipal>(modelo);
        QObject::connect(janela.get(), &JanelaPrincipal::Encerrado, [this] { ++encerrado; });
        janela->show();
        janela->activateWindow();
        // The program's caption marks the end of the first activation; values from the ini are not
        // to be checked before it. A failed ASSERT here leaves Abre, not the test that called it.
        ASSERT_TRUE(Espera([this] { return modelo.Caption() == Tkvfini::CaptionPrograma; }));
    }

    // A gtest ASSERT needs a void function, so a widget that is missing or of another type is
    // reported by name with EXPECT and the caller gets null.
    template <class W = QWidget>
    W* W_(const char* nome) {
        auto* w = janela->findChild<W*>(nome);
        EXPECT_NE(w, nullptr) << nome;
        return w;
    }

    // Counts the presses of every button of the window.
    int ContaBotoes() {
        // Connects the buttons that exist at the time of the call, so the window must be open
        // already. The tally is kept in cliques; the returned 0 is not the count.
        int* n = &cliques;
        for (auto* b : janela->findChildren<QPushButton*>())
            QObject::connect(b, &QPushButton::clicked, [n] { ++*n; });
        return 0;
    }

    // The order of these members matters: modelo is built from the clock, the messages and the
    // folder's path, and janela, declared after modelo, is destroyed before it.
    teste_gui::Pasta pasta;
    // A Tuesday: the title must end in 25.06.10, the weekday label must read "Terça-feira" and the
    // clock label 14:05:09.
    RelogioFixo relogio{DataHora{2025, 6, 10, 14, 5, 9}};
    ApresentadorRoteiro roteiro;
    Mensagens mensagens{roteiro};
    Tkvfini modelo{relogio, mensagens, pasta.Caminho(), "\\W"};
    std::unique_ptr<JanelaPrincipal> janela;
    int encerrado = 0;
    int cliques = 0;
};

TEST_F(JanelaGuiTest, PaginasBotoesETitulo) {
    Abre();
    auto* paginas = W_<QTabWidget>("Pagina");
    ASSERT_EQ(paginas->count(), 5);
    const char* titulos[] = {"Principal", "Arquivos", "Programação", "Progresso", "Histórico"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(paginas->tabText(i), QString::fromUtf8(titulos[i]));
    EXPECT_EQ(paginas->currentIndex(), 0);

    EXPECT_EQ(W_<QPushButton>("BtAtualizar")->text(), "Atualizar");
    EXPECT_EQ(W_<QPushButton>("BtSalvar")->text(), QString::fromUtf8("Salvar configyrações"));
    EXPECT_EQ(W_<QPushButton>("BtSaida")->text(), QString::fromUtf8("Saída"));
    // No run is going on, so there is nothing to cancel yet.
    EXPECT_FALSE(W_<QPushButton>("BtCancelar")->isEnabled());
    EXPECT_EQ(W_<QPushButton>("BtCancelar")->toolTip(), QString::fromUtf8("Cancela a opção"));
    EXPECT_EQ(W_<QLabel>("LbVersao")->text(), QString::fromUtf8("Atualização de dados Tarvo "));
    EXPECT_EQ(janela->windowTitle(), "KvNETw8 para Vardel V8 25.06.10");
    EXPECT_EQ(W_<QLabel>("LbDiaSem")->text(), QString::fromUtf8("Terça-feira"));
    EXPECT_EQ(W_<QLabel>("LbHora")->text(), "14:05:09");

    // Every control of the model has its widget, found by the control's name.
    for (Controle* c : modelo.Controles())
        EXPECT_NE(janela->findChild<QWidget*>(QString::fromStdString(c->Nome())), nullptr)
            << c->Nome();

    // No notification area offscreen: the window says so once and stays usable.
    if (janela->Bandeja() == nullptr) {
        EXPECT_EQ(janela->statusBar()->findChildren<QLabel*>("LbSemBandeja").size(), 1);
    }

    // Pictures of the pages, for a human look.
    for (int i = 0; i < paginas->count(); ++i) {
        // The page has to be the current one when the window is grabbed. The pictures go to the
        // working directory, and a failed save does not fail the test.
        paginas->setCurrentIndex(i);
        janela->grab().save(QString("janela-pagina%1.png").arg(i));
    }
}

TEST_F(JanelaGuiTest, ProgramacaoEArquivosVemDoIni) {
    Abre();
    EXPECT_EQ(W_<QLineEdit>("EdDasSEG")->text(), "08:00");
    EXPECT_EQ(W_<QLineEdit>("EdCadaSAB")->text(), "00:30");
    EXPECT_EQ(W_<QLineEdit>("EdAsDOM")->text(), "12:00");
    // Five characters are just enough for a time such as "12:00".
    EXPECT_EQ(W_<QLineEdit>("EdAsDOM")->maxLength(), 5);
    EXPECT_TRUE(W_<QCheckBox>("CkDiaSEG")->isChecked());
    EXPECT_FALSE(W_<QCheckBox>("CkDiaTER")->isChecked());
    EXPECT_EQ(W_<QCheckBox>("CkDiaTER")->text(), QString::fromUtf8("TERÇA"));
    EXPECT_EQ(W_<QPushButton>("BtDiaDOM")->toolTip(),
              QString::fromUtf8("Repete os dados do dia anterior"));
    // This path takes two steps: IDEGRU in the ini names grupo.txt, and ARQDAD in that file gives
    // the database.
    EXPECT_EQ(W_<QLineEdit>("EdArqDad")->text(), "/vardel/VardelD.FDB");
    EXPECT_TRUE(W_<QLineEdit>("EdArqDad")->isReadOnly());
    EXPECT_EQ(W_<QLabel>("LbVardelP")->text(), "/vardel/VardelP.FDB");
    // ULT holds date, time and weekday in one line; this label takes the date alone.
    EXPECT_EQ(W_<QLabel>("LbDataUltAtu")->text(), "15/03/2010");
    EXPECT_EQ(W_<QLabel>("LbDataUltAtu")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(JanelaGuiTest, EdicoesVoltamAoModelo) {
    Abre();
    auto* campo = W_<QLineEdit>("EdCadaQUA");
    campo->setFocus();
    // With "02:00" selected, the first key replaces the whole text and the second adds to it,
    // leaving "01". The model must have it right after the key, with no wait.
    campo->selectAll();
    Tecla(campo, Qt::Key_0, "0");
    Tecla(campo, Qt::Key_1, "1");
    EXPECT_EQ(modelo.Dia("QUA").EdCada.Text(), "01");

    auto* grupo = W_<QLineEdit>("EdIdeGru");
    grupo->setFocus();
    // Moves the cursor to the end without selecting, so the typed letter is added to the path
    // instead of replacing it. The model keeps cp1252 text, where "ç" is one byte, hence the
    // conversion in the comparison.
    grupo->end(false);
    Tecla(grupo, Qt::Key_Ccedilla, QString::fromUtf8("ç"));
    EXPECT_EQ(modelo.EdIdeGru.Text(), pasta.Arquivo("grupo.txt") + cp1252("ç"));

    // Tuesday is NAO in the ini, so one click turns it on.
    W_<QCheckBox>("CkDiaTER")->click();
    EXPECT_TRUE(modelo.Dia("TER").CkDia.Checked());
}

TEST_F(JanelaGuiTest, EnterPassaAoProximoCampoSemApertarBotao) {
    Abre();
    ContaBotoes();
    W_<QTabWidget>("Pagina")->setCurrentIndex(Tkvfini::Programacao);
    struct Caso {
        const char* de;
        const char* para;
    };
    // Monday's row leads from its last field straight to Tuesday's check box, while Tuesday's row
    // stops at its "<<" button first. The last case starts on that button: Enter must move on from
    // it without pressing it.
    const Caso casos[] = {{"EdDasSEG", "EdAsSEG"},
                          {"EdCadaSEG", "CkDiaTER"},
                          {"EdCadaTER", "BtDiaTER"},
                          {"BtDiaTER", "CkDiaQUA"}};
    for (const auto& c : casos) {
        QWidget* de = W_(c.de);
        de->setFocus();
        // Focus can arrive late, and a key sent before it would test the wrong starting point.
        ASSERT_TRUE(Espera([de] { return de->hasFocus(); })) << c.de;
        Tecla(de, Qt::Key_Return, "\r");
        EXPECT_EQ(QApplication::focusWidget(), W_(c.para)) << c.de;
    }
    // Key_Enter is the keypad's key, Key_Return the main one; both must move on without a press.
    Tecla(W_("EdAsSAB"), Qt::Key_Enter, "\r");
    EXPECT_EQ(cliques, 0);
    EXPECT_FALSE(modelo.Fechado());
}

TEST_F(JanelaGuiTest, EscApertaOBotaoDeCancelamento) {
    Abre();
    ContaBotoes();
    int cancelar = 0;
    // Counted apart from cliques, which would also rise if Esc pressed some other button.
    QObject::connect(W_<QPushButton>("BtCancelar"), &QPushButton::clicked, [&] { ++cancelar; });

    // During a run Esc belongs to "Cancelar".
    modelo.BtCancelar.SetEnabled(true);
    // The button must be enabled as well as chosen, since a click on a disabled QPushButton does
    // nothing.
    modelo.SetBotaoCancelamento("BtCancelar");
    Tecla(W_("EdDasSEG"), Qt::Key_Escape);
    EXPECT_EQ(cancelar, 1);
    EXPECT_FALSE(modelo.Fechado());

    modelo.BtCancelar.SetEnabled(false);
    modelo.SetBotaoCancelamento("BtSaida");
    Tecla(W_("EdDasSEG"), Qt::Key_Escape);
    // Still 1: the second Esc went to "Saída", which closes the model, hides the window and emits
    // Encerrado once.
    EXPECT_EQ(cancelar, 1);
    EXPECT_TRUE(modelo.Fechado());
    EXPECT_FALSE(janela->isVisible());
    EXPECT_EQ(encerrado, 1);
}

TEST_F(JanelaGuiTest, LuzesEStatusSeguemOModeloDeQualquerThread) {
    Abre();
    // Set on the window's own thread, so the lamp is checked with no wait in between.
    modelo.StVardelD.SetColor(cores::Verde);
    modelo.StVardelD.SetDica("aberto");
    auto* luzD = W_<Lampada>("StVardelD");
    EXPECT_EQ(luzD->Cor(), QColor(0, 255, 0));
    EXPECT_EQ(luzD->toolTip(), "aberto");
    // The neighbouring lamp keeps its red, which shows that the change reached StVardelD alone.
    EXPECT_EQ(W_<Lampada>("StVardelP")->property("cor").value<QColor>(), QColor(255, 0, 0));

    // As the run does it: from its own thread, applied on the window's thread.
    std::thread run([this] {
        modelo.StVardelN.SetColor(cores::Amarelo);
        modelo.StVardelN.SetDica(cp1252("conexão recusada"));
        modelo.LbStatus.SetCaption(cp1252("Falha na última Atualização"));
        modelo.LbStatus.SetColor(cores::Vermelho);
        modelo.BrPerc1.SetMax(200);
        modelo.BrPerc1.SetPosition(50);
        modelo.SetPagina(Tkvfini::Progresso);
    });
    // The window's thread is blocked here and handles no events, so a setter that waited for the
    // window to apply its change would deadlock.
    run.join();
    auto* luzN = W_<Lampada>("StVardelN");
    // Waits for the first change made by the thread; Assenta then gives the later ones their turn
    // before they are checked.
    ASSERT_TRUE(Espera([luzN] { return luzN->Cor() == QColor(255, 255, 0); }));
    EXPECT_EQ(luzN->toolTip(), QString::fromUtf8("conexão recusada"));
    Assenta();
    auto* status = W_<QLabel>("LbStatus");
    EXPECT_EQ(status->text(), QString::fromUtf8("Falha na última Atualização"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(W_<QProgressBar>("BrPerc1")->value(), 50);
    EXPECT_EQ(W_<QProgressBar>("BrPerc1")->maximum(), 200);
    EXPECT_EQ(W_<QTabWidget>("Pagina")->currentIndex(), Tkvfini::Progresso);

    modelo.LbStatus.SetCaption(cp1252("Atualização OK"));
    modelo.LbStatus.SetColor(cores::VerdeEscuro);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0, 128, 0));
}

TEST_F(JanelaGuiTest, MinimizarEVoltarRelerAConfiguracao) {
    Abre();
    // Both the field and the model get 07:00 and nothing is saved, so the 08:00 expected after the
    // return can come only from the file.
    W_<QLineEdit>("EdDasSEG")->setText("07:00");
    modelo.Dia("SEG").EdDas.SetText("07:00");

    janela->findChild<QAction*>("Minimizar1")->trigger();
    EXPECT_FALSE(modelo.Visivel());
    // With a notification area the window hides altogether; without one it must stay reachable, so
    // it is just minimized.
    if (janela->Bandeja() == nullptr)
        EXPECT_TRUE(janela->isMinimized());
    else
        EXPECT_FALSE(janela->isVisible());

    // Back (from the notification area, or restored): shown, activated, file read again.
    janela->MostraDaBandeja();
    ASSERT_TRUE(Espera([this] { return modelo.Dia("SEG").EdDas.Text() == "08:00"; }));
    EXPECT_TRUE(modelo.Visivel());
    EXPECT_TRUE(modelo.OcultarArmado);
    EXPECT_EQ(W_<QLineEdit>("EdDasSEG")->text(), "08:00");
    EXPECT_FALSE(modelo.Fechado());
}

// The "Programação" page with the timetable behind it: the key filter of the time fields, the
// check on leaving them and the "<<" buttons.
TEST_F(JanelaGuiTest, CamposDeHoraEBotoesDeCopia) {
    // Attached to the model before the window opens, so the timetable's rules are in place when
    // the first key arrives.
    AgendaSemanal agenda(modelo);
    Abre();
    W_<QTabWidget>("Pagina")->setCurrentIndex(Tkvfini::Programacao);

    struct Caso {
        const char* campo;
        const char* esperado;  // after typing "a1" into the emptied field
    };
    // Monday's field drops the "a"; Wednesday's is one of those without the key filter and keeps
    // "a1".
    for (const Caso& c : {Caso{"EdDasSEG", "1"}, Caso{"EdDasQUA", "a1"}}) {
        auto* campo = W_<QLineEdit>(c.campo);
        campo->setFocus();
        campo->selectAll();
        Tecla(campo, Qt::Key_A, "a");
        Tecla(campo, Qt::Key_1, "1");
        EXPECT_EQ(campo->text(), c.esperado) << c.campo;
    }

    // Leaving a field with an invalid time: one message and the focus back in the field.
    auto* as = W_<QLineEdit>("EdAsSEG");
    as->setFocus();
    as->selectAll();
    // Types "25:00", an hour past 23. The key code stays Key_0 throughout; the character is
    // carried by the text.
    for (const char* t : {"2", "5", ":", "0", "0"}) Tecla(as, Qt::Key_0, t);
    // Emptied so that the count below covers this one exit from the field.
    roteiro.Exibidas.clear();
    Tecla(as, Qt::Key_Return, "\r");
    // Waits for both effects, as the message may be recorded before the focus is back.
    ASSERT_TRUE(Espera([&] { return !roteiro.Exibidas.empty() && as->hasFocus(); }));
    EXPECT_EQ(roteiro.Exibidas.size(), 1u);
    EXPECT_EQ(roteiro.Exibidas[0].Texto, cp1252("Hora inválida !!!"));

    // "<<" of Sunday copies Saturday, check box included.
    W_<QPushButton>("BtDiaDOM")->click();
    // Sunday was NAO every 01:00 and takes SIM and 00:30 from Saturday. Both days already run from
    // 10:00 to 12:00, so the check box and this interval are what can show the copy.
    EXPECT_TRUE(W_<QCheckBox>("CkDiaDOM")->isChecked());
    EXPECT_EQ(W_<QLineEdit>("EdCadaDOM")->text(), "00:30");
}

// Tab and Shift+Tab move on from every time field, the 16 with the key filter included: the
// filter judges typed characters, not navigation keys.
TEST_F(JanelaGuiTest, TabSaiDeTodoCampoDeHora) {
    AgendaSemanal agenda(modelo);
    Abre();
    W_<QTabWidget>("Pagina")->setCurrentIndex(Tkvfini::Programacao);
    // Seven days with three fields each, left once by Tab and once by Shift+Tab: 42 passes.
    for (const char* codigo : Tkvfini::CodigosDia) {
        for (const char* prefixo : {"EdDas", "EdAs", "EdCada"}) {
            const std::string nome = std::string(prefixo) + codigo;
            // Tab carries the text "\t", which a filter looking at the text alone would take for a
            // typed character; Backtab carries none.
            for (const auto& [tecla, texto] :
                 {std::pair{Qt::Key_Tab, QString("\t")}, std::pair{Qt::Key_Backtab, QString()}}) {
                SCOPED_TRACE(nome + (tecla == Qt::Key_Tab ? " Tab" : " Shift+Tab"));
                auto* campo = W_<QLineEdit>(nome.c_str());
                campo->setFocus();
                ASSERT_TRUE(Espera([campo] { return campo->hasFocus(); }));
                campo->selectAll();
                // Replaces the whole content with "7", so a 5 found in the field afterwards can
                // come only from the key typed after the exit.
                Tecla(campo, Qt::Key_7, "7");
                // Built by hand so that Backtab also carries the Shift modifier.
                QKeyEvent aperta(QEvent::KeyPress, tecla,
                                 tecla == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier,
                                 texto);
                QApplication::sendEvent(campo, &aperta);
                EXPECT_FALSE(campo->hasFocus());
                // Types where the focus went: the 5 must not land in the field just left.
                if (QWidget* foco = QApplication::focusWidget(); foco != nullptr)
                    Tecla(foco, Qt::Key_5, "5");
                // Gives a message or a focus change that comes late the chance to show before the
                // checks.
                Assenta(2);
                EXPECT_EQ(campo->text().contains('5'), false) << campo->text().toStdString();
                EXPECT_TRUE(roteiro.Exibidas.empty());
            }
        }
    }
}

// A message shown by the activation, once closed, activates the window again: that must not
// run the activation again, or a missing KvNETw8.ini would show its message forever.
class JanelaSemIniTest : public JanelaGuiTest {
  protected:
    // Passes false, so neither the ini nor the group file exists when the window opens.
    JanelaSemIniTest() : JanelaGuiTest(false) {}
};

TEST_F(JanelaSemIniTest, MensagemDaAtivacaoApareceUmaVez) {
    // The dialog itself is needed here instead of the scripted presenter, because closing it is
    // what activates the window again.
    ApresentadorQt apresentador;
    int mensagens_ = 0;
    QString texto;
    QTimer fechador;
    // The click comes from a timer, so a dialog that holds its caller until it is closed cannot
    // hang the test.
    QObject::connect(&fechador, &QTimer::timeout, [&] {
        // As a person would: on the message once it is up and active.
        if (QApplication::activeWindow() == &apresentador.Mensagem()) {
            ++mensagens_;
            texto = apresentador.Mensagem().LbMensagem2->text();
            // Should the message come back, the file comes back too: the test fails instead
            // of hanging.
            if (mensagens_ == 5) pasta.Grava("KvNETw8.ini", "MIN=00:05\r\n");
            apresentador.Mensagem().BtOK->click();
        }
    });
    fechador.start(5);
    // Does Abre's steps by hand, because the presenter must be given the window after it is built
    // and before it is shown, when the message can first appear.
    mensagens.TrocaApresentador(apresentador);
    janela = std::make_unique<JanelaPrincipal>(modelo);
    apresentador.DefineJanela(janela.get());
    janela->show();
    janela->activateWindow();
    ASSERT_TRUE(Espera([&] { return mensagens_ >= 1; }));
    // One message has come by now; this leaves time for a repeated one, which would raise the
    // count above 1.
    Assenta(50);
    EXPECT_EQ(mensagens_, 1);
    EXPECT_TRUE(texto.contains("KvNETw8.ini")) << texto.toStdString();
    EXPECT_TRUE(janela->isVisible());

    // A message that is not the activation's re-runs it when it closes (the file is back now).
    pasta.Grava("KvNETw8.ini", "SEG=SIM das 06:00 as 07:00 a cada 00:30 hrs\r\n");
    // \xe1 is "á" in cp1252. The escape ends there because the following "l" is no hexadecimal
    // digit.
    mensagens.Mostra_Mensagem("Hora inv\xe1lida !!!");
    ASSERT_TRUE(Espera([this] { return modelo.Dia("SEG").EdDas.Text() == "06:00"; }));
    Assenta(50);
    // One message from the first activation and one from this call: the activation that ran again
    // found the file and added none.
    EXPECT_EQ(mensagens_, 2);
    fechador.stop();
}

}  // namespace
}  // namespace kv
