/*
 * Drives the main window without a screen: a test writes settings into a temporary folder, sets a
 * fixed clock, calls the window's handlers and checks controls, callbacks and messages. Most of it
 * turns on FormActivate, which reads KvNETw8.ini, follows its IDEGRU line to a second file with
 * the database paths, fills the controls and calls the functions placed in Passos. Files and
 * callbacks must therefore be in place before the activation that is to use them. Setting
 * Executando by hand plays the part of a run in progress, which changes what activating and
 * leaving do.
 */
#include "shell/kvuini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/banco_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A program folder of its own, removed at the end.
class PastaTemporaria {
  public:
    std::string Caminho() const { return pasta_.Caminho().string(); }
    std::string Arquivo(const std::string& nome) const { return (pasta_ / nome).string(); }
    void Grava(const std::string& nome, const std::string& conteudo) const {
        std::ofstream(pasta_ / nome, std::ios::binary) << conteudo;
    }

  private:
    teste::PastaTemporaria pasta_{"kvuini"};
};

// Tuesday.
constexpr DataHora Agora{2025, 6, 10, 14, 5, 9};

// A program folder, a fixed clock, scripted dialogs and the window on them.
struct Programa {
    // The last argument is the execution mode, which the tests later find in ModoExecucao.
    Programa() : mensagens(roteiro), janela(relogio, mensagens, pasta.Caminho(), "\\W") {}

    // The text is built at run time because IDEGRU needs the full path of grupo.txt in this
    // program's own folder. TER is switched off but still has hours, so a test can tell the check
    // box from the fields. DOM, QUA, QUI and SEX have no line, which leaves them free for tests
    // that add or save one.
    std::string IniPadrao() const {
        return "IDEGRU=" + pasta.Arquivo("grupo.txt") +
               "\r\n"
               "ARQDLL=libfbclient.so.2\r\n"
               "ARQWOR=portal.fdb\r\n"
               "SEG=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n"
               "TER=NAO das 09:00 as 17:00 a cada 01:00 hrs\r\n"
               "SAB=SIM das 10:00 as 12:00 a cada 00:30 hrs\r\n"
               "ULT=15/03/2010 14:05 Segunda-feira\r\n"
               "MIN=00:10\r\n";
    }
    // The caller chooses the settings, while the group file gets the same two paths whatever they
    // are. A test that wants other paths writes grupo.txt again afterwards.
    void Grava(const std::string& ini) const {
        pasta.Grava("KvNETw8.ini", ini);
        pasta.Grava("grupo.txt", "ARQDAD=/dados/VardelD.FDB\r\nARQPAR=/dados/VardelP.FDB\r\n");
    }
    void Grava() const { Grava(IniPadrao()); }

    // The order of these members matters: they are built from top to bottom, and mensagens needs
    // roteiro, while janela needs the folder, the clock and mensagens.
    PastaTemporaria pasta;
    RelogioFixo relogio{Agora};
    ApresentadorRoteiro roteiro;
    Mensagens mensagens;
    Tkvfini janela;
};

// GoogleTest builds a new fixture for each test, so folder, clock and window start afresh. No
// settings are written here: a test calls Grava first, unless it wants the activation to fail.
class JanelaTest : public ::testing::Test, public Programa {};

// Records what the window tells its observers.
struct Observador : ObservadorJanela {
    void ControleAlterado(const EstadoControle&) override {}
    // Repeated values are kept too, so a test can check the number of notices as well as their
    // order.
    void VisibilidadeAlterada(bool v) override { visibilidade.push_back(v); }
    std::vector<bool> visibilidade;
};

