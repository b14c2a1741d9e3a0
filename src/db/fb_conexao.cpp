/*
 * Runs SQL against Firebird, one transaction per statement or select, and returns rows as text
 * held in memory. Conexao forwards to a shared Sessao. Literals are first split from the text, so
 * one prepared form serves many values: Guardado finds or prepares the form, Entrada fills its
 * parameters, and execution or Busca follows. When that path does not fit, or fails for a text
 * with literals, the text runs again as given. Abrir must come first: it fixes the dialect, the
 * transaction parameters and the attachment that the later calls use.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "db/fb_literais.h"
#include "db/fb_sessao.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kv {

namespace detail {

namespace {

namespace FB = fb::FB;

bool EhBranco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The result is a view into the caller's text and must not outlive it; callers that pass a
// temporary copy the result within the same expression.
std::string_view Apara(std::string_view s) {
    while (!s.empty() && EhBranco(s.front())) s.remove_prefix(1);
    while (!s.empty() && EhBranco(s.back())) s.remove_suffix(1);
    return s;
}

std::string Maiusculas(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return r;
}

// Words are split at blanks alone, so punctuation stays attached: "COMMIT;" would be one word,
// which is why EhCommit strips semicolons before it calls this.
std::vector<std::string> Palavras(std::string_view s) {
    std::vector<std::string> r;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && EhBranco(s[i])) ++i;
        const std::size_t ini = i;
        while (i < s.size() && !EhBranco(s[i])) ++i;
        if (i > ini) r.push_back(Maiusculas(s.substr(ini, i - ini)));
    }
    return r;
}

// "COMMIT", "commit work", "COMMIT RETAIN;" ...: every statement is committed already.
bool EhCommit(std::string_view sql) {
    sql = Apara(sql);
    while (!sql.empty() && sql.back() == ';') sql = Apara(sql.substr(0, sql.size() - 1));
    const auto p = Palavras(sql);
    if (p.empty() || p[0] != "COMMIT") return false;
    std::size_t i = 1;
    if (i < p.size() && p[i] == "WORK") ++i;
    if (i < p.size() && p[i] == "RETAIN") ++i;
    // Any word left over means this is no plain commit: "COMMIT WORK RETAIN" ends with i = 3 of 3
    // words, while "COMMIT X" stops at 1 of 2.
    return i == p.size();
}

// An empty parameter means dialect 3. Anything but a single digit from 1 to 3 raises, and Abrir
// calls this before it attaches, so a bad value never reaches the server.
unsigned LeDialeto(const ParametrosConexao& p) {
    const std::string v(Apara(p.Valor(param::SQLDialect)));
    if (v.empty()) return 3;
    if (v == "1" || v == "2" || v == "3") return static_cast<unsigned>(v[0] - '0');
    throw ErroBanco("SQLDialect inv\xE1lido: " + v);
}

// The default applies to an empty value alone; a word outside the list counts as false, whatever
// the default is.
bool Verdadeiro(std::string_view v, bool padrao) {
    const std::string u = Maiusculas(Apara(v));
    if (u.empty()) return padrao;
    return u == "TRUE" || u == "1" || u == "S" || u == "SIM" || u == "YES";
}

std::string CharsetDaConexao(const ParametrosConexao& p) {
    const std::string c(Apara(p.Valor(param::ServerCharSet)));
    return c.empty() ? std::string("WIN1252") : c;
}

enum class Isolamento { LeituraConfirmada, Instantaneo, Serializavel };

// The names are searched for as parts of the value, so a spelling with a prefix or suffix also
// matches: "RepeatableRead" contains REPEATABLE and gives a snapshot.
Isolamento LeIsolamento(const ParametrosConexao& p) {
    const std::string v = Maiusculas(p.Valor(param::TransIsolation));
    if (v.find("REPEATABLE") != std::string::npos || v.find("SNAPSHOT") != std::string::npos) {
        return Isolamento::Instantaneo;
    }
    if (v.find("SERIALIZ") != std::string::npos || v.find("CONSISTENCY") != std::string::npos) {
        return Isolamento::Serializavel;
    }
    // ReadCommited (as the parameter files spell it), DirtyRead, empty: read committed.
    return Isolamento::LeituraConfirmada;
}

// Builds the transaction parameter block: the version byte first, then access mode, isolation and
// what to do on a lock conflict.
std::vector<unsigned char> Tpb(Isolamento iso, bool espera, bool somenteLeitura) {
    std::vector<unsigned char> t{
        isc_tpb_version3,
        static_cast<unsigned char>(somenteLeitura ? isc_tpb_read : isc_tpb_write)};
    switch (iso) {
        case Isolamento::Instantaneo:
            t.push_back(isc_tpb_concurrency);
            break;
        case Isolamento::Serializavel:
            t.push_back(isc_tpb_consistency);
            break;
        case Isolamento::LeituraConfirmada:
            t.push_back(isc_tpb_read_committed);
            // With rec_version a read gets the last committed version of a row, even while another
            // transaction holds a newer uncommitted one.
            t.push_back(isc_tpb_rec_version);
            break;
    }
    // With nowait a lock conflict is an error at once; with wait the statement blocks until the
    // other transaction ends.
    t.push_back(static_cast<unsigned char>(espera ? isc_tpb_wait : isc_tpb_nowait));
    return t;
}

// Digits and $ are allowed after the first character, so RDB$DB_KEY is one name and 1A is none.
bool EhLetraIdentificador(char c, bool primeira) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) || c == '_') return true;
    return !primeira && (std::isdigit(u) || c == '$');
}

// Matches a whole keyword at position i, ignoring the text's case; `palavra` must be given in
// upper case. The index moves only on a match, so callers can try several words in a row from one
// position. "FORM" does not match FOR, because an identifier character follows. The index must not
// be past the end, or the unsigned subtraction wraps.
bool Palavra(std::string_view s, std::size_t& i, std::string_view palavra) {
    if (s.size() - i < palavra.size()) return false;
    if (Maiusculas(s.substr(i, palavra.size())) != palavra) return false;
    const std::size_t fim = i + palavra.size();
    if (fim < s.size() && EhLetraIdentificador(s[fim], false)) return false;
    i = fim;
    return true;
}

void PulaBrancos(std::string_view s, std::size_t& i) {
    while (i < s.size() && EhBranco(s[i])) ++i;
}

// Looks for the word inside the name, so a column such as SENHA_WEB counts as well.
bool NomeDeSegredo(std::string_view nome) {
    const std::string u = Maiusculas(nome);
    return u.find("SENHA") != std::string::npos || u.find("PASSWORD") != std::string::npos;
}

// The statement as the trace shows it: literals given to password columns (portal logins,
// SENHA='...', INSERT ... (SENHA) VALUES ('...'), PASSWORD '...') are masked.
std::string SemSegredos(std::string_view sql) {
    const auto t = Tokens(sql);
    const auto texto = [&](const Token& k) { return sql.substr(k.ini, k.fim - k.ini); };
    // The bounds check sits inside, so callers may ask about a token past the end and get false.
    const auto sinal = [&](std::size_t i, char c) {
        return i < t.size() && t[i].tipo == Token::Sinal && sql[t[i].ini] == c;
    };
    std::vector<bool> mascara(t.size(), false);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].tipo != Token::Nome || !NomeDeSegredo(texto(t[i]))) continue;
        // SENHA = '...'  and  PASSWORD '...'
        if (sinal(i + 1, '=') && i + 2 < t.size() && t[i + 2].tipo == Token::Literal) {
            mascara[i + 2] = true;
        } else if (i + 1 < t.size() && t[i + 1].tipo == Token::Literal) {
            mascara[i + 1] = true;
        }
    }
    // INSERT INTO T (c1, c2, ...) VALUES (v1, v2, ...): the values of password columns.
    if (t.size() > 3 && Maiusculas(texto(t[0])) == "INSERT" && sinal(3, '(')) {
        // Tokens 0 to 3 are INSERT, INTO, the table and the opening parenthesis, so the column
        // names start at 4. One flag is stored per name, which makes the flag's index the column's
        // position in the value list.
        std::vector<bool> segredo;
        std::size_t i = 4;
        for (; i < t.size() && !sinal(i, ')'); ++i) {
            if (t[i].tipo == Token::Nome) segredo.push_back(NomeDeSegredo(texto(t[i])));
        }
        ++i;
        if (i < t.size() && Maiusculas(texto(t[i])) == "VALUES" && sinal(i + 1, '(')) {
            std::size_t coluna = 0;
            // Depth of parentheses inside the value list. A comma advances the column at depth 0
            // alone: in (1, F(2, 'a'), 'x') the literal 'x' belongs to column 2, not 3. A closing
            // parenthesis met at depth 0 ends the list.
            int nivel = 0;
            for (i += 2; i < t.size(); ++i) {
                if (sinal(i, '(')) ++nivel;
                if (sinal(i, ')') && nivel-- == 0) break;
                if (nivel == 0 && sinal(i, ',')) ++coluna;
                // A literal at any depth counts for its column, so a password wrapped in a
                // function call is masked too.
                if (t[i].tipo == Token::Literal && coluna < segredo.size() && segredo[coluna]) {
                    mascara[i] = true;
                }
            }
        }
    }
    std::string r;
    // End of the text already copied. Everything between two masked literals goes over unchanged,
    // blanks included, and the mask has a fixed length so that the trace does not show how long
    // the value was.
    std::size_t ate = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!mascara[i]) continue;
        r.append(sql.substr(ate, t[i].ini - ate));
        r += "'********'";
        ate = t[i].fim;
    }
    r.append(sql.substr(ate));
    return r;
}

// `texto` is what must be sent to the server; a filled `tabela` tells the caller that the first
// two result columns are the row's key and version.
struct TextoComChave {
    std::string texto;
    std::string tabela;  // empty when the select was left as it was
};

// "select * from T ..." becomes "select T.RDB$DB_KEY, T.RDB$RECORD_VERSION, T.* from T ...", so
// that every row can later be deleted exactly: also when two rows hold the same values, and not
// when another program deleted the row and stored a new one in its place.
TextoComChave ComChave(std::string_view sql, const std::string& tabelaDada) {
    std::size_t i = 0;
    PulaBrancos(sql, i);
    if (!Palavra(sql, i, "SELECT")) return {std::string(sql), {}};
    PulaBrancos(sql, i);
    // A column list, or a word such as DISTINCT before the star, leaves the select unchanged.
    if (i >= sql.size() || sql[i] != '*') return {std::string(sql), {}};
    const std::size_t estrela = i++;
    // A table named by the caller is taken as it is, and the text after the star is not examined;
    // this is how a select with a join can still carry the keys of one table.
    std::string tabela = tabelaDada;
    if (tabela.empty()) {
        PulaBrancos(sql, i);
        if (!Palavra(sql, i, "FROM")) return {std::string(sql), {}};
        PulaBrancos(sql, i);
        const std::size_t ini = i;
        if (i >= sql.size() || !EhLetraIdentificador(sql[i], true)) return {std::string(sql), {}};
        while (i < sql.size() && EhLetraIdentificador(sql[i], false)) ++i;
        tabela = std::string(sql.substr(ini, i - ini));
        std::size_t j = i;
        PulaBrancos(sql, j);
        // The end of the text, a semicolon or one of the clauses below means that T stands alone
        // after FROM, so its name can qualify the added columns.
        const bool fim = j >= sql.size() || sql[j] == ';';
        std::size_t k = j;
        const bool clausula = Palavra(sql, k, "WHERE") || Palavra(sql, k, "ORDER") ||
                              Palavra(sql, k, "PLAN") || Palavra(sql, k, "ROWS") ||
                              Palavra(sql, k, "FOR");
        // An alias, a join or a procedure's arguments: leave the select alone.
        if (!fim && !clausula) return {std::string(sql), {}};
    }
    std::string texto(sql.substr(0, estrela));
    texto += tabela + ".RDB$DB_KEY, " + tabela + ".RDB$RECORD_VERSION, " + tabela + ".*";
    texto += sql.substr(estrela + 1);
    return {std::move(texto), std::move(tabela)};
}

// The character set is the low byte of the value; the collation sits above it. Column lengths are
// described in bytes, so a UTF8 VARCHAR(10) is reported as 40 and 40 / 4 gives back 10.
unsigned BytesPorCaracter(unsigned charset) {
    switch (charset & 0xFFu) {
        case 3:  // UNICODE_FSS
            return 3;
        case 4:   // UTF8
        case 69:  // GB18030
            return 4;
        case 5:   // SJIS_0208
        case 6:   // EUCJ_0208
        case 44:  // KSC_5601
        case 56:  // BIG_5
        case 57:  // GB_2312
        case 67:  // GBK
        case 68:  // CP943C
            return 2;
        default:
            return 1;
    }
}

// The number is v times ten to the power `escala`, so a negative scale is a count of decimal
// places.
std::string FormataEscalado(std::int64_t v, int escala) {
    const bool negativo = v < 0;
    // The sign is removed in unsigned arithmetic, because negating the smallest 64-bit integer
    // would overflow.
    const std::uint64_t a =
        negativo ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string d = std::to_string(a);
    if (escala > 0) {
        d.append(static_cast<std::size_t>(escala), '0');
    } else if (escala < 0) {
        const std::size_t casas = static_cast<std::size_t>(-escala);
        // Zeros are added until one digit stands before the comma. For v = -5 and scale -2, "5"
        // gets 2 - 1 + 1 = 2 zeros, "005" becomes "0,05", and the sign makes it "-0,05".
        if (d.size() <= casas) d.insert(0, casas - d.size() + 1, '0');
        d.insert(d.size() - casas, 1, ',');
    }
    if (negativo) d.insert(0, 1, '-');
    return d;
}

std::string FormataReal(double v, int digitos) {
    if (v == 0) return "0";
    char b[64];
    // The %g form drops trailing zeros, and the number of digits hides binary noise: 0.1 + 0.2
    // printed with 15 digits gives "0.3", which then becomes "0,3". Very large or small values
    // come out with an exponent.
    std::snprintf(b, sizeof b, "%.*g", digitos, v);
    std::string s(b);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string FormataData(FB::IUtil* util, ISC_DATE data) {
    unsigned ano = 0, mes = 0, dia = 0;
    util->decodeDate(data, &ano, &mes, &dia);
    char b[48];
    std::snprintf(b, sizeof b, "%02u/%02u/%04u", dia, mes, ano);
    return b;
}

// The fraction of a second has to be taken from decodeTime but is left out of the text.
std::string FormataHora(FB::IUtil* util, ISC_TIME hora) {
    unsigned h = 0, m = 0, s = 0, fracao = 0;
    util->decodeTime(hora, &h, &m, &s, &fracao);
    char b[48];
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", h, m, s);
    return b;
}

// Copies the value out of a message buffer. Fields there are raw bytes, so reading through a cast
// pointer would break the aliasing rules and could be misaligned.
template <class T>
T Bytes(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

Sessao::~Sessao() {
    Fechar();
}

void Sessao::ExigeAberta() const {
    if (!Aberta()) throw ErroBanco("Conex\xE3o com o banco de dados n\xE3o est\xE1 aberta");
}

// Closes the session first, so a failure at any later step leaves it closed, not attached to the
// previous database.
void Sessao::Abrir() {
    Fechar();
    const std::string arquivo = fb::BibliotecaEfetiva(biblioteca);
    // The loaded client is kept when the name has not changed. It may be replaced here because
    // Fechar has already dropped the prepared forms and the attachment, whose code lives in that
    // library.
    if (!lib_ || lib_->Arquivo() != arquivo) {
        lib_.reset();
        lib_ = std::make_unique<fb::Biblioteca>(arquivo);
    }
    const std::string banco(Apara(parametros.Valor(param::Database)));
    if (banco.empty()) {
        throw ErroBanco("Banco de dados n\xE3o informado (par\xE2metro Database)");
    }
    dialeto_ = LeDialeto(parametros);
    const std::string charset = CharsetDaConexao(parametros);
    const Isolamento iso = LeIsolamento(parametros);
    // Writes wait for locks unless WaitOnLocks says otherwise. Reads use a read-only transaction
    // that never waits, whatever that parameter holds.
    tpbEscrita_ = Tpb(iso, Verdadeiro(parametros.Valor(param::WaitOnLocks), true), false);
    tpbLeitura_ = Tpb(iso, false, true);

    FB::IMaster* m = lib_->Master();
    fb::Status st(m);
    try {
        fb::Alca<FB::IXpbBuilder> dpb(
            m, lib_->Util()->getXpbBuilder(&st, FB::IXpbBuilder::DPB, nullptr, 0));
        const std::string usuario = parametros.Valor(param::UserName);
        // An empty user or password is left out of the block instead of being sent as an empty
        // string, so the client applies its own rules for a missing one.
        if (!usuario.empty()) dpb->insertString(&st, isc_dpb_user_name, usuario.c_str());
        const std::string senha = parametros.Valor(param::Password);
        if (!senha.empty()) dpb->insertString(&st, isc_dpb_password, senha.c_str());
        // Sets the character set in which text crosses this connection, statement texts included.
        // IdCharset later asks the server for its number.
        dpb->insertString(&st, isc_dpb_lc_ctype, charset.c_str());
        dpb->insertInt(&st, isc_dpb_sql_dialect, static_cast<int>(dialeto_));
        const std::string papel(Apara(parametros.Valor(param::RoleName)));
        // The built-in lists carry the placeholder "RoleName": no role.
        if (!papel.empty() && Maiusculas(papel) != "ROLENAME") {
            dpb->insertString(&st, isc_dpb_sql_role_name, papel.c_str());
        }
        // Attaching may start an embedded engine that installs signal handlers. The guard lives to
        // the end of the block, so the process's handlers return also when the attach throws.
        const fb::SinaisDoProcesso sinais;
        anexo_ = fb::Alca<FB::IAttachment>(
            m, lib_->Provider()->attachDatabase(&st, banco.c_str(), dpb->getBufferLength(&st),
                                                dpb->getBuffer(&st)));
    } catch (const FB::FbException& e) {
        throw lib_->Erro(e.getStatus());
    }
}

void Sessao::Fechar() noexcept {
    // Statements are freed while their attachment still exists.
    preparados_.clear();
    semParametros_.clear();
    // The next attachment may use another character set, so the number is asked for again.
    charset_ = kCharsetDesconhecido;
    anexo_.Abandona();
}

// An empty path turns the trace off. The previous file is closed before the new one is opened, so
// after a failure there is no trace at all.
void Sessao::DefineRastro(const std::filesystem::path& arquivo) {
    rastro_.reset();
    if (arquivo.empty()) return;
#ifdef _WIN32
    std::FILE* f = _wfopen(arquivo.c_str(), L"ab");
    if (!f) throw std::system_error(errno, std::generic_category(), arquivo.string());
#else
    // A new file is readable and writable by its owner alone; the mode does not change a file that
    // already exists. O_APPEND keeps earlier traces.
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), arquivo.string());
    std::FILE* f = ::fdopen(fd, "a");
    if (!f) {
        // The code is saved first because close may overwrite errno. The descriptor is closed by
        // hand, since a failed fdopen does not take it over.
        const int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), arquivo.string());
    }
#endif
    rastro_.reset(f);
}

// Called before the statement runs and flushed each time, so the file already shows a statement
// that then fails or brings the process down.
void Sessao::Rastreia(std::string_view comando) {
    if (!rastro_) return;
    const std::string sql = SemSegredos(comando);
    std::fwrite(sql.data(), 1, sql.size(), rastro_.get());
    if (sql.empty() || sql.back() != ';') std::fputc(';', rastro_.get());
    std::fputc('\n', rastro_.get());
    std::fflush(rastro_.get());
}

namespace {

// Statements that change rows only: their prepared forms can be kept. Anything else may
// change the metadata the kept forms were prepared against.
bool EhDml(std::string_view sql) {
    // Looks at the first word alone. A statement that opens with an SQL comment is therefore not
    // recognised, which costs the kept forms but gives no wrong result.
    std::size_t i = 0;
    PulaBrancos(sql, i);
    std::size_t j = i;
    return Palavra(sql, j, "INSERT") || Palavra(sql, j, "UPDATE") || Palavra(sql, j, "DELETE") ||
           Palavra(sql, j, "MERGE");
}

// Bounds both the kept forms and the set of texts that could not be prepared; each is emptied
// whole when it is full.
constexpr std::size_t kMaxPreparados = 256;
// In bytes, not characters. Entrada turns down a longer literal, and the statement then runs from
// its text.
constexpr unsigned kMaxVarchar = 32765;

}  // namespace

// Runs one statement in a transaction of its own and commits it. Blank text does nothing, even on
// a closed session. A COMMIT is traced but neither sent nor counted.
void Sessao::Executar(std::string_view sql) {
    sql = Apara(sql);
    if (sql.empty()) return;
    ExigeAberta();
    Rastreia(sql);
    if (EhCommit(sql)) return;
    ++contagem.comandos;
    FB::IMaster* m = lib_->Master();
    fb::Status st(m);
    // The two attempts below each start a transaction, because the first one's is gone by the time
    // the second begins.
    const auto inicia = [&] {
        return fb::Alca<FB::ITransaction>(
            m, anexo_->startTransaction(&st, static_cast<unsigned>(tpbEscrita_.size()),
                                        tpbEscrita_.data()));
    };
    // The forms are dropped before the statement runs. The set of failed texts goes too: a table
    // created now may make one of them valid.
    if (!EhDml(sql)) {
        preparados_.clear();
        semParametros_.clear();
    } else {
        const FormaComando f = SeparaLiterais(sql);
        // A text in this set failed to prepare once, so the attempt is skipped and the statement
        // goes straight to the plain path.
        if (!semParametros_.contains(f.texto)) {
            // Tells a form the server rejects, which would fail with any value, from a failure
            // that came from these values.
            bool preparou = false;
            try {
                fb::Alca<FB::ITransaction> tra = inicia();
                Preparado& p = Guardado(st, tra.get(), f.texto, false);
                preparou = true;
                // A false answer means the form cannot carry these values; the handle then ends
                // the unused transaction and the plain path takes over.
                if (Entrada(st, tra.get(), p, f.valores)) {
                    p.cmd->execute(&st, tra.get(), p.entrada.get(),
                                   f.valores.empty() ? nullptr : p.mensagem.data(), nullptr,
                                   nullptr);
                    tra->commit(&st);
                    // A successful commit releases the transaction object, so the handle must give
                    // it up or it would be released twice.
                    tra.Solta();
                    return;
                }
            } catch (const FB::FbException& e) {
                // Nothing of a failed statement stays (its transaction is rolled back): the
                // text below runs it again as given, and fails the same way when the fault is
                // the statement's own. A value that overflows its parameter may still be
                // fine as a literal.
                if (f.valores.empty()) throw lib_->Erro(e.getStatus());
                // When the form was prepared and its execution failed, it stays in use: other
                // values may fit.
                if (!preparou) {
                    if (semParametros_.size() >= kMaxPreparados) semParametros_.clear();
                    semParametros_.insert(f.texto);
                }
            }
        }
    }
    try {
        fb::Alca<FB::ITransaction> tra = inicia();
        // The text is passed with its length, because a string_view need not end in a zero byte.
        FB::ITransaction* depois =
            anexo_->execute(&st, tra.get(), static_cast<unsigned>(sql.size()), sql.data(), dialeto_,
                            nullptr, nullptr, nullptr, nullptr);
        if (depois == nullptr) {
            // The statement ended the transaction itself (ROLLBACK ...) and released it.
            tra.Solta();
            return;
        }
        tra->commit(&st);
        tra.Solta();
    } catch (const FB::FbException& e) {
        throw lib_->Erro(e.getStatus());
    }
}

// Reads a whole blob into memory. Segments are joined with nothing between them.
std::string Sessao::LeBlob(fb::Status& st, FB::ITransaction* tra, ISC_QUAD id) {
    FB::IMaster* m = lib_->Master();
    fb::Alca<FB::IBlob> blob(m, anexo_->openBlob(&st, tra, &id, 0, nullptr));
    std::string r;
    std::vector<char> pedaco(32768);
    for (;;) {
        unsigned n = 0;
        const int res =
            blob->getSegment(&st, static_cast<unsigned>(pedaco.size()), pedaco.data(), &n);
        // RESULT_SEGMENT means that the segment was longer than the buffer and the rest comes with
        // the next call. A segment of 40000 bytes arrives as 32768 and then 7232, so both results
        // append and any other ends the loop.
        if (res != FB::IStatus::RESULT_OK && res != FB::IStatus::RESULT_SEGMENT) break;
        r.append(pedaco.data(), n);
    }
    blob->close(&st);
    blob.Solta();
    return r;
}

// Prepares a text and describes its parameters and, for a select, its columns. Without `select`
// the form has no columns or output shape, so Busca must not be given one.
std::unique_ptr<Preparado> Sessao::Prepara(fb::Status& st, FB::ITransaction* tra,
                                           const std::string& texto, bool select) {
    FB::IMaster* m = lib_->Master();
    auto p = std::make_unique<Preparado>();
    p->cmd = fb::Alca<FB::IStatement>(
        m, anexo_->prepare(&st, tra, static_cast<unsigned>(texto.size()), texto.data(), dialeto_,
                           FB::IStatement::PREPARE_PREFETCH_METADATA));
    p->entradaDescrita = fb::Alca<FB::IMessageMetadata>(m, p->cmd->getInputMetadata(&st));
    if (!select) return p;

    fb::Alca<FB::IMessageMetadata> meta(m, p->cmd->getOutputMetadata(&st));
    const unsigned n = meta->getCount(&st);
    // Every column is fetched in a shape this layer renders itself, so the text does not
    // depend on the dialect: integers and NUMERICs as BIGINT with their scale, floating types
    // as DOUBLE, DATE as TIMESTAMP.
    fb::Alca<FB::IMetadataBuilder> construtor(m, meta->getBuilder(&st));
    p->leituras.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        // The lowest bit of a type code says that the column may be null; it is cleared so that
        // the cases below match both kinds.
        const unsigned tipo = meta->getType(&st, i) & ~1u;
        const int escala = meta->getScale(&st, i);
        const unsigned tamanho = meta->getLength(&st, i);
        Leitura& l = p->leituras[i];
        l.tipo = tipo;
        l.escala = escala;
        l.tamanho = tamanho;
        Coluna c;
        // The alias is the name the select gives the column: for "A AS B" it is B.
        c.nome = meta->getAlias(&st, i);
        c.tamanho = static_cast<int>(tamanho);
        unsigned novo = 0, novoTamanho = 0;
        switch (tipo) {
            case SQL_TEXT:
            case SQL_VARYING:
                c.tipo = TipoColuna::Texto;
                // The column's size is in characters for callers, while the Leitura keeps the size
                // in bytes, which Busca needs to read a CHAR.
                c.tamanho = static_cast<int>(tamanho / BytesPorCaracter(meta->getCharSet(&st, i)));
                break;
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                // NUMERIC and DECIMAL columns are stored as integers with a negative scale: 12,34
                // in a NUMERIC(9,2) is 1234 with scale -2.
                c.tipo = escala < 0 ? TipoColuna::Decimal : TipoColuna::Inteiro;
                novo = SQL_INT64;
                novoTamanho = 8;
                break;
            case SQL_FLOAT:
            case SQL_D_FLOAT:
            case SQL_DOUBLE:
                c.tipo = escala < 0 ? TipoColuna::Decimal : TipoColuna::Flutuante;
                // Noted before the type is widened, since afterwards the column looks like any
                // DOUBLE. A FLOAT of 0.1 printed with 15 digits would show 0,100000001490116, so
                // Busca uses 7.
                l.flutuante32 = tipo == SQL_FLOAT;
                novo = SQL_DOUBLE;
                novoTamanho = 8;
                break;
            case SQL_TYPE_DATE:
                c.tipo = TipoColuna::Data;
                novo = SQL_TIMESTAMP;
                novoTamanho = 8;
                break;
            case SQL_TIMESTAMP:
                c.tipo = TipoColuna::DataHora;
                break;
            case SQL_TYPE_TIME:
                c.tipo = TipoColuna::Hora;
                break;
            case SQL_BLOB:
                c.tipo = TipoColuna::Blob;
                break;
            case SQL_BOOLEAN:
                c.tipo = TipoColuna::Logico;
                break;
            default:
                c.tipo = TipoColuna::Outro;
                break;
        }
        // For a decimal column both fields hold the number of decimal places: scale -2 gives 2.
        if (c.tipo == TipoColuna::Decimal) {
            c.escala = -escala;
            c.tamanho = -escala;
        }
        if (novo != 0) {
            // The added bit marks the field as nullable, so a null can be reported. The scale is
            // left as it was, because Busca still needs it to place the comma.
            construtor->setType(&st, i, novo | 1u);
            construtor->setLength(&st, i, novoTamanho);
            l.tipo = novo;
            l.tamanho = novoTamanho;
        }
        p->colunas.push_back(std::move(c));
    }
    // The coerced shape must be handed to openCursor: fetching into it otherwise writes past
    // the buffer.
    p->saida = fb::Alca<FB::IMessageMetadata>(m, construtor->getMetadata(&st));
    // Offsets are read from the finished shape, as widening one field moves those after it.
    for (unsigned i = 0; i < n; ++i) {
        p->leituras[i].deslocamento = p->saida->getOffset(&st, i);
        p->leituras[i].deslocamentoNulo = p->saida->getNullOffset(&st, i);
    }
    p->tamanhoSaida = p->saida->getMessageLength(&st);
    return p;
}

// Returns the kept form for this text, or prepares and keeps one. The key is the text alone, so a
// text must always come with the same `select`: a form kept without it has no columns to fetch.
// The reference is good until the forms are next cleared.
Preparado& Sessao::Guardado(fb::Status& st, FB::ITransaction* tra, const std::string& texto,
                            bool select) {
    if (const auto it = preparados_.find(texto); it != preparados_.end()) return *it->second;
    auto p = Prepara(st, tra, texto, select);
    // A run uses a few dozen forms; a bound keeps a long-lived connection from growing.
    if (preparados_.size() >= kMaxPreparados) preparados_.clear();
    return *preparados_.emplace(texto, std::move(p)).first->second;
}

// Gives the number of the attachment's character set, asked for once and remembered until Fechar.
// The query is prepared outside the kept forms on purpose: Guardado may clear them when full, and
// that would free the form Entrada is working on.
unsigned Sessao::IdCharset(fb::Status& st, FB::ITransaction* tra) {
    if (charset_ != kCharsetDesconhecido) return charset_;
    // Literals in a statement's text are read in the connection's character set; parameters
    // that stand for them must say the same set.
    const auto p = Prepara(st, tra,
                           "SELECT MON$CHARACTER_SET_ID FROM MON$ATTACHMENTS "
                           "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION",
                           true);
    Cursor c;
    Busca(st, tra, *p, false, false, c);
    charset_ = static_cast<unsigned>(std::stoul(c.Vazio() ? std::string("0") : c.Valor(0)));
    return charset_;
}

// Puts the literals into the form's parameter message. False means that the form cannot carry
// them, and the caller must run the text as given; nothing has been sent to the server for the
// statement by then.
bool Sessao::Entrada(fb::Status& st, FB::ITransaction* tra, Preparado& p,
                     const std::vector<ValorLiteral>& valores) {
    const unsigned n = p.entradaDescrita->getCount(&st);
    // The server may describe another number of parameters than the literals taken out; the values
    // could then not be matched by position.
    if (n != valores.size()) return false;
    if (n == 0) return true;
    bool refaz = !p.entrada;
    p.capacidade.resize(n, 0);
    for (unsigned i = 0; i < n; ++i) {
        const std::size_t precisa = valores[i].bytes.size();
        if (precisa > kMaxVarchar) return false;
        if (precisa > p.capacidade[i]) {
            // Capacity grows to twice the need, within 32 and the limit, so slightly longer values
            // do not rebuild the message each time: 10 bytes give 32, 20 give 40, and 20000 give
            // 32765. It never shrinks.
            p.capacidade[i] =
                static_cast<unsigned>(std::min<std::size_t>(std::max<std::size_t>(precisa * 2, 32), kMaxVarchar));
            refaz = true;
        }
    }
    if (refaz) {
        FB::IMaster* m = lib_->Master();
        const unsigned charset = IdCharset(st, tra);
        fb::Alca<FB::IMetadataBuilder> b(m, p.entradaDescrita->getBuilder(&st));
        for (unsigned i = 0; i < n; ++i) {
            // Each parameter is declared as text whatever type the server described, and the
            // server converts it as it would a quoted literal. Subtype and scale are cleared
            // because they belong to the described type.
            b->setType(&st, i, SQL_VARYING | 1u);
            b->setSubType(&st, i, 0);
            b->setScale(&st, i, 0);
            b->setLength(&st, i, p.capacidade[i]);
            // OCTETS bytes pass through without character set conversion; the others are read in
            // the connection's set, as they would be inside the text.
            b->setCharSet(&st, i, valores[i].octetos ? 1u /* OCTETS */ : charset);
        }
        p.entrada = fb::Alca<FB::IMessageMetadata>(m, b->getMetadata(&st));
        p.deslocamentos.resize(n);
        p.deslocamentosNulo.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            // The positions depend on all the lengths before them, so they are taken again after
            // each rebuild, together with a message buffer of the new size.
            p.deslocamentos[i] = p.entrada->getOffset(&st, i);
            p.deslocamentosNulo[i] = p.entrada->getNullOffset(&st, i);
        }
        p.mensagem.assign(p.entrada->getMessageLength(&st), 0);
    }
    for (unsigned i = 0; i < n; ++i) {
        const std::string& v = valores[i].bytes;
        unsigned char* campo = p.mensagem.data() + p.deslocamentos[i];
        // A VARCHAR field is a 16-bit length followed by the bytes. The limit checked above keeps
        // the length within 16 bits and the copy within the field.
        const auto tamanho = static_cast<std::uint16_t>(v.size());
        std::memcpy(campo, &tamanho, sizeof tamanho);
        std::memcpy(campo + sizeof tamanho, v.data(), v.size());
        // The buffer is reused, so the null flag is written each time; a literal is never null.
        const std::int16_t nulo = 0;
        std::memcpy(p.mensagem.data() + p.deslocamentosNulo[i], &nulo, sizeof nulo);
    }
    return true;
}

