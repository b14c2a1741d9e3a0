/*
 * Turns a statement into a form with '?' in place of its quoted literals, plus the values taken
 * out. Tokens cuts the text into positions, not copies; SeparaLiterais walks them once, decodes
 * the literals and copies the text between them. When the text cannot be split with certainty, the
 * work done so far is dropped and the statement comes back whole, with no values.
 */
#include "db/fb_literais.h"

#include <cctype>

namespace kv::detail {

namespace {

bool EhBranco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Digits and '$' count too, so RDB$DB_KEY is one word and so is 10. The cast matters: std::isalnum
// is undefined for a negative char.
bool EhLetraIdentificador(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$';
}

bool IguaisSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int ValorHexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<Token> Tokens(std::string_view sql) {
    std::vector<Token> t;
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (EhBranco(c)) {
            ++i;
        } else if (c == '\'') {
            std::size_t j = i + 1;
            bool aberto = false;
            for (;;) {
                j = sql.find('\'', j);
                if (j == std::string_view::npos) {
                    j = sql.size();
                    aberto = true;
                    break;
                }
                // In 'it''s' the search stops at the first inner apostrophe, sees its twin and
                // jumps both. Only a lone one closes the literal, and the token then ends just
                // past it.
                if (j + 1 < sql.size() && sql[j + 1] == '\'') {
                    j += 2;  // doubled apostrophe inside the literal
                    continue;
                }
                ++j;
                break;
            }
            t.push_back({Token::Literal, i, j, aberto});
            i = j;
        } else if (EhLetraIdentificador(c)) {
            std::size_t j = i;
            while (j < sql.size() && EhLetraIdentificador(sql[j])) ++j;
            t.push_back({Token::Nome, i, j, false});
            i = j;
        } else {
            t.push_back({Token::Sinal, i, i + 1, false});
            ++i;
        }
    }
    return t;
}

FormaComando SeparaLiterais(std::string_view sql) {
    const FormaComando inteiro{std::string(sql), {}};
    const auto t = Tokens(sql);
    FormaComando f;
    std::size_t ate = 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const Token& tk = t[k];
        if (tk.tipo == Token::Sinal) {
            const char c = sql[tk.ini];
            // Only text outside literals gets here, so a '?' inside quotes does not block the
            // split, while 1--2 is refused as a comment.
            const char d = tk.fim < sql.size() ? sql[tk.fim] : '\0';
            if (c == '?' || c == '"' || (c == '-' && d == '-') || (c == '/' && d == '*')) {
                return inteiro;
            }
            continue;
        }
        if (tk.tipo != Token::Literal) continue;
        // Left open, also where the text ends in an apostrophe: Firebird refuses it.
        if (tk.aberto) return inteiro;
        ValorLiteral v;
        std::size_t ini = tk.ini;
        if (k > 0 && t[k - 1].tipo == Token::Nome) {
            const Token& antes = t[k - 1];
            const std::string_view nome = sql.substr(antes.ini, antes.fim - antes.ini);
            // The X must touch the apostrophe. In X'0A1B' the literal token runs from 1 to 7, so 7
            // - 1 - 2 = 4 digits remain and give the bytes 10 and 27.
            if (antes.fim == tk.ini && IguaisSemCaixa(nome, "X")) {
                // X'0A1B': a binary literal, the key of a record.
                const std::string_view hexa = sql.substr(tk.ini + 1, tk.fim - tk.ini - 2);
                if (hexa.size() % 2 != 0) return inteiro;
                for (std::size_t i = 0; i < hexa.size(); i += 2) {
                    const int a = ValorHexa(hexa[i]), b = ValorHexa(hexa[i + 1]);
                    if (a < 0 || b < 0) return inteiro;
                    v.bytes += static_cast<char>(a * 16 + b);
                }
                v.octetos = true;
                // Moves the cut back over the X, which would otherwise stay in the text before the
                // '?'.
                ini = antes.ini;
            } else if (nome.front() == '_' || IguaisSemCaixa(nome, "DATE") ||
                       IguaisSemCaixa(nome, "TIME") || IguaisSemCaixa(nome, "TIMESTAMP")) {
                // `ate` stays where it is, so this literal is copied as plain text along with the
                // next piece.
                continue;  // the literal's type is part of the statement
            }
        }
        if (!v.octetos) {
            for (std::size_t i = tk.ini + 1; i + 1 < tk.fim; ++i) {
                v.bytes += sql[i];
                if (sql[i] == '\'') ++i;  // '' stands for one apostrophe
            }
        }
        // One '?' and one value are added together, so the nth mark belongs to the nth value. A
        // statement with a '?' of its own would break that pairing, hence the refusal above.
        f.texto.append(sql.substr(ate, ini - ate));
        f.texto += '?';
        ate = tk.fim;
        f.valores.push_back(std::move(v));
    }
    f.texto.append(sql.substr(ate));
    return f;
}

}  // namespace kv::detail
