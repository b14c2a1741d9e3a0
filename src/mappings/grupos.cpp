/*
 * Builds the groups on one shared Exportacao and registers their entry routines; the lambdas
 * capture this, so the object must stay in place while they can be called.
 */
#include "mappings/grupos.h"

namespace kv {

GruposExportacao::GruposExportacao(Exportacao& exportacao)
    : G0(exportacao), G1(exportacao), G2(exportacao), G5(exportacao), G7(exportacao) {
    exportacao.Grupos = {
        {"0", [this] { G0.Verifica_Grupo0(); }}, {"1", [this] { G1.Verifica_Grupo1(); }},
        {"2", [this] { G2.Verifica_Grupo2(); }}, {"5", [this] { G5.Verifica_Grupo5(); }},
        {"7", [this] { G7.Verifica_Grupo7(); }},
    };
}

}  // namespace kv
