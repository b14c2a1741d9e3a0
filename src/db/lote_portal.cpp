/*
 * Holds back the statements a run writes to the portal and sends many rows together in blocks.
 * Executa adds parsed statements to the row between AbreLinha and FechaLinha; before the portal
 * gets a statement from elsewhere, AntesDoServidor sends the held work it may depend on.
 * EnviaFechadas cuts the finished rows into blocks, and EnviaTrecho and Reenvia narrow a failure
 * down to one row and one statement. A queue delete attached by AdiaExclusao runs once its row has
 * gone through. serie_ and destino_ tell AdiaExclusao what became of the row last begun.
 */
#include "db/lote_portal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "db/Kvddad.h"
#include "fb/conexao.h"

namespace kv {

namespace {

// Digits and '$' count only after the first character. The cast to unsigned char keeps isalpha and
// isdigit defined for bytes above 127.
bool LetraNome(char c, bool primeira) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalpha(u) || c == '_' || (!primeira && (std::isdigit(u) || c == '$'));
}

// Reads the few statement shapes the builder writes.
class Leitor {
  public:
    // Keeps a view, not a copy, so the text must outlive the reader.
    explicit Leitor(std::string_view t) : t_(t) {}

    bool Fim() {
        Brancos();
        return i_ >= t_.size();
    }
    // A keyword (any case) as a whole word.
    bool Palavra(std::string_view p) {
        // `p` must be given in upper case, since only the text is converted. On a mismatch only
        // blanks have been skipped, so the caller can try another word from the same place.
        Brancos();
        if (t_.size() - i_ < p.size()) return false;
        for (std::size_t k = 0; k < p.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(t_[i_ + k])) != p[k]) return false;
        // A name character right after the match means a longer word: "SET" does not match the
        // start of "SETOR".
        if (i_ + p.size() < t_.size() && LetraNome(t_[i_ + p.size()], false)) return false;
        i_ += p.size();
        return true;
    }
    bool Simbolo(char c) {
        Brancos();
        if (i_ >= t_.size() || t_[i_] != c) return false;
        ++i_;
        return true;
    }
    // A plain name, upper case.
    std::optional<std::string> Nome() {
        Brancos();
        // A name in double quotes is refused here, which leaves its statement or select in the
        // cautious "not understood" case.
        if (i_ >= t_.size() || !LetraNome(t_[i_], true)) return std::nullopt;
        std::string r;
        while (i_ < t_.size() && LetraNome(t_[i_], r.empty())) {
            r += static_cast<char>(std::toupper(static_cast<unsigned char>(t_[i_])));
            ++i_;
        }
        return r;
    }
    // Reads a quoted text and undoes the doubled quotes: 'A''B' gives A'B. A number, NULL or a
    // text without its closing quote gives nothing.
    std::optional<std::string> Literal() {
        if (!Simbolo('\'')) return std::nullopt;
        std::string r;
        for (; i_ < t_.size(); ++i_) {
            if (t_[i_] != '\'') {
                r += t_[i_];
            } else if (i_ + 1 < t_.size() && t_[i_ + 1] == '\'') {
                r += '\'';
                ++i_;
            } else {
                ++i_;
                return r;
            }
        }
        return std::nullopt;
    }
    // COLUMN='value' pairs joined by AND (a condition) or by commas (a SET list), up to the
    // text's end or the word `ate`.
    std::optional<LotePortal::Pares> Pares(bool porVirgula, std::string_view ate) {
        LotePortal::Pares r;
        for (;;) {
            auto nome = Nome();
            if (!nome || !Simbolo('=')) return std::nullopt;
            auto valor = Literal();
            if (!valor) return std::nullopt;
            r.emplace_back(std::move(*nome), std::move(*valor));
            if (Fim()) return r;
            // The stop word is only looked at: the position goes back before it, so the caller
            // reads WHERE or ORDER itself.
            const std::size_t aqui = i_;
            if (!ate.empty() && Palavra(ate)) {
                i_ = aqui;
                return r;
            }
            // Anything but the expected separator, such as OR, makes the whole list unreadable
            // rather than returning the pairs read so far.
            if (porVirgula ? !Simbolo(',') : !Palavra("AND")) return std::nullopt;
        }
    }

