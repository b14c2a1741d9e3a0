#include "mappings/grupos.h"

namespace kv {

GruposExportacao::GruposExportacao(Exportacao& exportacao)
    : G1(exportacao), G5(exportacao), G7(exportacao) {
    exportacao.Grupos = {
        {"1", [this] { G1.Verifica_Grupo1(); }},
        {"5", [this] { G5.Verifica_Grupo5(); }},
        {"7", [this] { G7.Verifica_Grupo7(); }},
    };
}

}  // namespace kv
