// KvNETw8.ini, the group file and the parameter texts of KVWGER.
//
// The line rules shared by the configuration file and the group file, and the pieces of
// Tkvfini::Ler_ArqIni / Salvar_ArqIni / Ler_ArqGru that are worth testing on their own.
// The member functions themselves are defined in configuracao.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/arquivos.h"
#include "support/informacoes.h"

namespace kv {

struct DiaProgramacao;

inline constexpr const char* NomeArqIni = "KvNETw8.ini";
// Keys longer than this are cut (so they never match a known key).
inline constexpr std::size_t TamanhoChave = 30;

// One KEY=VALUE line. Chave: the text before the first "=", cut to 30 bytes and upper-cased,
// spaces kept; Valor: all the text after the first "=".
struct LinhaConfiguracao {
    std::string Chave;
    std::string Valor;
};

// Nothing for an empty line or a line without "=".
std::optional<LinhaConfiguracao> Interpreta_Linha(std::string_view linha);

// The KEY=VALUE lines of a file, in file order; the other lines are skipped.
// Raises ErroArquivo when the file cannot be read.
std::vector<LinhaConfiguracao> Le_Linhas_Configuracao(const std::string& caminho,
                                                      std::string_view descricao);

// PastaPrograma + the folder separator + "KvNETw8.ini".
std::string Caminho_ArqIni(const std::string& pastaPrograma);

// A day line's value into the day's check box and time fields ("SIM das 08:00 as 18:00 a
// cada 02:00 hrs"). The times are found by their colons, the words are not checked. An empty
// value changes nothing.
void Aplica_Linha_Dia(DiaProgramacao& dia, std::string_view valor);
// The value written for a day, from its controls as they stand.
std::string Valor_Linha_Dia(const DiaProgramacao& dia);

}  // namespace kv