  private:
    void Brancos() {
        while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

std::string_view SemBrancosNoFim(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Whether the server surely finds two values different, whatever the column's type and
// collation: plain letters, digits and '_' only (an accent, a date, a decimal separator or a
// blank may compare equal in another spelling), digits compared as numbers, letters without
// case; trailing blanks never count.
bool Diferentes(std::string_view a, std::string_view b) {
    a = SemBrancosNoFim(a);
    b = SemBrancosNoFim(b);
    if (a == b) return false;
    const auto simples = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 128 && (std::isalnum(u) || c == '_');
        });
    };
    // False means "may be equal" and is the careful answer: it lets PodeVer send the held work
    // before the read.
    if (!simples(a) || !simples(b)) return false;
    const auto digitos = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
    };
    if (digitos(a) && digitos(b)) {
        // Leading zeros go, so "007" and "7" both become "7". For "000" find_first_not_of returns
        // npos, and the min turns that into the whole length, leaving an empty text that equals a
        // stripped "0".
        a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
        b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
        return a != b;
    }
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return true;
    return false;
}

// The statement a Firebird error inside a block points at ("At block line: N"), from where
// each statement's text begins.
std::optional<std::size_t> ComandoDaLinha(const std::string& mensagem,
                                          const std::vector<std::size_t>& inicios) {
    const std::string marca = "block line: ";
    const std::size_t p = mensagem.find(marca);
    if (p == std::string::npos) return std::nullopt;
    const long linha = std::strtol(mensagem.c_str() + p + marca.size(), nullptr, 10);
    if (linha <= 0 || inicios.empty()) return std::nullopt;
    const auto l = static_cast<std::size_t>(linha);
    // A line before the first statement belongs to the block's opening and names no statement.
    if (l < inicios.front()) return std::nullopt;
    const auto it = std::upper_bound(inicios.begin(), inicios.end(), l);
    return static_cast<std::size_t>(it - inicios.begin()) - 1;
}

}  // namespace

// Each early return leaves tipo as Outro, with verbo and alvo filled as far as the reading got.
// PodeVer then treats the statement as touching any row of alvo, or of any table when alvo is
// empty, so a form not understood costs an early send and not a stale read.
LotePortal::Comando LotePortal::Analisa(std::string tabela, std::string condicao, std::string sql) {
    Comando c;
    c.tabela = std::move(tabela);
    c.condicao = std::move(condicao);
    c.sql = std::move(sql);
    // The reader looks into c.sql, which therefore has to be in its final place before parsing and
    // stay unchanged until the end.
    Leitor l(c.sql);
    std::optional<std::string> alvo;
    if (l.Palavra("UPDATE")) {
        c.verbo = 'U';
        alvo = l.Nome();
        if (!alvo || !l.Palavra("SET")) return c;
        c.alvo = *alvo;
        auto sets = l.Pares(true, "WHERE");
        if (!sets || !l.Palavra("WHERE")) return c;
        auto cond = l.Pares(false, {});
        if (!cond) return c;
        // Only the names of the set columns are kept. PodeVer ignores those columns, because their
        // value differs before and after the statement.
        for (auto& [coluna, valor] : *sets) c.alteradas.push_back(std::move(coluna));
        c.pares = std::move(*cond);
        c.tipo = Comando::Tipo::Alteracao;
    } else if (l.Palavra("INSERT")) {
        c.verbo = 'I';
        if (!l.Palavra("INTO") || !(alvo = l.Nome())) return c;
        c.alvo = *alvo;
        std::vector<std::string> colunas;
        if (!l.Simbolo('(')) return c;
        do {
            auto n = l.Nome();
            if (!n) return c;
            colunas.push_back(std::move(*n));
        } while (l.Simbolo(','));
        if (!l.Simbolo(')') || !l.Palavra("VALUES") || !l.Simbolo('(')) return c;
        Pares pares;
        // Values are matched to columns by position. Too few fail at the missing comma, too many
        // at the closing parenthesis.
        for (std::size_t i = 0; i < colunas.size(); ++i) {
            if (i > 0 && !l.Simbolo(',')) return c;
            auto v = l.Literal();
            if (!v) return c;
            pares.emplace_back(colunas[i], std::move(*v));
        }
        if (!l.Simbolo(')') || !l.Fim()) return c;
        c.pares = std::move(pares);
        c.tipo = Comando::Tipo::Inclusao;
    } else if (l.Palavra("DELETE")) {
        c.verbo = 'D';
        if (!l.Palavra("FROM") || !(alvo = l.Nome())) return c;
        c.alvo = *alvo;
        // Without a condition it takes every row: it stays "any statement" on its table.
        if (!l.Palavra("WHERE")) return c;
        auto cond = l.Pares(false, {});
        if (!cond) return c;
        c.pares = std::move(*cond);
        c.tipo = Comando::Tipo::Exclusao;
    }
    return c;
}

