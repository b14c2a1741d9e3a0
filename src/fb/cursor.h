// In-memory cursor over the whole result of one select.
//
// Every column is held as text, rendered the same way for every database and dialect:
//   CHAR, VARCHAR      their bytes (Windows-1252); CHAR loses its trailing blanks, so a CHAR and
//                      a VARCHAR holding the same text compare equal
//   DATE               DD/MM/AAAA
//   TIMESTAMP          DD/MM/AAAA when the time is 00:00:00, else DD/MM/AAAA HH:MM:SS
//                      (a dialect-1 DATE is a timestamp and follows this rule)
//   TIME               HH:MM:SS
//   SMALLINT..BIGINT   decimal digits
//   NUMERIC, DECIMAL   all digits of the scale, comma as decimal separator (1234,50); also the
//                      dialect-1 NUMERIC that Firebird keeps as DOUBLE with a scale
//   FLOAT, DOUBLE      up to 15 significant digits (7 for FLOAT), comma as separator
//   BLOB               its bytes
//   BOOLEAN            True / False
//   NULL               empty text
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

namespace detail {
class Sessao;
}

// Misuse of a cursor: a column that the select does not have, a move on a closed cursor, a
// delete without a current row.
class ErroCursor : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;

    // Which database the cursor's rows came from ("VardelD" ..., empty when unknown).
    const std::string& Banco() const { return banco_; }
    void DefineBanco(const std::string& banco) {
        if (banco_.empty()) banco_ = banco;
    }

  private:
    std::string banco_;
};

enum class TipoColuna {
    Texto,
    Inteiro,
    Decimal,
    Flutuante,
    Data,
    Hora,
    DataHora,
    Blob,
    Logico,
    Outro
};

struct Coluna {
    std::string nome;  // display name (the alias; the column name for "select *")
    TipoColuna tipo = TipoColuna::Outro;
    // Declared size: characters for text columns, the scale's digits for NUMERIC/DECIMAL,
    // bytes for the other types.
    int tamanho = 0;
    int escala = 0;  // digits after the decimal separator (NUMERIC/DECIMAL), else 0
};

class Cursor {
  public:
    Cursor() = default;  // closed

    // A cursor built in memory instead of read from a database, with text columns of these
    // names: rows are appended with AcrescentaLinha and made readable by Conclui. Delete only
    // takes the current row out of the cursor; nothing is written anywhere.
    static Cursor EmMemoria(std::string descricao, const std::vector<std::string>& colunas,
                            std::vector<std::string> ordem = {});
    // Empties an in-memory cursor for a new part of its rows (columns and order stay).
    void Recomeca();
    void AcrescentaLinha(const std::vector<std::string>& valores);
    // Links the appended rows and makes the first one current.
    void Conclui();
    // An in-memory cursor can be read in parts: when a move passes its last row, `continua`
    // is asked for the next part (it calls Recomeca, appends and Conclui, and answers whether
    // it gave rows); the first row of the new part becomes current. Answering false ends the
    // cursor as usual. Only forward moves cross parts.
    void DefineContinuacao(std::function<bool(Cursor&)> continua) {
        continuacao_ = std::move(continua);
    }

    bool Aberto() const { return aberto_; }
    // Drops the rows; a closed cursor answers no navigation.
    void Fechar();
    // The select as the caller gave it.
    const std::string& Sql() const { return sql_; }

    const std::vector<Coluna>& Colunas() const { return colunas_; }
    // Position of a column (case-insensitive name), -1 when absent.
    int IndiceCampo(std::string_view nome) const;
    bool TemCampo(std::string_view nome) const { return IndiceCampo(nome) >= 0; }
    // Text of a column of the current row; empty when the cursor has no rows. An unknown
    // column raises ErroCursor. The reference holds until the cursor moves.
    const std::string& Campo(std::string_view nome) const;
    const std::string& Valor(std::size_t coluna) const;
    bool Nulo(std::string_view nome) const;

