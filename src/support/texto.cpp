/*
 * Converts text between UTF-8 and Windows-1252, escapes control characters for display and changes
 * letter case. Both conversions share one table for the bytes 0x80..0x9F: decoding indexes it by
 * byte, encoding searches it by code point. Text for the console is escaped first, then turned
 * into UTF-8, then handed to the platform layer. The functions keep no state between calls and
 * return new strings.
 */
#include "support/texto.h"

#include <array>
#include <cstdint>

#include "support/plataforma.h"

namespace kv {

namespace {

// Code points of the bytes 0x80..0x9F; 0 marks the five bytes Windows-1252 leaves undefined.
constexpr std::array<char32_t, 32> kFaixa80{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

constexpr char32_t kSubstituto = 0xFFFD;

// Does not validate c: its callers pass only single byte values, table entries or the substitute,
// so surrogates never get here. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void AnexaUtf8(std::string& saida, char32_t c) {
    if (c < 0x80) {
        saida += static_cast<char>(c);
    } else if (c < 0x800) {
        saida += static_cast<char>(0xC0 | (c >> 6));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        saida += static_cast<char>(0xE0 | (c >> 12));
        saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        saida += static_cast<char>(0xF0 | (c >> 18));
        saida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The Windows-1252 byte of a code point, or '?' when the code page has none.
char ByteCp1252(char32_t c) {
    // Outside 0x80..0x9F a byte and its code point have the same value. Code points inside that
    // range are controls with no entry in the table, so they end as '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kFaixa80.size(); ++i) {
        if (kFaixa80[i] != 0 && kFaixa80[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Decodes one UTF-8 sequence at s[i]; advances i. A malformed sequence (bad lead byte,
// missing continuation, overlong form, surrogate, beyond U+10FFFF) yields the substitute and
// consumes one byte, so the rest of the text still converts.
char32_t ProximoCodigo(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // n is the number of continuation bytes, c the payload bits of the lead byte, and minimo the
    // smallest code point that needs this length. C0 80 decodes to 0, below the minimum 0x80, and
    // is refused as overlong.
    std::size_t n = 0;
    char32_t c = 0;
    char32_t minimo = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 1, c = b0 & 0x1F, minimo = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 2, c = b0 & 0x0F, minimo = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 3, c = b0 & 0x07, minimo = 0x10000;
    } else {
        ++i;
        return kSubstituto;
    }
    // The last continuation byte sits at i + n, so this keeps the loop below inside s. A text
    // ending in E2 82 gives two substitutes: one for the cut lead byte, one for the stray 82.
    if (i + n >= s.size()) {
        ++i;
        return kSubstituto;
    }
    for (std::size_t k = 1; k <= n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is skipped, because the byte that broke the sequence may start a
            // character of its own: C3 41 gives the substitute and then 'A'.
            ++i;
            return kSubstituto;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kSubstituto;
    }
    i += n + 1;
    return c;
}

}  // namespace

std::string cp1252(std::string_view utf8) {
    std::string saida;
    // Each decoded character takes at least one input byte and writes exactly one, so the output
    // never outgrows this.
    saida.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) saida += ByteCp1252(ProximoCodigo(utf8, i));
    return saida;
}

std::string utf8(std::string_view cp1252) {
    std::string saida;
    // Only a starting guess: accented letters need two bytes and some table entries three, and the
    // string grows when it must.
    saida.reserve(cp1252.size() + cp1252.size() / 4);
    for (char ch : cp1252) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80 || b >= 0xA0) {
            AnexaUtf8(saida, b);
        } else {
            const char32_t c = kFaixa80[b - 0x80];
            AnexaUtf8(saida, c != 0 ? c : kSubstituto);
        }
    }
    return saida;
}

std::string visivel(std::string_view texto) {
    // The high four bits of the byte pick the first digit and the low four the second, so a tab
    // becomes \x09.
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string r;
    r.reserve(texto.size());
    for (char c : texto) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            r += "\\x";
            r += Hex[b >> 4];
            r += Hex[b & 0xF];
        } else {
            r += c;
        }
    }
    return r;
}

std::string visivelLinhas(std::string_view texto) {
    std::string r;
    std::size_t i = 0;
    for (;;) {
        const std::size_t fim = texto.find_first_of("\r\n", i);
        // A text ending in a line break leaves i equal to its size; substr accepts that and gives
        // an empty last piece, so the final LF is kept.
        r += visivel(texto.substr(i, fim == std::string_view::npos ? fim : fim - i));
        if (fim == std::string_view::npos) break;
        r += '\n';
        i = fim + 1;
        // CR LF counts as one break; without this step it would add an empty line.
        if (texto[fim] == '\r' && i < texto.size() && texto[i] == '\n') ++i;
    }
    return r;
}

std::string textoConsole(std::string_view cp1252) {
    return plataforma::TextoConsole(utf8(visivel(cp1252)));
}

// Case pairs of Windows-1252: ASCII, the Latin-1 letters (0xC0..0xDE <-> 0xE0..0xFE, except
// the signs 0xD7 and 0xF7), and Š/š, Œ/œ, Ž/ž, Ÿ/ÿ. ß and µ have no single-byte capital and
// stay as they are.
namespace {
unsigned char Maiuscula(unsigned char b) {
    if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 0x20);
    // 0xF7 is left out because it would turn into 0xD7, another sign. The range stops at 0xFE
    // because 0xFF - 0x20 is 0xDF, ß; ÿ goes through the switch instead.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<unsigned char>(b - 0x20);
    switch (b) {
        case 0x9A:
            return 0x8A;
        case 0x9C:
            return 0x8C;
        case 0x9E:
            return 0x8E;
        case 0xFF:
            return 0x9F;
        default:
            return b;
    }
}

unsigned char Minuscula(unsigned char b) {
    if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b + 0x20);
    // Stops at 0xDE: adding 0x20 to 0xDF would turn ß into ÿ.
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<unsigned char>(b + 0x20);
    switch (b) {
        case 0x8A:
            return 0x9A;
        case 0x8C:
            return 0x9C;
        case 0x8E:
            return 0x9E;
        case 0x9F:
            return 0xFF;
        default:
            return b;
    }
}

// Maps byte for byte, so the length and any column widths stay as they were. The cast to unsigned
// char keeps accented bytes from reaching f as negative values.
template <class F>
std::string Converte(std::string_view s, F f) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(f(static_cast<unsigned char>(c)));
    return r;
}
}  // namespace

std::string maiusculas(std::string_view s) {
    return Converte(s, Maiuscula);
}
std::string alinhaDireita(std::uint64_t n, std::size_t largura) {
    const std::string s = std::to_string(n);
    // The sizes are unsigned, so they are compared before subtracting; otherwise a number wider
    // than the column would ask for a huge padding. 42 in a width of 5 gets three spaces.
    return std::string(s.size() < largura ? largura - s.size() : 0, ' ') + s;
}

std::string minusculas(std::string_view s) {
    return Converte(s, Minuscula);
}

}  // namespace kv
