// A whole run against real databases: outcome, lights, counters, saved stamp, and a sound
// state after a failure, an error or a cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "shell/historico.h"
#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::LeArquivo;
using teste::ProgramaTeste;

// Each test gets a new ProgramaTeste and an agent made from it, changes one thing, starts a run
// and reads the outcome. The state a run must leave behind is checked in one place, EsperaRepouso,
// whatever the outcome was.
class RunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        agente = programa.NovoAgente();
        // Later checks count the messages shown or expect none, so a message left over from
        // creating the agent would falsify them. The test stops here and prints it.
        ASSERT_TRUE(programa.Roteiro.Exibidas.empty())
            << utf8(programa.Roteiro.Exibidas.front().Texto);
    }
    // Called after runs that end OK, Falha, Erro and Cancelada alike, so buttons, lights,
    // connections and saved stamp must not depend on how the run ended.
    void EsperaRepouso() {
        Tkvfini& j = agente->Janela;
        EXPECT_FALSE(j.Executando);
        EXPECT_TRUE(j.BtAtualizar.Enabled());
        EXPECT_TRUE(j.BtSaida.Enabled());
        EXPECT_FALSE(j.BtCancelar.Enabled());
        // The cancel button of the window moves with the state: BtCancelar while a run works, as
        // CancelStopsTheGroupsButTheRunEndsOk checks, and back to BtSaida at rest.
        EXPECT_EQ(j.BotaoCancelamento(), "BtSaida");
        for (Luz* luz : {&j.StVardelD, &j.StVardelP, &j.StVardelN})
            EXPECT_EQ(luz->Color(), cores::Vermelho) << luz->Nome();
        // A connection left open by one run would still be there when the next one starts, so all
        // three must be closed even after an error.
        EXPECT_FALSE(agente->Conexoes.Kvmdad.SGDBVardelD.Aberta());
        EXPECT_FALSE(agente->Conexoes.Kvmdad.SGDBVardelP.Aberta());
        EXPECT_FALSE(agente->Conexoes.KvmNet.SGDBVardelN.Aberta());
        // The stamp of this run was saved.
        EXPECT_NE(
            LeArquivo(programa.Pasta() / "KvNETw8.ini").find("ULT=15/03/2024 10:00 Sexta-feira"),
            std::string::npos);
    }

    // Members are destroyed in reverse order, so the agent declared below goes first, while the
    // test environment it was made from still exists.
    ProgramaTeste programa;
    std::unique_ptr<Agente> agente;
};

TEST_F(RunTest, EmptyQueueEndsOkWithZeroRows) {
    // The test puts no row in the queue, so the run passes through all its steps with nothing to
    // export and must still count as a success.
    agente->Atualizacao.Atualiza_NET();
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK);
    EXPECT_EQ(agente->Janela.LbStatus.Caption(), cp1252("Atualização OK"));
    EXPECT_EQ(agente->Janela.LbStatus.Color(), cores::VerdeEscuro);
    EXPECT_EQ(agente->Janela.LbMensagem.Caption(), "0 Registros processados");
    EXPECT_EQ(agente->Janela.Pagina(), Tkvfini::Progresso);
    EsperaRepouso();
}

