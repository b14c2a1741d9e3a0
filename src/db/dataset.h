// A query and its client cursor: the select text, the connection it runs on, and the rows of
// its last open. The datasets of the connection modules and the record accessors are these.
#pragma once

#include <string>

#include "db/fb_conexao.h"
#include "support/texto.h"

namespace kv {

class Dataset {
public:
    Dataset(std::string nome, std::string sqlPadrao = {})
        : nome_(std::move(nome)), sqlPadrao_(std::move(sqlPadrao)), CommandText(sqlPadrao_) {}

    const std::string& Nome() const { return nome_; }
    const std::string& SqlPadrao() const { return sqlPadrao_; }

    void Vincula(Conexao& conexao) { conexao_ = &conexao; }
    Conexao* SQLConnection() const { return conexao_; }

    bool Active() const { return cursor.Aberto(); }
    // Runs CommandText on the bound connection and holds every row.
    void Open() {
        if (!conexao_) throw ErroCursor(cp1252("Consulta ") + nome_ + cp1252(" sem conexão com o banco de dados"));
        cursor = conexao_->Selecionar(CommandText, opcoes);
    }
    void Close() { cursor.Fechar(); }

    // abre_ / fecha_ of the data modules.
    void abre() {
        if (!Active()) Open();
    }
    void fecha() { Close(); }

    Cursor cursor;
    OpcoesCursor opcoes;

private:
    std::string nome_;
    std::string sqlPadrao_;
    Conexao* conexao_ = nullptr;

public:
    std::string CommandText;
};

}  // namespace kv