// Opens the form's cursor and copies every row into `cursor` as text. With `comValores`, Entrada
// must have filled the message just before. With `comChave`, the first two columns are the row's
// key and version: they are stored with the row but left out of the visible column list.
void Sessao::Busca(fb::Status& st, FB::ITransaction* tra, Preparado& p, bool comValores,
                   bool comChave, Cursor& cursor) {
    FB::IMaster* m = lib_->Master();
    FB::IUtil* util = lib_->Util();
    const unsigned primeira = comChave ? 2u : 0u;
    const auto n = static_cast<unsigned>(p.leituras.size());
    cursor.colunas_.assign(p.colunas.begin() + std::min(primeira, n), p.colunas.end());
    cursor.temChave_ = comChave;
    // One buffer serves all rows, so each value is copied into its own string before the next
    // fetch.
    std::vector<unsigned char> msg(p.tamanhoSaida);
    fb::Alca<FB::IResultSet> rs(
        m, p.cmd->openCursor(&st, tra, comValores ? p.entrada.get() : nullptr,
                             comValores ? p.mensagem.data() : nullptr, p.saida.get(), 0));
    while (rs->fetchNext(&st, msg.data()) == FB::IStatus::RESULT_OK) {
        for (unsigned i = 0; i < n; ++i) {
            const Leitura& l = p.leituras[i];
            const unsigned char* c = msg.data() + l.deslocamento;
            // The null flag is a 16-bit field, and nonzero means null. A null is stored as empty
            // text with the flag set, which keeps it distinct from an empty string.
            const bool nulo = Bytes<std::int16_t>(msg.data() + l.deslocamentoNulo) != 0;
            std::string v;
            if (!nulo) {
                switch (l.tipo) {
                    case SQL_TEXT:
                        // The key columns keep all their bytes: RDB$DB_KEY is binary and may end
                        // in a byte that equals a blank, and trimming it would make it name no
                        // row.
                        v.assign(reinterpret_cast<const char*>(c), l.tamanho);
                        // CHAR keeps no padding, so it compares equal to a VARCHAR.
                        if (i >= primeira) {
                            while (!v.empty() && v.back() == ' ') v.pop_back();
                        }
                        break;
                    case SQL_VARYING:
                        // The text starts after the two length bytes.
                        v.assign(reinterpret_cast<const char*>(c) + 2, Bytes<std::uint16_t>(c));
                        break;
                    case SQL_INT64:
                        v = FormataEscalado(Bytes<std::int64_t>(c), l.escala);
                        break;
                    case SQL_DOUBLE: {
                        const double d = Bytes<double>(c);
                        if (l.escala < 0) {
                            // Dialect 1 keeps NUMERIC(p,s) as DOUBLE with a scale.
                            const double f = std::pow(10.0, -l.escala);
                            // Rounding absorbs the error of the binary value: 12.34 with scale -2
                            // is multiplied by 100, rounded to 1234 and printed as "12,34".
                            v = FormataEscalado(std::llround(d * f), l.escala);
                        } else {
                            v = FormataReal(d, l.flutuante32 ? 7 : 15);
                        }
                        break;
                    }
                    case SQL_TIMESTAMP: {
                        const auto ts = Bytes<ISC_TIMESTAMP>(c);
                        v = FormataData(util, ts.timestamp_date);
                        // A DATE was widened to a timestamp with time zero, so it prints as a date
                        // alone. A real timestamp at exactly midnight prints the same way.
                        if (ts.timestamp_time != 0) {
                            v += ' ';
                            v += FormataHora(util, ts.timestamp_time);
                        }
                        break;
                    }
                    case SQL_TYPE_TIME:
                        v = FormataHora(util, Bytes<ISC_TIME>(c));
                        break;
                    case SQL_BLOB:
                        // The row holds just the blob's id, so the content is read now, while the
                        // transaction that can open it is still active.
                        v = LeBlob(st, tra, Bytes<ISC_QUAD>(c));
                        break;
                    case SQL_BOOLEAN:
                        v = *c ? "True" : "False";
                        break;
                    // A type with no case above yields empty text that is not marked as null.
                    default:
                        break;
                }
            }
            cursor.Acrescenta(v, nulo);
        }
    }
    cursor.Encadeia();
    // The result set is closed before the caller commits the transaction it reads in.
    rs->close(&st);
    rs.Solta();
}

