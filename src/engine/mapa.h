// Portal tables, each declared once: where its rows come from in the payroll, its key on each
// side and the columns the mapping writes. The builder reads the payroll row through the
// declaration, the mappings write its columns, and the whole-portal pass enumerates both sides
// of the table from it.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

namespace kv {

class Exportacao;

enum class FonteColuna {
    Mesma,     // the source column of the same name (Monta_CmdSQL)
    Texto,     // the text of the named source column (Monta_CmdSQL2)
    Composta,  // a value composed from the source row (Monta_CmdSQL2)
    Data,      // a date of the source row, as the portal's date column takes it (AAAA/MM/DD)
};

struct ColunaMapa {
    const char* Portal;
    const char* Origem = nullptr;  // Texto: the source column; nullptr means the same name
    FonteColuna Fonte = FonteColuna::Mesma;
    std::string (*Compoe)(const Exportacao&) = nullptr;  // Composta
};

// The payroll column a mapped column is read from.
constexpr const char* ColunaOrigem(const ColunaMapa& c) {
    return c.Origem ? c.Origem : c.Portal;
}

// A portal table and the payroll table its records come from.
struct MapaTabela {
    const char* Tabela;  // in the portal
    // In the payroll; nullptr: no payroll table, the portal holds one row of constants (a
    // routine of its own writes it, never TrataTabela).
    const char* Origem;
    // The key, in the order of the queue row's codes: each column's portal name and the
    // payroll column it is read from (ColunaOrigem). Added in insert mode only.
    std::span<const ColunaMapa> Chaves;
    std::span<const ColunaMapa> Outras;  // added in both modes
    // A payroll column that names only one of its rows per portal row, and the value of
    // that row: after the key in the payroll's condition and in the queue row.
    const char* ColunaFixa = nullptr;
    const char* ValorFixo = nullptr;
};

// The record's condition in the portal and in the payroll, from the key's values in the
// order of Chaves: "COL1='v1' AND COL2='v2'", the values through Texto_Alfa.
std::string CondicaoPortal(const MapaTabela& mapa, std::initializer_list<std::string> chave);
std::string CondicaoOrigem(const MapaTabela& mapa, std::initializer_list<std::string> chave);

// A subgroup of the change queue and the portal table its rows name.
struct SubgrupoTabela {
    const char* Subgrupo;  // SUBGRU
    const MapaTabela* Tabela;
};

}  // namespace kv
