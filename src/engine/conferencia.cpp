/*
 * Tallies, per portal table, what was decided for its rows: equal, insert, update or delete. Each
 * call finds or creates the table's entry, raises a counter and, for the writes, notes the key
 * while its list has room. The last key told links consecutive calls, so an equal row or an update
 * repeated straight after counts once. EmPasso holds when no table told of has a write counted.
 */
#include "engine/conferencia.h"

#include <algorithm>

namespace kv {

namespace {

void Anota(std::vector<std::string>& chaves, const std::string& chave) {
    if (chaves.size() < Conferencia::MaxChaves) chaves.push_back(chave);
}

}  // namespace

std::uint64_t ConferenciaTabela::ForaDoAlcance() const {
    if (NoPortal < 0) return 0;
    // Inserts are left out, as those rows were not there before the pass: 10 held, 6 equal, 1
    // updated and 1 deleted leave 2.
    const std::uint64_t vistas = EmDia + Alterar + Excluir;
    const auto havia = static_cast<std::uint64_t>(NoPortal);
    return havia > vistas ? havia - vistas : 0;
}

void Conferencia::EmDia(const std::string& tabela, const std::string& chave, std::uint64_t linhas) {
    ConferenciaTabela& t = tabelas_[tabela];
    if (linhas == 1 && t.ultima == chave && !chave.empty()) return;
    t.ultima = chave;
    t.EmDia += linhas;
}

void Conferencia::Inclusao(const std::string& tabela, const std::string& chave) {
    ConferenciaTabela& t = tabelas_[tabela];
    t.ultima = chave;
    ++t.Incluir;
    Anota(t.ChavesIncluir, chave);
}

void Conferencia::Alteracao(const std::string& tabela, const std::string& chave) {
    ConferenciaTabela& t = tabelas_[tabela];
    if (t.ultima == chave && !chave.empty()) return;
    t.ultima = chave;
    ++t.Alterar;
    Anota(t.ChavesAlterar, chave);
}

void Conferencia::Retira(const std::string& tabela, const std::string& chave, bool inclusao) {
    ConferenciaTabela& t = tabelas_[tabela];
    std::uint64_t& quantas = inclusao ? t.Incluir : t.Alterar;
    std::vector<std::string>& chaves = inclusao ? t.ChavesIncluir : t.ChavesAlterar;
    const auto onde = std::find(chaves.begin(), chaves.end(), chave);
    // Only a list with room left proves the key was not counted; a full one may have passed it
    // over, so the counter still goes down.
    if (onde == chaves.end() && chaves.size() < MaxChaves) return;  // never counted
    if (onde != chaves.end()) chaves.erase(onde);
    if (quantas > 0) --quantas;
    // Forgetting the key lets a later update of the same record count again.
    if (t.ultima == chave) t.ultima.clear();
}

void Conferencia::Exclusao(const std::string& tabela, const std::string& chave) {
    ConferenciaTabela& t = tabelas_[tabela];
    ++t.Excluir;
    Anota(t.ChavesExcluir, chave);
}

void Conferencia::NoPortal(const std::string& tabela, std::uint64_t linhas) {
    tabelas_[tabela].NoPortal = static_cast<std::int64_t>(linhas);
}

bool Conferencia::EmPasso() const {
    for (const auto& [nome, t] : tabelas_)
        if (!t.EmPasso()) return false;
    return true;
}

}  // namespace kv