// True is the default for whatever cannot be read, so false is returned only on proof: another
// table, or a column that both sides fix to different values.
bool LotePortal::PodeVer(std::string_view select, const Comando& c) {
    Leitor l(select);
    std::optional<std::string> tabela;
    if (!l.Palavra("SELECT") || !l.Simbolo('*') || !l.Palavra("FROM") || !(tabela = l.Nome()))
        return true;
    Pares condicao;
    if (l.Palavra("WHERE")) {
        auto cond = l.Pares(false, "ORDER");
        if (!cond) return true;
        condicao = std::move(*cond);
    }
    // What follows ORDER is not read, since sorting does not change which rows the select sees.
    if (!l.Fim() && !l.Palavra("ORDER")) return true;
    if (c.tipo == Comando::Tipo::Outro) return c.alvo.empty() || c.alvo == *tabela;
    if (c.alvo != *tabela) return false;
    // A column the statement fixes to another value than the select asks for keeps the
    // select away from its row, before and after it (an UPDATE may change what it sets).
    for (const auto& [coluna, valor] : condicao) {
        // With UPDATE T SET A='1' WHERE A='2', a select for A='1' must see the changed row
        // although the condition says '2', so column A proves nothing here.
        if (std::find(c.alteradas.begin(), c.alteradas.end(), coluna) != c.alteradas.end())
            continue;
        for (const auto& [col, val] : c.pares)
            if (col == coluna && Diferentes(valor, val)) return false;
    }
    return true;
}

LotePortal::LotePortal(Conexao& portal, CommitsEmGrupo& commits)
    : portal_(portal), commits_(commits) {
    commits_.DefineAdiadas(this);
}

LotePortal::~LotePortal() {
    commits_.DefineAdiadas(nullptr);
    // The listener captures `this`, so it must not stay on the connection after this object is
    // gone.
    if (ouvindo_) portal_.DefineAntes({});
}

bool LotePortal::Retendo() const {
    return commits_.Ativo() && aberta_ && !direta_;
}

bool LotePortal::Executa(const std::string& tabela, const std::string& condicao,
                         const std::string& comando) {
    if (!Retendo()) return false;
    linhas_.back().comandos.push_back(Analisa(tabela, condicao, comando));
    // Marks when the oldest held statement arrived; desde_ is emptied again wherever comandos_
    // falls to zero.
    if (comandos_++ == 0 && !desde_) desde_ = std::chrono::steady_clock::now();
    // Listening begins with the first held statement and goes on across sends, until Descarta or
    // the destructor ends it.
    if (!ouvindo_) {
        portal_.DefineAntes(
            [this](std::string_view sql, bool leitura) { AntesDoServidor(sql, leitura); });
        ouvindo_ = true;
    }
    return true;
}

