#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "fb/literais.h"
#include "fb/sessao.h"
#include "support/plataforma.h"

namespace kv {

namespace detail {

namespace {

namespace FB = fb::FB;

bool EhBranco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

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
    return i == p.size();
}

unsigned LeDialeto(const ParametrosConexao& p) {
    const std::string v(Apara(p.Valor(param::SQLDialect)));
    if (v.empty()) return 3;
    if (v == "1" || v == "2" || v == "3") return static_cast<unsigned>(v[0] - '0');
    throw ErroBanco("SQLDialect inv\xE1lido: " + v);
}

// Seconds a server may leave the open or a call without an answer: longer than any statement
// of a normal run takes.
constexpr int kLimitePadrao = 180;

int LeLimite(const ParametrosConexao& p) {
    const std::string v(Apara(p.Valor(param::ServerTimeout)));
    if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos)
        return kLimitePadrao;
    const int s = std::stoi(v);
    return s == 0 ? kLimitePadrao : s;
}

// "host:path", "host/port:path" (a drive letter, "C:\\...", is a local path).
bool Remoto(std::string_view banco) {
    const std::size_t p = banco.find(':');
    return p != std::string_view::npos && p > 1;
}

// The attachment's own configuration. Only the login a server cannot turn into a crackable
// hash: a server (or one posing as the portal's) that asks for Legacy_Auth gets no answer. To
// a server, the wire's encryption and compression as the list asks; an embedded database has
// no wire, and a bad value is refused there all the same.
std::string Configuracao(const ParametrosConexao& p, bool remoto) {
    std::string r = "AuthClient=Srp256,Srp";
    const std::string cripto = Maiusculas(Apara(p.Valor(param::WireCrypt)));
    const char* nivel = nullptr;
    if (cripto == "REQUIRED") {
        nivel = "Required";
    } else if (cripto == "ENABLED") {
        nivel = "Enabled";
    } else if (cripto == "DISABLED") {
        nivel = "Disabled";
    } else if (!cripto.empty()) {
        throw ErroBanco("WireCrypt inv\xE1lido: " + std::string(Apara(p.Valor(param::WireCrypt))) +
                        " (Required, Enabled ou Disabled)");
    }
    const std::string compressao = Maiusculas(Apara(p.Valor(param::WireCompression)));
    if (!compressao.empty() && compressao != "TRUE" && compressao != "FALSE") {
        throw ErroBanco("WireCompression inv\xE1lido: " +
                        std::string(Apara(p.Valor(param::WireCompression))) + " (True ou False)");
    }
    if (!remoto) return r;
    if (nivel) r += std::string("\nWireCrypt=") + nivel;
    if (compressao == "TRUE") r += "\nWireCompression=true";
    return r;
}

std::string CharsetDaConexao(const ParametrosConexao& p) {
    const std::string c(Apara(p.Valor(param::ServerCharSet)));
    return c.empty() ? std::string("WIN1252") : c;
}

bool EhLetraIdentificador(char c, bool primeira) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) || c == '_') return true;
    return !primeira && (std::isdigit(u) || c == '$');
}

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

bool NomeDeSegredo(std::string_view nome) {
    const std::string u = Maiusculas(nome);
    return u.find("SENHA") != std::string::npos || u.find("PASSWORD") != std::string::npos;
}

// The statement as the trace shows it: literals given to password columns (portal logins,
// SENHA='...', INSERT ... (SENHA) VALUES ('...'), PASSWORD '...') are masked.
std::string SemSegredos(std::string_view sql) {
    const auto t = Tokens(sql);
    const auto texto = [&](const Token& k) { return sql.substr(k.ini, k.fim - k.ini); };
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
        std::vector<bool> segredo;
        std::size_t i = 4;
        for (; i < t.size() && !sinal(i, ')'); ++i) {
            if (t[i].tipo == Token::Nome) segredo.push_back(NomeDeSegredo(texto(t[i])));
        }
        ++i;
        if (i < t.size() && Maiusculas(texto(t[i])) == "VALUES" && sinal(i + 1, '(')) {
            std::size_t coluna = 0;
            int nivel = 0;
            for (i += 2; i < t.size(); ++i) {
                if (sinal(i, '(')) ++nivel;
                if (sinal(i, ')') && nivel-- == 0) break;
                if (nivel == 0 && sinal(i, ',')) ++coluna;
                if (t[i].tipo == Token::Literal && coluna < segredo.size() && segredo[coluna]) {
                    mascara[i] = true;
                }
            }
        }
    }
    std::string r;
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
    if (i >= sql.size() || sql[i] != '*') return {std::string(sql), {}};
    const std::size_t estrela = i++;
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

}  // namespace

