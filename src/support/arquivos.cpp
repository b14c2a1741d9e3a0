/*
 * Reads and writes whole files as bytes and splits text into lines. Failures of reading and
 * writing are thrown as ErroArquivo with a message ready for the operator. A write goes to a
 * ".tmp" file that takes the target's place only once it is completely written and closed.
 */
#include "support/arquivos.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "support/plataforma.h"
#include "support/texto.h"

namespace kv {

namespace {

struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

// " de configuração" after the word "arquivo", or nothing.
std::string Qual(std::string_view descricao) {
    return descricao.empty() ? std::string() : " " + std::string(descricao);
}

}  // namespace

ErroArquivo::ErroArquivo(const std::string& mensagem, std::string caminho)
    : std::runtime_error(mensagem), caminho_(std::move(caminho)) {}

bool Existe_Arquivo(const std::string& caminho) {
    std::error_code erro;
    // The error_code form does not throw: a path that cannot be examined counts as no file.
    return !caminho.empty() && std::filesystem::is_regular_file(caminho, erro);
}

std::string Le_Arquivo(const std::string& caminho, std::string_view descricao) {
    std::error_code erro;
    const bool existe = !caminho.empty() && std::filesystem::exists(caminho, erro);
    if (!existe) {
        throw ErroArquivo("Arquivo" + Qual(descricao) + cp1252(" não encontrado: ") + caminho,
                          caminho);
    }
    // Builds the exception without throwing it, so that each place below shows its own throw.
    const auto falha = [&] {
        return ErroArquivo(
            cp1252("Não foi possível ler o arquivo") + Qual(descricao) + ": " + caminho, caminho);
    };
    // A folder opens on some systems and then fails to read: refuse it here.
    if (std::filesystem::is_directory(caminho, erro)) throw falha();
    Arquivo f(std::fopen(caminho.c_str(), "rb"));
    if (!f) throw falha();
    std::string conteudo;
    char buffer[8192];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;) {
        conteudo.append(buffer, n);
    }
    // fread returns 0 both at the end of the file and on an error; without this test a partly read
    // file would pass as whole.
    if (std::ferror(f.get())) throw falha();
    return conteudo;
}

void Grava_Arquivo(const std::string& caminho, std::string_view conteudo,
                   std::string_view descricao) {
    // With the system's reason (disk full, permission ...): the path alone does not tell the
    // operator what to mend.
    const auto falha = [&](const std::string& motivo) {
        std::string mensagem =
            cp1252("Não foi possível gravar o arquivo") + Qual(descricao) + ": " + caminho;
        if (!motivo.empty()) mensagem += " (" + motivo + ")";
        return ErroArquivo(mensagem, caminho);
    };
    const auto motivo = [](int erro) { return erro != 0 ? std::string(std::strerror(erro)) : ""; };
    if (caminho.empty()) throw falha({});
    const std::string temporario = caminho + ".tmp";
    {
        // Cleared so that a failure that sets no errno does not report the reason of some earlier
        // call.
        errno = 0;
        Arquivo f(std::fopen(temporario.c_str(), "wb"));
        if (!f) throw falha(motivo(errno));
        // The file an administrator made owner-only stays so after the agent rewrites it.
        plataforma::MantemDonoEModo(caminho, f.get());
        const bool escrito =
            std::fwrite(conteudo.data(), 1, conteudo.size(), f.get()) == conteudo.size() &&
            std::fflush(f.get()) == 0;
        // Kept before fclose, which may change errno.
        int erro = escrito ? 0 : errno;
        // fclose reports write errors that were still buffered.
        const bool fechado = std::fclose(f.release()) == 0;
        if (erro == 0 && !fechado) erro = errno;
        if (!escrito || !fechado) {
            std::remove(temporario.c_str());
            throw falha(motivo(erro));
        }
    }
    std::error_code erro;
    // Runs after the block above has closed the temporary file, since Windows may refuse to rename
    // an open one. An existing target is replaced.
    std::filesystem::rename(temporario, caminho, erro);
    if (erro) {
        std::remove(temporario.c_str());
        throw falha(erro.message());
    }
}

// "a\r\nb\n\nc" gives "a", "b", "" and "c": empty lines are kept. An end at the very end of the
// text adds no further line, and an empty text gives none.
std::vector<std::string> Divide_Linhas(std::string_view texto) {
    std::vector<std::string> linhas;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] != '\r' && texto[i] != '\n') continue;
        linhas.emplace_back(texto.substr(inicio, i - inicio));
        // Skips the LF of a CR LF pair, which would otherwise count as an empty line.
        if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
        inicio = i + 1;
    }
    if (inicio < texto.size()) linhas.emplace_back(texto.substr(inicio));
    return linhas;
}

}  // namespace kv
