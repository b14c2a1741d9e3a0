/*
 * Turns Name=Value text into an ordered list in memory, and the list back into text fit for logs.
 * DoArquivo reads a whole file and hands it to DoTexto, which builds a new list line by line, so a
 * failed read leaves the caller's own list untouched. Lookups and changes walk the same vector
 * from the front with one shared name comparison, so of two equal names the first is the one read
 * and replaced.
 */
#include "fb/parametros.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kv {

namespace {

// Bytes go through unsigned char because std::toupper is undefined for negative values, which
// accented letters give where char is signed.
bool MesmoNome(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string_view SemBrancos(std::string_view s) {
    const auto branco = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && branco(s.front())) s.remove_prefix(1);
    while (!s.empty() && branco(s.back())) s.remove_suffix(1);
    return s;
}

bool EhSegredo(std::string_view nome) {
    std::string n(nome);
    std::transform(n.begin(), n.end(), n.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The word may stand anywhere in the name, so "User_Password" counts as a secret too.
    return n.find("PASSWORD") != std::string::npos || n.find("SENHA") != std::string::npos;
}

}  // namespace

ErroArquivoParametros::ErroArquivoParametros(const std::filesystem::path& arquivo)
    : std::runtime_error("Arquivo de par\xE2metros de conex\xE3o n\xE3o encontrado: " +
                         arquivo.string()),
      arquivo_(arquivo) {}

ParametrosConexao ParametrosConexao::DoTexto(std::string_view texto) {
    ParametrosConexao p;
    // A UTF-8 byte order mark from an editor is not part of the first name.
    if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
    while (!texto.empty()) {
        const std::size_t fim = texto.find('\n');
        std::string_view linha = texto.substr(0, fim);
        // The last line may lack its LF: find then gives npos, the whole rest is consumed and the
        // loop ends.
        texto.remove_prefix(fim == std::string_view::npos ? texto.size() : fim + 1);
        if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
        const std::size_t igual = linha.find('=');
        if (igual == std::string_view::npos) continue;
        const std::string_view nome = SemBrancos(linha.substr(0, igual));
        if (nome.empty()) continue;
        // The split is at the first '=' only: "A=b=c" gives the name A and the value b=c. Repeated
        // names are all kept, in file order.
        p.itens_.push_back({std::string(nome), std::string(linha.substr(igual + 1))});
    }
    return p;
}

ParametrosConexao ParametrosConexao::DoArquivo(const std::filesystem::path& arquivo) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arquivo, ec)) throw ErroArquivoParametros(arquivo);
    std::ifstream f(arquivo, std::ios::binary);
    if (!f) throw ErroArquivoParametros(arquivo);
    const std::string texto{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    if (f.bad()) throw ErroArquivoParametros(arquivo);
    return DoTexto(texto);
}

std::string ParametrosConexao::Valor(std::string_view nome) const {
    for (const auto& p : itens_) {
        if (MesmoNome(p.nome, nome)) return p.valor;
    }
    // An absent name and an empty value look the same here; Tem tells them apart.
    return {};
}

bool ParametrosConexao::Tem(std::string_view nome) const {
    return std::any_of(itens_.begin(), itens_.end(),
                       [&](const Parametro& p) { return MesmoNome(p.nome, nome); });
}

void ParametrosConexao::Define(std::string_view nome, std::string_view valor) {
    for (auto& p : itens_) {
        if (MesmoNome(p.nome, nome)) {
            p.valor = std::string(valor);
            return;
        }
    }
    itens_.push_back({std::string(nome), std::string(valor)});
}

std::string ParametrosConexao::ParaTexto() const {
    std::string s;
    for (const auto& p : itens_) {
        s += p.nome;
        s += '=';
        // The mask has the same length for every secret, and an empty one stays empty, so that a
        // log shows none was set.
        s += (EhSegredo(p.nome) && !p.valor.empty()) ? std::string("********") : p.valor;
        s += '\n';
    }
    return s;
}

}  // namespace kv
