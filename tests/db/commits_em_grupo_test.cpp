// The commits of a run: when a group is committed, and the order that keeps every change (the
// portal's writes durable before the queue deletes made after them).
#include "db/commits_em_grupo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fb/conexao.h"
#include "support/banco_teste.h"

namespace kv {
namespace {

using teste::BancoTeste;
using Linhas = std::vector<std::string>;
using namespace std::chrono_literals;

// A portal and a payroll data database with a queue of three rows; the connections of a run,
// and a connection of another program to each.
class CommitsEmGrupoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        portal.Executa({"CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY)"});
        folha.Executa({"CREATE TABLE FILA (A INTEGER)", "INSERT INTO FILA VALUES (1)",
                       "INSERT INTO FILA VALUES (2)", "INSERT INTO FILA VALUES (3)"});
        p = portal.Conecta();
        f = folha.Conecta();
        fila = f.Selecionar("SELECT * FROM FILA ORDER BY A");
    }
    // The run's work for the current queue row: one portal write, then the row's delete.
    void Linha() {
        p.Executar("INSERT INTO T VALUES (" + fila.Campo("A") + ")");
        fila.Delete();
    }
    Linhas Portal() { return teste::Linhas(portal, "SELECT A FROM T ORDER BY A"); }
    Linhas Fila() { return teste::Linhas(folha, "SELECT A FROM FILA ORDER BY A"); }

    BancoTeste portal{3, "portal.fdb"};
    BancoTeste folha{1, "folha.fdb"};
    Conexao p, f;
    Cursor fila;
};

TEST_F(CommitsEmGrupoTest, ThePortalIsDurableBeforeTheQueueDeletes) {
    CommitsEmGrupo commits(p, f);
    std::vector<std::string> vistos;
    commits.Observador = [&](MomentoCommit m) {
        // What another program (or the next run after a crash) finds at each moment.
        vistos.push_back(std::string(m == MomentoCommit::AntesDoPortal ? "antes" : "entre") +
                         " portal " + std::to_string(Portal().size()) + " fila " +
                         std::to_string(Fila().size()));
    };
    commits.Inicia();
    Linha();
    Linha();
    commits.Confirma();
    EXPECT_EQ(vistos, (Linhas{"antes portal 0 fila 3", "entre portal 2 fila 3"}));
    EXPECT_EQ(Portal(), (Linhas{"1", "2"}));
    EXPECT_EQ(Fila(), Linhas{"3"});
    EXPECT_EQ(commits.Grupos(), 1u);

    commits.Confirma();  // an empty group: nothing to watch, nothing counted
    EXPECT_EQ(vistos.size(), 2u);
    Linha();
    commits.Termina();
    EXPECT_FALSE(commits.Ativo());
    EXPECT_FALSE(p.TransacaoUnica());
    EXPECT_FALSE(f.TransacaoUnica());
    EXPECT_EQ(Portal(), (Linhas{"1", "2", "3"}));
    EXPECT_EQ(Fila(), Linhas{});
    EXPECT_EQ(commits.Grupos(), 2u);
}

