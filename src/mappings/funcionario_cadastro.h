// An employee's personal registration data: the main record with its contract data of the
// period, documents, place of birth and parents, address, spouse and dependants. Each routine
// reads the employee key (and the record key of its kind) from the run state and inserts or
// updates one portal row (Trata_KVCCAD two), clearing ExcluiFila when it writes.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/exportacao.h"

namespace kv {

class Acesso;

class FuncionarioCadastro {
  public:
    explicit FuncionarioCadastro(Exportacao& exportacao);

    void Trata_KVCCAD();
    void Trata_KVCDOC();
    void Trata_KVCNAT();
    void Trata_KVCEND();
    void Trata_KVCCNJ();
    void Trata_KVCDEP();

    // A portal column and where its value comes from.
    struct Coluna;

  private:
    using Chave = std::pair<const char*, std::string>;
    // Target table, the condition of the portal row's key, fresh statement fragments.
    void Prepara(const char* tabela, std::initializer_list<Chave> chaves);
    // Inserts or updates the portal row: the key columns when it is new, then `colunas` from
    // the current row of `fonte`.
    void Grava(const Acesso& fonte, std::span<const Coluna> colunas);

    Exportacao& x_;
    ExportContext& ctx_;
    std::vector<Chave> chaves_;
};

}  // namespace kv
