/*
 * Keeps rows as one run of text cells and moves through them by row number. Acrescenta stores
 * cells and Encadeia turns them into a doubly linked list of rows; navigation, searches and
 * deletion then work on those links and leave the stored cells in place. atual_ names a row while
 * vivas_ is above zero, so readers test vivas_ first. Next and Retira ask Continua for a further
 * part when they run off the end. ColunasDoOrderBy works apart from the cursor, on the text of a
 * select.
 */
#include "fb/cursor.h"

#include <algorithm>
#include <cctype>

#include "fb/sessao.h"

namespace kv {

namespace {

// Upper case of one Windows-1252 byte, accented letters included.
unsigned char MaiusculaCp1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    // Here too the capital sits 0x20 below: 0xE3 becomes 0xC3. 0xF7 is the division sign, not a
    // letter, and must stay as it is.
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

// The case mapping is byte for byte, so texts of different lengths cannot match and the size test
// also keeps std::equal inside b.
bool IguaisSemCaixa(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return MaiusculaCp1252(static_cast<unsigned char>(x)) ==
                      MaiusculaCp1252(static_cast<unsigned char>(y));
           });
}

// Blank items are dropped, so "A; ;B" gives A and B. Just spaces are trimmed here; tabs and line
// breaks stay in the item.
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

// Digits count too, so a word is taken whole. The unsigned cast is required: std::isalnum is
// undefined for a negative char, which accented bytes can be.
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

// One static object, so that Campo and Valor can return a reference even when there is no current
// row.
const std::string& TextoVazio() {
    static const std::string vazio;
    return vazio;
}

std::string Hexadecimal(std::string_view bytes) {
    static constexpr char kDigitos[] = "0123456789ABCDEF";
    std::string r;
    for (const char c : bytes) {
        // Without the unsigned value, a byte from 0x80 up could be negative and index outside the
        // digit table. 0x4F gives digits 4 and 15, "4F".
        const auto u = static_cast<unsigned char>(c);
        r += kDigitos[u >> 4];
        r += kDigitos[u & 0x0F];
    }
    return r;
}

// Accepts names that can stand in SQL without quotes. Lower case is refused because Firebird folds
// unquoted names to upper case and would look for another column.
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
        // A doubled apostrophe needs no special case: 'a''b' is skipped as two literals side by
        // side. An unclosed quote or block comment swallows the rest of the text.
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
                // A later match overwrites an earlier one, which is how the last ORDER BY wins.
                // The position kept is just past BY, where the list starts.
                if (Maiusculas(sql.substr(k, l - k)) == "BY") inicio = l;
            }
            i = j;
        } else {
            ++i;
        }
    }
    std::vector<std::string> ordem;
    if (inicio == std::string_view::npos) return ordem;
    for (std::string_view item : Separa(sql.substr(inicio), ',')) {
        while (!item.empty() && EhBranco(item.front())) item.remove_prefix(1);
        std::string nome;
        if (!item.empty() && item.front() == '"') {
            const std::size_t fim = item.find('"', 1);
            // A quoted name keeps its case. For "Ab" the closing quote is at 3, so two characters
            // are taken from position 1; with no closing quote the rest of the item is taken.
            nome = std::string(item.substr(1, fim == std::string_view::npos ? fim : fim - 1));
        } else {
            std::size_t j = 0;
            while (j < item.size() && (EhLetra(item[j]) || item[j] == '.')) ++j;
            std::string_view token = item.substr(0, j);
            // Drops the table qualifier: T.NOME DESC yields the token T.NOME, then NOME. The
            // direction is left out because the token stops at the blank.
            const std::size_t ponto = token.rfind('.');
            if (ponto != std::string_view::npos) token.remove_prefix(ponto + 1);
            nome = Maiusculas(token);
        }
        // An item that starts with something else, such as a parenthesis, ends the list instead of
        // being skipped. The result must stay an unbroken leading part of the sort key, or a
        // search by it would compare the wrong columns.
        if (nome.empty()) break;
        if (std::all_of(nome.begin(), nome.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            // A number is a 1-based position in the select list: ORDER BY 2 means colunas[1]. Zero
            // or a number past the last column ends the list.
            const std::size_t pos = std::stoul(nome);
            if (pos == 0 || pos > colunas.size()) break;
            nome = colunas[pos - 1].nome;
        }
        ordem.push_back(std::move(nome));
    }
    return ordem;
}

}  // namespace detail

// Assigning a fresh cursor also drops the columns, the continuation and the link to the session,
// not just the rows.
void Cursor::Fechar() {
    *this = Cursor();
}