TEST_F(JanelaTest, ControlesComOsTextosDeProjeto) {
    EXPECT_EQ(janela.Caption(), "KvNETw para Vardel V8");
    EXPECT_EQ(janela.BotaoCancelamento(), "BtSaida");
    EXPECT_EQ(janela.LbVersao.Caption(), cp1252("Atualização de dados Tarvo "));
    EXPECT_EQ(janela.BtSalvar.Caption(), cp1252("Salvar configyrações"));
    EXPECT_EQ(janela.BtSaida.Caption(), cp1252("Saída"));
    EXPECT_FALSE(janela.BtCancelar.Enabled());
    EXPECT_EQ(janela.BtCancelar.Dica(), cp1252("Cancela a opção"));
    EXPECT_EQ(janela.Dia("TER").CkDia.Caption(), cp1252("TERÇA"));
    EXPECT_EQ(janela.Dia("SAB").CkDia.Caption(), cp1252("SÁBADO"));
    // BtDia is a pointer and is null for SEG, so code that goes through the days must test it
    // before use.
    EXPECT_EQ(janela.Dia("SEG").BtDia, nullptr);
    ASSERT_NE(janela.Dia("DOM").BtDia, nullptr);
    EXPECT_EQ(janela.Dia("DOM").BtDia->Dica(), cp1252("Repete os dados do dia anterior"));
    // Five characters are just enough for a time such as 00:30.
    EXPECT_EQ(janela.Dia("QUA").EdCada.MaxLength(), 5);
    EXPECT_TRUE(janela.EdArqDad.ReadOnly());
    EXPECT_FALSE(janela.EdIdeGru.ReadOnly());
    EXPECT_EQ(janela.StVardelN.Color(), cores::Vermelho);
    // Every control is found by the name the window gives its widget.
    for (const char* nome : {"LbData", "EdDasDOM", "BtDiaTER", "CkDiaQUI", "BrPerc2", "StVardelP"})
        EXPECT_NE(janela.Procura(nome), nullptr) << nome;
    // An unknown day is an error for the caller, unlike an unknown name given to Clica, which is
    // ignored.
    EXPECT_THROW(janela.Dia("XXX"), std::out_of_range);
}

TEST_F(JanelaTest, AtivacaoPreencheAsPaginas) {
    Grava();
    // Starting on another page shows that the activation itself goes back to Principal.
    janela.SetPagina(Tkvfini::Progresso);
    janela.FormShow();
    janela.FormActivate();

    EXPECT_TRUE(roteiro.Exibidas.empty());
    EXPECT_EQ(janela.Caption(), Tkvfini::CaptionPrograma);
    EXPECT_EQ(janela.Pagina(), Tkvfini::Principal);
    EXPECT_EQ(janela.LbData.Caption(), "10/06/2025");
    EXPECT_EQ(janela.LbDiaSem.Caption(), cp1252("Terça-feira"));
    EXPECT_EQ(janela.LbHora.Caption(), "14:05:09");
    EXPECT_EQ(janela.ModoExecucao, "\\W");
    EXPECT_EQ(janela.PastaPrograma, pasta.Caminho());

    EXPECT_TRUE(janela.Dia("SEG").CkDia.Checked());
    EXPECT_FALSE(janela.Dia("TER").CkDia.Checked());
    // A day marked NAO keeps its hours in the fields; just the check box is cleared.
    EXPECT_EQ(janela.Dia("TER").EdDas.Text(), "09:00");
    EXPECT_EQ(janela.Dia("SAB").EdCada.Text(), "00:30");
    EXPECT_EQ(janela.LbDataUltAtu.Caption(), "15/03/2010");
    EXPECT_EQ(janela.LbDiaSemUltAtu.Caption(), "Segunda-feira");
    // The visible time just read, not the empty one FormShow saw.
    EXPECT_EQ(janela.HoraOcultar, "14:15");
    // Armed for 14:15, which is the clock's 14:05 plus the ten minutes of MIN=00:10.
    EXPECT_TRUE(janela.OcultarArmado);

    // These paths take two steps: IDEGRU in KvNETw8.ini names grupo.txt, and its ARQDAD and ARQPAR
    // lines give the values.
    EXPECT_EQ(janela.EdArqDad.Text(), "/dados/VardelD.FDB");
    EXPECT_EQ(janela.ArquivoDados, "/dados/VardelD.FDB");
    EXPECT_EQ(janela.ArquivoParametros, "/dados/VardelP.FDB");
    EXPECT_EQ(janela.LbVardelD.Caption(), "/dados/VardelD.FDB");
    EXPECT_EQ(janela.LbVardelP.Caption(), "/dados/VardelP.FDB");
}

