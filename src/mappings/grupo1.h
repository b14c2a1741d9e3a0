// Group "1": the payroll reference tables (payroll definitions, holidays, banks and branches,
// dismissal causes, positions, working-hour schemes, unions and their classes, pay items and
// the client's identification), each copied into the portal table of the same name.
#pragma once

#include <vector>

#include "engine/exportacao.h"
#include "engine/mapa.h"

namespace kv {

class Grupo1 {
  public:
    explicit Grupo1(Exportacao& exportacao);

    void Verifica_Grupo1();

    void Trata_KVTFOL();
    void Trata_KVTFER();
    void Trata_KVTBCO();
    void Trata_KVTAGE();
    void Trata_KVTCAU();
    void Trata_KVTCRG();
    void Trata_KVTFRE();
    void Trata_KVTSIN();
    void Trata_KVTSIN2();
    void Trata_KVTVER();
    void Trata_KVTESC();

  private:
    Exportacao& x_;
    ExportContext& ctx_;
    Exportacao::DefGrupo grupo_;
};

// The group's subgroups and the portal table each one's rows name, in queue order.
std::vector<SubgrupoTabela> TabelasGrupo1();

}  // namespace kv
