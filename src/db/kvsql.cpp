/*
 * Runs an SQL script file against a target database, sets a used script aside, and holds a table
 * of column checks with the statements that go with them. ExecutarKvSQL loads the script in one
 * go, then gathers lines until an execute directive and sends them as one statement. A statement
 * runs only if scripts are enabled and a database directive came earlier. RenomearArqSQL is a
 * separate step and has to come after the run, since it moves the file away.
 */
#include "db/kvsql.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "fb/conexao.h"
#include "support/arquivos.h"
#include "support/texto.h"
#include "support/xxumsg.h"

namespace kv {

namespace {

// Why a file could not be read, in the operator's words.
std::string Motivo(int erro) {
    struct Texto {
        int Erro;
        const char* Motivo;  // UTF-8 source text
    };
    static constexpr Texto Textos[] = {
        {EACCES, "sem permissão de leitura"},
        {EPERM, "sem permissão de leitura"},
        {EISDIR, "é uma pasta"},
        {ENOENT, "não encontrado"},
        {EBUSY, "em uso por outro programa"},
        {ETXTBSY, "em uso por outro programa"},
        {EAGAIN, "em uso por outro programa"},
        {EIO, "erro de leitura do disco"},
    };
    // Codes outside the table fall through to the number itself, so 5000 reads "erro 5000".
    for (const auto& t : Textos)
        if (t.Erro == erro) return cp1252(t.Motivo);
    return "erro " + std::to_string(erro);
}

// The whole script. A file that is there but cannot be read is an error naming it and the
// reason: read as empty, it would be renamed with its statements never run.
std::string LeScript(const std::string& caminho) {
    // Only builds the exception; the caller throws it. The code arrives by value, so library calls
    // made while the text is put together cannot change it.
    const auto falha = [&](int erro) {
        return ErroArquivo(cp1252("Não foi possível ler o arquivo de script ") + caminho + " (" +
                               Motivo(erro) + ")",
                           caminho);
    };
    std::error_code e;
    // On Linux fopen accepts a folder for reading and the failure shows only at the first read, so
    // folders are caught first. With the error_code overload a failed check yields false and fopen
    // reports the reason.
    if (std::filesystem::is_directory(caminho, e)) throw falha(EISDIR);
    // Cleared so that a code left by an earlier call is not reported as the reason.
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(caminho.c_str(), "rb"),
                                                      &std::fclose);
    if (!f) throw falha(errno);
    std::string conteudo;
    char buffer[8192];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;)
        conteudo.append(buffer, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart. Without it a
    // half-read script would pass as complete.
    if (std::ferror(f.get())) throw falha(errno);
    return conteudo;
}

// Turns a failed statement into false so that the script goes on with the next one. The
// exception's own text is dropped.
bool Executa(AlvoScript& alvo, const std::string& comando) {
    try {
        alvo.ExecuteSQL(comando);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void ExecutarKvSQL(const std::string& caminho, bool scriptsHabilitados, AlvoScript& alvo,
                   Mensagens& mensagens) {
    // Stays false although the target is bound on the next line: statements placed before the
    // first @VARDELN are read and discarded, not run.
    bool alvoSelecionado = false;
    alvo.VinculaPortal();

    std::error_code existe;
    // A missing script is not an error. The target has already been bound by then.
    if (!std::filesystem::exists(caminho, existe)) return;
    // Loading everything first means that a read error stops the script before its first statement
    // has run.
    std::istringstream arquivo(LeScript(caminho));

    const std::string falha = cp1252("Não foi possível executar#");
    std::string comando;
    int linhasColetadas = 0;
    std::string primeiraLinha;
    std::string linha;
    while (std::getline(arquivo, linha)) {
        // The file is read in binary mode, so CRLF line ends leave a '\r' behind.
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        // Skipped even in the middle of a statement, so no statement line may start with '*' in
        // its first column; an indented one is kept.
        if (linha.empty() || linha[0] == '*') continue;
        if (linha[0] != '@') {
            if (linhasColetadas > 0) comando += "\n";
            comando += linha;
            ++linhasColetadas;
            // Kept for the error message only; the statement itself is not shortened.
            if (primeiraLinha.empty()) primeiraLinha = linha.substr(0, 50);
            continue;
        }
        // Directives ignore case, and the first letter E is enough: @e and @Execute both run what
        // was gathered.
        const std::string diretiva = maiusculas(linha.substr(1));
        if (!diretiva.empty() && diretiva[0] == 'E') {
            // The directive line's own text counts only when nothing was gathered. After collected
            // lines, the rest of an "@E ..." line is ignored.
            if (linhasColetadas == 0) {
                // "@E statement": the statement stands on the directive line itself.
                auto espaco = linha.find(' ');
                if (espaco != std::string::npos) {
                    // In "@E DROP TABLE T" the first space is at 2, so the statement starts at 3.
                    // With no space there is nothing to run.
                    std::string unico = linha.substr(espaco + 1);
                    // The statement may set a password (ALTER USER ... PASSWORD '...'): the
                    // message, which may reach a log, shows it masked.
                    if (scriptsHabilitados && alvoSelecionado && !Executa(alvo, unico))
                        mensagens.Mostra_Mensagem(falha + TextoSemSegredos(unico), "S");
                }
            } else if (scriptsHabilitados && alvoSelecionado && !Executa(alvo, comando)) {
                // The prefix has 26 characters and the first line at most 50, which makes 76; the
                // cut matters if masking lengthens the text.
                mensagens.Mostra_Mensagem((falha + TextoSemSegredos(primeiraLinha)).substr(0, 76),
                                          "S");
            }
            // Cleared whether the statement ran, failed or was held back; otherwise it would be
            // joined to the next one.
            comando.clear();
            linhasColetadas = 0;
            primeiraLinha.clear();
        } else if (diretiva == "VARDELN") {
            // Needs the exact word, so "@VARDELN" followed by a space is ignored. Once set, the
            // selection lasts to the end of the script.
            alvo.VinculaPortal();
            alvoSelecionado = true;
        }
        // Any other "@" line, a lone "@" included, is ignored.
    }
    // Lines after the last execute directive are never run.
}

void RenomearArqSQL(const std::string& caminho) {
    namespace fs = std::filesystem;
    fs::path origem(caminho);
    fs::path destino = origem;
    // Replaces the extension or adds one: carga.sql and carga both become carga.OLD. Only the
    // latest run is kept, as an existing .OLD is removed first.
    destino.replace_extension(".OLD");
    std::error_code erro;
    if (fs::exists(destino, erro)) fs::remove(destino, erro);
    // This call resets the error code, so the test below reflects the rename alone and not the
    // removal. A failure is not reported to the caller.
    fs::rename(origem, destino, erro);
    // What stays behind may hold a password the script set: owner-only, whatever the script
    // file's mode was.
    if (!erro) fs::permissions(destino, fs::perms::owner_read | fs::perms::owner_write, erro);
}

// With 0 as the number, an entry's first statement adds the named column; with 80 or 100 it widens
// that column to that size. Order matters: KVTSIN.ENDERE is added with 40 characters by an early
// entry and widened to 80 by a later one. Inside an entry an UPDATE follows the ADD whose column
// it fills. The array size must match the number of entries, since a larger one would leave empty
// checks at the end.
const std::array<ChecagemCampo, 24> ChecagensCamposVardelN{{
    {"KVTEMP",
     "GPSFAP",
     "CODEMP",
     0,
     {"ALTER TABLE KVTEMP ADD GPSFAP VARCHAR(8);", "UPDATE KVTEMP SET GPSFAP='1,0000'"}},
    {"KVMGPS", "GPSFAP", "CODEMP", 0, {"ALTER TABLE KVMGPS ADD GPSFAP VARCHAR(8);"}},
    {"KVTSIN",
     "ENDERE",
     "CODSIN",
     0,
     {"ALTER TABLE KVTSIN ADD ENDERE VARCHAR(40);", "ALTER TABLE KVTSIN ADD NUMERO VARCHAR(10);",
      "ALTER TABLE KVTSIN ADD BAIRRO VARCHAR(40);", "ALTER TABLE KVTSIN ADD CIDEST VARCHAR(40);",
      "ALTER TABLE KVTSIN ADD NUMCEP VARCHAR(10);"}},
    {"KVTSIN2",
     "AVIPED",
     "CODSIN",
     0,
     {"ALTER TABLE KVTSIN2 ADD AVIPED VARCHAR(2);", "ALTER TABLE KVTSIN2 ADD AVIPRI VARCHAR(2);"}},
    {"KVCCAD", "CADNEW", "CODEMP", 0, {"ALTER TABLE KVCCAD ADD CADNEW VARCHAR(2);"}},
    {"KVTVER", "GRURCT", "TABVER", 0, {"ALTER TABLE KVTVER ADD GRURCT VARCHAR(8);"}},
    {"KVTEMP",
     "RAZSOC",
     "CODEMP",
     100,
     {"ALTER TABLE KVTEMP ALTER COLUMN RAZSOC TYPE VARCHAR(100);",
      "ALTER TABLE KVTEMP ALTER COLUMN ENDERE TYPE VARCHAR(80);"}},
    {"KVTSIN",
     "DESCRI",
     "CODSIN",
     100,
     {"ALTER TABLE KVTSIN ALTER COLUMN DESCRI TYPE VARCHAR(100);",
      "ALTER TABLE KVTSIN ALTER COLUMN ENDERE TYPE VARCHAR(80);"}},
    {"KVTDEP",
     "RAZSOC",
     "TABORG",
     100,
     {"ALTER TABLE KVTDEP ALTER COLUMN RAZSOC TYPE VARCHAR(100);",
      "ALTER TABLE KVTDEP ALTER COLUMN ENDERE TYPE VARCHAR(80);"}},
    {"KVTSET",
     "RAZSOC",
     "TABORG",
     100,
     {"ALTER TABLE KVTSET ALTER COLUMN RAZSOC TYPE VARCHAR(100);",
      "ALTER TABLE KVTSET ALTER COLUMN ENDERE TYPE VARCHAR(80);"}},
    {"KVTSEC",
     "RAZSOC",
     "TABORG",
     100,
     {"ALTER TABLE KVTSEC ALTER COLUMN RAZSOC TYPE VARCHAR(100);",
      "ALTER TABLE KVTSEC ALTER COLUMN ENDERE TYPE VARCHAR(80);"}},
    {"KVTCCU",
     "RAZSOC",
     "TABORG",
     100,
     {"ALTER TABLE KVTCCU ALTER COLUMN RAZSOC TYPE VARCHAR(100);",
      "ALTER TABLE KVTCCU ALTER COLUMN ENDERE TYPE VARCHAR(80);"}},
    {"KVTTOM",
     "RAZSOC",
     "TABTOM",
     100,
     {"ALTER TABLE KVTTOM ALTER COLUMN RAZSOC TYPE VARCHAR(100);",
      "ALTER TABLE KVTTOM ALTER COLUMN ENDERE TYPE VARCHAR(80);"}},
    {"KVCEND",
     "ENDERE",
     "CODEMP",
     80,
     {"ALTER TABLE KVCEND ALTER COLUMN ENDERE TYPE VARCHAR(80);"}},
    {"KVTAGE",
     "ENDERE",
     "CODBAN",
     80,
     {"ALTER TABLE KVTAGE ALTER COLUMN ENDERE TYPE VARCHAR(80);"}},
    {"KVTEMP",
     "TABCRG",
     "CODEMP",
     0,
     {"ALTER TABLE KVTEMP ADD TABCRG VARCHAR(4);", "UPDATE KVTEMP SET TABCRG='0000';"}},
    {"KVTEMP",
     "TABFRE",
     "CODEMP",
     0,
     {"ALTER TABLE KVTEMP ADD TABFRE VARCHAR(4);", "UPDATE KVTEMP SET TABFRE='0000';"}},
    {"KVCCAD2", "CODFRE", "CODEMP", 0, {"ALTER TABLE KVCCAD2 ADD CODFRE VARCHAR(4);"}},
    {"KVCDEP", "NUMCPF", "CODEMP", 0, {"ALTER TABLE KVCDEP ADD NUMCPF VARCHAR(15);"}},
    {"KVCCNJ", "DEPIRF", "CODEMP", 0, {"ALTER TABLE KVCCNJ ADD DEPIRF VARCHAR(2);"}},
    {"KVCCAD", "REGJOR", "CODEMP", 0, {"ALTER TABLE KVCCAD ADD REGJOR VARCHAR(2);"}},
    {"KVTEMP",
     "TABFER",
     "CODEMP",
     0,
     {"ALTER TABLE KVTEMP ADD TABFER VARCHAR(4);", "ALTER TABLE KVTEMP ADD SABUTE VARCHAR(2);"}},
    {"KVMBSS",
     "IRFDFDSL",
     "CODEMP",
     0,
     {"ALTER TABLE KVMBSS ADD IRFDFDSL VARCHAR(15);",
      "ALTER TABLE KVMBSS ADD IRFDFDFR VARCHAR(15);",
      "ALTER TABLE KVMBSS ADD IRFDFD13 VARCHAR(15);"}},
    {"KVCEND", "NUMCEL", "CODEMP", 0, {"ALTER TABLE KVCEND ADD NUMCEL VARCHAR(20);"}},
}};

}  // namespace kv
