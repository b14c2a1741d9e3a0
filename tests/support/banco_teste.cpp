/*
 * Gives the tests throwaway Firebird databases and the means to fill and inspect them. A
 * BancoTeste owns a temporary folder, creates its database inside it, and hands out new
 * connections built from one parameter text, so the database lives as long as that object. Scripts
 * are cut into single statements before they run, because isql's own commands and terminator
 * changes mean nothing to the server. Row and whole-database dumps come back as plain strings that
 * tests can compare. The remote path instead takes its server from environment variables and
 * creates the portal there.
 */
#include "banco_teste.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kv::teste {

namespace fs = std::filesystem;

namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which
// accented WIN1252 bytes become where char is signed.
std::string Maiusculas(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return r;
}

bool EhBranco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Apara(std::string_view s) {
    while (!s.empty() && EhBranco(s.front())) s.remove_prefix(1);
    while (!s.empty() && EhBranco(s.back())) s.remove_suffix(1);
    return s;
}

// Returns at most `quantas` words, upper-cased, so callers can compare keywords in any case: "set
// term ^" with 2 gives SET and TERM. Blank text gives an empty list, so callers check the size
// before indexing.
std::vector<std::string> Palavras(std::string_view s, std::size_t quantas) {
    std::vector<std::string> r;
    std::size_t i = 0;
    while (i < s.size() && r.size() < quantas) {
        while (i < s.size() && EhBranco(s[i])) ++i;
        const std::size_t ini = i;
        while (i < s.size() && !EhBranco(s[i])) ++i;
        if (i > ini) r.push_back(Maiusculas(s.substr(ini, i - ini)));
    }
    return r;
}

// isql commands that are no SQL: the database already has its dialect and the connection its
// character set.
bool EhComandoIsql(std::string_view comando) {
    // Second words that make a SET an isql command. One that is not listed, such as SET GENERATOR,
    // goes to the server as SQL.
    static constexpr std::string_view kSet[] = {
        "SQL",         "NAMES",    "AUTODDL", "ECHO",     "BAIL",     "LIST", "COUNT",
        "HEADING",     "WARNINGS", "STATS",   "PLAN",     "PLANONLY", "TIME", "SQLDA_DISPLAY",
        "BLOBDISPLAY", "BLOB",     "WIDTH",   "ROWCOUNT", "MAXROWS",  "WNG"};
    const auto p = Palavras(comando, 2);
    if (p.empty()) return false;
    if (p[0] == "CONNECT") return true;
    if (p[0] == "CREATE" && p.size() > 1 && (p[1] == "DATABASE" || p[1] == "SCHEMA")) return true;
    if (p[0] != "SET" || p.size() < 2) return false;
    return std::find(std::begin(kSet), std::end(kSet), p[1]) != std::end(kSet);
}

// Without write access to Firebird's lock folder an embedded open fails; a private lock folder
// does as well for tests.
void PreparaPastaDeTravas() {
#ifndef _WIN32
    if (std::getenv("FIREBIRD_LOCK") != nullptr) return;
    // Creating lock files in a folder takes both write and search permission on it.
    if (::access("/tmp/firebird", W_OK | X_OK) == 0) return;
    const fs::path pasta =
        fs::temp_directory_path() / ("kv-firebird-" + std::to_string(::getuid()));
    // A failure to create the folder is not reported here. The variable has to be in place before
    // the engine first attaches, which is why the BancoTeste constructor calls this ahead of
    // creating the database.
    std::error_code ec;
    fs::create_directories(pasta, ec);
    ::setenv("FIREBIRD_LOCK", pasta.c_str(), 0);
#endif
}

// KV_TEST_KEEP_FOLDERS=1 (scripts/test.sh) keeps every folder, so that the secrets sweep also
// reads what the agent printed and wrote inside the tests.
bool MantemPastas() {
    const char* v = std::getenv("KV_TEST_KEEP_FOLDERS");
    return v && *v && std::string_view(v) != "0";
}

}  // namespace

