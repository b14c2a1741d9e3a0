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

// A text fit to be shown: every control character becomes its visible form \xHH (\x1B, \x0D
// ...). Values and messages come from the databases, where anyone who can write a record or a
// trigger can put escape sequences, NUL or line breaks; shown raw they would retitle or clear
// a terminal, or start a forged line of their own in a log. Every text shown on the console,
// in the window, in the run journal or in the system's log passes through here.
std::string visivel(std::string_view texto);

// The same for a text made of lines of the agent's own (CR LF, CR or LF): the lines are kept,
// joined by LF, each one cleaned as visivel() does.
std::string visivelLinhas(std::string_view texto);

// Windows-1252 -> the text of the console (stdout, stderr): UTF-8 on POSIX, the console's
// code page on Windows; cleaned as visivel() does, so one line stays one line.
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