// Decides by the state of the row last begun: held, the delete is attached to it; refused, the
// cursor only moves on and the queue row stays; sent, false leaves the delete to the caller.
bool LotePortal::AdiaExclusao(Cursor& fila) {
    if (!commits_.Ativo() || direta_) return false;
    std::size_t serie = 0;
    if (aberta_) {
        if (linhas_.back().comandos.empty()) return false;
        // The number is kept instead of a reference, because linhas_ may be erased from or
        // reallocated before the row is needed again.
        serie = linhas_.back().serie;
    } else if (destino_ == Destino::Retida && !linhas_.empty() && linhas_.back().serie == serie_) {
        serie = serie_;
    } else if (destino_ == Destino::Recusada) {
        fila.Next();
        return true;
    } else {
        return false;
    }
    // Moving past the row may read the next part of the rows, and a read may send what is
    // held: the row is looked for again afterwards.
    auto exclusao = fila.AdiaExclusao();
    for (auto& l : linhas_) {
        if (l.serie == serie) {
            l.exclusoes.push_back(std::move(exclusao));
            return true;
        }
    }
    // The row was sent and refused while the cursor moved. The delete is dropped, so the queue row
    // stays for another run.
    if (serie == serie_ && destino_ == Destino::Recusada) return true;
    // The row was sent and accepted in the meantime, so nothing is left to wait for and the delete
    // runs now.
    if (exclusao) exclusao();
    return true;
}

// Waiting queue deletes count as well as statements.
std::size_t LotePortal::Pendentes() const {
    std::size_t n = comandos_;
    for (const auto& l : linhas_) n += l.exclusoes.size();
    return n;
}

std::optional<std::chrono::steady_clock::time_point> LotePortal::Desde() const {
    return desde_;
}

void LotePortal::AbreLinha() noexcept {
    // A row still open at this point was never finished, so its statements are dropped and not
    // sent.
    if (aberta_) DescartaLinha();
    if (!commits_.Ativo()) return;
    linhas_.emplace_back();
    linhas_.back().serie = ++serie_;
    if (Lembra) linhas_.back().volta = Lembra();
    // Until FechaLinha finds held statements there is nothing for a queue delete to wait for,
    // which is what Enviada means to AdiaExclusao.
    destino_ = Destino::Enviada;
    aberta_ = true;
    direta_ = false;
}

void LotePortal::FechaLinha() {
    if (!aberta_) return;
    aberta_ = false;
    direta_ = false;
    Linha& l = linhas_.back();
    if (l.comandos.empty()) {
        // Nothing held (or sent already): its queue rows leave at once.
        linhas_.pop_back();
        return;
    }
    // Set before the send below: Enviada changes destino_ only from Retida, and setting it
    // afterwards would overwrite a refusal.
    destino_ = Destino::Retida;
    if (comandos_ >= MaximoPorBloco) EnviaFechadas();
}

bool LotePortal::DescartaLinha() noexcept {
    if (!aberta_) return true;
    // A row that TornaDireta sent has an empty list here, so nothing is subtracted twice; if that
    // send failed, its statements are still counted and leave the total now.
    comandos_ -= linhas_.back().comandos.size();
    linhas_.pop_back();
    aberta_ = false;
    if (comandos_ == 0) desde_.reset();
    // A row that was only held is undone by forgetting it. One sent directly has to go back to its
    // savepoint, and false tells the caller that this failed.
    if (!direta_) return true;
    direta_ = false;
    try {
        portal_.VoltaLinha();
    } catch (...) {
        return false;
    }
    return true;
}

// Forgets held statements and waiting queue deletes alike without running them, so those queue
// rows stay queued.
void LotePortal::Descarta() noexcept {
    linhas_.clear();
    aberta_ = direta_ = false;
    comandos_ = 0;
    desde_.reset();
    if (ouvindo_) {
        portal_.DefineAntes({});
        ouvindo_ = false;
    }
}

void LotePortal::Envia() {
    EnviaFechadas();
}

