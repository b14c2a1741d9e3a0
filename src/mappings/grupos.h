// Every group of the export, registered with the run in the fixed order "0", "1", "2", "5",
// "7".
#pragma once

#include "engine/exportacao.h"
#include "mappings/grupo0.h"
#include "mappings/grupo1.h"
#include "mappings/grupo2.h"
#include "mappings/grupo5.h"
#include "mappings/grupo7.h"

namespace kv {

class GruposExportacao {
  public:
    explicit GruposExportacao(Exportacao& exportacao);

    Grupo0 G0;
    Grupo1 G1;
    Grupo2 G2;
    Grupo5 G5;
    Grupo7 G7;
};

}  // namespace kv