Cursor Cursor::EmMemoria(std::string descricao, const std::vector<std::string>& colunas,
                         std::vector<std::string> ordem) {
    Cursor c;
    c.aberto_ = true;
    c.memoria_ = true;
    c.sql_ = std::move(descricao);
    for (const auto& nome : colunas) c.colunas_.push_back({nome, TipoColuna::Texto, 0, 0});
    c.ordem_ = std::move(ordem);
    // No rows yet: this sets an empty chain, so the cursor reads as empty until Conclui.
    c.Encadeia();
    return c;
}

void Cursor::Recomeca() {
    if (!memoria_) throw ErroCursor("Cursor lido do banco n\xE3o pode ser refeito: " + sql_);
    dados_.clear();
    fins_.clear();
    nulos_.clear();
    // Row numbers start again at 0, so a cached row 0 of the previous part would otherwise be
    // taken for the new one.
    linhaDe_ = SIZE_MAX;
    Encadeia();
    atual_ = 0;
    bof_ = eof_ = true;
}

// The cells are stored but stay invisible to navigation until Conclui links them. They are marked
// not null, so Nulo answers false for an empty text.
void Cursor::AcrescentaLinha(const std::vector<std::string>& valores) {
    if (!memoria_ || valores.size() != colunas_.size())
        throw ErroCursor("Linha fora do formato do cursor: " + sql_);
    for (const auto& v : valores) Acrescenta(v, false);
}

// Encadeia links whatever is stored, including rows that Delete had unlinked. Call it after
// filling the cursor, not after deleting from it.
void Cursor::Conclui() {
    Encadeia();
    linhaDe_ = SIZE_MAX;
    First();
}

bool Cursor::Continua() {
    if (!memoria_ || !continuacao_) return false;
    if (!continuacao_(*this) || vivas_ == 0) return false;
    // Conclui leaves BOF set through First. It is cleared here because the first row of a later
    // part is reached by moving forward, not by standing at the beginning.
    atual_ = primeira_;
    bof_ = eof_ = false;
    return true;
}

void Cursor::ExigeAberto() const {
    if (!aberto_) throw ErroCursor("Opera\xE7\xE3o n\xE3o permitida com o cursor fechado");
}

std::string_view Cursor::Celula(std::size_t linha, std::size_t celula) const {
    // Cells lie row after row and fins_ holds where each ends, so a cell starts where the one
    // before it ended. For cells "AB", "" and "C" the ends are 2, 2, 3, and the middle one is
    // empty.
    const std::size_t k = linha * Largura() + celula;
    const std::size_t ini = k == 0 ? 0 : fins_[k - 1];
    return std::string_view(dados_).substr(ini, fins_[k] - ini);
}

void Cursor::Acrescenta(std::string_view valor, bool nulo) {
    // Ends are kept in 32 bits. Testing before the append keeps an end from wrapping round, and
    // the cell that does not fit leaves the three buffers untouched.
    if (dados_.size() + valor.size() > UINT32_MAX) {
        throw ErroCursor("Sele\xE7\xE3o grande demais para a mem\xF3ria: " + sql_);
    }
    dados_.append(valor);
    fins_.push_back(static_cast<std::uint32_t>(dados_.size()));
    nulos_.push_back(nulo ? 1 : 0);
}

void Cursor::Encadeia() {
    // The division counts complete rows; cells of an unfinished last row get no link.
    const std::size_t n = Largura() == 0 ? 0 : fins_.size() / Largura();
    // kNenhuma marks the end of the chain, so no row number may reach it.
    if (n >= kNenhuma) throw ErroCursor("Sele\xE7\xE3o grande demais para a mem\xF3ria: " + sql_);
    proxima_.resize(n);
    anterior_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        proxima_[i] = i + 1 < n ? static_cast<std::uint32_t>(i + 1) : kNenhuma;
        anterior_[i] = i > 0 ? static_cast<std::uint32_t>(i - 1) : kNenhuma;
    }
    primeira_ = n > 0 ? 0 : kNenhuma;
    ultima_ = n > 0 ? static_cast<std::uint32_t>(n - 1) : kNenhuma;
    vivas_ = n;
    dados_.shrink_to_fit();
    fins_.shrink_to_fit();
    nulos_.shrink_to_fit();
}

const std::vector<std::string>& Cursor::LinhaAtual() const {
    // The texts are copied once per row and reused by later reads. Whatever changes the meaning of
    // a row number must reset linhaDe_, as Recomeca, Conclui and Retira do.
    if (linhaDe_ != atual_) {
        linha_.resize(colunas_.size());
        for (std::size_t i = 0; i < colunas_.size(); ++i) {
            linha_[i].assign(Celula(atual_, Coluna0() + i));
        }
        linhaDe_ = atual_;
    }
    return linha_;
}

int Cursor::IndiceCampo(std::string_view nome) const {
    // With duplicate column names the leftmost one wins.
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
    // The name is resolved before the empty test, so a misspelt column raises an error even when
    // the cursor has no rows.
    const std::size_t i = Indice(nome);
    if (vivas_ == 0) return TextoVazio();
    return LinhaAtual()[i];
}

