/*
 * Moves through an in-memory result set, reads and searches its fields, and deletes rows on the
 * server and then locally. Values lie in one flat array, row after row, beside a parallel array of
 * null flags and the record keys that deletion uses. Access by name first finds the column index,
 * then combines it with the current row atual_ to reach the value. The bof_ and eof_ flags mark
 * the ends and change together with atual_. Moves, searches and deletes need an open cursor.
 */
#include "db/fb_cursor.h"

#include <algorithm>
#include <cctype>

#include "db/fb_sessao.h"

namespace kv {

namespace {

// Upper case of one Windows-1252 byte, accented letters included.
unsigned char MaiusculaCp1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    // Accented letters sit 0x20 above their capitals, so 0xE9 becomes 0xC9. 0xF7 is the division
    // sign, which would otherwise turn into the multiplication sign 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
        case 0x9A:  // š
        case 0x9C:  // œ
        case 0x9E:  // ž
            return static_cast<unsigned char>(c - 0x10);
        case 0xFF:  // ÿ
            return 0x9F;
        default:
            return c;
    }
}

bool IguaisSemCaixa(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return MaiusculaCp1252(static_cast<unsigned char>(x)) ==
                      MaiusculaCp1252(static_cast<unsigned char>(y));
           });
}

// Trims spaces around each item and drops empty ones, so "A; B;" split at ';' gives A and B. The
// items are copies and outlive the input text.
std::vector<std::string> Separa(std::string_view lista, char separador) {
    std::vector<std::string> r;
    while (true) {
        const std::size_t p = lista.find(separador);
        std::string_view item = lista.substr(0, p);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (!item.empty()) r.emplace_back(item);
        if (p == std::string_view::npos) break;
        lista.remove_prefix(p + 1);
    }
    return r;
}

bool EhBranco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Digits count as word characters, so ORDER2 is read as one word and not as ORDER. The unsigned
// cast is needed because isalnum is undefined for negative char values.
bool EhLetra(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$';
}

std::string Maiusculas(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return r;
}

// Gives the field readers something with static lifetime to return by reference when there is no
// row.
const std::string& TextoVazio() {
    static const std::string vazio;
    return vazio;
}

std::string Hexadecimal(std::string_view bytes) {
    static constexpr char kDigitos[] = "0123456789ABCDEF";
    std::string r;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        r += kDigitos[u >> 4];
        r += kDigitos[u & 0x0F];
    }
    return r;
}

// Accepts names that can go into SQL without quotes: upper case letters, digits, '_' and '$', not
// starting with a digit.
bool EhIdentificadorSimples(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s.front()))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return std::isupper(u) || std::isdigit(u) || c == '_' || c == '$';
    });
}

}  // namespace

namespace detail {

std::vector<std::string> ColunasDoOrderBy(std::string_view sql,
                                          const std::vector<Coluna>& colunas) {
    // Where the last ORDER BY of the text (outside literals and comments) begins.
    std::size_t inicio = std::string_view::npos;
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        // A doubled quote inside a literal needs no special case: 'it''s' is skipped as two
        // literals back to back. An unterminated one ends the scan.
        if (c == '\'' || c == '"') {
            const std::size_t fim = sql.find(c, i + 1);
            i = fim == std::string_view::npos ? sql.size() : fim + 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t fim = sql.find('\n', i);
            i = fim == std::string_view::npos ? sql.size() : fim + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t fim = sql.find("*/", i + 2);
            i = fim == std::string_view::npos ? sql.size() : fim + 2;
        } else if (EhLetra(c)) {
            std::size_t j = i;
            while (j < sql.size() && EhLetra(sql[j])) ++j;
            if (Maiusculas(sql.substr(i, j - i)) == "ORDER" && (i == 0 || !EhLetra(sql[i - 1]))) {
                std::size_t k = j;
                while (k < sql.size() && EhBranco(sql[k])) ++k;
                std::size_t l = k;
                while (l < sql.size() && EhLetra(sql[l])) ++l;
                // Each later match overwrites the earlier one, so an ORDER BY in a subquery gives
                // way to one that follows it.
                if (Maiusculas(sql.substr(k, l - k)) == "BY") inicio = l;
            }
            i = j;
        } else {
            ++i;
        }
    }
    std::vector<std::string> ordem;
    if (inicio == std::string_view::npos) return ordem;
    // The range-for keeps the returned vector alive, so the views stay valid during the loop.
    // Separa trims only spaces, hence the extra trimming of line breaks and tabs.
    for (std::string_view item : Separa(sql.substr(inicio), ',')) {
        while (!item.empty() && EhBranco(item.front())) item.remove_prefix(1);
        std::string nome;
        if (!item.empty() && item.front() == '"') {
            const std::size_t fim = item.find('"', 1);
            nome = std::string(item.substr(1, fim == std::string_view::npos ? fim : fim - 1));
        } else {
            std::size_t j = 0;
            while (j < item.size() && (EhLetra(item[j]) || item[j] == '.')) ++j;
            std::string_view token = item.substr(0, j);
            const std::size_t ponto = token.rfind('.');
            if (ponto != std::string_view::npos) token.remove_prefix(ponto + 1);
            nome = Maiusculas(token);
        }
        // Stops instead of skipping, because a later column orders rows only within equal values
        // of the ones before it; the result must stay an unbroken prefix of the sort.
        if (nome.empty()) break;
        if (std::all_of(nome.begin(), nome.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            // An all-digit item is a position counted from 1, so 2 reads colunas[1].
            const std::size_t pos = std::stoul(nome);
            if (pos == 0 || pos > colunas.size()) break;
            nome = colunas[pos - 1].nome;
        }
        ordem.push_back(std::move(nome));
    }
    return ordem;
}

}  // namespace detail

