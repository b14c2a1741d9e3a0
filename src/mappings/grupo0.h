// Group "0": the payroll suite's code lists (sex, education, marital status, kinds of
// admission ...), kept in KVTPAR of the parameter database, each copied into the portal table
// of its list (columns CODIGO and DESCRI).
#pragma once

#include <string>

#include "engine/exportacao.h"

namespace kv {

class Grupo0 {
  public:
    explicit Grupo0(Exportacao& exportacao);

    void Verifica_Grupo0();
    // Hands the current row to its list by Codigo1; a list the portal does not keep is skipped.
    void Trata_KVXPAR();
    // Copies one code of one list into the portal table `tabela`.
    void Atualizar_KVXPAR(const std::string& identi, const std::string& codigo,
                          const std::string& tabela);

    // The description as the portal keeps it: KVXINF without what follows the dash, KVXVER
    // without what precedes it, the other lists unchanged.
    static std::string DescricaoPortal(const std::string& tabela, const std::string& descri);

  private:
    Exportacao& x_;
    ExportContext& ctx_;
    Exportacao::DefGrupo grupo_;
};

}  // namespace kv