TEST_F(RunTest, UnreachablePortalFailsWithoutExporting) {
    int grupos = 0;
    agente->Export.Grupos.push_back({"1", [&] { ++grupos; }});
    // Removed after the agent was created, so that the run itself is what meets the missing
    // portal.
    std::filesystem::remove(programa.Portal.Arquivo());
    std::vector<Cor> luzes;
    // Executa receives the run in two parts, the work and its ending. The replacement must call
    // both, in this order. It calls them directly, which leaves a point between them where the
    // lights still show what the work found.
    agente->Atualizacao.Executa = [&](std::function<void()> trabalho, std::function<void()> fim) {
        // Watch the lights just before they are closed again.
        auto& j = agente->Janela;
        // A local struct cannot use the variables of the function around it, hence the pointer to
        // luzes that is set after the object is made.
        struct Observa : ObservadorJanela {
            std::vector<Cor>* luzes;
            std::map<std::string, Cor> ultima;
            void ControleAlterado(const EstadoControle& e) override {
                // Red is the colour of a closed connection, so dropping it leaves the results of
                // the attempts to open.
                if (e.Tipo != TipoControle::Luz || e.Color == cores::Vermelho) return;
                // try_emplace inserts on the first sight of a light and otherwise returns the
                // entry already there. A light announced green twice is thus recorded once, while
                // green followed by yellow gives two entries.
                auto [it, nova] = ultima.try_emplace(e.Nome, e.Color);
                if (nova || it->second != e.Color) luzes->push_back(e.Color);
                it->second = e.Color;
            }
        } obs;
        obs.luzes = &luzes;
        j.Observa(&obs);
        trabalho();
        // The observer lives on the stack of this lambda, so it must be detached before the lambda
        // returns. Doing it before fim also keeps the closing of the lights out of the record.
        j.DeixaDeObservar(&obs);
        fim();
    };
    // What an earlier run counted and had refused is not this run's.
    agente->Contexto.QtdeLidos = 1988;
    // Values other than zero are needed here: with counters already at zero, the checks below
    // would pass even if the run reset nothing.
    agente->Contexto.QtdeIncluidos = 1420;
    agente->Contexto.QtdeAlterados = 3;
    agente->Export.Falhas.push_back({"KVCCAD", "CODCAD='1'", "recusado", BancoPortal});
    agente->Atualizacao.Atualiza_NET();
    // Two databases open, then the portal fails: green, green, yellow. The list holds colours
    // without names, so it proves the sequence and not which light gave which green.
    EXPECT_EQ(luzes, (std::vector<Cor>{cores::Verde, cores::Verde, cores::Amarelo}));
    EXPECT_EQ(grupos, 0);
    EXPECT_EQ(agente->Contexto.QtdeLidos, 0);
    EXPECT_EQ(agente->Contexto.QtdeIncluidos, 0);
    EXPECT_EQ(agente->Contexto.QtdeAlterados, 0);
    EXPECT_TRUE(agente->Export.Falhas.empty());
    // Falha is the outcome for a portal that cannot be reached. Unlike Erro it shows no message,
    // which is why Exibidas must stay empty.
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Falha);
    EXPECT_EQ(agente->Janela.LbStatus2.Caption(), cp1252("Falha na última Atualização"));
    EXPECT_EQ(agente->Janela.LbStatus2.Color(), cores::Vermelho);
    EXPECT_TRUE(programa.Roteiro.Exibidas.empty());
    EsperaRepouso();
}

TEST_F(RunTest, ErrorInsideTheExportLeavesASoundStateAndIsShown) {
    bool seguinte = false;
    // A group is a name and the function the run calls for it. This one fails inside a database
    // statement, so the error has to leave the group and end the run before group 2 is called.
    agente->Export.Grupos.push_back(
        {"1",
         [&] { agente->Conexoes.KvmNet.ExSQLVardelN("UPDATE TABELA_QUE_NAO_EXISTE SET A=1"); }});
    agente->Export.Grupos.push_back({"2", [&] { seguinte = true; }});
    agente->Atualizacao.Atualiza_NET();
    EXPECT_FALSE(seguinte);
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Erro);
    EXPECT_EQ(agente->Janela.LbStatus.Caption(), cp1252("Falha na última Atualização"));
    // ASSERT and not EXPECT, because the next line reads element 0 and must not be reached with an
    // empty list.
    ASSERT_EQ(programa.Roteiro.Exibidas.size(), 1u);
    EXPECT_NE(programa.Roteiro.Exibidas[0].Texto.find("TABELA_QUE_NAO_EXISTE"), std::string::npos);
    EsperaRepouso();
    // The agent can run again.
    agente->Export.Grupos.clear();
    // The second run uses the same agent, so it succeeds only if the failed one left its
    // connections and its running state ready for use.
    agente->Atualizacao.Atualiza_NET();
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK);
}

