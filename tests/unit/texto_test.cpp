/*
 * Checks the conversions between Windows-1252 and UTF-8, the case mapping and the escaping of
 * control characters, by tables and by sweeps over byte values. Expected texts are byte escapes or
 * UTF-8 literals passed through cp1252, so a fault in cp1252 can fail the case tests too.
 */
#include "support/texto.h"

#include <gtest/gtest.h>

#include "support/plataforma.h"

namespace kv {
namespace {

constexpr unsigned char kIndefinidos[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

// Takes an int because the table entries are promoted to int: 0x81 matches 129, while the same
// byte as a negative char would match nothing.
bool Indefinido(int b) {
    for (auto i : kIndefinidos)
        if (i == b) return true;
    return false;
}

TEST(Texto, TodoByteDefinidoVoltaDoUtf8) {
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        if (Indefinido(b)) {
            EXPECT_EQ(utf8(byte), "\xEF\xBF\xBD") << b;
            EXPECT_EQ(cp1252(utf8(byte)), "?") << b;
        } else {
            EXPECT_EQ(cp1252(utf8(byte)), byte) << b;
        }
    }
}

TEST(Texto, ConversaoDeCaracteresConhecidos) {
    struct Caso {
        const char* u8;
        const char* cp;
    };
    const Caso casos[] = {
        {"ação", "a\xE7\xE3o"},
        {"€", "\x80"},
        {"“x”", "\x93x\x94"},
        {"Ÿ", "\x9F"},
        {"ÿ", "\xFF"},
        {"…", "\x85"},
        {"Ω", "?"},
        {"😀", "?"},
        {"a\xC3", "a?"},
        {"\xC3(", "?("},
        {"\xC0\xAF", "??"},
        {"\xED\xA0\x80", "???"},
        {"", ""},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(cp1252(c.u8), c.cp) << c.u8;
    }
    EXPECT_EQ(utf8("S\xC3O PAULO \x80"), "SÃO PAULO €");
}

TEST(Texto, MaiusculasEMinusculasCp1252) {
    EXPECT_EQ(maiusculas(cp1252("ação, élan; ß ÿ š œ ž ÷ µ 1a")),
              cp1252("AÇÃO, ÉLAN; ß Ÿ Š Œ Ž ÷ µ 1A"));
    EXPECT_EQ(minusculas(cp1252("AÇÃO, ÉLAN; ß Ÿ Š Œ Ž × µ 1A")),
              cp1252("ação, élan; ß ÿ š œ ž × µ 1a"));
    // Bytes that are not letters stay as they are.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        // Lowercase letters are skipped because they would come back as capitals. Capitals do
        // return, 'A' through 'a', and ß (0xDF) must not move at all.
        if (!((b >= 'a' && b <= 'z') || (b >= 0xE0 && b != 0xF7) || b == 0x9A || b == 0x9C ||
              b == 0x9E)) {
            EXPECT_EQ(maiusculas(minusculas(byte)), byte) << b;
        }
    }
}

// What is shown keeps every printable byte and never a control character: one line stays one
// line, and no escape reaches a terminal.
TEST(Texto, ControlesFicamVisiveis) {
    struct Caso {
        std::string texto, umaLinha, linhas;
    };
    // The text with a NUL needs its explicit length of 6, or it would end after "n". In linhas, CR
    // LF and a lone CR both become one "\n".
    const Caso casos[] = {
        {"Jos\xE9 \x80 'x' \\ ok", "Jos\xE9 \x80 'x' \\ ok", "Jos\xE9 \x80 'x' \\ ok"},
        {"a\r\nb", "a\\x0D\\x0Ab", "a\nb"},
        {"a\rb\nc", "a\\x0Db\\x0Ac", "a\nb\nc"},
        {"\x1B]0;pwned\x07\x1B[2K", "\\x1B]0;pwned\\x07\\x1B[2K", "\\x1B]0;pwned\\x07\\x1B[2K"},
        {std::string("n\0l\tt\x7F", 6), "n\\x00l\\x09t\\x7F", "n\\x00l\\x09t\\x7F"},
        {"", "", ""},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(visivel(c.texto), c.umaLinha) << c.texto;
        EXPECT_EQ(visivelLinhas(c.texto), c.linhas) << c.texto;
        // The console gets the same, in its own encoding.
        EXPECT_EQ(textoConsole(c.texto), plataforma::TextoConsole(utf8(c.umaLinha))) << c.texto;
    }
}

}  // namespace
}  // namespace kv
