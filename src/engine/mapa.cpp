/*
 * Builds the WHERE text that finds one record, in the portal's column names or the payroll's, by
 * pairing key values with the mapping's key columns by position.
 */
#include "engine/mapa.h"

#include <cassert>

#include "engine/exportacao.h"

namespace kv {

namespace {

template <class Nome>
std::string CondicaoChave(const MapaTabela& mapa, std::initializer_list<std::string> chave,
                          Nome nome) {
    std::string r;
    std::size_t i = 0;
    assert(chave.size() <= mapa.Chaves.size());
    for (const std::string& valor : chave) {
        // Fewer values than key columns give a condition on the leading columns only.
        if (i == mapa.Chaves.size()) break;
        if (!r.empty()) r += " AND ";
        r += std::string(nome(mapa.Chaves[i++])) + "='" + Exportacao::Texto_Alfa(valor) + "'";
    }
    return r;
}

}  // namespace

std::string CondicaoPortal(const MapaTabela& mapa, std::initializer_list<std::string> chave) {
    return CondicaoChave(mapa, chave, [](const ColunaMapa& c) { return c.Portal; });
}

std::string CondicaoOrigem(const MapaTabela& mapa, std::initializer_list<std::string> chave) {
    std::string r = CondicaoChave(mapa, chave, ColunaOrigem);
    if (mapa.ColunaFixa) {
        // With no key values the fixed column stands alone, without a leading AND.
        if (!r.empty()) r += " AND ";
        r += std::string(mapa.ColunaFixa) + "='" + mapa.ValorFixo + "'";
    }
    return r;
}

}  // namespace kv