void LotePortal::AntesDoServidor(std::string_view sql, bool leitura) {
    // The statements EnviaFechadas causes pass through this listener too; enviando_ keeps them
    // from starting another send.
    if (enviando_ || comandos_ == 0) return;
    bool fechadas = false, aberta = false;
    for (std::size_t i = 0; i < linhas_.size(); ++i) {
        // Finished rows and the open one are judged apart, because finished rows can go in shared
        // blocks while sending the open one costs it a savepoint.
        const bool estaAberta = aberta_ && i + 1 == linhas_.size();
        if (estaAberta ? aberta : fechadas) continue;
        for (const auto& c : linhas_[i].comandos) {
            // Any other statement goes after every held one.
            if (!leitura || PodeVer(sql, c)) {
                (estaAberta ? aberta : fechadas) = true;
                break;
            }
        }
    }
    if (aberta)
        TornaDireta();
    else if (fechadas)
        EnviaFechadas();
}

void LotePortal::TornaDireta() {
    // Earlier rows go first, which keeps the order of writing and leaves them outside this row's
    // savepoint. The reference below is taken only afterwards, as the erase in EnviaFechadas would
    // invalidate it.
    EnviaFechadas();
    Linha& l = linhas_.back();
    // Set before anything is sent, so that after a failure DescartaLinha knows it must return to
    // the savepoint.
    direta_ = true;
    portal_.MarcaLinha();
    std::vector<std::string> sql;
    try {
        for (std::size_t i = 0; i < l.comandos.size(); ++i) {
            sql.push_back(l.comandos[i].sql);
            if (sql.size() == MaximoPorBloco || i + 1 == l.comandos.size()) {
                portal_.ExecutarBloco(sql);
                sql.clear();
            }
        }
    } catch (ErroBanco& e) {
        e.DefineBanco(BancoPortal);
        throw;
    }
    comandos_ -= l.comandos.size();
    l.comandos.clear();
    if (comandos_ == 0) desde_.reset();
}

void LotePortal::EnviaFechadas() {
    if (enviando_) return;
    const std::size_t fechadas = aberta_ ? linhas_.size() - 1 : linhas_.size();
    if (fechadas == 0) return;
    enviando_ = true;
    // Clears enviando_ on an exception too; left set, it would silently stop later sends.
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{enviando_};
    for (std::size_t i = 0; i < fechadas;) {
        // Whole rows, as many as a block takes.
        std::size_t j = i, n = 0, texto = 0;
        // The first row is taken whatever its size, so the loop always advances. With a limit of
        // 200, rows of 120, 60 and 50 statements give one block of 180 and one of 50. The text
        // limit is tested before a row is added, so the last row may carry the block past it.
        do {
            for (const auto& c : linhas_[j].comandos) texto += c.sql.size();
            n += linhas_[j].comandos.size();
            ++j;
        } while (j < fechadas && n + linhas_[j].comandos.size() <= MaximoPorBloco &&
                 texto <= MaximoTexto);
        EnviaTrecho(i, j);
        i = j;
    }
    std::size_t restantes = 0;
    if (aberta_) restantes = linhas_.back().comandos.size();
    linhas_.erase(linhas_.begin(), linhas_.begin() + static_cast<std::ptrdiff_t>(fechadas));
    comandos_ = restantes;
    if (comandos_ == 0) desde_.reset();
}

