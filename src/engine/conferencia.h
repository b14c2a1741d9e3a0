// What a pass over the whole portal found (or, in a real pass, wrote), per portal table: the
// rows compared and found equal, and the rows to insert, update and delete, with the first
// keys of each kind. Told by the statement builder as it decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv {

struct ConferenciaTabela {
    std::uint64_t EmDia = 0;
    std::uint64_t Incluir = 0;
    std::uint64_t Alterar = 0;
    std::uint64_t Excluir = 0;
    // Rows the portal held before the pass, within its reach; -1 when not counted.
    std::int64_t NoPortal = -1;
    std::vector<std::string> ChavesIncluir, ChavesAlterar, ChavesExcluir;
    // Rows of the portal that no decision of the pass touched: no mapping writes or deletes
    // them (a company not published, a code no list of the payroll holds ...).
    std::uint64_t ForaDoAlcance() const;
    bool EmPasso() const { return Incluir == 0 && Alterar == 0 && Excluir == 0; }

    std::string ultima;  // the last key counted, so a row compared twice in a row counts once
};

class Conferencia {
  public:
    // Keys listed per kind and table.
    static constexpr std::size_t MaxChaves = 10;

    void EmDia(const std::string& tabela, const std::string& chave, std::uint64_t linhas = 1);
    void Inclusao(const std::string& tabela, const std::string& chave);
    void Alteracao(const std::string& tabela, const std::string& chave);
    // An insert (or an update) told before the portal refused it: not counted after all.
    void Retira(const std::string& tabela, const std::string& chave, bool inclusao);
    // One portal row that a delete takes away.
    void Exclusao(const std::string& tabela, const std::string& chave);
    // Rows the portal holds in `tabela` before the pass.
    void NoPortal(const std::string& tabela, std::uint64_t linhas);

    // Primary-key columns of the portal's tables, to name the rows a delete takes away.
    std::map<std::string, std::vector<std::string>> ChavesPortal;

    bool EmPasso() const;
    const std::map<std::string, ConferenciaTabela>& Tabelas() const { return tabelas_; }
    void Limpa() { tabelas_.clear(); }

  private:
    std::map<std::string, ConferenciaTabela> tabelas_;
};

}  // namespace kv