void Vigia::Inicia(FB::IMaster* master, FB::IAttachment* anexo, std::chrono::seconds limite) {
    Para();
    master_ = master;
    anexo_ = anexo;
    limite_ = limite;
    fim_ = abortou_ = false;
    desde_.reset();
    profundidade_ = 0;
    t_ = std::thread([this] { Vigiar(); });
}

void Vigia::Para() noexcept {
    if (!t_.joinable()) return;
    {
        std::lock_guard<std::mutex> lk(m_);
        fim_ = true;
    }
    cv_.notify_all();
    t_.join();
    anexo_ = nullptr;
}

bool Vigia::Abortou() const {
    std::lock_guard<std::mutex> lk(m_);
    return abortou_;
}

std::optional<std::chrono::steady_clock::time_point> Vigia::Desde() const {
    std::lock_guard<std::mutex> lk(m_);
    return desde_;
}

void Vigia::Vigiar() {
    std::unique_lock<std::mutex> lk(m_);
    while (!fim_) {
        if (desde_ && !abortou_ && std::chrono::steady_clock::now() - *desde_ >= limite_) {
            abortou_ = true;
            // Under the lock: the attachment stays while this runs (Para waits for it).
            fb::Status st(master_);
            try {
                anexo_->cancelOperation(&st, fb_cancel_abort);
            } catch (...) {
                // Already closed: the call ends on its own.
            }
            continue;
        }
        if (desde_ && !abortou_)
            cv_.wait_until(lk, *desde_ + limite_);
        else
            cv_.wait(lk);
    }
}

Vigia::Chamada::Chamada(Vigia& v) : v_(v) {
    if (!v_.t_.joinable()) return;
    std::lock_guard<std::mutex> lk(v_.m_);
    if (v_.profundidade_++ == 0) v_.desde_ = std::chrono::steady_clock::now();
    v_.cv_.notify_all();
}

Vigia::Chamada::~Chamada() {
    if (!v_.t_.joinable()) return;
    std::lock_guard<std::mutex> lk(v_.m_);
    if (--v_.profundidade_ == 0) v_.desde_.reset();
}

template <class F>
auto Sessao::Vigiado(F&& f) {
    Vigia::Chamada chamada(vigia_);
    try {
        return f();
    } catch (const ErroBanco& e) {
        if (!vigia_.Abortou()) throw;
        // A lost connection (isc_network_error): the run ends as when the server is gone.
        throw ErroBanco("Sem resposta do servidor em " + std::to_string(vigia_.Limite().count()) +
                            " s (" + std::string(Apara(parametros.Valor(param::Database))) +
                            "): " + e.what(),
                        e.SqlCode(), e.SqlState(), 335544721);
    }
}

Sessao::~Sessao() {
    Fechar();
}

void Sessao::ExigeAberta() const {
    if (!Aberta()) throw ErroBanco("Conex\xE3o com o banco de dados n\xE3o est\xE1 aberta");
}

void Sessao::Abrir() {
    Fechar();
    const std::string arquivo = fb::BibliotecaEfetiva(biblioteca);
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
    const std::string configuracao = Configuracao(parametros, Remoto(banco));

    FB::IMaster* m = lib_->Master();
    fb::Status st(m);
    try {
        fb::Alca<FB::IXpbBuilder> dpb(
            m, lib_->Util()->getXpbBuilder(&st, FB::IXpbBuilder::DPB, nullptr, 0));
        const std::string usuario = parametros.Valor(param::UserName);
        if (!usuario.empty()) dpb->insertString(&st, isc_dpb_user_name, usuario.c_str());
        const std::string senha = parametros.Valor(param::Password);
        if (!senha.empty()) dpb->insertString(&st, isc_dpb_password, senha.c_str());
        dpb->insertString(&st, isc_dpb_lc_ctype, charset.c_str());
        dpb->insertInt(&st, isc_dpb_sql_dialect, static_cast<int>(dialeto_));
        dpb->insertString(&st, isc_dpb_config, configuracao.c_str());
        const std::string papel(Apara(parametros.Valor(param::RoleName)));
        // The built-in lists carry the placeholder "RoleName": no role.
        if (!papel.empty() && Maiusculas(papel) != "ROLENAME") {
            dpb->insertString(&st, isc_dpb_sql_role_name, papel.c_str());
        }
        if (Remoto(banco)) dpb->insertInt(&st, isc_dpb_connect_timeout, LeLimite(parametros));
        const fb::SinaisDoProcesso sinais;
        anexo_ = fb::Alca<FB::IAttachment>(
            m, lib_->Provider()->attachDatabase(&st, banco.c_str(), dpb->getBufferLength(&st),
                                                dpb->getBuffer(&st)));
    } catch (const FB::FbException& e) {
        throw lib_->Erro(e.getStatus());
    }
    transacao_.Vincula(m, anexo_.get(), parametros, dialeto_);
    // An embedded database answers as long as the process runs.
    if (Remoto(banco)) vigia_.Inicia(m, anexo_.get(), std::chrono::seconds(LeLimite(parametros)));
}