// Each pass sends what is left of the range as one block. A failure that names a statement settles
// the rows up to and including its row, and the loop goes on after it, so the range shrinks each
// time.
void LotePortal::EnviaTrecho(std::size_t de, std::size_t ate) {
    while (de < ate) {
        std::vector<std::string> sql;
        std::vector<std::size_t> linhaDe;  // the row of each statement
        std::vector<std::size_t> inicios;  // the block line each statement begins on
        std::size_t linha = 2;             // line 1 opens the block
        for (std::size_t k = de; k < ate; ++k) {
            for (const auto& c : linhas_[k].comandos) {
                sql.push_back(c.sql);
                linhaDe.push_back(k);
                inicios.push_back(linha);
                linha += 1 + static_cast<std::size_t>(std::count(c.sql.begin(), c.sql.end(), '\n'));
            }
        }
        if (ate - de == 1 && sql.size() > MaximoPorBloco) {
            // One row too big for a block: sent in parts under the row's savepoint.
            if (Reenvia(linhas_[de])) ExcluiDaFila(linhas_[de]);
            return;
        }
        try {
            portal_.ExecutarBloco(sql);
        } catch (const ErroBanco& e) {
            // Other errors, such as a lost connection, say nothing about a particular row and go
            // to the caller.
            if (!e.RecusaDoBanco() && !e.TravaDeOutro()) throw;
            const auto qual = ComandoDaLinha(e.what(), inicios);
            if (!qual) {
                // Nothing names the statement: the rows one by one.
                for (std::size_t k = de; k < ate; ++k)
                    if (Reenvia(linhas_[k])) ExcluiDaFila(linhas_[k]);
                return;
            }
            // Firebird undid the block: the rows before the one it stopped at go again, that
            // row is kept (refused) or tried once more waiting (another program's lock), and
            // the rows after it go on.
            const std::size_t r = linhaDe[*qual];
            EnviaTrecho(de, r);
            if (e.TravaDeOutro()) {
                if (Reenvia(linhas_[r])) ExcluiDaFila(linhas_[r]);
            } else {
                // Turns the position in the block into one in the row. If the rows have 3 and 2
                // statements and statement 4 fails, the second row begins at 3, so its statement 1
                // is reported.
                const std::size_t primeiro = static_cast<std::size_t>(
                    std::find(linhaDe.begin(), linhaDe.end(), r) - linhaDe.begin());
                Enviada(linhas_[r], true);
                const NaLinha na(*this, linhas_[r]);
                Reporta(linhas_[r], &linhas_[r].comandos[*qual - primeiro], e, false);
            }
            de = r + 1;
            continue;
        }
        // Queue deletes run only after the block succeeded.
        for (std::size_t k = de; k < ate; ++k) ExcluiDaFila(linhas_[k]);
        return;
    }
}

void LotePortal::EnviaLinha(const Linha& l, bool marca) {
    // One block is undone whole by the server. With 450 statements and a limit of 200 there are
    // three, and only the savepoint can undo the first when a later one fails.
    if (marca) portal_.MarcaLinha();
    std::vector<std::string> sql;
    for (std::size_t i = 0; i < l.comandos.size(); ++i) {
        sql.push_back(l.comandos[i].sql);
        if (sql.size() == MaximoPorBloco || i + 1 == l.comandos.size()) {
            portal_.ExecutarBloco(sql);
            sql.clear();
        }
    }
}

LotePortal::NaLinha::NaLinha(const LotePortal& lote, const Linha& l) {
    if (!lote.Lembra || !l.volta) return;
    // The present names are saved before the row's are put in place, and the destructor restores
    // them, also when an exception passes.
    atual_ = lote.Lembra();
    l.volta();
}

LotePortal::NaLinha::~NaLinha() {
    if (atual_) atual_();
}

// Sends one row by itself. True means it was written and its queue deletes may run; false means it
// was reported and must stay queued.
bool LotePortal::Reenvia(Linha& l) {
    if (l.comandos.empty()) return true;
    const NaLinha na(*this, l);
    const bool partes = l.comandos.size() > MaximoPorBloco;
    for (bool esperou = false;;) {
        try {
            EnviaLinha(l, partes);
            return true;
        } catch (const ErroBanco& e) {
            if (!e.RecusaDoBanco() && !e.TravaDeOutro()) throw;
            if (partes) portal_.VoltaLinha();
            // The rows before it are committed first, then the row is tried once more, waiting
            // a bounded time.
            if (e.TravaDeOutro() && !esperou && commits_.PreparaEspera(true, false)) {
                esperou = true;
                continue;
            }
            std::vector<std::size_t> inicios;
            std::size_t linha = 2;
            for (const auto& c : l.comandos) {
                inicios.push_back(linha);
                linha += 1 + static_cast<std::size_t>(std::count(c.sql.begin(), c.sql.end(), '\n'));
            }
            // In a row sent in parts the line counts from the start of one part, so it cannot be
            // matched to the whole row.
            const auto qual = partes ? std::nullopt : ComandoDaLinha(e.what(), inicios);
            Enviada(l, true);
            if (qual) {
                Reporta(l, &l.comandos[*qual], e, e.TravaDeOutro());
                return false;
            }
            // Named by sending the row's statements one at a time under its savepoint.
            portal_.MarcaLinha();
            // Stands as the reported statement, with the original error, if the trial below meets
            // no refusal this time.
            const Comando* recusado = &l.comandos.front();
            std::optional<ErroBanco> erro;
            for (const auto& c : l.comandos) {
                try {
                    portal_.Executar(c.sql);
                } catch (const ErroBanco& e2) {
                    if (!e2.RecusaDoBanco() && !e2.TravaDeOutro()) throw;
                    recusado = &c;
                    erro = e2;
                    break;
                }
            }
            // The trial serves only to find the statement. What it wrote is undone even if it all
            // passed, because the row is reported as not done.
            portal_.VoltaLinha();
            const ErroBanco& motivo = erro ? *erro : e;
            Reporta(l, recusado, motivo, motivo.TravaDeOutro());
            return false;
        }
    }
}

