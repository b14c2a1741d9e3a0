// Text encoding at the edges of the agent.
//
// Inside the agent every text is the 8-bit Windows-1252 byte string that the databases and
// files hold; widths and comparisons count bytes. Source files are UTF-8, so literals with
// accents go through cp1252() once, and texts are turned back into UTF-8 only where they are
// shown (Qt widgets, the console).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// UTF-8 -> Windows-1252. Characters that Windows-1252 cannot hold become '?'.
std::string cp1252(std::string_view utf8);

// Windows-1252 -> UTF-8. The five bytes Windows-1252 leaves undefined map to U+FFFD.
std::string utf8(std::string_view cp1252);

// Windows-1252 -> the text of the console (stdout, stderr): UTF-8 on POSIX, the console's
// code page on Windows.
std::string textoConsole(std::string_view cp1252);

// First n bytes of s (the "text <= n" rule).
inline std::string corta(std::string_view s, std::size_t n) {
    return std::string(s.substr(0, n));
}

// ASCII upper case of a Windows-1252 text, accented letters included (á -> Á).
std::string maiusculas(std::string_view s);

// `n` right-aligned in a column `largura` characters wide (wider when it does not fit).
std::string alinhaDireita(std::uint64_t n, std::size_t largura);
std::string minusculas(std::string_view s);

}  // namespace kv