void Sessao::Fechar() noexcept {
    vigia_.Para();
    // Statements are freed while their attachment still exists.
    preparados_.clear();
    semParametros_.clear();
    charset_ = kCharsetDesconhecido;
    // What the run's transaction holds is not committed: it is rolled back, as a crash would.
    transacao_.Desvincula();
    anexo_.Abandona();
}

void Sessao::DefineRastro(const std::filesystem::path& arquivo) {
    rastro_.reset();
    if (arquivo.empty()) return;
    // Never through a link, never into a file others may read: the trace holds every statement.
    std::FILE* f = plataforma::AbreSoDoDono(arquivo, true);
    if (!f) throw std::system_error(errno, std::generic_category(), arquivo.string());
    rastro_.reset(f);
}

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
    std::size_t i = 0;
    PulaBrancos(sql, i);
    std::size_t j = i;
    return Palavra(sql, j, "INSERT") || Palavra(sql, j, "UPDATE") || Palavra(sql, j, "DELETE") ||
           Palavra(sql, j, "MERGE");
}

}  // namespace

void Sessao::Executar(std::string_view sql) {
    Vigiado([&] { ExecutaSemVigia(sql); });
}

void Sessao::ExecutarBloco(const std::vector<std::string>& comandos) {
    Vigiado([&] { ExecutaBlocoSemVigia(comandos); });
}

void Sessao::ExecutaSemVigia(std::string_view sql) {
    sql = Apara(sql);
    if (sql.empty()) return;
    ExigeAberta();
    if (EhCommit(sql)) {
        // Outside a run every statement before it is committed already. In a run the commits
        // come at the run's group points, and the trace shows them there.
        if (!transacao_.Unica()) Rastreia(sql);
        return;
    }
    Avisa(sql, false);
    Rastreia(sql);
    ++contagem.comandos;
    FB::IMaster* m = lib_->Master();
    fb::Status st(m);
    const bool linhas = EhDml(sql);
    const Transacao::Uso uso = linhas ? Transacao::Uso::Linhas : Transacao::Uso::Estrutura;
    if (!linhas) {
        preparados_.clear();
        semParametros_.clear();
    } else {
        const FormaComando f = SeparaLiterais(sql);
        if (!semParametros_.contains(f.texto)) {
            bool preparou = false;
            try {
                Transacao::Vez tra = transacao_.Para(st, uso);
                Preparado& p = Guardado(st, tra.get(), f.texto, false);
                preparou = true;
                if (Entrada(st, tra.get(), p, f.valores)) {
                    p.cmd->execute(&st, tra.get(), p.entrada.meta.get(),
                                   f.valores.empty() ? nullptr : p.entrada.dados.data(), nullptr,
                                   nullptr);
                    tra.Conclui(st);
                    ContaPorTabela(sql);
                    return;
                }
            } catch (const FB::FbException& e) {
                // Nothing of a failed statement stays (a transaction of its own is rolled
                // back; in the run's transaction Firebird undoes the statement alone): the
                // text below runs it again as given, and fails the same way when the fault is
                // the statement's own. A value that overflows its parameter may still be fine
                // as a literal.
                if (f.valores.empty()) throw lib_->Erro(e.getStatus());
                if (!preparou) {
                    if (semParametros_.size() >= kMaxPreparados) semParametros_.clear();
                    semParametros_.insert(f.texto);
                }
            }
        }
    }
    try {
        Transacao::Vez tra = transacao_.Para(st, uso);
        FB::ITransaction* depois =
            anexo_->execute(&st, tra.get(), static_cast<unsigned>(sql.size()), sql.data(), dialeto_,
                            nullptr, nullptr, nullptr, nullptr);
        if (depois == nullptr) {
            // The statement ended the transaction itself (ROLLBACK ...) and released it.
            tra.Encerrada();
            return;
        }
        tra.Conclui(st);
        if (linhas) ContaPorTabela(sql);
    } catch (const FB::FbException& e) {
        throw lib_->Erro(e.getStatus());
    }
}