TEST_F(CommitsEmGrupoTest, AGroupPointCommitsOnceTheGroupIsBigOrOldEnough) {
    struct Caso {
        const char* nome;
        LimitesGrupo limites;
        int linhasAntes;  // rows handled before the group point
        bool confirma;
        // The portal's first write is this old before the payroll's first write.
        std::chrono::milliseconds portalMaisVelho{0};
        // A group of one row is committed first, its portal commit made slow: the group
        // point's time bound is then half what that commit took.
        bool commitLentoAntes = false;
    };
    const Caso casos[] = {
        {"below the statement bound", {5, 1h}, 2, false},  // 4 statements
        {"the statement bound reached", {4, 1h}, 2, true},
        {"portal and payroll statements count together", {3, 1h}, 2, true},
        {"the time bound passed", {1000, 0ms}, 1, true},
        {"nothing pending", {1, 0ms}, 0, false},
        {"the older of the two databases' first writes ages the group",
         {1000, 300ms},
         1,
         true,
         300ms},
        {"the commit the group is expected to take counts", {1000, 1h}, 1, true, 0ms, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        folha.Executa(
            {"DELETE FROM FILA", "INSERT INTO FILA VALUES (1)", "INSERT INTO FILA VALUES (2)"});
        portal.Executa({"DELETE FROM T"});
        if (c.commitLentoAntes) {
            // Only the run's connection commits slowly: it opens after the trigger exists and
            // marks its session.
            portal.ExecutaScript(
                "SET TERM ^ ;\n"
                "CREATE TRIGGER COMMIT_LENTO ON TRANSACTION COMMIT AS DECLARE I INTEGER = 0; "
                "BEGIN IF (RDB$GET_CONTEXT('USER_SESSION', 'LENTO') = '1') THEN "
                "WHILE (I < 3000000) DO I = I + 1; END^\nSET TERM ; ^\n");
            p = portal.Conecta();
            p.Selecionar("SELECT RDB$SET_CONTEXT('USER_SESSION', 'LENTO', '1') FROM RDB$DATABASE");
        }
        fila = f.Selecionar("SELECT * FROM FILA ORDER BY A");
        CommitsEmGrupo commits(p, f);
        commits.Limites = c.limites;
        commits.Inicia();
        int antes = 0;  // rows committed before
        if (c.commitLentoAntes) {
            Linha();
            commits.Confirma();
            antes = 1;
            ASSERT_GE(commits.MaiorCommit(), 20ms);
            commits.Limites.tempo = commits.MaiorCommit() / 2;
        }
        for (int i = 0; i < c.linhasAntes; ++i) {
            if (c.portalMaisVelho > 0ms) {
                p.Executar("INSERT INTO T VALUES (" + fila.Campo("A") + ")");
                const auto desde = *p.PendentesDesde();
                while (std::chrono::steady_clock::now() - desde < c.portalMaisVelho)
                    std::this_thread::sleep_for(c.portalMaisVelho / 10);
                fila.Delete();
            } else {
                Linha();
            }
        }
        commits.PontoDeGrupo();
        EXPECT_EQ(Portal().size(),
                  static_cast<std::size_t>(antes + (c.confirma ? c.linhasAntes : 0)));
        EXPECT_EQ(commits.Grupos(), static_cast<std::size_t>(antes + (c.confirma ? 1 : 0)));
        commits.Termina();
        EXPECT_EQ(Portal().size(), static_cast<std::size_t>(antes + c.linhasAntes));
        EXPECT_EQ(Fila().size(), 2u - antes - c.linhasAntes);
        if (c.commitLentoAntes) {
            p = portal.Conecta();
            portal.Executa({"DROP TRIGGER COMMIT_LENTO"});
        }
    }
}

// The portal's commit fails (a database trigger on commit refuses it, as a connection lost at
// that moment would): the queue deletes of the group must not become durable.
TEST_F(CommitsEmGrupoTest, APortalCommitThatFailsTakesTheQueueDeletesWithIt) {
    portal.ExecutaScript(
        "CREATE EXCEPTION NAO_CONFIRMA 'commit recusado';\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER RECUSA_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (EXISTS (SELECT * FROM T WHERE A = 2)) THEN EXCEPTION NAO_CONFIRMA; END^\n"
        "SET TERM ; ^\n");
    p = portal.Conecta();
    for (const bool aoEncerrar : {false, true}) {
        SCOPED_TRACE(aoEncerrar ? "the last commit after an error" : "a group point");
        fila = f.Selecionar("SELECT * FROM FILA ORDER BY A");
        CommitsEmGrupo commits(p, f);
        commits.Inicia();
        Linha();
        Linha();
        if (aoEncerrar) {
            commits.Encerra();
        } else {
            EXPECT_THROW(commits.Confirma(), ErroBanco);
            commits.Encerra();
        }
        EXPECT_FALSE(commits.Ativo());
        EXPECT_EQ(Portal(), Linhas{});
        EXPECT_EQ(Fila(), (Linhas{"1", "2", "3"}));
    }
}

TEST_F(CommitsEmGrupoTest, AfterAnErrorThePortalCommitsFirstAndThenThePayroll) {
    CommitsEmGrupo commits(p, f);
    commits.Inicia();
    Linha();
    // The run is ended by an error: what the order allows is kept.
    commits.Encerra();
    EXPECT_EQ(Portal(), Linhas{"1"});
    EXPECT_EQ(Fila(), (Linhas{"2", "3"}));
    commits.Encerra();  // once is enough
    EXPECT_FALSE(p.TransacaoUnica());
}

TEST_F(CommitsEmGrupoTest, ASimulationNeverCommits) {
    CommitsEmGrupo commits(p, f);
    commits.Limites = {1, 0ms};
    int momentos = 0;
    commits.Observador = [&](MomentoCommit) { ++momentos; };
    commits.Inicia(true);
    EXPECT_TRUE(commits.Simulacao());
    Linha();
    commits.PontoDeGrupo();
    Linha();
    commits.Confirma();
    EXPECT_EQ(Portal(), Linhas{});
    EXPECT_EQ(p.ComandosPendentes(), 2u) << "the run still sees its own writes";
    Linha();
    commits.Termina();
    EXPECT_EQ(momentos, 0);
    EXPECT_EQ(Portal(), Linhas{});
    EXPECT_EQ(Fila(), (Linhas{"1", "2", "3"}));
    EXPECT_EQ(p.Contador().tabelas.at("T").inclusoes, 3u);

    // An error in a simulation rolls back as well.
    fila = f.Selecionar("SELECT * FROM FILA ORDER BY A");
    commits.Inicia(true);
    Linha();
    commits.Encerra();
    EXPECT_EQ(Portal(), Linhas{});
    EXPECT_EQ(Fila(), (Linhas{"1", "2", "3"}));
}

}  // namespace
}  // namespace kv