// Reads a select into `cursor`, first through a kept form with parameters and, when that is not
// possible, from the text itself. Both attempts share one transaction, since a failed select does
// not end it.
void Sessao::Le(const std::string& texto, bool comChave, Cursor& cursor) {
    FB::IMaster* m = lib_->Master();
    fb::Status st(m);
    try {
        // Each select reads in a transaction of its own, committed once the rows are in
        // memory: a transaction kept open between selects would make other connections wait
        // for it to drop or change a table the cursor had read.
        fb::Alca<FB::ITransaction> leitura(
            m, anexo_->startTransaction(&st, static_cast<unsigned>(tpbLeitura_.size()),
                                        tpbLeitura_.data()));
        FB::ITransaction* tra = leitura.get();
        const FormaComando f = SeparaLiterais(texto);
        bool lido = false;
        if (!semParametros_.contains(f.texto)) {
            bool preparou = false;
            try {
                Preparado& p = Guardado(st, tra, f.texto, true);
                preparou = true;
                if (Entrada(st, tra, p, f.valores)) {
                    Busca(st, tra, p, !f.valores.empty(), comChave, cursor);
                    lido = true;
                }
            } catch (const FB::FbException&) {
                // Read the text as given below: a value longer than its column compares
                // unequal as a literal but overflows a parameter. A fault of the select's
                // own fails there the same way.
                if (f.valores.empty()) throw;
                if (!preparou) {
                    if (semParametros_.size() >= kMaxPreparados) semParametros_.clear();
                    semParametros_.insert(f.texto);
                }
                // The failure may have come after some rows were stored; without a fresh cursor
                // the second read would add to them.
                cursor = Cursor();
            }
        }
        if (!lido) {
            // This form has the literals in its text and is used once, so it is freed here and
            // takes no place among the kept ones.
            const auto p = Prepara(st, tra, texto, true);
            Busca(st, tra, *p, false, comChave, cursor);
        }
        leitura->commit(&st);
        leitura.Solta();
    } catch (const FB::FbException& e) {
        throw lib_->Erro(e.getStatus());
    }
}

