// A run whose commits are cut short loses nothing: stopped just before a group's portal commit,
// between the portal's commit and the payroll's, or with its portal connection lost, it
// leaves the portal and the queue so that the runs after it end where undisturbed runs end.
// On the demo's data, with small groups so that a run has many of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Kvddad.h"
#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::Linhas;
using teste::ProgramaTeste;
using Texto = std::vector<std::string>;
using namespace std::chrono_literals;

// Small groups: the demo's first run then commits a few dozen times.
constexpr LimitesGrupo kGruposPequenos{12, 1h};

// What a crash or a later run finds: every portal row and every queued row.
struct Estado {
    Texto portal, fila;
    bool operator==(const Estado&) const = default;
};

Estado Le(const ProgramaTeste& p) {
    return {teste::Retrato(p.Portal),
            Linhas(p.Dados,
                   "SELECT CODGRU, SUBGRU, CODIG1, CODIG2, CODIG3, CODIG4, CODIG5, CODIG6 "
                   "FROM KVWNET ORDER BY CODGRU, SUBGRU, CODIG1, CODIG2, CODIG3, CODIG4, CODIG5, "
                   "CODIG6")};
}

std::unique_ptr<ProgramaTeste> Demonstracao() {
    auto p = std::make_unique<ProgramaTeste>();
    p->CarregaDemonstracao();
    p->AtualizaEstruturaDoPortal();
    return p;
}

// Normal runs until a run leaves the queue as it found it (a row that was written for stays
// for one more run): where the agent comes to rest.
Estado Repouso(ProgramaTeste& p) {
    auto agente = p.NovoAgente();
    Estado antes = Le(p);
    for (int i = 0; i < 6; ++i) {
        agente->Atualizacao.Atualiza_NET();
        EXPECT_NE(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Erro)
            << utf8(agente->Atualizacao.Erro());
        Estado depois = Le(p);
        if (depois.fila == antes.fila) return depois;
        antes = std::move(depois);
    }
    ADD_FAILURE() << "the queue never came to rest";
    return antes;
}

// Undisturbed runs on the demo's data, once for all the tests.
const Estado& Referencia() {
    static const Estado r = [] {
        auto p = Demonstracao();
        return Repouso(*p);
    }();
    return r;
}

// What stands in for a crash in the middle of a commit: the run's connections are dropped, so
// whatever their transactions hold is rolled back, and the run goes no further.
struct Queda {};

struct Caso {
    const char* nome;
    MomentoCommit momento;
    // Which group: the one holding this portal statement, or the nth group of the run.
    const char* comComando;
    int grupo;
};

const Caso Casos[] = {
    {"before the portal commit of the group that removes a former employee",
     MomentoCommit::AntesDoPortal, "DELETE FROM KVCCAD WHERE CODEMP='0001' AND CODCAD='000009'", 0},
    {"between the commits of the group that removes a former employee",
     MomentoCommit::EntreOsCommits, "DELETE FROM KVCCAD WHERE CODEMP='0001' AND CODCAD='000009'",
     0},
    {"before the portal commit of a group of employees' entries", MomentoCommit::AntesDoPortal,
     "INSERT INTO KVMFIN", 0},
    {"between the commits of the third group", MomentoCommit::EntreOsCommits, nullptr, 3},
};

