/*
 * Finds one key's value by searching the parameter text in place, without splitting it into pairs;
 * the first whole-key match wins.
 */
#include "support/informacoes.h"

#include "support/texto.h"

namespace kv {

std::string ler_inform(const std::string& textoParametros, const std::string& chave) {
    if (chave.empty()) return {};
    const std::string procurada = maiusculas(chave) + "=";
    // Only a whole key counts: "PSSEMP=" must not be found inside "XPSSEMP=".
    std::size_t p = textoParametros.find(procurada);
    // A match at position 0 has no preceding character to check.
    while (p != std::string::npos && p > 0) {
        const char antes = textoParametros[p - 1];
        if (antes == ';' || antes == ' ' || antes == '\r' || antes == '\n' || antes == '\t') break;
        p = textoParametros.find(procurada, p + 1);
    }
    if (p == std::string::npos) return {};
    const std::size_t inicio = p + procurada.size();
    // For "bc" in "A=1;BC=23;", p is 4, inicio 7 and fim 9, giving "23".
    const std::size_t fim = textoParametros.find(';', inicio);
    return textoParametros.substr(inicio, fim == std::string::npos ? fim : fim - inicio);
}

}  // namespace kv