    std::size_t RecordCount() const;
    bool Vazio() const { return RecordCount() == 0; }
    // 1-based number of the current row; 0 when empty.
    std::size_t RecNo() const;

    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }

    // First row, BOF set (EOF too when empty).
    void First();
    // Last row, EOF set (BOF too when empty).
    void Last();
    // One row forward: clears both flags; with no row after the current one, sets EOF and
    // stays. An empty cursor gets both flags.
    void Next();
    // Mirror of Next with BOF.
    void Prior();

    // First row whose columns (names separated by ';') equal the values, ignoring case;
    // it becomes current and both flags are cleared. Not found: nothing moves, false.
    bool Locate(std::string_view colunas, const std::vector<std::string>& valores);
    bool Locate(const std::vector<std::string>& colunas, const std::vector<std::string>& valores);

    // Columns of the select's ORDER BY list, in order (empty without one).
    const std::vector<std::string>& ColunasOrdem() const { return ordem_; }
    // Nearest-key search over the ORDER BY columns: the first row whose key columns compare
    // (bytes, column by column) greater than or equal to the values, or the last row when
    // every row is smaller. Fewer values than key columns compare only the leading ones.
    void FindNearest(const std::vector<std::string>& valores);
    void FindNearest(const std::vector<std::string>& colunas,
                     const std::vector<std::string>& valores);

    // True when Delete can name the current row's record exactly (the select read the
    // table's RDB$DB_KEY).
    bool PodeExcluir() const { return temChave_ && !tabela_.empty(); }
    // Deletes exactly the current row from its table, committed before returning, and makes
    // the row that followed it current. Deleting the last row leaves the new last row current
    // with EOF set, so a "while not EOF" loop ends; an emptied cursor has both flags.
    void Delete();
    // Delete in two steps: the current row leaves the cursor now, as with Delete, and its
    // record is deleted when the returned function is called (on the cursor's connection, in
    // what is then its transaction; it raises what Delete would). Nothing to call for an
    // in-memory cursor.
    std::function<void()> AdiaExclusao();

  private:
    friend class detail::Sessao;

    static constexpr std::uint32_t kNenhuma = UINT32_MAX;

    std::size_t Largura() const { return colunas_.size() + Coluna0(); }
    // Bytes of one stored cell (when the select read them, a row's key is its cell 0 and the
    // transaction that wrote it its cell 1).
    std::string_view Celula(std::size_t linha, std::size_t celula) const;
    bool CelulaNula(std::size_t linha, std::size_t celula) const {
        return nulos_[linha * Largura() + celula] != 0;
    }
    std::size_t Coluna0() const { return temChave_ ? 2 : 0; }
    // Appends one fetched cell; a row is complete after Largura() cells.
    void Acrescenta(std::string_view valor, bool nulo);
    // Links the fetched rows in order, once every row is in.
    void Encadeia();
    // The current row as texts, kept until the cursor moves.
    const std::vector<std::string>& LinhaAtual() const;
    std::size_t Indice(std::string_view nome) const;  // throws ErroCursor
    void ExigeAberto() const;
    std::string CondicaoExclusao(std::size_t linha) const;
    // Takes the current row out of the linked rows.
    void Retira();
    // Past the last row: the next part of an in-memory cursor, when there is one.
    bool Continua();

    bool aberto_ = false;
    bool memoria_ = false;  // built in memory: Delete writes nothing
    std::function<bool(Cursor&)> continuacao_;
    std::string sql_;
    std::vector<Coluna> colunas_;
    std::vector<std::string> ordem_;
    bool temChave_ = false;  // each row starts with its record's RDB$DB_KEY and RDB$RECORD_VERSION
    // Every cell of every row, one after the other, and where each ends: a cell costs its bytes
    // and four more, so a selection of a million queue rows fits in a modest memory.
    std::string dados_;
    std::vector<std::uint32_t> fins_;
    std::vector<char> nulos_;  // parallel to fins_
    // The rows still in the cursor, in order: deleting one unlinks it at no cost to the rest.
    std::vector<std::uint32_t> proxima_, anterior_;
    std::uint32_t primeira_ = kNenhuma, ultima_ = kNenhuma;
    std::size_t vivas_ = 0;
    std::string tabela_;  // table the rows come from, for Delete
    std::weak_ptr<detail::Sessao> sessao_;
    std::size_t atual_ = 0;  // stored row
    bool bof_ = true;
    bool eof_ = true;
    mutable std::vector<std::string> linha_;
    mutable std::size_t linhaDe_ = SIZE_MAX;
};

}  // namespace kv