void Sessao::ContaPorTabela(std::string_view sql) {
    if (!transacao_.Unica()) return;
    // Only the first words are read: "INSERT INTO T", "UPDATE T", "DELETE FROM T".
    std::size_t i = 0;
    const auto palavra = [&] {
        PulaBrancos(sql, i);
        const std::size_t ini = i;
        while (i < sql.size() && EhLetraIdentificador(sql[i], i == ini)) ++i;
        return Maiusculas(sql.substr(ini, i - ini));
    };
    const std::string verbo = palavra();
    std::uint64_t ComandosTabela::*coluna = nullptr;
    if (verbo == "INSERT" && palavra() == "INTO") {
        coluna = &ComandosTabela::inclusoes;
    } else if (verbo == "UPDATE") {
        coluna = &ComandosTabela::alteracoes;
    } else if (verbo == "DELETE" && palavra() == "FROM") {
        coluna = &ComandosTabela::exclusoes;
    }
    if (!coluna) return;
    const std::string tabela = palavra();
    if (!tabela.empty()) ++(contagem.tabelas[tabela].*coluna);
}

void Sessao::IniciaTransacaoUnica() {
    ExigeAberta();
    transacao_.IniciaUnica();
}

void Sessao::ConfirmaTransacao() {
    Vigiado([&] { ConfirmaSemVigia(); });
}

void Sessao::ConfirmaSemVigia() {
    if (!Aberta()) return;
    const bool comandos = transacao_.Pendentes() > 0;
    FB::IMaster* m = lib_->Master();
    fb::Status st(m);
    try {
        transacao_.Confirma(st);
    } catch (const FB::FbException& e) {
        throw lib_->Erro(e.getStatus());
    }
    if (comandos) {
        ++contagem.confirmacoes;
        Rastreia("COMMIT");
    }
}

void Sessao::EsperaNaProxima() noexcept {
    transacao_.EsperaNaProxima();
}

void Sessao::MarcaLinha() noexcept {
    transacao_.MarcaLinha();
}

void Sessao::VoltaLinha() {
    Vigiado([&] { VoltaLinhaSemVigia(); });
}

void Sessao::VoltaLinhaSemVigia() {
    ExigeAberta();
    fb::Status st(lib_->Master());
    bool voltou = false;
    try {
        voltou = transacao_.VoltaLinha(st);
    } catch (const FB::FbException& e) {
        throw lib_->Erro(e.getStatus());
    }
    if (voltou) Rastreia("ROLLBACK TO SAVEPOINT KV_LINHA");
}

void Sessao::DesfazTransacao() noexcept {
    const Vigia::Chamada chamada(vigia_);
    const bool comandos = transacao_.Pendentes() > 0;
    transacao_.Desfaz();
    if (!comandos) return;
    try {
        Rastreia("ROLLBACK");
    } catch (...) {
        // A trace line that cannot be written changes nothing of the rollback.
    }
}

void Sessao::TerminaTransacaoUnica() noexcept {
    DesfazTransacao();
    transacao_.TerminaUnica();
}

std::string Sessao::LeBlob(fb::Status& st, FB::ITransaction* tra, ISC_QUAD id) {
    FB::IMaster* m = lib_->Master();
    fb::Alca<FB::IBlob> blob(m, anexo_->openBlob(&st, tra, &id, 0, nullptr));
    std::string r;
    std::vector<char> pedaco(32768);
    for (;;) {
        unsigned n = 0;
        const int res =
            blob->getSegment(&st, static_cast<unsigned>(pedaco.size()), pedaco.data(), &n);
        if (res != FB::IStatus::RESULT_OK && res != FB::IStatus::RESULT_SEGMENT) break;
        r.append(pedaco.data(), n);
    }
    blob->close(&st);
    blob.Solta();
    return r;
}

void Sessao::Le(const std::string& texto, bool comChave, Cursor& cursor) {
    FB::IMaster* m = lib_->Master();
    fb::Status st(m);
    try {
        // Outside a run each select reads in a transaction of its own, committed once the
        // rows are in memory: a transaction kept open between selects would make other
        // connections wait for it to drop or change a table the cursor had read. In a run it
        // reads in the run's transaction, which sees the run's own writes.
        Transacao::Vez leitura = transacao_.Para(st, Transacao::Uso::Leitura);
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
                cursor = Cursor();
            }
        }
        if (!lido) {
            const auto p = Prepara(st, tra, texto, true);
            Busca(st, tra, *p, false, comChave, cursor);
        }
        leitura.Conclui(st);
    } catch (const FB::FbException& e) {
        throw lib_->Erro(e.getStatus());
    }
}

