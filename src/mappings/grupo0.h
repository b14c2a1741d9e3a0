// Group "0": the payroll suite's code lists (sex, education, marital status, kinds of
// admission ...), kept in KVTPAR of the parameter database, each copied into the portal table
// of its list (columns CODIGO and DESCRI).
#pragma once

#include <span>
#include <string>

#include "engine/exportacao.h"

namespace kv {

// One code list of KVTPAR and the portal table that mirrors it.
struct ListaCodigos {
    const char* Identi;  // KVTPAR.IDENTI
    const char* Tabela;  // portal table
    const char* Titulo;  // shown in LbNome2 (UTF-8 source text)
};
// The lists the portal keeps, in the order they are tested.
std::span<const ListaCodigos> ListasDeCodigos();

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