void LotePortal::Enviada(const Linha& l, bool recusada) {
    // Only the row last begun matters, since that is the one AdiaExclusao asks about. A refusal
    // once noted is not turned back into a success.
    if (l.serie == serie_ && destino_ == Destino::Retida)
        destino_ = recusada ? Destino::Recusada : Destino::Enviada;
}

void LotePortal::ExcluiDaFila(Linha& l) {
    // Noted even when no delete is waiting: another queue row for the same work may still come to
    // AdiaExclusao.
    Enviada(l, false);
    if (l.exclusoes.empty()) return;
    const NaLinha na(*this, l);
    // The payroll suite may hold the queue row itself: tried once more after the group's
    // commit, waiting a bounded time; still held, the row stays for the next run.
    for (auto& exclusao : l.exclusoes) {
        if (!exclusao) continue;
        for (bool esperou = false;;) {
            try {
                exclusao();
                break;
            } catch (const ErroBanco& e) {
                if (!e.TravaDeOutro()) throw;
                // An error that does not name its database prepares the wait on both.
                if (!esperou &&
                    commits_.PreparaEspera(e.Banco().empty() || e.Banco() == BancoPortal,
                                           e.Banco().empty() || e.Banco() == BancoDados)) {
                    esperou = true;
                    continue;
                }
                Reporta({"KVWNET", {}, e.what(), e.Banco(), true, 0, 0, {}, {}});
                break;
            }
        }
    }
    l.exclusoes.clear();
}

// `c` must point into l.comandos, because its position is worked out from the address.
void LotePortal::Reporta(const Linha& l, const Comando* c, const ErroBanco& e, bool aguardando) {
    // Where in the block Firebird stopped means nothing to whoever reads the report.
    std::string mensagem = e.what();
    // Cuts only the position: "X At block line: 3, col: 5 Y" becomes "X Y". Without a column
    // number the rest of the message goes.
    if (const auto p = mensagem.find(" At block line: "); p != std::string::npos) {
        auto fim = mensagem.find("col: ", p);
        fim = fim == std::string::npos ? std::string::npos
                                       : mensagem.find_first_not_of("0123456789", fim + 5);
        mensagem.erase(p, fim == std::string::npos ? std::string::npos : fim - p);
    }
    Recusa r{c->tabela, c->condicao, std::move(mensagem), BancoPortal, aguardando, 0, 0, {}, {}};
    // Counting starts at the refused statement. For an insert, an update and an insert refused at
    // the update, one update and one insert are reported as not done.
    for (auto it = l.comandos.begin() + (c - l.comandos.data()); it != l.comandos.end(); ++it) {
        if (it->verbo == 'I') {
            ++r.InclusoesNaoFeitas;
            r.Inclusoes.emplace_back(it->tabela, it->condicao);
        }
        if (it->verbo == 'U') {
            ++r.AlteracoesNaoFeitas;
            r.Alteracoes.emplace_back(it->tabela, it->condicao);
        }
    }
    Reporta(std::move(r));
}

void LotePortal::Reporta(Recusa r) {
    // With no listener set, the refusal goes unreported, though the queue row still stays.
    if (AoRecusar) AoRecusar(r);
}

}  // namespace kv