TEST_F(RunTest, CancelStopsTheGroupsButTheRunEndsOk) {
    // Holds the cancel flag as each group finds it when called. The expected {false, true} shows
    // that cancelling does not skip the second call: the group is still called and has to look at
    // the flag itself.
    std::vector<bool> vistos;
    agente->Export.Grupos.push_back({"1", [&] {
                                         vistos.push_back(agente->Contexto.Cancelado);
                                         EXPECT_TRUE(agente->Janela.BtCancelar.Enabled());
                                         EXPECT_EQ(agente->Janela.BotaoCancelamento(),
                                                   "BtCancelar");
                                         // Clicking from inside the group places the cancel in the
                                         // middle of the work each time, with no timing involved.
                                         agente->Atualizacao.BtCancelarClick();
                                     }});
    agente->Export.Grupos.push_back({"2", [&] { vistos.push_back(agente->Contexto.Cancelado); }});
    agente->Atualizacao.Atualiza_NET();
    EXPECT_EQ(vistos, (std::vector<bool>{false, true}));
    // A cancel that comes once the groups have begun ends as OK. The outcome Cancelada belongs to
    // a cancel during the opening, as the next test shows.
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK);
    EsperaRepouso();
}

// "Cancelar" (or a stop request) while the databases open: the run ends there with nothing
// exported, and the next run starts afresh.
TEST_F(RunTest, CancelWhileTheDatabasesOpenExportsNothing) {
    int grupos = 0;
    agente->Export.Grupos.push_back({"1", [&] { ++grupos; }});
    // Clicks cancel at the moment the chosen light turns green, that is, while the run is still in
    // its opening phase and before any group was called.
    struct CancelaAoAbrir : ObservadorJanela {
        AtualizacaoNet* atualizacao;
        std::string luz;
        void ControleAlterado(const EstadoControle& e) override {
            if (e.Nome == luz && e.Color == cores::Verde) atualizacao->BtCancelarClick();
        }
    };
    // StVardelN belongs to the portal, which opens last, so its pass checks the narrow gap between
    // the last opening and the first group. StVardelD checks a cancel with other databases still
    // to open.
    for (const char* luz : {"StVardelD", "StVardelN"}) {
        SCOPED_TRACE(luz);
        grupos = 0;
        CancelaAoAbrir cancela;
        cancela.atualizacao = &agente->Atualizacao;
        cancela.luz = luz;
        agente->Janela.Observa(&cancela);
        agente->Atualizacao.Atualiza_NET();
        // Without this the observer would cancel the second run of the pass too, and the window
        // would keep a pointer to an object that ends with the pass.
        agente->Janela.DeixaDeObservar(&cancela);
        EXPECT_EQ(grupos, 0);
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Cancelada);
        EXPECT_EQ(agente->Janela.LbStatus.Caption(), cp1252("Atualização cancelada"));
        EXPECT_EQ(agente->Janela.LbStatus2.Caption(), cp1252("Atualização cancelada"));
        EsperaRepouso();
        // The journal says it in the same words, not as a run that went well.
        const auto historico = LeHistorico(programa.Pasta().string(), 1);
        ASSERT_EQ(historico.size(), 1u);
        EXPECT_EQ(historico.back().desfecho, Desfecho::CanceladaAntes);
        // rfind with position 0 can match only at the start of the text, so a result of 0 means
        // the summary begins with these words.
        EXPECT_EQ(ResumoExecucao(historico.back()).rfind(cp1252("Atualização cancelada"), 0), 0u)
            << ResumoExecucao(historico.back());
        // The group list is unchanged, so the counter going from 0 to 1 shows that the earlier
        // cancel does not carry over into this run.
        agente->Atualizacao.Atualiza_NET();
        EXPECT_EQ(grupos, 1);
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK);
    }
}