Cursor Sessao::Selecionar(std::string_view sql, const OpcoesCursor& opcoes) {
    return Vigiado([&] { return SelecionaSemVigia(sql, opcoes); });
}

Cursor Sessao::SelecionaSemVigia(std::string_view sql, const OpcoesCursor& opcoes) {
    ExigeAberta();
    Avisa(sql, true);
    ++contagem.selects;
    const TextoComChave tc = ComChave(sql, opcoes.tabela);
    Cursor c;
    if (!tc.tabela.empty()) {
        try {
            Le(tc.texto, true, c);
            c.tabela_ = tc.tabela;
        } catch (const ErroBanco& e) {
            // The name after FROM was no table of its own (a view without a key, a
            // procedure): read the select as given, without deletes. A refusal of the
            // layer's own (a malformed row) is no such case.
            if (!opcoes.tabela.empty() || e.Codigo() == 0) throw;
            c = Cursor();
            Le(std::string(sql), false, c);
        }
    } else {
        Le(std::string(sql), false, c);
    }
    c.sql_ = std::string(sql);
    c.ordem_ = ColunasDoOrderBy(sql, c.colunas_);
    c.sessao_ = weak_from_this();
    c.aberto_ = true;
    c.atual_ = 0;
    c.bof_ = true;
    c.eof_ = c.RecordCount() == 0;
    return c;
}

}  // namespace detail

std::string TextoSemSegredos(std::string_view sql) {
    return detail::SemSegredos(sql);
}

Conexao::Conexao() : s_(std::make_shared<detail::Sessao>()) {}

Conexao::Conexao(ParametrosConexao parametros, std::string biblioteca) : Conexao() {
    s_->parametros = std::move(parametros);
    s_->biblioteca = std::move(biblioteca);
}

Conexao::~Conexao() = default;
Conexao::Conexao(Conexao&&) noexcept = default;
Conexao& Conexao::operator=(Conexao&&) noexcept = default;

ParametrosConexao& Conexao::Parametros() {
    return s_->parametros;
}
const ParametrosConexao& Conexao::Parametros() const {
    return s_->parametros;
}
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
void Conexao::ExecutarBloco(const std::vector<std::string>& comandos) {
    s_->ExecutarBloco(comandos);
}
void Conexao::DefineAntes(std::function<void(std::string_view, bool)> antes) {
    if (s_) s_->antes = std::move(antes);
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
void Conexao::IniciaTransacaoUnica() {
    s_->IniciaTransacaoUnica();
}
bool Conexao::TransacaoUnica() const {
    return s_ && s_->Transacoes().Unica();
}
void Conexao::ConfirmaTransacao() {
    s_->ConfirmaTransacao();
}
std::optional<std::chrono::steady_clock::time_point> Conexao::ChamadaDesde() const {
    return s_ ? s_->Vigilancia().Desde() : std::nullopt;
}
void Conexao::EsperaNaProxima() noexcept {
    if (s_) s_->EsperaNaProxima();
}
bool Conexao::PodeEsperar() const {
    return s_ && s_->Transacoes().PodeEsperar();
}
bool Conexao::EmEspera() const {
    return s_ && s_->Transacoes().EmEspera();
}
void Conexao::MarcaLinha() noexcept {
    if (s_) s_->MarcaLinha();
}
void Conexao::VoltaLinha() {
    if (s_) s_->VoltaLinha();
}
void Conexao::DesfazTransacao() noexcept {
    if (s_) s_->DesfazTransacao();
}
void Conexao::TerminaTransacaoUnica() noexcept {
    if (s_) s_->TerminaTransacaoUnica();
}
std::size_t Conexao::ComandosPendentes() const {
    return s_ ? s_->Transacoes().Pendentes() : 0;
}
std::optional<std::chrono::steady_clock::time_point> Conexao::PendentesDesde() const {
    return s_ ? s_->Transacoes().PendentesDesde() : std::nullopt;
}

void Conexao::CriarBanco(const ParametrosConexao& parametros, const std::string& biblioteca,
                         const OpcoesCriacao& opcoes) {
    namespace FB = fb::FB;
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
        dpb->insertString(&st, isc_dpb_set_db_charset, charset.c_str());
        dpb->insertString(&st, isc_dpb_lc_ctype, charset.c_str());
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
        anexo.Solta();
    } catch (const FB::FbException& e) {
        throw lib.Erro(e.getStatus());
    }
}

}  // namespace kv