void Cursor::Fechar() {
    *this = Cursor();
}

void Cursor::ExigeAberto() const {
    if (!aberto_) throw ErroCursor("Opera\xE7\xE3o n\xE3o permitida com o cursor fechado");
}

// Ignores case and returns the first match when names repeat, or -1 when there is none.
int Cursor::IndiceCampo(std::string_view nome) const {
    for (std::size_t i = 0; i < colunas_.size(); ++i) {
        if (IguaisSemCaixa(colunas_[i].nome, nome)) return static_cast<int>(i);
    }
    return -1;
}

std::size_t Cursor::Indice(std::string_view nome) const {
    const int i = IndiceCampo(nome);
    if (i < 0) {
        throw ErroCursor("Campo '" + std::string(nome) + "' n\xE3o encontrado em: " + sql_);
    }
    return static_cast<std::size_t>(i);
}

const std::string& Cursor::Campo(std::string_view nome) const {
    // The name is resolved before the row count is tested, so an unknown field throws even on an
    // empty result. The returned reference points into valores_ and must not be kept across Delete
    // or Fechar.
    const std::size_t i = Indice(nome);
    if (RecordCount() == 0) return TextoVazio();
    return valores_[Linha(atual_, i)];
}

const std::string& Cursor::Valor(std::size_t coluna) const {
    if (coluna >= colunas_.size()) throw ErroCursor("Coluna fora da sele\xE7\xE3o: " + sql_);
    if (RecordCount() == 0) return TextoVazio();
    return valores_[Linha(atual_, coluna)];
}

bool Cursor::Nulo(std::string_view nome) const {
    const std::size_t i = Indice(nome);
    // With no row, every existing field reads as null.
    if (RecordCount() == 0) return true;
    return nulos_[Linha(atual_, i)] != 0;
}

std::size_t Cursor::RecordCount() const {
    // The row count is derived from the flat array; the test avoids a division by zero when there
    // are no columns.
    return colunas_.empty() ? 0 : valores_.size() / colunas_.size();
}

std::size_t Cursor::RecNo() const {
    return RecordCount() == 0 ? 0 : atual_ + 1;
}

void Cursor::First() {
    ExigeAberto();
    atual_ = 0;
    bof_ = true;
    eof_ = RecordCount() == 0;
}

void Cursor::Last() {
    ExigeAberto();
    const std::size_t n = RecordCount();
    atual_ = n == 0 ? 0 : n - 1;
    eof_ = true;
    bof_ = n == 0;
}

// Reaching the last row does not set eof_; only a further call does, and atual_ then stays put.
// With 3 rows, two calls from the first reach index 2, and the third sets eof_, so a loop until
// eof_ visits each row once.
void Cursor::Next() {
    ExigeAberto();
    bof_ = eof_ = false;
    const std::size_t n = RecordCount();
    if (n == 0) {
        bof_ = eof_ = true;
    } else if (atual_ + 1 < n) {
        ++atual_;
    } else {
        eof_ = true;
    }
}

void Cursor::Prior() {
    ExigeAberto();
    bof_ = eof_ = false;
    const std::size_t n = RecordCount();
    if (n == 0) {
        bof_ = eof_ = true;
    } else if (atual_ > 0) {
        --atual_;
    } else {
        bof_ = true;
    }
}

bool Cursor::Locate(std::string_view colunas, const std::vector<std::string>& valores) {
    return Locate(Separa(colunas, ';'), valores);
}

// Scans from the first row for one whose values all match in full, ignoring case. Without a match,
// the position and both flags stay as they were.
bool Cursor::Locate(const std::vector<std::string>& colunas,
                    const std::vector<std::string>& valores) {
    ExigeAberto();
    if (colunas.size() != valores.size() || colunas.empty()) {
        throw ErroCursor("Locate com " + std::to_string(colunas.size()) + " colunas e " +
                         std::to_string(valores.size()) + " valores");
    }
    std::vector<std::size_t> idx;
    for (const auto& c : colunas) idx.push_back(Indice(c));
    const std::size_t n = RecordCount();
    for (std::size_t linha = 0; linha < n; ++linha) {
        bool igual = true;
        for (std::size_t k = 0; k < idx.size() && igual; ++k) {
            igual = IguaisSemCaixa(valores_[Linha(linha, idx[k])], valores[k]);
        }
        if (igual) {
            atual_ = linha;
            bof_ = eof_ = false;
            return true;
        }
    }
    return false;
}