// The end of a run writes back only what the run owns (ULT) into the file as it is on disk then:
// a timetable line edited by hand during the run, an unknown line, a line end of another
// kind, all stay as the operator left them; unsaved edits of the window are not written.
TEST_F(RunTest, OnlyTheLastRunStampIsWrittenBackIntoTheFileAsItIsNow) {
    const auto ini = programa.Pasta() / "KvNETw8.ini";
    // The hand-written text replaces the whole file, so these two entries have to be part of each
    // case. They point at files of this test.
    const std::string grupo = "IDEGRU=" + (programa.Pasta() / "grupo.txt").string() +
                              "\r\nARQWOR=" + programa.Portal.Arquivo().string() + "\r\n";
    struct Caso {
        const char* nome;
        std::string duranteARun;  // written by hand while the run works
        std::string depois;
    };
    // In the first case ULT stands in the middle, and XYZ=1 ends in a bare line feed among CR LF
    // lines: just the value of ULT may differ afterwards. In the second there is no ULT and the
    // last line has no line end, so a CR LF must come first, then the stamp with its own.
    const Caso casos[] = {
        {"ULT replaced in place",
         grupo + "SAB=NAO das 10:00 as 12:00 a cada 00:30 hrs\r\nULT=01/01/2020 08:00 "
                 "Quarta-feira\r\nXYZ=1\nMIN=00:10\r\n",
         grupo + "SAB=NAO das 10:00 as 12:00 a cada 00:30 hrs\r\nULT=15/03/2024 10:00 "
                 "Sexta-feira\r\nXYZ=1\nMIN=00:10\r\n"},
        {"ULT added at the end", grupo + "SEG=SIM das 08:00 as 18:00 a cada 02:00 hrs",
         grupo + "SEG=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\nULT=15/03/2024 10:00 "
                 "Sexta-feira\r\n"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The edit would show if the window were written back: the second case expects SEG to keep
        // 08:00, and the first expects no SEG line at all.
        agente->Janela.Dia("SEG").EdDas.SetText("07:00");  // not saved
        agente->Export.Grupos.clear();
        // The group runs between the start of the run and the saving of the stamp, so it plays the
        // operator who edits the file meanwhile.
        agente->Export.Grupos.push_back(
            {"1", [&] { teste::EscreveArquivo(ini, caso.duranteARun); }});
        agente->Atualizacao.Atualiza_NET();
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK);
        EXPECT_EQ(LeArquivo(ini), caso.depois);
    }
    // A file gone by the end of the run is written whole again.
    agente->Export.Grupos.clear();
    // With no file left there is no line to replace. IDEGRU coming back, and not just ULT, shows
    // that the other settings are written as well.
    agente->Export.Grupos.push_back({"1", [&] { std::filesystem::remove(ini); }});
    agente->Atualizacao.Atualiza_NET();
    EXPECT_NE(LeArquivo(ini).find("ULT=15/03/2024 10:00 Sexta-feira"), std::string::npos);
    EXPECT_NE(LeArquivo(ini).find("IDEGRU="), std::string::npos);
}

TEST_F(RunTest, ConfirmationStartsOnlyOnYes) {
    // Each click takes one queued answer, the empty one included. These come before the "S"
    // because Resultado is still Nenhum only as long as no run has been made.
    for (const char* resposta : {"N", "C", ""}) {
        programa.Roteiro.Respostas.push_back(resposta);
        agente->Atualizacao.BtAtualizarClick();
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Nenhum) << resposta;
    }
    programa.Roteiro.Respostas.push_back("S");
    agente->Atualizacao.BtAtualizarClick();
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK);
    ASSERT_FALSE(programa.Roteiro.Exibidas.empty());
    // Entry 0 is the question of the first click, answered "N". The carriage return inside the
    // text is part of what is compared, and the default answer is the one that starts nothing.
    EXPECT_EQ(programa.Roteiro.Exibidas[0].Texto, "Deseja realmente atualizar \ros dados agora ?");
    EXPECT_EQ(programa.Roteiro.Exibidas[0].Padrao, "N");
}

