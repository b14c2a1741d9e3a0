// The payroll suite writes to the change queue while a run drains it: what a group's selection
// did not read waits for the next run, and no row leaves the queue that was not handled.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::InsertFila;
using teste::Linhas;
using teste::ProgramaTeste;
using Esperado = std::vector<std::string>;

// The moment the payroll suite writes in the middle of a run: the first time the window shows
// `texto` in the control `nome` or, with `aposLeitura`, at the first repaint after that (a
// record's routine repaints once it has read both sides, before its queue row is deleted).
// `acao` runs once, between two steps of the export, through connections of its own.
class NoMeioDaRodada : public ObservadorJanela {
  public:
    NoMeioDaRodada(std::string nome, std::string texto, bool aposLeitura,
                   std::function<void()> acao)
        : nome_(std::move(nome)),
          texto_(std::move(texto)),
          aposLeitura_(aposLeitura),
          acao_(std::move(acao)) {}
    void ControleAlterado(const EstadoControle& e) override {
        if (visto_ || e.Nome != nome_ || e.Texto != texto_) return;
        visto_ = true;
        if (!aposLeitura_) Age();
    }
    void Repintar() override {
        if (visto_) Age();
    }
    bool Feito() const { return feito_; }

  private:
    void Age() {
        if (feito_) return;
        feito_ = true;
        acao_();
    }
    std::string nome_, texto_;
    bool aposLeitura_;
    std::function<void()> acao_;
    bool visto_ = false, feito_ = false;
};

struct Caso {
    const char* nome;
    const char* controle;  // when this control shows this text, the payroll writes
    const char* texto;
    bool aposLeitura;
    std::vector<std::string> escritas;
    Esperado filaDepoisDaPrimeira, portalDepoisDaPrimeira;
    Esperado filaDepoisDaSegunda, portalDepoisDaSegunda;
};

const std::string Fila001 = InsertFila("1", "BCO", {"001"});
const std::string Muda001 = "UPDATE KVTBCO SET DESCRI = 'UM NOVO' WHERE CODBAN = '001'";
const Esperado PortalInicial = {"BCO|001|UM", "BCO|002|DOIS"};
const Esperado PortalMudado = {"BCO|001|UM NOVO", "BCO|002|DOIS"};

const Caso Casos[] = {
    {"a row for a record handled earlier in the run waits for the next run",
     "LbNome2",
     "CODBAN 002",
     false,
     {Muda001, Fila001},
     {"1|BCO|001|"},
     PortalInicial,
     {"1|BCO|001|"},  // the update it made stays queued until a run finds it in step
     PortalMudado},
    {"a row written after the group was selected waits for the next run",
     "LbMensagem",
     "Atualizando Parametros",
     false,
     {"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('003', 'TRES')",
      InsertFila("1", "BCO", {"003"})},
     {"1|BCO|003|"},
     PortalInicial,
     {"1|BCO|003|"},
     {"BCO|001|UM", "BCO|002|DOIS", "BCO|003|TRES"}},
    // The row in hand found the portal in step and is deleted: its copy, written with the
    // change after the look-up, must stay.
    {"an exact copy of the row in hand outlives the delete of that row",
     "LbNome2",
     "CODBAN 001",
     true,
     {Muda001, Fila001},
     {"1|BCO|001|"},
     PortalInicial,
     {"1|BCO|001|"},
     PortalMudado},
    // A run works from the rows its group selected: a row the payroll takes out afterwards is
    // still handled, and the change of its record (bank 002 renamed with it) reaches the portal
    // in that run. Nothing is left queued for it.
    {"rows the payroll took out after the group was selected are handled from the selection",
     "LbNome2",
     "CODBAN 001",
     false,
     {"UPDATE KVTBCO SET DESCRI = 'DOIS NOVO' WHERE CODBAN = '002'",
      "DELETE FROM KVWNET WHERE CODIG1 = '002'"},
     {},
     {"BCO|001|UM", "BCO|002|DOIS NOVO"},
     {},
     {"BCO|001|UM", "BCO|002|DOIS NOVO"}},
    {"a row for a later group written during an earlier group is handled in the same run",
     "LbMensagem",
     "Atualizando Parametros",
     false,
     {"INSERT INTO KVTDEP (CODTAB, CODNIV, NOMINT) VALUES ('0001', '01', 'VENDAS')",
      InsertFila("2", "DEP", {"0001", "01"})},
     {"2|DEP|0001|01"},
     {"BCO|001|UM", "BCO|002|DOIS", "DEP|01|VENDAS"},
     {},
     {"BCO|001|UM", "BCO|002|DOIS", "DEP|01|VENDAS"}},
};