// Runs a select and returns a cursor placed on its first row. It tries the version with row keys
// first; a cursor read without them has no table name set.
Cursor Sessao::Selecionar(std::string_view sql, const OpcoesCursor& opcoes) {
    ExigeAberta();
    // Counted once, even when the select has to be read a second time without keys.
    ++contagem.selects;
    const TextoComChave tc = ComChave(sql, opcoes.tabela);
    Cursor c;
    if (!tc.tabela.empty()) {
        try {
            // The table name is set after the read succeeds, so a failed attempt leaves no table
            // in the cursor.
            Le(tc.texto, true, c);
            c.tabela_ = tc.tabela;
        } catch (const ErroBanco&) {
            // The name after FROM was no table of its own (a view without a key, a
            // procedure): read the select as given, without deletes.
            if (!opcoes.tabela.empty()) throw;
            c = Cursor();
            Le(std::string(sql), false, c);
        }
    } else {
        Le(std::string(sql), false, c);
    }
    // The caller's own text is stored, not the one with the key columns added.
    c.sql_ = std::string(sql);
    // The order is matched against the visible columns, which do not include the key and version.
    c.ordem_ = ColunasDoOrderBy(sql, c.colunas_);
    // A weak reference: a cursor that outlives its connection does not keep the database attached.
    c.sessao_ = weak_from_this();
    c.aberto_ = true;
    c.atual_ = 0;
    c.bof_ = true;
    // An empty result is at its beginning and its end at once.
    c.eof_ = c.RecordCount() == 0;
    return c;
}

}  // namespace detail