PastaTemporaria::PastaTemporaria(std::string_view prefixo) {
    // Shared by all instances and atomic, so two threads of one process never draw the same
    // number; the random part separates processes running side by side.
    static std::atomic<unsigned> sequencia{0};
    std::random_device rd;
    const fs::path base = fs::temp_directory_path();
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        const fs::path p = base / (std::string(prefixo) + "-" + std::to_string(rd()) + "-" +
                                   std::to_string(sequencia.fetch_add(1)));
        std::error_code ec;
        // False both when the name is already taken and on an error; either way another name is
        // tried, and after 100 attempts the constructor throws.
        if (fs::create_directory(p, ec)) {
            caminho_ = p;
            return;
        }
    }
    throw std::runtime_error("N\xE3o foi poss\xEDvel criar uma pasta tempor\xE1ria em " +
                             base.string());
}

PastaTemporaria::~PastaTemporaria() {
    // An empty path marks an object that was moved from and owns no folder any more. Removal uses
    // the error_code overload because an exception leaving a destructor would end the program.
    if (caminho_.empty() || MantemPastas()) return;
    std::error_code ec;
    fs::remove_all(caminho_, ec);
}

// std::exchange empties the source explicitly: a moved-from path has no guaranteed value, and two
// objects holding the same path would both remove the folder.
PastaTemporaria::PastaTemporaria(PastaTemporaria&& o) noexcept
    : caminho_(std::exchange(o.caminho_, {})) {}

PastaTemporaria& PastaTemporaria::operator=(PastaTemporaria&& o) noexcept {
    // Without this test, assigning an object to itself would delete the folder it still owns.
    if (this != &o) {
        std::error_code ec;
        if (!caminho_.empty() && !MantemPastas()) fs::remove_all(caminho_, ec);
        caminho_ = std::exchange(o.caminho_, {});
    }
    return *this;
}

void EscreveArquivo(const fs::path& arquivo, std::string_view conteudo) {
    std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
    f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    // One check covers both cases: a file that did not open leaves the stream failed, and the
    // write then does nothing.
    if (!f) throw std::runtime_error("N\xE3o foi poss\xEDvel gravar " + arquivo.string());
    f.close();
    // Owner-only, as the README has the program folder's files kept (parameter files hold
    // passwords, and one that others may read earns a warning).
    fs::permissions(arquivo, fs::perms::owner_read | fs::perms::owner_write);
}