TEST(CommitsDaExecucaoTest, ARunStoppedAtACommitLosesNothing) {
    const Estado& referencia = Referencia();
    for (const Caso& c : Casos) {
        SCOPED_TRACE(c.nome);
        auto p = Demonstracao();
        const Estado inicio = Le(*p);
        const auto rastro = p->Pasta() / "rastro.sql";
        auto agente = p->NovoAgente();
        agente->Conexoes.KvmNet.SGDBVardelN.DefineRastro(rastro);
        CommitsEmGrupo& commits = agente->Export.Commits;
        commits.Limites = kGruposPequenos;

        std::size_t lido = 0;  // trace read up to here
        int grupo = 0;
        bool alvo = false;
        std::optional<Estado> antesDoGrupo, portalDoGrupo;
        commits.Observador = [&](MomentoCommit m) {
            if (m == MomentoCommit::AntesDoPortal) {
                const std::string texto = teste::LeArquivo(rastro);
                const std::string doGrupo = texto.substr(lido);
                lido = texto.size();
                ++grupo;
                alvo = c.comComando ? doGrupo.find(c.comComando) != std::string::npos
                                    : grupo == c.grupo;
                if (alvo) antesDoGrupo = Le(*p);
            }
            if (!alvo || m != c.momento) return;
            if (m == MomentoCommit::EntreOsCommits) portalDoGrupo = Le(*p);
            agente->Conexoes.KvmNet.SGDBVardelN.Fechar();
            agente->Conexoes.Kvmdad.SGDBVardelD.Fechar();
            throw Queda{};
        };
        agente->Atualizacao.Atualiza_NET();
        ASSERT_TRUE(antesDoGrupo.has_value()) << "the run had no such group";
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Erro);
        EXPECT_EQ(commits.Grupos(), static_cast<std::size_t>(grupo - 1));

        // Nothing of the open group's queue deletes is durable; its portal writes are all
        // durable (stopped between the commits) or none (stopped before).
        const Estado parado = Le(*p);
        EXPECT_EQ(parado.fila, antesDoGrupo->fila);
        if (c.momento == MomentoCommit::AntesDoPortal) {
            EXPECT_EQ(parado.portal, antesDoGrupo->portal);
        } else {
            ASSERT_TRUE(portalDoGrupo.has_value());
            EXPECT_EQ(parado.portal, portalDoGrupo->portal);
            EXPECT_NE(parado.portal, antesDoGrupo->portal) << "the group wrote nothing";
        }
        EXPECT_NE(parado, inicio) << "the stop came before any commit";
        if (c.comComando && std::string(c.comComando).starts_with("DELETE FROM KVCCAD")) {
            // The employee's removal (a delete in each of 23 tables) is whole or not at all.
            const Texto restantes = Linhas(
                p->Portal,
                "SELECT 'KVCCAD' FROM KVCCAD WHERE CODCAD = '000009' UNION ALL SELECT 'KVCDOC' "
                "FROM KVCDOC WHERE CODCAD = '000009' UNION ALL SELECT 'KVCEND' FROM KVCEND "
                "WHERE CODCAD = '000009' UNION ALL SELECT 'KVMFIN' FROM KVMFIN WHERE CODCAD = "
                "'000009'");
            EXPECT_EQ(restantes, c.momento == MomentoCommit::AntesDoPortal
                                     ? (Texto{"KVCCAD", "KVCDOC", "KVCEND", "KVMFIN"})
                                     : Texto{});
        }

        const Estado final = Repouso(*p);
        EXPECT_EQ(final.portal, referencia.portal);
        EXPECT_EQ(final.fila, referencia.fila);
    }
}

