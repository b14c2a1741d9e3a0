// A run whose commits are cut short loses nothing: stopped just before a group's portal commit,
// between the portal's commit and the payroll's, or with its portal connection lost, it
// leaves the portal and the queue so that the runs after it end where undisturbed runs end.
// On the demo's data, with small groups so that a run has many of them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace kv