// Uses the first sort columns as the key, as many as there are values, so a partial key is
// allowed.
void Cursor::FindNearest(const std::vector<std::string>& valores) {
    if (valores.size() > ordem_.size()) {
        throw ErroCursor("Busca por chave sem ORDER BY suficiente: " + sql_);
    }
    FindNearest(std::vector<std::string>(
                    ordem_.begin(), ordem_.begin() + static_cast<std::ptrdiff_t>(valores.size())),
                valores);
}

// Stops at the first row whose key is equal or greater, comparing column by column until one
// differs. This relies on rows in ascending key order: among A10, A20 and A30, searching A15 lands
// on A20, and A99 falls through to the last row without setting eof_.
void Cursor::FindNearest(const std::vector<std::string>& colunas,
                         const std::vector<std::string>& valores) {
    ExigeAberto();
    if (colunas.size() < valores.size()) {
        throw ErroCursor("Busca por chave com mais valores que colunas: " + sql_);
    }
    std::vector<std::size_t> idx;
    for (std::size_t k = 0; k < valores.size(); ++k) idx.push_back(Indice(colunas[k]));
    const std::size_t n = RecordCount();
    bof_ = eof_ = false;
    if (n == 0) {
        bof_ = eof_ = true;
        return;
    }
    for (std::size_t linha = 0; linha < n; ++linha) {
        // std::string compares bytes as unsigned values: byte order, as the keys are kept.
        int cmp = 0;
        for (std::size_t k = 0; k < idx.size() && cmp == 0; ++k) {
            cmp = valores_[Linha(linha, idx[k])].compare(valores[k]);
        }
        if (cmp >= 0) {
            atual_ = linha;
            return;
        }
    }
    atual_ = n - 1;
}

std::string Cursor::CondicaoExclusao(std::size_t linha) const {
    std::string w = " WHERE RDB$DB_KEY = X'" + Hexadecimal(chaves_[linha]) + "'";
    // The key names the record; its values make sure a key reused after a sweep cannot
    // name another one.
    for (std::size_t i = 0; i < colunas_.size(); ++i) {
        const Coluna& c = colunas_[i];
        if ((c.tipo != TipoColuna::Texto && c.tipo != TipoColuna::Inteiro) ||
            !EhIdentificadorSimples(c.nome)) {
            continue;
        }
        w += " AND " + c.nome;
        // In SQL, "= NULL" is never true, so a null value needs its own test or the statement
        // would match no record.
        if (nulos_[Linha(linha, i)]) {
            w += " IS NULL";
            continue;
        }
        w += " = '";
        for (const char ch : valores_[Linha(linha, i)]) {
            // Doubles quotes so that the value stays inside its literal: D'Arc is written as
            // 'D''Arc'.
            if (ch == '\'') w += '\'';
            w += ch;
        }
        w += '\'';
    }
    return w;
}

void Cursor::Delete() {
    ExigeAberto();
    const std::size_t n = RecordCount();
    if (n == 0) throw ErroCursor("N\xE3o h\xE1 linha para excluir em: " + sql_);
    if (!PodeExcluir()) {
        throw ErroCursor("A sele\xE7\xE3o n\xE3o permite excluir linhas: " + sql_);
    }
    // The cursor holds only a weak link to the session; the lock keeps it alive while the
    // statement runs.
    const auto sessao = sessao_.lock();
    if (!sessao) throw ErroBanco("Conex\xE3o do cursor n\xE3o existe mais");
    // Runs before the local rows change, so if it throws, the cursor still holds the row and its
    // position.
    sessao->Executar("DELETE FROM " + tabela_ + CondicaoExclusao(atual_));

    const auto ini = static_cast<std::ptrdiff_t>(Linha(atual_, 0));
    const auto fim = ini + static_cast<std::ptrdiff_t>(colunas_.size());
    // All three arrays lose the same row together, since they are indexed by the same row number.
    valores_.erase(valores_.begin() + ini, valores_.begin() + fim);
    nulos_.erase(nulos_.begin() + ini, nulos_.begin() + fim);
    chaves_.erase(chaves_.begin() + static_cast<std::ptrdiff_t>(atual_));

    // The following row slides into atual_, so no move is needed and calling Next here would skip
    // it. After deleting the last of 3 rows, atual_ goes from 2 to 1 and eof_ is set, which ends a
    // forward loop.
    const std::size_t resta = n - 1;
    bof_ = eof_ = false;
    if (resta == 0) {
        atual_ = 0;
        bof_ = eof_ = true;
    } else if (atual_ >= resta) {
        atual_ = resta - 1;
        eof_ = true;
    }
}

}  // namespace kv