// The portal's connection is lost in the middle of a group (here its attachment is ended by
// another connection, as a server going down ends it): the run ends with the error, the open
// group is rolled back on both sides, and the runs after it end where undisturbed runs end.
TEST(CommitsDaExecucaoTest, ALostPortalConnectionRollsBackTheOpenGroup) {
    const Estado& referencia = Referencia();
    auto p = Demonstracao();
    auto agente = p->NovoAgente();
    CommitsEmGrupo& commits = agente->Export.Commits;
    commits.Limites = kGruposPequenos;
    std::size_t confirmacoes = 0;
    commits.Observador = [&](MomentoCommit m) {
        if (m == MomentoCommit::EntreOsCommits) ++confirmacoes;
    };
    // Once group 5 starts, everything before it is committed; its groups are then made big,
    // and the third employee's first repaint finds two employees' work in the open group.
    std::optional<Estado> confirmado;
    struct Corta : ObservadorJanela {
        std::function<void()> inicio, corte;
        bool noCadastro = false, feito = false;
        int funcionarios = 0;
        void ControleAlterado(const EstadoControle& e) override {
            if (e.Nome == "LbMensagem" && e.Texto == "Atualizando Cadastro") {
                noCadastro = true;
                inicio();
            }
            if (!noCadastro || feito || e.Nome != "LbNome1" || e.Texto.empty() ||
                ++funcionarios < 3)
                return;
            feito = true;
            corte();
        }
    } corta;
    corta.inicio = [&] {
        confirmado = Le(*p);
        commits.Limites = {1000, 1h};
    };
    corta.corte = [&] {
        auto c = p->Portal.Conecta();
        c.Executar("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    };
    agente->Janela.Observa(&corta);
    agente->Atualizacao.Atualiza_NET();
    agente->Janela.DeixaDeObservar(&corta);
    ASSERT_TRUE(corta.feito);
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Erro);
    EXPECT_GT(confirmacoes, 0u);
    // Nothing of the open group stays: no portal write, no queue delete.
    ASSERT_TRUE(confirmado.has_value());
    const Estado depois = Le(*p);
    EXPECT_EQ(depois.portal, confirmado->portal);
    EXPECT_EQ(depois.fila, confirmado->fila);

    const Estado final = Repouso(*p);
    EXPECT_EQ(final.portal, referencia.portal);
    EXPECT_EQ(final.fila, referencia.fila);
}

// The portal's rows of one employee ("|0001|000001|"): what a row of the employee may change.
Texto DoFuncionario(const ProgramaTeste& p, const std::string& chave) {
    Texto r;
    for (auto& l : teste::Retrato(p.Portal))
        if (l.find(chave) != std::string::npos) r.push_back(std::move(l));
    return r;
}

Texto FilaDoFuncionario(const ProgramaTeste& p, const std::string& codcad) {
    return Linhas(p.Dados, "SELECT CODIG3 FROM KVWNET WHERE CODGRU = '5' AND CODIG2 = '" + codcad +
                               "' ORDER BY CODIG3");
}

// The portal refuses one statement in the middle of a queue row's work: the row's earlier
// statements are undone with it, the portal keeps the rows it held, the row stays queued and
// the report names the table that refused.
TEST(CommitsDaExecucaoTest, ARowRefusedHalfwayLeavesThePortalAsItWas) {
    struct Caso {
        const char* nome;
        bool emRepouso;  // the portal already in step with the payroll
        std::vector<std::string> dados;
        const char* gatilho;  // on the portal
        const char* codcad;
        const char* tabela;
        Texto fila;  // rows of the employee that must still be queued after the run
    };
    const Caso casos[] = {
        {"a calculation's entries written again, the fourth one refused",
         true,
         {"UPDATE KVMFIN SET VALVER = 12900.00 WHERE CODEMP = '0001' AND CODCAD = '000001' AND "
          "ANOMES = '2025-05' AND CODFOL = '01' AND SEQUEN = '0001'",
          teste::InsertFila("5", "FUN", {"0001", "000001", "4010", "2025-05", "01"})},
         "CREATE TRIGGER RECUSA FOR KVMFIN BEFORE INSERT AS BEGIN "
         "IF (NEW.CODCAD = '000001' AND NEW.SEQUEN = '0004') THEN EXCEPTION RECUSADO; END",
         "000001",
         "KVMFIN",
         {"4010"}},
        {"a former employee's removal, refused at one table",
         false,
         {},
         "CREATE TRIGGER RECUSA FOR KVCLOT BEFORE DELETE AS BEGIN "
         "IF (OLD.CODCAD = '000009') THEN EXCEPTION RECUSADO; END",
         "000009",
         "KVCLOT",
         {"3010", "4010"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto p = Demonstracao();
        if (c.emRepouso) Repouso(*p);
        p->Dados.Executa(c.dados);
        p->Portal.Executa(
            {"INSERT INTO KVCLOT (CODEMP, CODCAD, ANOMES, CODFOL) VALUES ('0001', '000009', "
             "'2025-05', '01')",
             "CREATE EXCEPTION RECUSADO 'recusado'", c.gatilho});
        const std::string chave = std::string("|0001|") + c.codcad + "|";
        const Texto antes = DoFuncionario(*p, chave);
        ASSERT_FALSE(antes.empty());

        auto agente = p->NovoAgente();
        agente->Atualizacao.Atualiza_NET();
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Recusas);
        EXPECT_EQ(DoFuncionario(*p, chave), antes);
        const Texto fila = FilaDoFuncionario(*p, c.codcad);
        for (const auto& linha : c.fila)
            EXPECT_NE(std::find(fila.begin(), fila.end(), linha), fila.end()) << linha;
        ASSERT_EQ(agente->Export.Falhas.size(), 1u);
        const auto& falha = agente->Export.Falhas.front();
        EXPECT_EQ(falha.Tabela, c.tabela);
        EXPECT_EQ(falha.Banco, BancoPortal);
        EXPECT_NE(falha.Condicao.find(c.codcad), std::string::npos) << falha.Condicao;
    }
}

// An error that is not a refusal ends the run in the middle of a calculation's entries (here
// thrown from the window, as a lost payroll connection would end it): the entries written so
// far are not committed with the rows before them, and the next runs end where undisturbed
// runs end.
TEST(CommitsDaExecucaoTest, AnErrorHalfwayThroughARowCommitsOnlyWholeRows) {
    const Estado& referencia = Referencia();
    auto p = Demonstracao();
    const Estado inicio = Le(*p);
    auto agente = p->NovoAgente();
    struct Interrompe : ObservadorJanela {
        ExportContext* ctx = nullptr;
        std::vector<std::string> calculos;
        std::string interrompido;
        void ControleAlterado(const EstadoControle& e) override {
            if (e.Nome != "LbRegInc" || !interrompido.empty() || ctx->TabelaNet != "KVMFIN") return;
            const std::string calculo = std::string(ctx->CodEmp) + "/" + std::string(ctx->CodCad) +
                                        " " + std::string(ctx->Codigo4) + " " +
                                        std::string(ctx->Codigo5);
            if (std::find(calculos.begin(), calculos.end(), calculo) == calculos.end()) {
                calculos.push_back(calculo);
                return;
            }
            interrompido = calculo;  // its second entry is written
            throw Queda{};
        }
    } interrompe;
    interrompe.ctx = &agente->Export.ctx;
    agente->Janela.Observa(&interrompe);
    agente->Atualizacao.Atualiza_NET();
    agente->Janela.DeixaDeObservar(&interrompe);
    ASSERT_FALSE(interrompe.interrompido.empty());
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Erro);
    // The calculation in hand has no entry on the portal (the demo's portal had none).
    const ExportContext& ctx = agente->Export.ctx;
    EXPECT_EQ(
        Linhas(p->Portal, "SELECT SEQUEN FROM KVMFIN WHERE CODEMP = '" + std::string(ctx.CodEmp) +
                              "' AND CODCAD = '" + std::string(ctx.CodCad) + "' AND ANOMES = '" +
                              std::string(ctx.Codigo4) + "' AND CODFOL = '" +
                              std::string(ctx.Codigo5) + "'"),
        Texto{})
        << interrompe.interrompido;
    // Whole rows before it were committed.
    EXPECT_NE(Le(*p).fila, inicio.fila);

    const Estado final = Repouso(*p);
    EXPECT_EQ(final.portal, referencia.portal);
    EXPECT_EQ(final.fila, referencia.fila);
}

// Another program holds a lock the run needs (an uncommitted change of the former employee's
// portal row). The run never waits while its open group holds locks: the group is committed
// first (another program can then change what the run wrote at once, without waiting), the
// row is tried once more waiting LockTimeout, then undone, kept queued and reported as
// waiting for another program. WaitOnLocks=False tries once, without waiting. Once the lock is
// gone, the next run takes the row.
TEST(CommitsDaExecucaoTest, ALockHeldByAnotherProgramKeepsTheRowForTheNextRun) {
    struct Caso {
        const char* nome;
        const char* espera;  // the portal's WaitOnLocks
        bool confirmaAntes;  // the open group committed before the row is tried again
    };
    const Caso casos[] = {
        {"waiting a bounded time", "True", true},
        {"not waiting", "False", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto p = Demonstracao();
        Repouso(*p);
        // The run will change 0001/000001's record, then remove 0001/000009 again.
        p->Dados.Executa(
            {"UPDATE KVCCAD SET NOMFUN = 'OUTRO NOME' WHERE CODEMP = '0001' AND "
             "CODCAD = '000001'",
             teste::InsertFila("5", "FUN", {"0001", "000001", "3010", "2025-05", "01"}),
             teste::InsertFila("5", "FUN", {"0001", "000009", "3010", "2025-05", "01"})});
        p->Portal.Executa(
            {"INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', "
             "'000009', 'JOSE')"});
        std::string ini = p->Portal.TextoArquivoParametros();
        ini.replace(ini.find("WaitOnLocks=True"), 16, std::string("WaitOnLocks=") + c.espera);
        teste::EscreveArquivo(p->Pasta() / "VardelN.INI", ini + "LockTimeout=1\r\n");

        Conexao outro = p->Portal.Conecta();
        outro.IniciaTransacaoUnica();
        outro.Executar(
            "UPDATE KVCCAD SET NOMFUN = NOMFUN WHERE CODEMP = '0001' AND CODCAD = "
            "'000009'");

        auto agente = p->NovoAgente();
        CommitsEmGrupo& commits = agente->Export.Commits;
        commits.Limites = {100000, 1h};
        bool confirmouAntes = false;
        std::string semEsperar;  // what a third program's change of 000001 met then
        commits.Observador = [&](MomentoCommit m) {
            if (m != MomentoCommit::EntreOsCommits || agente->Export.ctx.CodCad != "000009" ||
                !agente->Export.Falhas.empty())
                return;
            confirmouAntes = true;
            auto terceiro = p->Portal.Parametros();
            terceiro.Define(param::WaitOnLocks, "False");
            Conexao t(terceiro);
            t.Abrir();
            t.IniciaTransacaoUnica();
            try {
                t.Executar(
                    "UPDATE KVCCAD SET NOMFUN = 'TERCEIRO' WHERE CODEMP = '0001' AND "
                    "CODCAD = '000001'");
                semEsperar = "ok";
            } catch (const ErroBanco& e) {
                semEsperar = e.what();
            }
            t.DesfazTransacao();
        };
        agente->Atualizacao.Atualiza_NET();
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Recusas);
        EXPECT_EQ(confirmouAntes, c.confirmaAntes);
        if (c.confirmaAntes) {
            EXPECT_EQ(semEsperar, "ok");
        }
        ASSERT_EQ(agente->Export.Falhas.size(), 1u);
        const auto& falha = agente->Export.Falhas.front();
        EXPECT_TRUE(falha.Aguardando);
        EXPECT_EQ(falha.Tabela, "KVCCAD");
        EXPECT_TRUE(falha.Descricao().starts_with("Aguardando outro programa no portal"))
            << falha.Descricao();
        EXPECT_EQ(Linhas(p->Portal,
                         "SELECT NOMFUN FROM KVCCAD WHERE CODEMP = '0001' AND CODCAD "
                         "IN ('000001', '000009') ORDER BY CODCAD"),
                  (Texto{"OUTRO NOME", "JOSE"}));
        EXPECT_EQ(FilaDoFuncionario(*p, "000009"), Texto{"3010"});

        outro.ConfirmaTransacao();
        outro.Fechar();
        auto seguinte = p->NovoAgente();
        seguinte->Atualizacao.Atualiza_NET();
        EXPECT_EQ(seguinte->Atualizacao.Resultado(), ResultadoAtualizacao::OK);
        EXPECT_EQ(DoFuncionario(*p, "|0001|000009|"), Texto{});
    }
}

}  // namespace
}  // namespace kv
