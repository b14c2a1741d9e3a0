// A complete program folder for end-to-end tests: the three databases made from the
// project's schema, their parameter files, KvNETw8.ini and the group file, local portal mode.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/agente.h"
#include "shell/conexoes.h"
#include "support/banco_teste.h"
#include "support/xxumsg.h"

namespace kv::teste {

class ProgramaTeste {
  public:
    ProgramaTeste();

    const std::filesystem::path& Pasta() const { return pasta_.Caminho(); }
    // The text of KvNETw8.ini as written at construction (timetable empty).
    std::string ArquivoIni() const;

    // A fresh agent on this folder in mode "\W", activated once.
    std::unique_ptr<Agente> NovoAgente();

    // The demo's data (samples/demo, as scripts/demo.sh loads it) in the three databases.
    void CarregaDemonstracao();
    // The portal brought to the agent's schema (version record and columns), as the opening
    // of a run does, with nothing exported.
    void AtualizaEstruturaDoPortal();

    BancoTeste Dados{1, "VardelD.FDB"};
    BancoTeste Parametros{3, "VardelP.FDB"};
    BancoTeste Portal{3, "VardelN.FDB"};
    RelogioFixo Relogio{DataHora{2024, 3, 15, 10, 0, 0}};
    ApresentadorRoteiro Roteiro;
    Mensagens Msg{Roteiro};

  private:
    PastaTemporaria pasta_{"kvprograma"};
};

// One mapping table checked column by column: the source record gets a value of its own in
// every column the mapping reads, one queue row names it, and after a run the portal row is
// compared whole.
struct CasoColunas {
    const char* tabela;  // the portal table, for the failure message
    // Statements giving the source record its values ("P:" first: on the parameter database).
    std::vector<std::string> fonte;
    std::vector<std::string> fila;  // CODGRU, SUBGRU, CODIG1 ..
    std::string portal;             // SELECT of the portal row (every column)
    std::string esperado;           // its columns joined by "|"
};

// Runs the cases one by one on `programa` (its queue emptied before each), each with a run of
// a fresh agent, and checks the portal rows.
void ConfereColunas(ProgramaTeste& programa, std::span<const CasoColunas> casos);

// The differences the whole-portal check (what `kvnetw8 --verify` does) finds between the
// portal and the payroll of `programa`, each as "TABLE incluir|alterar|excluir KEY", sorted;
// beyond the keys the check lists, "TABLE kind (e mais N)". Run in this process at the
// program's clock, rolled back. A record the portal refuses in the check is named
// "TABLE recusada KEY". `grupo`: one export group, or all when empty.
std::vector<std::string> Diferencas(ProgramaTeste& programa, const std::string& grupo);

// What a run wrote on the portal.
struct Gravados {
    int Incluidos = 0;
    int Alterados = 0;
    int Total() const { return Incluidos + Alterados; }
};

// One export group end to end: payroll and queue rows in, runs of one agent, portal and queue
// out. Every test that ran the agent ends with the whole-portal check of the group: what the
// runs left must be what the payroll holds, but for the differences the test names with
// Diferenca().
class GrupoTeste : public ::testing::Test {
  protected:
    // `colunasFila`: the queue columns FilaRestante lists.
    explicit GrupoTeste(std::string grupo, std::string colunasFila = "SUBGRU, CODIG1, CODIG2");

    // The agent: fixtures whose payroll must be in place at its activation fill it first.
    void SetUp() override;
    void TearDown() override;

    // One queue row of the fixture's group.
    void Fila(std::string_view subgrupo, const std::vector<std::string>& codigos);
    // One run of the agent, its outcome checked.
    Gravados Roda(ResultadoAtualizacao esperado = ResultadoAtualizacao::OK);
    // The queue left, ordered by (and showing) the fixture's queue columns.
    std::vector<std::string> FilaRestante() const;
    std::vector<std::string> Portal(const std::string& sql) const;
    // The portal statements from now on go to a trace in the program folder.
    void Rastreia();
    std::string Rastro() const;

    // A difference the check at the end must find, as Diferencas() names it.
    void Diferenca(std::string diferenca) { DiferencasEsperadas.push_back(std::move(diferenca)); }
    std::vector<std::string> DiferencasEsperadas;
    // The export group the check covers; empty: all of them.
    std::string GrupoConferido;

    ProgramaTeste programa;
    std::unique_ptr<Agente> agente;

  private:
    std::string grupo_;
    std::string colunasFila_;
    bool rodou_ = false;
};

// What `kvnetw8 <argumentos> --folder <program folder>` ended with.
struct SaidaPrograma {
    int codigo;               // exit code, -1 when ended by a signal
    std::string ultimaLinha;  // of stdout
    std::string erros;        // stderr
};
SaidaPrograma RodaPrograma(const ProgramaTeste& programa, const std::string& argumentos);

// What `<ambiente> kvnetw8 <argumentos> --folder <pasta>` wrote, whole. `ambiente` holds
// variable assignments; stdout and stderr pass through files in the folder `arquivos`.
struct SaidaCompleta {
    int codigo;  // exit code, -1 when ended by a signal
    std::string saida, erros;
};
SaidaCompleta RodaKvnetw8(const std::filesystem::path& pasta, const std::string& argumentos,
                          const std::filesystem::path& arquivos, const std::string& ambiente = {});

// `kvnetw8 --run /W` on the program folder killed with SIGKILL (as a power cut would end it)
// once it handles the banks (5,000 bank rows are queued so that it lasts); the journal is left
// with a start and no end. The rows stay queued.
void MataRunNosBancos(ProgramaTeste& programa);

// The last line of a program's output that is not empty; empty when there is none.
std::string UltimaLinha(std::string_view texto);

// Opens the portal as the agent does in mode "\I": the server and password of the secrets file
// it writes in `pasta` (`servidorNet`, `senhaRemota`), the portal file `arquivoNet`, the
// connection file VardelN.INI already in `pasta`. `olha` sees the window model and the
// connections after the open (the portal open or not), before the portal is closed again.
void AbrePortalRemoto(const std::filesystem::path& pasta, Relogio& relogio, Mensagens& mensagens,
                      const std::string& servidorNet, const std::string& senhaRemota,
                      const std::string& arquivoNet,
                      const std::function<void(Tkvfini&, ConexoesAgente&)>& olha);

}  // namespace kv::teste