// A portal that opens but cannot be made ready for the export is an error of the run, shown
// with the file or statement that failed (an unreachable portal stays the silent yellow light).
TEST(PortalPreparacao, FalhaAoPrepararOPortalEhUmErroComOQueFalhou) {
    struct Caso {
        const char* nome;
        std::function<void(ProgramaTeste&)> estraga;
        const char* nomeado;  // in the message
        bool persiste;        // the next run meets it again (a column added stays added)
    };
    // The column case works by being there first: NUMERO already exists in KVTSIN, so the agent's
    // own ALTER TABLE for it is refused, and that statement is what the message must name. The
    // other cases take away a file or table that the preparation needs.
    const Caso casos[] = {
        {"sem VardelN.INI",
         [](ProgramaTeste& p) { std::filesystem::remove(p.Pasta() / "VardelN.INI"); },
         "VardelN.INI", true},
        {"coluna recusada",
         [](ProgramaTeste& p) { p.Portal.Executa({"ALTER TABLE KVTSIN ADD NUMERO VARCHAR(10)"}); },
         "ALTER TABLE KVTSIN ADD NUMERO", false},
        {"sonda de coluna", [](ProgramaTeste& p) { p.Portal.Executa({"DROP TABLE KVTVER"}); },
         "KVTVER", true},
        {"registro de versao", [](ProgramaTeste& p) { p.Portal.Executa({"DROP TABLE KVWBCO"}); },
         "KVWBCO", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ProgramaTeste programa;
        // One queue row with its source record gives the run something it could export. Finding
        // that row still there at the end shows that the failed preparation consumed nothing.
        programa.Dados.Executa(
            {"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO')",
             "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001')"});
        auto agente = programa.NovoAgente();
        // The damage comes after the agent is created, so the run meets it. The messages are then
        // cleared, which makes the count of 1 below stand for this run alone.
        caso.estraga(programa);
        programa.Roteiro.Exibidas.clear();
        agente->Atualizacao.Atualiza_NET();
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Erro);
        EXPECT_EQ(agente->Janela.LbStatus.Caption(), cp1252("Falha na última Atualização"));
        ASSERT_EQ(programa.Roteiro.Exibidas.size(), 1u);
        const std::string& texto = programa.Roteiro.Exibidas[0].Texto;
        EXPECT_NE(texto.find(caso.nomeado), std::string::npos) << utf8(texto);
        // The message carries details of the failed file or statement to the screen, and the
        // database password must not be among them.
        EXPECT_EQ(texto.find(teste::BancoTeste::kSenha), std::string::npos);
        EXPECT_EQ(programa.Dados.Conecta().Selecionar("SELECT * FROM KVWNET").RecordCount(), 1u);
        EXPECT_FALSE(agente->Conexoes.KvmNet.SGDBVardelN.Aberta());

        // Without a window: on stderr, exit 2.
        if (!caso.persiste) continue;
        // The program starts again over the same files, as the first run left them. That is why
        // the case whose obstacle does not come back was skipped just above.
        const auto r = teste::RodaPrograma(programa, "--run /W");
        EXPECT_EQ(r.codigo, 2) << r.erros;
        EXPECT_NE(r.erros.find(caso.nomeado), std::string::npos) << r.erros;
    }
}