const std::string& Cursor::Valor(std::size_t coluna) const {
    if (coluna >= colunas_.size()) throw ErroCursor("Coluna fora da sele\xE7\xE3o: " + sql_);
    if (vivas_ == 0) return TextoVazio();
    return LinhaAtual()[coluna];
}

bool Cursor::Nulo(std::string_view nome) const {
    const std::size_t i = Indice(nome);
    if (vivas_ == 0) return true;
    return CelulaNula(atual_, Coluna0() + i);
}

std::size_t Cursor::RecordCount() const {
    return vivas_;
}

// Counts along the links, so deleted rows leave no gaps: with rows 0, 1, 2 stored and 1 deleted,
// row 2 answers 2. The cost grows with the position, which matters inside a loop. Rows of earlier
// parts are not counted.
std::size_t Cursor::RecNo() const {
    if (vivas_ == 0) return 0;
    std::size_t n = 1;
    for (std::uint32_t l = primeira_; l != kNenhuma && l != atual_; l = proxima_[l]) ++n;
    return n;
}

void Cursor::First() {
    ExigeAberto();
    // In a cursor read in parts, this is the first row of the part now held. An empty cursor gets
    // 0 instead of kNenhuma.
    atual_ = vivas_ == 0 ? 0 : primeira_;
    bof_ = true;
    eof_ = vivas_ == 0;
}

void Cursor::Last() {
    ExigeAberto();
    atual_ = vivas_ == 0 ? 0 : ultima_;
    eof_ = true;
    bof_ = vivas_ == 0;
}

void Cursor::Next() {
    ExigeAberto();
    bof_ = eof_ = false;
    if (vivas_ == 0) {
        bof_ = eof_ = true;
    } else if (proxima_[atual_] != kNenhuma) {
        // Follows the link rather than adding one, since the neighbouring stored row may have been
        // deleted.
        atual_ = proxima_[atual_];
    } else if (!Continua()) {
        eof_ = true;
    }
}

void Cursor::Prior() {
    ExigeAberto();
    bof_ = eof_ = false;
    if (vivas_ == 0) {
        bof_ = eof_ = true;
    } else if (anterior_[atual_] != kNenhuma) {
        atual_ = anterior_[atual_];
    } else {
        bof_ = true;
    }
}

bool Cursor::Locate(std::string_view colunas, const std::vector<std::string>& valores) {
    return Locate(Separa(colunas, ';'), valores);
}

bool Cursor::Locate(const std::vector<std::string>& colunas,
                    const std::vector<std::string>& valores) {
    ExigeAberto();
    if (colunas.size() != valores.size() || colunas.empty()) {
        throw ErroCursor("Locate com " + std::to_string(colunas.size()) + " colunas e " +
                         std::to_string(valores.size()) + " valores");
    }
    std::vector<std::size_t> idx;
    // Columns are resolved before the scan, so an unknown name raises an error with the position
    // unchanged.
    for (const auto& c : colunas) idx.push_back(Coluna0() + Indice(c));
    for (std::uint32_t linha = primeira_; linha != kNenhuma; linha = proxima_[linha]) {
        bool igual = true;
        for (std::size_t k = 0; k < idx.size() && igual; ++k) {
            igual = IguaisSemCaixa(Celula(linha, idx[k]), valores[k]);
        }
        if (igual) {
            atual_ = linha;
            bof_ = eof_ = false;
            return true;
        }
    }
    return false;
}

void Cursor::FindNearest(const std::vector<std::string>& valores) {
    if (valores.size() > ordem_.size()) {
        throw ErroCursor("Busca por chave sem ORDER BY suficiente: " + sql_);
    }
    // Pairs the values with the leading ORDER BY columns; two values use ordem_[0] and ordem_[1].
    FindNearest(std::vector<std::string>(
                    ordem_.begin(), ordem_.begin() + static_cast<std::ptrdiff_t>(valores.size())),
                valores);
}

void Cursor::FindNearest(const std::vector<std::string>& colunas,
                         const std::vector<std::string>& valores) {
    ExigeAberto();
    if (colunas.size() < valores.size()) {
        throw ErroCursor("Busca por chave com mais valores que colunas: " + sql_);
    }
    std::vector<std::size_t> idx;
    for (std::size_t k = 0; k < valores.size(); ++k) idx.push_back(Coluna0() + Indice(colunas[k]));
    bof_ = eof_ = false;
    if (vivas_ == 0) {
        bof_ = eof_ = true;
        return;
    }
    for (std::uint32_t linha = primeira_; linha != kNenhuma; linha = proxima_[linha]) {
        // string_view compares bytes as unsigned values: byte order, as the keys are kept.
        int cmp = 0;
        // The first column that differs decides. Searching for A, 3 over rows (A, 2) and (B, 1)
        // passes the first, as "2" is below "3", and stops at the second, as "B" is above "A".
        // Numbers compare as text too, so "10" comes before "9".
        for (std::size_t k = 0; k < idx.size() && cmp == 0; ++k) {
            cmp = Celula(linha, idx[k]).compare(valores[k]);
        }
        if (cmp >= 0) {
            atual_ = linha;
            return;
        }
    }
    // The last row becomes current with EOF still clear, so the flags do not tell this case from a
    // match.
    atual_ = ultima_;
}