// Two runs over banks 001 and 002, in step on both sides and both queued; the payroll writes
// during the first.
void DuasRodadas(ProgramaTeste& programa, const Caso& c) {
    SCOPED_TRACE(c.nome);
    programa.Dados.Executa({"DELETE FROM KVWNET", "DELETE FROM KVTBCO", "DELETE FROM KVTDEP"});
    programa.Portal.Executa({"DELETE FROM KVTBCO", "DELETE FROM KVTDEP"});
    for (const auto* banco : {&programa.Dados, &programa.Portal})
        banco->Executa({"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'UM')",
                        "INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('002', 'DOIS')"});
    programa.Dados.Executa({Fila001, InsertFila("1", "BCO", {"002"})});
    auto agente = programa.NovoAgente();

    const auto fila = [&] {
        return Linhas(programa.Dados,
                      "SELECT CODGRU, SUBGRU, CODIG1, CODIG2 FROM KVWNET "
                      "ORDER BY CODGRU, SUBGRU, CODIG1, CODIG2");
    };
    const auto portal = [&] {
        return Linhas(programa.Portal,
                      "SELECT 'BCO', CODBAN, DESCRI FROM KVTBCO UNION ALL "
                      "SELECT 'DEP', CODDEP, NOMINT FROM KVTDEP ORDER BY 1, 2");
    };
    const auto roda = [&] {
        agente->Atualizacao.Atualiza_NET();
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK)
            << utf8(agente->Atualizacao.Erro());
    };

    NoMeioDaRodada folha(c.controle, c.texto, c.aposLeitura,
                         [&] { programa.Dados.Executa(c.escritas); });
    agente->Janela.Observa(&folha);
    roda();
    agente->Janela.DeixaDeObservar(&folha);
    ASSERT_TRUE(folha.Feito()) << "the payroll never wrote: " << c.controle << " " << c.texto;
    EXPECT_EQ(fila(), c.filaDepoisDaPrimeira);
    EXPECT_EQ(portal(), c.portalDepoisDaPrimeira);

    roda();
    EXPECT_EQ(fila(), c.filaDepoisDaSegunda);
    EXPECT_EQ(portal(), c.portalDepoisDaSegunda);
}

TEST(ConcorrenciaTest, RowsWrittenDuringARunAreNeverLost) {
    ProgramaTeste programa;
    for (const Caso& c : Casos) DuasRodadas(programa, c);
}

// The payroll rewrites its queue after the agent read the record in hand: every row deleted,
// the table read (which frees their record numbers), the same rows inserted again with the
// change. The new copy of the row in hand takes the freed record number of the old one, and
// the queue delete must not take it for the row it read: the record version tells them apart,
// so the change reaches the portal.
TEST(ConcorrenciaTest, ARowQueuedAgainInPlaceOfTheRowInHandIsKept) {
    ProgramaTeste programa;
    DuasRodadas(programa, {"the queue rewritten after the look-up of the row in hand",
                           "LbNome2",
                           "CODBAN 001",
                           true,
                           {Muda001, "DELETE FROM KVWNET", "UPDATE KVWNET SET CODGRU = CODGRU",
                            Fila001, InsertFila("1", "BCO", {"002"})},
                           // Both rows stored again wait for the next run, 002 as well.
                           {"1|BCO|001|", "1|BCO|002|"},
                           PortalInicial,
                           {"1|BCO|001|"},
                           PortalMudado});
}

}  // namespace
}  // namespace kv