// A record a database refuses keeps its queue row and does not stop the run; the report names
// the database that refused it (payroll data, parameters or portal), the table and the key.
TEST(Recusas, ORelatoNomeiaOBancoQueRecusou) {
    struct Caso {
        const char* nome;
        std::function<void(ProgramaTeste&)> prepara;
        const char* banco;   // in the report
        const char* tabela;  // the portal table the record was for
    };
    // The first two cases fail while reading the payroll data, the third while reading the
    // parameters and the last while writing to the portal. The expected table is the portal's in
    // each, even where the source has another name: a KVTPAR record under TABSEX is reported as
    // KVXSEX.
    const Caso casos[] = {
        {"tabela ausente da folha",
         [](ProgramaTeste& p) {
             p.Dados.Executa({"DROP TABLE KVTCAU", teste::InsertFila("1", "CAU", {"01"})});
         },
         "VardelD", "KVTCAU"},
        {"coluna ausente da folha",
         [](ProgramaTeste& p) {
             // The column goes first and the record is then inserted without it. The record does
             // exist, so what fails is the reading of TIPCAU and not the search for the key.
             p.Dados.Executa({"ALTER TABLE KVTCAU DROP TIPCAU",
                              "INSERT INTO KVTCAU (CODCAU, DESCRI) VALUES ('01', 'PEDIDO')",
                              teste::InsertFila("1", "CAU", {"01"})});
         },
         "VardelD", "KVTCAU"},
        {"coluna ausente dos parametros",
         [](ProgramaTeste& p) {
             p.Parametros.Executa({"ALTER TABLE KVTPAR DROP DESCRI",
                                   "INSERT INTO KVTPAR (IDENTI, CODIGO) VALUES ('TABSEX', 'M')"});
             p.Dados.Executa({teste::InsertFila("0", "PAR", {"TABSEX", "M"})});
         },
         "VardelP", "KVXSEX"},
        {"valor longo demais para o portal",
         [](ProgramaTeste& p) {
             // The description inserted below, BANCO, has 5 characters and the constraint accepts
             // fewer than 3, so the portal refuses a record that was read without trouble.
             p.Portal.Executa(
                 {"ALTER TABLE KVTBCO ADD CONSTRAINT CK_CURTA CHECK (CHAR_LENGTH(DESCRI) < 3)"});
             p.Dados.Executa({"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO')",
                              teste::InsertFila("1", "BCO", {"001"})});
         },
         "VardelN", "KVTBCO"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ProgramaTeste programa;
        // Here the databases are changed before the agent is created, unlike in the portal
        // preparation test, so messages from the creation are cleared before the run.
        caso.prepara(programa);
        auto agente = programa.NovoAgente();
        programa.Roteiro.Exibidas.clear();
        agente->Atualizacao.Atualiza_NET();
        // Recusas is an outcome of its own: the run reached its end, but at least one record was
        // refused. It is neither OK nor Erro.
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Recusas)
            << utf8(agente->Atualizacao.Erro());
        ASSERT_EQ(agente->Export.Falhas.size(), 1u);
        const auto& f = agente->Export.Falhas[0];
        EXPECT_NE(f.Banco.find(caso.banco), std::string::npos) << utf8(f.Banco);
        EXPECT_EQ(f.Tabela, caso.tabela);
        ASSERT_EQ(programa.Roteiro.Exibidas.size(), 1u);
        const std::string texto = utf8(programa.Roteiro.Exibidas[0].Texto);
        EXPECT_NE(texto.find(caso.banco), std::string::npos) << texto;
        EXPECT_NE(texto.find(caso.tabela), std::string::npos) << texto;
        // The refused row must stay queued, so that it can be tried again. The program started
        // next relies on this: it finds the same row and reports the same refusal.
        EXPECT_EQ(programa.Dados.Conecta().Selecionar("SELECT * FROM KVWNET").RecordCount(), 1u);

        const auto r = teste::RodaPrograma(programa, "--run /W");
        EXPECT_EQ(r.codigo, 2) << r.erros;
        EXPECT_NE(r.erros.find(std::string("Recusado pelo ")), std::string::npos) << r.erros;
        EXPECT_NE(r.erros.find(caso.banco), std::string::npos) << r.erros;
    }
}

// Which payrolls may be published is read by the run itself: a list left empty by a failed
// activation, or one read before a payroll was flagged for the web, must never decide that the
// rows of a published payroll are dropped.
class FolhasWebTest : public ::testing::Test {
  protected:
    // Two payrolls, 01 and 90, are flagged for the web, and three queue rows are set up that a run
    // must hold back. As a correct run changes none of them, a missing row afterwards means it was
    // dropped.
    void SetUp() override {
        programa.Dados.Executa(
            {"INSERT INTO KVTFOL (CODFOL, MESREF, DESCRI, EXPWEB) VALUES ('01', '00', 'MENSAL', "
             "'S')",
             "INSERT INTO KVTFOL (CODFOL, MESREF, DESCRI, EXPWEB) VALUES ('90', '00', 'PROVISAO', "
             "'S')",
             "INSERT INTO KVTEMP (CODEMP, NOMINT, EXPWEB) VALUES ('0001', 'ACME', 'S')",
             "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '123', 'ANA')",
             // Payroll 01 of March still open: its rows wait until it closes.
             "INSERT INTO KVMMST VALUES ('0001', '2024-03', '01', '0000', 'A')",
             "INSERT INTO KVMGPS (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, TOTGPS) VALUES "
             "('0001', '01', '2024-03', '01', '0000', 100)",
             teste::InsertFila("5", "FUN", {"0001", "123", "4010", "2024-03", "01"}),
             teste::InsertFila("5", "FUN", {"0001", "123", "4080", "2024-03", "01"}),
             teste::InsertFila("7", "MVE", {"0001", "2024-03", "", "5010"})});
    }
    // Returns the queue as text lines, so that two snapshots can be compared directly. The ORDER
    // BY fixes the sequence, which SQL does not promise otherwise; the two rows of group 5 are
    // told apart by 4010 and 4080.
    std::vector<std::string> Fila() {
        return teste::Linhas(programa.Dados,
                             "SELECT CODGRU, CODIG1, CODIG2, CODIG3, CODIG4, CODIG5 FROM KVWNET "
                             "ORDER BY CODGRU, CODIG3, CODIG4");
    }
    // There is no agent member here, because the tests need to choose what the database looks like
    // when the agent is created.
    ProgramaTeste programa;
};

