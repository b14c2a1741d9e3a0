// Which records each queue subgroup and record kind covers: the tables that enumerate them in
// the payroll and in the portal, and how one enumerated key becomes a queue row (CODGRU,
// SUBGRU, CODIG1 .. CODIG6) that the group loops dispatch to the record's mapping. A pass over
// the whole portal builds its rows from here.
#pragma once

#include <array>
#include <span>
#include <string>

namespace kv {

enum class LadoCobertura : unsigned char {
    Folha,       // a table of the payroll data database
    Parametros,  // a table of the parameter database
    Portal,      // a table of the portal: rows whose source may be gone
    Constante,   // no table: one row of constants
};

struct Cobertura {
    const char* Grupo;     // CODGRU
    const char* Subgrupo;  // SUBGRU
    LadoCobertura Lado;
    const char* Tabela;
    // CODIG1 .. CODIG6: a column of the table, "=text" for a constant, MesCorrente for the
    // pass's own month, nullptr for empty.
    std::array<const char*, 6> Codigos;
    const char* Filtro = nullptr;   // a further condition on the table's rows
    const char* Periodo = nullptr;  // the year-month column that --since limits
    // 0: every row is a queue row. n: a row is a queue row only where no row of an entry with
    // 0 or a larger n has the same first n values (SUBGRU, CODIG1 ...): a stand-in for the
    // records the payroll no longer names, or names under another key.
    unsigned char Suplente = 0;
};

// The month of the pass ("AAAA-MM"), for rows that stand for the employee's contract today.
inline constexpr const char* MesCorrente = "@MES";

// Groups "1", "2", "5" and "7". Group "0" has one pair per code list (CoberturaGrupo0).
std::span<const Cobertura> TabelaCobertura();
// The code lists of group "0", one payroll and one portal enumeration per list.
std::span<const Cobertura> CoberturaGrupo0();

// Groups "5" and "7" are read company by company (CODIG1 is the company in both), and group "5"
// also in blocks of registrations (CODIG2): the column of the company and of the registration
// in every table of those groups.
inline constexpr const char* ColunaEmpresa = "CODEMP";
inline constexpr const char* ColunaRegistro = "CODCAD";

// The portal tables a group writes or deletes, each once.
std::span<const std::string> TabelasPortalDoGrupo(const std::string& grupo);

}  // namespace kv