TEST_F(JanelaTest, NomesDosDiasDaSemana) {
    const char* nomes[] = {"Domingo",      "Segunda-feira", "Terça-feira", "Quarta-feira",
                           "Quinta-feira", "Sexta-feira",   "Sábado"};
    for (int i = 0; i < 7; ++i) {
        // The days run from 8 to 14 June, Sunday to Saturday, so i is also the index into nomes.
        relogio.Ajusta(DataHora{2025, 6, 8 + i, 23, 59, 59});  // 8 June 2025 is a Sunday
        janela.Atualiza_Data();
        EXPECT_EQ(janela.LbDiaSem.Caption(), cp1252(nomes[i]));
        EXPECT_EQ(janela.LbData.Caption(), (DataHora{2025, 6, 8 + i}.DataCurta()));
        // The seconds are cut off, not rounded: 23:59:59 gives 23:59.
        EXPECT_EQ(janela.HoraAtual, "23:59");
    }
    // Day numbers run from 1 to 7; the values just outside give an empty name instead of failing.
    EXPECT_EQ(NomeDiaSemana(0), "");
    EXPECT_EQ(NomeDiaSemana(8), "");
}

TEST_F(JanelaTest, PassosPosterioresNaOrdemESemBancosDuranteUmaAtualizacao) {
    Grava();
    std::vector<std::string> ordem;
    // Each step records what it can see when called. This one must already find the data path that
    // was read from the group file.
    janela.Passos.Checa_Nome_ArqNet = [&] {
        ordem.push_back("ArqNet:" + janela.ArquivoDados);
        janela.ArquivoNet = "servidor:/portal/vardeln.fdb";
    };
    janela.Passos.inicializa_EXPWEBFolhas = [&] { ordem.push_back("Folhas"); };
    // The label must show the ArquivoNet set by the first step, so the window has to copy it there
    // before this step is called.
    janela.Passos.Checa_Proxima_Atualizacao = [&] {
        ordem.push_back("Proxima:" + janela.LbVardelN.Caption());
    };
    janela.FormActivate();
    EXPECT_EQ(ordem, (std::vector<std::string>{"ArqNet:/dados/VardelD.FDB", "Folhas",
                                               "Proxima:servidor:/portal/vardeln.fdb"}));
}

// A run reads the settings and paths from its own thread: an activation in the middle of it
// (a message closing, the tray icon) must change none of them.
TEST_F(JanelaTest, AtivacaoDuranteAtualizacaoNaoMexeNosAjustes) {
    Grava();
    // This activation loads the values that must survive. The counting steps are set after it, so
    // it adds nothing to passos.
    janela.FormActivate();
    int passos = 0;
    janela.Passos.Checa_Nome_ArqNet = [&] { ++passos; };
    janela.Passos.inicializa_EXPWEBFolhas = [&] { ++passos; };
    janela.Passos.Checa_Proxima_Atualizacao = [&] { ++passos; };
    // These values all differ from the loaded ones, so a second reading during the run would show
    // in the checks below.
    pasta.Grava("KvNETw8.ini",
                "ARQDLL=outra.so\r\nSEG=NAO das 01:00 as 02:00 a cada 00:10 hrs\r\n");
    pasta.Grava("grupo.txt", "ARQDAD=/outro/VardelD.FDB\r\n");
    janela.Executando = true;
    janela.SetPagina(Tkvfini::Progresso);
    relogio.Ajusta(DataHora{2025, 6, 10, 15, 0, 0});
    janela.FormActivate();

    EXPECT_EQ(passos, 0);
    EXPECT_EQ(janela.Pagina(), Tkvfini::Progresso);
    // The clock labels are still refreshed during a run; the page, the settings and the paths stay
    // as they were.
    EXPECT_EQ(janela.LbHora.Caption(), "15:00:00");
    EXPECT_EQ(janela.BibliotecaCliente, "libfbclient.so.2");
    EXPECT_EQ(janela.Dia("SEG").EdDas.Text(), "08:00");
    EXPECT_EQ(janela.ArquivoDados, "/dados/VardelD.FDB");

    janela.Executando = false;
    janela.FormActivate();
    // With the run over, the same call reads the changed files and calls the three steps once
    // each.
    EXPECT_EQ(passos, 3);
    EXPECT_EQ(janela.BibliotecaCliente, "outra.so");
    EXPECT_EQ(janela.ArquivoDados, "/outro/VardelD.FDB");
}

