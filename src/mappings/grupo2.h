// Group "2": the companies, with their registration data, the settings of their latest
// period and their portal password, and the five levels of the organisation chart
// (departments, sectors, sections, cost centres, service takers), whose generic payroll key
// columns CODTAB / CODNIV the portal names after the level.
#pragma once

#include <vector>

#include "engine/exportacao.h"
#include "engine/mapa.h"

namespace kv {

class Grupo2 {
  public:
    explicit Grupo2(Exportacao& exportacao);

    void Verifica_Grupo2();

    void Trata_KVTEMP();
    void Trata_KVTDEP();
    void Trata_KVTSET();
    void Trata_KVTSEC();
    void Trata_KVTCCU();
    void Trata_KVTTOM();

    // TrataEmpresa from the current company record: only EXPWEB "N" keeps a company out.
    void Verifica_se_trata_empresa();
    // The columns every chart level shares, from the source row.
    void Monta_Dados_Organograma();

  private:
    // One level of the chart: its declaration names the table and the key on both sides.
    void TrataNivel(const MapaTabela& nivel);

    Exportacao& x_;
    ExportContext& ctx_;
    Exportacao::DefGrupo grupo_;
};

// The group's subgroups and the portal table each one's rows name, in queue order.
std::vector<SubgrupoTabela> TabelasGrupo2();

}  // namespace kv
