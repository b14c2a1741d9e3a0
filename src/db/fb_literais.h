// Inside the database layer only: the words of a statement's text, and its quoted literals
// lifted out as parameters, so that statements that differ only in their values share one
// prepared form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv::detail {

struct Token {
    enum Tipo { Nome, Literal, Sinal } tipo;
    std::size_t ini;
    std::size_t fim;
    bool aberto;  // a literal that the text ends inside ('abc'' is one: '' is an apostrophe)
};

// Names, quoted literals ('it''s' is one) and single signs; blanks dropped.
std::vector<Token> Tokens(std::string_view sql);

struct ValorLiteral {
    std::string bytes;     // the literal's value (doubled apostrophes undone, X'..' decoded)
    bool octetos = false;  // X'..': raw bytes, not text of the connection's character set
};

struct FormaComando {
    std::string texto;                  // the statement with '?' where each literal was
    std::vector<ValorLiteral> valores;  // in order
};

// The statement's form with its literals as parameters. A statement whose text this cannot
// split safely (a '?', a comment, a quoted identifier, a literal left open) keeps its text
// and gets no values; so do typed literals (DATE '...', _WIN1252 '...'), which stay text.
FormaComando SeparaLiterais(std::string_view sql);

}  // namespace kv::detail
