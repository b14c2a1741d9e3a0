// Column maps: which portal column gets which value of the source record. The mappings are
// tables of these, read by one routine.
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
};

struct ColunaMapa {
    const char* Portal;
    const char* Origem = nullptr;  // Texto: the source column; nullptr means the same name
    FonteColuna Fonte = FonteColuna::Mesma;
    std::string (*Compoe)(const Exportacao&) = nullptr;  // Composta
};

// A record that lives in one portal table and one payroll table with the same key.
struct MapaTabela {
    const char* Tabela;
    std::span<const ColunaMapa> Chaves;  // added in insert mode only
    std::span<const ColunaMapa> Outras;  // added in both modes
};

}  // namespace kv
