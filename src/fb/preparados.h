// Inside the database layer only: one prepared statement of a connection, with the shapes of
// the messages that carry its parameters and its rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fb/cliente.h"
#include "fb/cursor.h"

namespace kv::detail {

// How one column of a select is fetched and shown.
struct Leitura {
    unsigned tipo = 0;  // type in the fetched message (after coercion)
    int escala = 0;
    unsigned tamanho = 0;
    unsigned deslocamento = 0;
    unsigned deslocamentoNulo = 0;
    bool flutuante32 = false;
};

// The message that carries a statement's values, each a VARCHAR of the connection's character
// set (converted by the engine as a literal is) or of OCTETS for X'..' values. Built whole and
// replaced whole, so that its shape and its buffer always agree.
struct MensagemEntrada {
    fb::Alca<fb::FB::IMessageMetadata> meta;
    std::vector<unsigned> capacidade;  // bytes each value may hold
    std::vector<unsigned> deslocamentos, deslocamentosNulo;
    std::vector<unsigned char> dados;
};

// One prepared statement with the shapes of its messages.
struct Preparado {
    fb::Alca<fb::FB::IStatement> cmd;
    // Parameters as Firebird describes them, and as this layer sends them.
    fb::Alca<fb::FB::IMessageMetadata> entradaDescrita;
    MensagemEntrada entrada;
    // Columns of a select.
    fb::Alca<fb::FB::IMessageMetadata> saida;
    std::vector<Leitura> leituras;
    std::vector<Coluna> colunas;
    unsigned tamanhoSaida = 0;
};

// The bytes of a VARCHAR field of a fetched row. Its two-byte length comes from the server: one
// larger than the column's declared length is an error of the statement (ErroBanco naming the
// column), never a read past the field.
std::string_view TextoVariavel(const unsigned char* campo, unsigned declarado,
                               const std::string& coluna);

}  // namespace kv::detail
