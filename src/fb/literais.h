// Inside the database layer only: the words of a statement's text, and its quoted literals
// lifted out as parameters where they mean the same, so that statements that differ only in
// their values share one prepared form.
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

// The statement's form with '?' for each literal that can travel as a parameter. Firebird types
// a parameter from what stands next to it and a literal from its text, so only a literal that
// stands whole where it is compared (=, <>, <, >, <=, >=), listed (IN (...), VALUES (...)) or
// assigned (SET col = ...) becomes one; next to an operator, as a function's argument, typed
// (DATE '...', _WIN1252 '...') or anywhere else it stays in the text. A statement whose text
// this cannot split safely (a '?', a comment, a quoted identifier, a literal left open) keeps
// its text and gets no values.
FormaComando SeparaLiterais(std::string_view sql);

}  // namespace kv::detail
