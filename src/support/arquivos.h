// Text files as the agent keeps them: raw Windows-1252 bytes, lines ended by CR LF when
// written, any of CR LF, LF or CR accepted when read.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A file that could not be read or written. The message (Windows-1252) names the file.
class ErroArquivo : public std::runtime_error {
  public:
    ErroArquivo(const std::string& mensagem, std::string caminho);
    const std::string& Caminho() const { return caminho_; }

  private:
    std::string caminho_;
};

// True when `caminho` names a regular file (or a link to one).
bool Existe_Arquivo(const std::string& caminho);

// The whole file. `descricao` completes the messages: "de configuração" gives
// "Arquivo de configuração não encontrado: <caminho>".
std::string Le_Arquivo(const std::string& caminho, std::string_view descricao);

// Replaces the file with `conteudo`. The text goes to a temporary file beside it first, so a
// failed write leaves the previous file whole. A failure names the file and the system's
// reason: "Não foi possível gravar o arquivo de configuração: <path> (<reason>)".
void Grava_Arquivo(const std::string& caminho, std::string_view conteudo,
                   std::string_view descricao);

// The lines of a text, without their ends; a last line without an end counts too.
std::vector<std::string> Divide_Linhas(std::string_view texto);

}  // namespace kv
