#include "fb/literais.h"

#include <algorithm>
#include <cctype>
#include <span>

namespace kv::detail {

namespace {

bool EhBranco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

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

// Words that may follow a value compared or assigned whole: the end of its operand.
constexpr std::string_view kFimDeOperando[] = {
    "AND",  "OR",   "THEN",      "WHEN",   "WHERE", "ORDER", "GROUP", "HAVING",
    "PLAN", "ROWS", "RETURNING", "OFFSET", "FETCH", "UNION", "FOR",   "WITH"};
// Words after which a value on the left of a comparison starts a condition.
constexpr std::string_view kAntesDeCondicao[] = {"WHERE", "AND",  "OR",    "NOT",
                                                 "ON",    "WHEN", "HAVING"};
constexpr std::string_view kAntesDeLista[] = {"IN", "VALUES"};
constexpr std::string_view kConsulta[] = {"SELECT"};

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
    const auto sinal = [&](std::size_t k, char c) {
        return k < t.size() && t[k].tipo == Token::Sinal && sql[t[k].ini] == c;
    };
    const auto palavra = [&](std::size_t k, std::span<const std::string_view> palavras) {
        if (k >= t.size() || t[k].tipo != Token::Nome) return false;
        const std::string_view nome = sql.substr(t[k].ini, t[k].fim - t[k].ini);
        return std::any_of(palavras.begin(), palavras.end(),
                           [&](std::string_view p) { return IguaisSemCaixa(nome, p); });
    };
    const auto comparacao = [&](std::size_t k) {
        return sinal(k, '=') || sinal(k, '<') || sinal(k, '>');
    };
    // The sign after an operand that opens a comparison: =, <, >, <>, <=, >=, !=, ^=, ~=, !< ...
    const auto comparacaoAdiante = [&](std::size_t k) {
        return comparacao(k) ||
               ((sinal(k, '!') || sinal(k, '^') || sinal(k, '~')) && comparacao(k + 1));
    };
    const auto fimDeOperando = [&](std::size_t k) {
        return k >= t.size() || sinal(k, ')') || sinal(k, ',') || sinal(k, ';') ||
               palavra(k, kFimDeOperando);
    };

    for (const Token& tk : t) {
        if (tk.tipo == Token::Literal && tk.aberto) {
            // Left open, also where the text ends in an apostrophe: Firebird refuses it.
            return inteiro;
        }
        if (tk.tipo != Token::Sinal) continue;
        const char c = sql[tk.ini];
        const char d = tk.fim < sql.size() ? sql[tk.fim] : '\0';
        if (c == '?' || c == '"' || (c == '-' && d == '-') || (c == '/' && d == '*')) {
            return inteiro;
        }
    }

    FormaComando f;
    std::size_t ate = 0;
    // For each open parenthesis: whether it holds a list of values, IN (...) or VALUES (...).
    std::vector<bool> listas;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const Token& tk = t[k];
        if (sinal(k, '(')) {
            listas.push_back(k > 0 && palavra(k - 1, kAntesDeLista) && !palavra(k + 1, kConsulta));
            continue;
        }
        if (sinal(k, ')')) {
            if (!listas.empty()) listas.pop_back();
            continue;
        }
        if (tk.tipo != Token::Literal) continue;
        ValorLiteral v;
        std::size_t u = k;  // the value's first token: X of X'..'
        if (k > 0 && t[k - 1].tipo == Token::Nome && t[k - 1].fim == tk.ini) {
            const Token& antes = t[k - 1];
            const std::string_view nome = sql.substr(antes.ini, antes.fim - antes.ini);
            if (IguaisSemCaixa(nome, "X")) {
                v.octetos = true;  // a binary literal, the key of a record
                u = k - 1;
            }
        }
        // Firebird gives a parameter the type of what stands next to it, where a literal has
        // the type of its text: next to an INTEGER column, A * ? takes '1.5' as 2. Only a value
        // that stands whole where it is compared, listed or assigned, whose meaning the
        // parameter keeps, is lifted out; anything else stays in the text.
        const bool lista = !listas.empty() && listas.back();
        const bool inteira = (u > 0 && comparacao(u - 1) && fimDeOperando(k + 1)) ||
                             (u > 0 && (sinal(u - 1, '(') || palavra(u - 1, kAntesDeCondicao)) &&
                              comparacaoAdiante(k + 1)) ||
                             (lista && u > 0 && (sinal(u - 1, '(') || sinal(u - 1, ',')) &&
                              (sinal(k + 1, ',') || sinal(k + 1, ')')));
        if (!inteira) continue;
        if (v.octetos) {
            const std::string_view hexa = sql.substr(tk.ini + 1, tk.fim - tk.ini - 2);
            if (hexa.size() % 2 != 0) return inteiro;
            for (std::size_t i = 0; i < hexa.size(); i += 2) {
                const int a = ValorHexa(hexa[i]), b = ValorHexa(hexa[i + 1]);
                if (a < 0 || b < 0) return inteiro;
                v.bytes += static_cast<char>(a * 16 + b);
            }
        } else {
            for (std::size_t i = tk.ini + 1; i + 1 < tk.fim; ++i) {
                v.bytes += sql[i];
                if (sql[i] == '\'') ++i;  // '' stands for one apostrophe
            }
        }
        f.texto.append(sql.substr(ate, t[u].ini - ate));
        f.texto += '?';
        ate = tk.fim;
        f.valores.push_back(std::move(v));
    }
    f.texto.append(sql.substr(ate));
    return f;
}

}  // namespace kv::detail
