// The export of one run: the run state, the progress display, the connections and the record
// accessors that the queue loops and the table routines share, and the groups in their order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/ExportContext.h"
#include "engine/painel.h"

namespace kv {

class Mensagens;
class TKvmdad;
class TKvmNet;

class Exportacao {
public:
    Exportacao(ExportContext& contexto, PainelExportacao painel, TKvmdad& dad, TKvmNet& net,
               Mensagens& mensagens)
        : ctx(contexto), painel(painel), Kvmdad(dad), KvmNet(net), mensagens(mensagens) {}

    // Reset the company answers cached for a run.
    void Inicializa_Variaveis();
    // Reset the statement fragments of the builder.
    void Inicializa_Variaveis_NET();

    // Counter display of the group loops: the counter and its label, repainted at once.
    void Zera_Quant1();
    void Soma_Quant1();
    void Zera_Quant2();
    void Soma_Quant2();

    // One group routine ("0", "1", "2", "5", "7"), run in the order registered.
    struct Grupo {
        std::string Codigo;
        std::function<void()> Verifica;
    };
    std::vector<Grupo> Grupos;

    ExportContext& ctx;
    PainelExportacao painel;
    TKvmdad& Kvmdad;
    TKvmNet& KvmNet;
    Mensagens& mensagens;
};

}  // namespace kv