// The session must be owned by a shared_ptr, because Selecionar hands out weak references to it.
Conexao::Conexao() : s_(std::make_shared<detail::Sessao>()) {}

Conexao::Conexao(ParametrosConexao parametros, std::string biblioteca) : Conexao() {
    s_->parametros = std::move(parametros);
    s_->biblioteca = std::move(biblioteca);
}

Conexao::~Conexao() = default;
// A move passes the session on at the same address, so cursors already read still find it. The
// object moved from has no session: Fechar and Aberta accept that, while the other methods need
// one.
Conexao::Conexao(Conexao&&) noexcept = default;
Conexao& Conexao::operator=(Conexao&&) noexcept = default;

// Changes made through this reference take effect at the next Abrir; an open session goes on with
// the values it read then.
ParametrosConexao& Conexao::Parametros() {
    return s_->parametros;
}
const ParametrosConexao& Conexao::Parametros() const {
    return s_->parametros;
}
// The new library is loaded at the next Abrir, not here.
void Conexao::DefineBiblioteca(std::string nome) {
    s_->biblioteca = std::move(nome);
}
std::string Conexao::Biblioteca() const {
    return fb::BibliotecaEfetiva(s_->biblioteca);
}
void Conexao::Abrir() {
    s_->Abrir();
}
void Conexao::Fechar() noexcept {
    if (s_) s_->Fechar();
}
bool Conexao::Aberta() const {
    return s_ && s_->Aberta();
}
int Conexao::Dialeto() const {
    return s_->Dialeto();
}
void Conexao::Executar(std::string_view sql) {
    s_->Executar(sql);
}
Cursor Conexao::Selecionar(std::string_view sql, const OpcoesCursor& opcoes) {
    return s_->Selecionar(sql, opcoes);
}
Contagem Conexao::Contador() const {
    return s_->contagem;
}
void Conexao::ZeraContador() {
    s_->contagem = {};
}
void Conexao::DefineRastro(const std::filesystem::path& arquivo) {
    s_->DefineRastro(arquivo);
}