TEST_F(FolhasWebTest, ARunReadsThePublishedPayrollsItselfAndLosesNoRow) {
    const auto naFila = Fila();
    // Guards the comparison at the end: two empty snapshots would be equal and prove nothing.
    ASSERT_EQ(naFila.size(), 3u);
    const auto arquivo = programa.Dados.Arquivo();
    const auto guardado = programa.Pasta() / "guardado.fdb";
    struct Caso {
        const char* nome;
        std::function<void()> antesDaAtivacao;
        std::function<void()> depoisDaAtivacao;
    };
    // Each case spoils the payroll list for the activation and puts it right before the run. The
    // full list can then come only from a reading made by the run, not from what the agent held
    // since its creation.
    const Caso casos[] = {
        {"activation could not open the payroll database",
         [&] { std::filesystem::rename(arquivo, guardado); },
         [&] { std::filesystem::rename(guardado, arquivo); }},
        {"payrolls flagged after the activation",
         [&] { programa.Dados.Executa({"UPDATE KVTFOL SET EXPWEB = 'N'"}); },
         [&] { programa.Dados.Executa({"UPDATE KVTFOL SET EXPWEB = 'S'"}); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        caso.antesDaAtivacao();
        auto agente = programa.NovoAgente();
        caso.depoisDaAtivacao();
        programa.Roteiro.Exibidas.clear();
        agente->Atualizacao.Atualiza_NET();
        // Rows that wait for a payroll to close are neither refusals nor errors, so the run ends
        // OK although the queue is as long as before.
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK)
            << utf8(agente->Atualizacao.Erro());
        // Each code is followed by a comma, the last one too, so 01 and 90 give "01,90,".
        EXPECT_EQ(agente->Contexto.FolhasExpWeb, "01,90,");
        EXPECT_EQ(Fila(), naFila);
    }
}

TEST_F(FolhasWebTest, ARunThatCannotReadThePayrollListExportsNothing) {
    auto agente = programa.NovoAgente();
    // Establishes that the activation did read the list, so the same value after the failed run is
    // one that was kept.
    ASSERT_EQ(agente->Contexto.FolhasExpWeb, "01,90,");
    const auto naFila = Fila();
    programa.Dados.Executa({"DROP TABLE KVTFOL"});
    int grupos = 0;
    for (auto& g : agente->Export.Grupos) {
        // The old function is copied into v before the assignment replaces it. Capturing the group
        // by reference instead would make the wrapper call itself without end. The counter is
        // captured by reference, so that all wrappers add to the same one.
        g.Verifica = [&grupos, v = g.Verifica] {
            ++grupos;
            v();
        };
    }
    agente->Atualizacao.Atualiza_NET();
    // The groups are the real ones of the agent, so zero calls means the error came before the
    // first of them could touch the queue.
    EXPECT_EQ(grupos, 0);
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Erro);
    EXPECT_NE(agente->Atualizacao.Erro().find("KVTFOL"), std::string::npos)
        << utf8(agente->Atualizacao.Erro());
    EXPECT_EQ(agente->Janela.LbStatus.Caption(), cp1252("Falha na última Atualização"));
    // The list of the last successful reading stands for the window; every row waits.
    EXPECT_EQ(agente->Contexto.FolhasExpWeb, "01,90,");
    EXPECT_EQ(Fila(), naFila);
    // The failing read went through this connection, so the error path has to close it as a normal
    // ending does.
    EXPECT_FALSE(agente->Conexoes.Kvmdad.SGDBVardelD.Aberta());
}

}  // namespace
}  // namespace kv