TEST(Janela, FalhaNaAtivacaoMostraUmaMensagemEPulaORestante) {
    struct Caso {
        const char* nome;
        std::function<void(Programa&)> prepara;
        std::string procurado;  // in the message
    };
    const Caso casos[] = {
        {"sem KvNETw8.ini", [](Programa&) {}, "KvNETw8.ini"},
        {"MIN invalido", [](Programa& p) { p.Grava(p.IniPadrao() + "MIN=99:99\r\n"); },
         "MIN=99:99"},
        {"passo do portal",
         [](Programa& p) {
             // Here both files are good and the failure comes from a step, which must be reported
             // in the same way as a bad file.
             p.Grava();
             p.janela.Passos.Checa_Nome_ArqNet = [] {
                 throw std::runtime_error("SYSNET1 ilegivel");
             };
         },
         "SYSNET1 ilegivel"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Programa p;
        // A marker: it survives if the activation stops before filling the path labels, and a
        // successful one would overwrite it.
        p.janela.LbVardelD.SetCaption("anterior");
        bool proxima = false;
        p.janela.Passos.Checa_Proxima_Atualizacao = [&] { proxima = true; };
        c.prepara(p);

        // Whatever goes wrong inside, even an exception from a callback, must end as one message
        // and not reach the caller.
        EXPECT_NO_THROW(p.janela.FormActivate());
        ASSERT_EQ(p.roteiro.Exibidas.size(), 1u);
        EXPECT_EQ(p.roteiro.Exibidas[0].Tipo, TipoDialogo::Mensagem);
        EXPECT_NE(p.roteiro.Exibidas[0].Texto.find(c.procurado), std::string::npos)
            << p.roteiro.Exibidas[0].Texto;
        EXPECT_FALSE(proxima);
        EXPECT_EQ(p.janela.LbVardelD.Caption(), "anterior");
        EXPECT_EQ(p.janela.Caption(), Tkvfini::CaptionPrograma);
        // The flag must be lowered on the failure path too, since a later activation has to run in
        // full.
        EXPECT_FALSE(p.janela.Ativando());
    }
}

TEST_F(JanelaTest, SemIniDepoisComIniAtivacaoSeguinteCompleta) {
    janela.FormActivate();
    ASSERT_EQ(roteiro.Exibidas.size(), 1u);
    // The folder had no settings until now. The second activation must complete without adding a
    // message, so the count stays at one.
    Grava();
    janela.FormActivate();
    EXPECT_EQ(roteiro.Exibidas.size(), 1u);
    EXPECT_EQ(janela.LbVardelD.Caption(), "/dados/VardelD.FDB");
}

// Closing a message re-activates the window; a message of the activation itself must not
// start it over, or a missing file would show its message forever.
TEST_F(JanelaTest, MensagemDaAtivacaoNaoReativaAJanela) {
    struct Reativa : Apresentador {
        Tkvfini* janela = nullptr;
        int vezes = 0;
        void Apresenta(TipoDialogo, const std::string&, std::string&) override {
            // The limit turns an endless chain of messages into an exception instead of exhausting
            // the stack.
            if (++vezes > 3) throw std::logic_error("laço de mensagens");
            janela->FormActivate();
        }
    } reativa;
    reativa.janela = &janela;
    // The window keeps its Mensagens object; just the presenter behind it is exchanged. As no
    // settings were written, the activation below is bound to show a message.
    mensagens.TrocaApresentador(reativa);
    janela.FormActivate();
    EXPECT_EQ(reativa.vezes, 1);
}

TEST(Janela, ModoCortadoEmOitoCaracteres) {
    // The last argument has ten characters and loses its final two, while one of exactly eight is
    // kept whole.
    const std::pair<std::string, std::string> casos[] = {
        {"", ""}, {"\\I", "\\I"}, {"12345678", "12345678"}, {"\\WXYZ12345", "\\WXYZ123"}};
    for (const auto& [argumento, modo] : casos) {
        PastaTemporaria pasta;
        // One MIN line is enough for an activation without messages: the day lines, IDEGRU and the
        // rest may be absent.
        pasta.Grava("KvNETw8.ini", "MIN=00:05\r\n");
        RelogioFixo relogio{Agora};
        ApresentadorRoteiro roteiro;
        Mensagens mensagens(roteiro);
        Tkvfini janela(relogio, mensagens, pasta.Caminho(), argumento);
        janela.FormActivate();
        EXPECT_EQ(janela.ModoExecucao, modo);
        EXPECT_TRUE(roteiro.Exibidas.empty());
    }
}

TEST_F(JanelaTest, EdicoesNaoSalvasVoltamNaAtivacaoSeguinte) {
    Grava();
    janela.FormActivate();
    auto& seg = janela.Dia("SEG");
    seg.CkDia.SetChecked(false);
    seg.EdDas.SetText("07:00");
    janela.EdIdeGru.SetText("/outro/grupo.txt");
    // Nothing was saved, so the file still holds the first values and the activation puts them
    // back over the edits.
    janela.FormActivate();
    EXPECT_TRUE(seg.CkDia.Checked());
    EXPECT_EQ(seg.EdDas.Text(), "08:00");
    EXPECT_EQ(janela.EdIdeGru.Text(), pasta.Arquivo("grupo.txt"));
}

TEST_F(JanelaTest, SalvarGravaEDepoisCalculaAProxima) {
    Grava();
    janela.FormActivate();
    int proximas = 0;
    // Set after the activation, so that the count of one below comes from saving alone.
    janela.Passos.Checa_Proxima_Atualizacao = [&] { ++proximas; };
    auto& dom = janela.Dia("DOM");
    dom.EdDas.SetText("20:00");
    dom.EdAs.SetText("23:00");
    dom.EdCada.SetText("01:00");
    janela.Clica("BtSalvar");
    EXPECT_EQ(proximas, 1);
    // Emptying the field first proves that the 23:00 found after the activation came from the file
    // and was not left over in the control.
    dom.EdAs.SetText("");
    janela.FormActivate();
    EXPECT_EQ(dom.EdAs.Text(), "23:00");

    // A file that cannot be written: one message, and no next-run computation.
    roteiro.Exibidas.clear();
    // The activation above has called the step again, so the count must go back to zero before the
    // failing save.
    proximas = 0;
    // With its folder gone, the settings file cannot be created, which makes the save fail.
    fs::remove_all(pasta.Caminho());
    janela.BtSalvarClick();
    ASSERT_EQ(roteiro.Exibidas.size(), 1u);
    EXPECT_NE(roteiro.Exibidas[0].Texto.find(cp1252("configuração")), std::string::npos);
    EXPECT_EQ(proximas, 0);
}

TEST_F(JanelaTest, MinimizarEBandeja) {
    Grava();
    Observador obs;
    // Registered before the window is first shown, so that the first true is recorded as well.
    janela.Observa(&obs);
    janela.SetVisivel(true);
    janela.FormShow();
    janela.FormActivate();

    janela.Minimizar1Click();
    EXPECT_FALSE(janela.Visivel());
    EXPECT_FALSE(janela.Fechado());

    // Shown again later: the file is read again and the hiding is armed from the new time.
    pasta.Grava("KvNETw8.ini", IniPadrao() + "QUA=SIM das 06:00 as 07:00 a cada 00:15 hrs\r\n");
    // Cleared by hand, so that finding it set again proves that the tray click armed it.
    janela.OcultarArmado = false;
    relogio.Ajusta(DataHora{2025, 6, 10, 16, 0, 0});
    janela.CoolTrayIcon1Click();
    EXPECT_TRUE(janela.Visivel());
    EXPECT_TRUE(janela.OcultarArmado);
    // 16:00 on the moved clock plus the ten minutes of MIN.
    EXPECT_EQ(janela.HoraOcultar, "16:10");
    EXPECT_EQ(janela.Dia("QUA").EdDas.Text(), "06:00");
    EXPECT_EQ(janela.LbHora.Caption(), "16:00:00");
    // One notice each for showing, minimizing and the tray click; FormShow and FormActivate add
    // none.
    EXPECT_EQ(obs.visibilidade, (std::vector<bool>{true, false, true}));
    // The observer is local to the test and the window outlives it, so it must be taken off before
    // it is destroyed.
    janela.DeixaDeObservar(&obs);
}

TEST_F(JanelaTest, SaidaFechaSemConfirmacaoEBotaoDesabilitadoNaoAge) {
    janela.SetVisivel(true);
    int cancelar = 0;
    // Botoes ties a control's name to an action. Clica must check that the control is enabled
    // before calling it, as the two clicks below show.
    janela.Passos.Botoes["BtCancelar"] = [&] { ++cancelar; };
    janela.Clica("BtCancelar");  // disabled at rest
    EXPECT_EQ(cancelar, 0);
    janela.BtCancelar.SetEnabled(true);
    janela.Clica("BtCancelar");
    EXPECT_EQ(cancelar, 1);
    // A button without an action and a name that no control has are both passed over quietly, with
    // no exception and no message.
    janela.Clica("BtDiaTER");  // no action yet
    janela.Clica("Inexistente");
    EXPECT_FALSE(janela.Fechado());
    // The disabled rule holds for the exit button as well: a click on it then leaves the window
    // open.
    janela.BtSaida.SetEnabled(false);
    janela.Clica("BtSaida");
    EXPECT_FALSE(janela.Fechado());
    janela.BtSaida.SetEnabled(true);
    janela.Clica("BtSaida");
    EXPECT_TRUE(janela.Fechado());
    EXPECT_FALSE(janela.Visivel());
    EXPECT_TRUE(roteiro.Exibidas.empty());
}

// Leaving during a run (the title bar, the session, a stop request): the run is asked to stop
// and the program ends only once it has concluded; observers hear the end even when the
// window was hidden meanwhile.
TEST_F(JanelaTest, SaidaDuranteAtualizacaoEsperaAConclusao) {
    Observador obs;
    janela.Observa(&obs);
    janela.SetVisivel(true);
    int paradas = 0;
    janela.Passos.PedeParada = [&] { ++paradas; };
    janela.Executando = true;
    // During a run the first request hides the window, asks for the stop and leaves the exit
    // pending; closing now would end the program under the run.
    janela.BtSaidaClick();
    EXPECT_EQ(paradas, 1);
    EXPECT_FALSE(janela.Fechado());
    EXPECT_TRUE(janela.SaidaPendente());
    EXPECT_FALSE(janela.Visivel());

    janela.Executando = false;  // the run has concluded
    // The exit is asked for again once Executando is false, and this time the window closes and
    // the pending mark goes.
    janela.BtSaidaClick();
    EXPECT_TRUE(janela.Fechado());
    EXPECT_FALSE(janela.SaidaPendente());
    // The first false is the hiding and the second the closing, sent although the window was
    // already hidden. An observer waiting for the end depends on that second notice.
    EXPECT_EQ(obs.visibilidade, (std::vector<bool>{true, false, false}));
    janela.DeixaDeObservar(&obs);
}

}  // namespace
}  // namespace kv
