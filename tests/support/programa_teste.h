// A complete program folder for end-to-end tests: the three databases made from the
// project's schema, their parameter files, KvNETw8.ini and the group file, local portal mode.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "shell/agente.h"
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

// The last line of a program's output that is not empty; empty when there is none.
std::string UltimaLinha(std::string_view texto);

}  // namespace kv::teste
