// Parameter texts of the payroll suite: KEY1=value1;KEY2=value2; lists kept in column INFORM1
// of the general-information table.
#pragma once

#include <string>

namespace kv {

// The value of `chave` (upper-cased) in the parameter text: the text after "KEY=" up to the
// next ";" or the end of the text; empty when the key is absent or empty.
std::string ler_inform(const std::string& textoParametros, const std::string& chave);

}  // namespace kv