// Creates a database file and detaches from it, without using or changing any session; to work
// with it, a Conexao must be opened afterwards. The parameters are read by the same helpers as in
// Abrir, so both agree on defaults and errors.
void Conexao::CriarBanco(const ParametrosConexao& parametros, const std::string& biblioteca,
                         const OpcoesCriacao& opcoes) {
    namespace FB = fb::FB;
    // Declared before the handles below so that it is destroyed after them: their release calls
    // code in this library.
    const fb::Biblioteca lib(fb::BibliotecaEfetiva(biblioteca));
    const std::string banco(detail::Apara(parametros.Valor(param::Database)));
    if (banco.empty()) {
        throw ErroBanco("Banco de dados n\xE3o informado (par\xE2metro Database)");
    }
    const unsigned dialeto = detail::LeDialeto(parametros);
    const std::string charset = detail::CharsetDaConexao(parametros);
    FB::IMaster* m = lib.Master();
    fb::Status st(m);
    try {
        fb::Alca<FB::IXpbBuilder> dpb(
            m, lib.Util()->getXpbBuilder(&st, FB::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertInt(&st, isc_dpb_page_size, opcoes.tamanhoPagina);
        dpb->insertInt(&st, isc_dpb_sql_dialect, static_cast<int>(dialeto));
        // The database's default character set and this connection's are the same, so a text
        // column declared without a set of its own uses it too.
        dpb->insertString(&st, isc_dpb_set_db_charset, charset.c_str());
        dpb->insertString(&st, isc_dpb_lc_ctype, charset.c_str());
        // Without forced writes the system may delay pages in its cache: faster, but a crash of
        // the machine can damage the database.
        dpb->insertInt(&st, isc_dpb_force_write, opcoes.escritasForcadas ? 1 : 0);
        const std::string usuario = parametros.Valor(param::UserName);
        if (!usuario.empty()) dpb->insertString(&st, isc_dpb_user_name, usuario.c_str());
        const std::string senha = parametros.Valor(param::Password);
        if (!senha.empty()) dpb->insertString(&st, isc_dpb_password, senha.c_str());
        const fb::SinaisDoProcesso sinais;
        fb::Alca<FB::IAttachment> anexo(
            m, lib.Provider()->createDatabase(&st, banco.c_str(), dpb->getBufferLength(&st),
                                              dpb->getBuffer(&st)));
        anexo->detach(&st);
        // A successful detach releases the attachment, so the handle gives it up as it would after
        // a commit.
        anexo.Solta();
    } catch (const FB::FbException& e) {
        throw lib.Erro(e.getStatus());
    }
}

}  // namespace kv