std::string LeArquivo(const fs::path& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Scans once, gathering text in `atual` until the current terminator shows up. Comments and quoted
// text are tested before the terminator, so a ';' inside either does not end a statement.
std::vector<std::string> SeparaComandosSql(std::string_view script) {
    std::vector<std::string> comandos;
    std::string terminador = ";";
    std::string atual;
    const auto fecha = [&] {
        const std::string_view c = Apara(atual);
        if (!c.empty()) {
            const auto p = Palavras(c, 2);
            // Obeyed here and not passed on. "SET TERM ^ ;" ends at the ';' still in force and
            // leaves "^" as terminator, so the ';' in a procedure body is plain text until "SET
            // TERM ; ^" restores it.
            if (p.size() == 2 && p[0] == "SET" && p[1] == "TERM") {
                std::string_view resto = Apara(c);
                resto.remove_prefix(3);
                resto = Apara(resto);
                resto.remove_prefix(4);
                terminador = std::string(Apara(resto));
            } else if (!EhComandoIsql(c)) {
                comandos.emplace_back(c);
            }
        }
        atual.clear();
    };
    for (std::size_t i = 0; i < script.size();) {
        const char c = script[i];
        if (c == '-' && script.substr(i, 2) == "--") {
            const std::size_t fim = script.find('\n', i);
            i = fim == std::string_view::npos ? script.size() : fim;
            // A comment becomes a blank, so words on either side of it do not run together.
            atual += ' ';
        } else if (c == '/' && script.substr(i, 2) == "/*") {
            const std::size_t fim = script.find("*/", i + 2);
            i = fim == std::string_view::npos ? script.size() : fim + 2;
            atual += ' ';
        } else if (c == '\'' || c == '"') {
            // A doubled apostrophe needs no special case: 'a''b' is copied as two adjacent
            // literals, which gives the same text. An unclosed quote takes the rest of the script.
            const std::size_t fim = script.find(c, i + 1);
            const std::size_t ate = fim == std::string_view::npos ? script.size() : fim + 1;
            atual.append(script.substr(i, ate - i));
            i = ate;
        } else if (script.substr(i, terminador.size()) == terminador) {
            fecha();
            i += terminador.size();
        } else {
            atual += c;
            ++i;
        }
    }
    // The last statement may come without a terminator.
    fecha();
    return comandos;
}

fs::path ArquivoSchema(std::string_view nome) {
    return fs::path(KV_SCHEMA_DIR) / nome;
}

// The initializers rely on the members' declaration order: `pasta_` must exist before `arquivo_`
// is built from it, and Parametros() reads both `arquivo_` and `dialeto_`.
BancoTeste::BancoTeste(int dialeto, std::string_view nome)
    : pasta_("kvbanco"), arquivo_(pasta_ / nome), dialeto_(dialeto) {
    PreparaPastaDeTravas();
    Conexao::CriarBanco(Parametros());
}

ParametrosConexao BancoTeste::Parametros() const {
    auto p = ParametrosConexao::DoTexto(TextoArquivoParametros());
    p.Define(param::Database, arquivo_.string());
    return p;
}

std::string BancoTeste::TextoArquivoParametros() const {
    return "BlobSize=-1\r\n"
           "CommitRetain=False\r\n"
           "DriverName=Interbase\r\n"
           "ErrorResourceFile=\r\n"
           "LocaleCode=0000\r\n"
           "Password=" +
           std::string(kSenha) +
           "\r\n"
           "RoleName=RoleName\r\n"
           "ServerCharSet=WIN1252\r\n"
           "SQLDialect=" +
           std::to_string(dialeto_) +
           "\r\n"
           "Interbase TransIsolation=ReadCommited\r\n"
           "User_Name=SYSDBA\r\n"
           "WaitOnLocks=True\r\n";
}

// The connection belongs to the caller and should not outlive this object, whose folder goes with
// the database in it.
Conexao BancoTeste::Conecta() const {
    Conexao c(Parametros());
    c.Abrir();
    return c;
}

void BancoTeste::Executa(const std::vector<std::string>& comandos) const {
    Conexao c = Conecta();
    for (const auto& s : comandos) c.Executar(s);
}

void BancoTeste::ExecutaScript(std::string_view script) const {
    Executa(SeparaComandosSql(script));
}

void BancoTeste::ExecutaArquivo(const fs::path& arquivo) const {
    std::ifstream f(arquivo, std::ios::binary);
    // Unlike LeArquivo, a missing file throws: an empty script would run nothing and the test
    // would go on without its tables.
    if (!f) throw std::runtime_error("Script n\xE3o encontrado: " + arquivo.string());
    const std::string texto{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    ExecutaScript(texto);
}

std::vector<std::string> Linhas(const BancoTeste& banco, const std::string& sql) {
    auto c = banco.Conecta();
    auto cur = c.Selecionar(sql);
    std::vector<std::string> r;
    for (cur.First(); !cur.Vazio() && !cur.Eof(); cur.Next()) {
        std::string l;
        for (std::size_t i = 0; i < cur.Colunas().size(); ++i) l += (i ? "|" : "") + cur.Valor(i);
        r.push_back(l);
    }
    return r;
}

// Looks at the letter right after "KV": "UPDATE KVC..." is true, "DELETE FROM KVWNET" is false.
// The match is exact, so lower case or extra blanks give false.
bool EscritaDeFuncionario(const std::string& sql) {
    for (const char* inicio : {"INSERT INTO KV", "UPDATE KV", "DELETE FROM KV"}) {
        const std::string i = inicio;
        if (sql.starts_with(i) && sql.size() > i.size() &&
            (sql[i.size()] == 'C' || sql[i.size()] == 'M'))
            return true;
    }
    return false;
}

std::string Literal(std::string_view valor) {
    std::string r = "'";
    for (const char c : valor) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

std::string InsertFila(std::string_view grupo, std::string_view subgrupo,
                       const std::vector<std::string>& codigos) {
    std::string sql =
        "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1, CODIG2, CODIG3, CODIG4, CODIG5, "
        "CODIG6) VALUES (" +
        Literal(grupo) + ", " + Literal(subgrupo);
    // Always six values to match the column list: with {"001"}, CODIG1 gets '001' and the other
    // five get '', not NULL. Codes past the sixth are ignored.
    for (std::size_t i = 0; i < 6; ++i)
        sql += ", " + Literal(i < codigos.size() ? codigos[i] : std::string());
    return sql + ")";
}

std::vector<std::string> Retrato(const BancoTeste& banco) {
    // One connection for the whole database: an attach per table would cost more than the
    // reading.
    auto c = banco.Conecta();
    const auto linhas = [&c](const std::string& sql) {
        auto cur = c.Selecionar(sql);
        std::vector<std::string> r;
        for (cur.First(); !cur.Vazio() && !cur.Eof(); cur.Next()) {
            std::string l;
            for (std::size_t i = 0; i < cur.Colunas().size(); ++i)
                l += (i ? "|" : "") + cur.Valor(i);
            r.push_back(l);
        }
        return r;
    };
    std::vector<std::string> r;
    // Views are left out because they have a RDB$VIEW_BLR. The names are all read into a list
    // before the first table is selected, and are trimmed because the system column pads them with
    // blanks.
    for (const auto& tabela :
         linhas("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL")) {
        for (const auto& linha : linhas("SELECT * FROM " + tabela))
            r.push_back(tabela + "|" + linha);
    }
    // A SELECT without ORDER BY promises no order, so sorting is what makes two dumps comparable.
    // Equal rows stay repeated, so a difference in their number shows too.
    std::sort(r.begin(), r.end());
    return r;
}

void CriaPortalNoServidor(const ServidorTeste& s, const std::string& nome) {
    ParametrosConexao p;
    p.Define(param::Database, s.endereco + ":" + s.pasta + "/" + nome);
    p.Define(param::UserName, "SYSDBA");
    p.Define(param::Password, s.senha);
    p.Define(param::SQLDialect, "3");
    p.Define(param::ServerCharSet, "WIN1252");
    Conexao::CriarBanco(p);
    Conexao c(p);
    c.Abrir();
    std::ifstream f(ArquivoSchema("vardeln.sql"));
    const std::string sql((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (const auto& comando : SeparaComandosSql(sql)) c.Executar(comando);
}

std::optional<ServidorTeste> ServidorDeTeste() {
    const auto variavel = [](const char* nome) {
        // Building a std::string from a null pointer is undefined, so an unset variable becomes ""
        // and counts as missing, like an empty one.
        const char* v = std::getenv(nome);
        return std::string(v ? v : "");
    };
    ServidorTeste s{variavel("KV_TEST_SERVER"), variavel("KV_TEST_SERVER_PASSWORD"),
                    variavel("KV_TEST_SERVER_DIR")};
    if (s.endereco.empty() || s.senha.empty() || s.pasta.empty()) return std::nullopt;
    return s;
}

bool EmIntegracaoContinua() {
    const char* v = std::getenv("CI");
    if (!v) return false;
    const std::string_view ci(v);
    return !ci.empty() && ci != "0" && ci != "false" && ci != "FALSE" && ci != "False";
}

}  // namespace kv::teste
