#include "mappings/grupos.h"

namespace kv {

GruposExportacao::GruposExportacao(Exportacao& exportacao) : G1(exportacao) {
    exportacao.Grupos = {
        {"1", [this] { G1.Verifica_Grupo1(); }},
    };
}

}  // namespace kv
