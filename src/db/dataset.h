// A query and its client cursor: the select text, the connection it runs on, and the rows of
// its last open. The datasets of the connection modules and the record accessors are these.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "fb/conexao.h"
#include "support/texto.h"

namespace kv {

class Dataset {
  public:
    Dataset(std::string nome, std::string sqlPadrao = {})
        : nome_(std::move(nome)), sqlPadrao_(std::move(sqlPadrao)), CommandText(sqlPadrao_) {}

    const std::string& Nome() const { return nome_; }
    const std::string& SqlPadrao() const { return sqlPadrao_; }

    // `banco`: the database's code (BancoDados ...), given to the errors of this dataset's
    // selects and columns.
    void Vincula(Conexao& conexao, std::string banco = {}) {
        conexao_ = &conexao;
        banco_ = std::move(banco);
    }
    Conexao* SQLConnection() const { return conexao_; }
    const std::string& Banco() const { return banco_; }

    bool Active() const { return cursor.Aberto(); }
    // Runs CommandText on the bound connection and holds every row.
    void Open() {
        if (!conexao_)
            throw ErroCursor(cp1252("Consulta ") + nome_ +
                             cp1252(" sem conexão com o banco de dados"));
        try {
            cursor = conexao_->Selecionar(CommandText, opcoes);
        } catch (ErroBanco& e) {
            e.DefineBanco(banco_);
            throw;
        }
    }
    // Column of the current row, as text (empty when the cursor holds no rows); a column the
    // select does not have raises ErroCursor naming this dataset's database.
    const std::string& Campo(std::string_view nome) const {
        try {
            return cursor.Campo(nome);
        } catch (ErroCursor& e) {
            e.DefineBanco(banco_);
            throw;
        }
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
    std::string banco_;

  public:
    std::string CommandText;
};

}  // namespace kv