std::string Cursor::CondicaoExclusao(std::size_t linha) const {
    std::string w = " WHERE RDB$DB_KEY = X'" + Hexadecimal(Celula(linha, 0)) +
                    "' AND RDB$RECORD_VERSION = '" + std::string(Celula(linha, 1)) + "'";
    // The key names the record; the version and the values make sure that a key reused for a
    // row stored later (the same change queued again) cannot name it.
    for (std::size_t i = 0; i < colunas_.size(); ++i) {
        const Coluna& c = colunas_[i];
        // Other types are left out because their display form, such as a decimal comma, is not a
        // literal the database would compare as the same value. Names that would need quotes are
        // left out as well.
        if ((c.tipo != TipoColuna::Texto && c.tipo != TipoColuna::Inteiro) ||
            !EhIdentificadorSimples(c.nome)) {
            continue;
        }
        w += " AND " + c.nome;
        if (CelulaNula(linha, Coluna0() + i)) {
            // In SQL an equality with NULL is not true, so the row would not be found by comparing
            // with its empty text.
            w += " IS NULL";
            continue;
        }
        w += " = '";
        for (const char ch : Celula(linha, Coluna0() + i)) {
            // Doubles the apostrophe so the literal does not end early: D'AVILA is written as
            // D''AVILA.
            if (ch == '\'') w += '\'';
            w += ch;
        }
        w += '\'';
    }
    return w;
}

void Cursor::Delete() {
    ExigeAberto();
    if (vivas_ == 0) throw ErroCursor("N\xE3o h\xE1 linha para excluir em: " + sql_);
    if (!memoria_) {
        if (!PodeExcluir()) {
            throw ErroCursor("A sele\xE7\xE3o n\xE3o permite excluir linhas: " + sql_);
        }
        const auto sessao = sessao_.lock();
        if (!sessao) throw ErroBanco("Conex\xE3o do cursor n\xE3o existe mais");
        // The database goes first: if Executar throws, Retira is not reached and the row stays in
        // the cursor.
        sessao->Executar("DELETE FROM " + tabela_ + CondicaoExclusao(atual_));
    }
    Retira();
}

std::function<void()> Cursor::AdiaExclusao() {
    ExigeAberto();
    if (vivas_ == 0) throw ErroCursor("N\xE3o h\xE1 linha para excluir em: " + sql_);
    // Stays empty for an in-memory cursor, and calling an empty std::function throws, so callers
    // must test it first.
    std::function<void()> exclui;
    if (!memoria_) {
        if (!PodeExcluir()) {
            throw ErroCursor("A sele\xE7\xE3o n\xE3o permite excluir linhas: " + sql_);
        }
        // The command is built now, while atual_ still names the row. The function holds its own
        // text and a weak reference to the session, so it does not depend on the cursor and does
        // not keep the connection alive.
        exclui = [sessao = sessao_, comando = "DELETE FROM " + tabela_ + CondicaoExclusao(atual_)] {
            const auto s = sessao.lock();
            if (!s) throw ErroBanco("Conex\xE3o do cursor n\xE3o existe mais");
            s->Executar(comando);
        };
    }
    Retira();
    return exclui;
}

void Cursor::Retira() {
    // Joins the two neighbours, or moves primeira_ or ultima_ when there is none on that side.
    // Taking row 1 out of 0, 1, 2 makes 0 point forward to 2 and 2 point back to 0.
    const std::uint32_t antes = anterior_[atual_], depois = proxima_[atual_];
    (antes == kNenhuma ? primeira_ : proxima_[antes]) = depois;
    (depois == kNenhuma ? ultima_ : anterior_[depois]) = antes;
    --vivas_;
    linhaDe_ = SIZE_MAX;
    bof_ = eof_ = false;
    // Must come before the end handling: a new part replaces the stored rows, after which antes
    // and depois no longer name anything.
    if (depois == kNenhuma && Continua()) return;
    if (vivas_ == 0) {
        atual_ = 0;
        bof_ = eof_ = true;
    } else if (depois == kNenhuma) {
        atual_ = antes;
        eof_ = true;
    } else {
        atual_ = depois;
    }
}

}  // namespace kv
