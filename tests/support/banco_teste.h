// Test helpers: temporary folders and fresh embedded Firebird databases.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fb/conexao.h"

namespace kv::teste {

// A new folder under the system's temporary folder, removed with all it holds when the object
// goes (kept when KV_TEST_KEEP_FOLDERS is set, for the secrets sweep of scripts/test.sh).
class PastaTemporaria {
  public:
    explicit PastaTemporaria(std::string_view prefixo = "kvteste");
    ~PastaTemporaria();
    PastaTemporaria(PastaTemporaria&& o) noexcept;
    PastaTemporaria& operator=(PastaTemporaria&& o) noexcept;
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::filesystem::path& Caminho() const { return caminho_; }
    std::filesystem::path operator/(std::string_view nome) const { return caminho_ / nome; }

  private:
    std::filesystem::path caminho_;
};

// Writes `conteudo` byte for byte, owner-only.
void EscreveArquivo(const std::filesystem::path& arquivo, std::string_view conteudo);

// The file's bytes; empty when it cannot be read.
std::string LeArquivo(const std::filesystem::path& arquivo);

// Splits a SQL script into statements ended by ';' (or by the terminator of SET TERM),
// leaving out comments and the isql-only SET commands (SET SQL DIALECT, SET NAMES ...).
// Literals keep their ';'.
std::vector<std::string> SeparaComandosSql(std::string_view script);

// A SQL file of the project's schema folder.
std::filesystem::path ArquivoSchema(std::string_view nome);

// A fresh database created embedded in its own temporary folder, default character set
// WIN1252, in the given dialect.
class BancoTeste {
  public:
    // Password the parameter lists carry: embedded access ignores it, and tests look for it in
    // messages that must not hold it.
    static constexpr std::string_view kSenha = "Segredo-Teste-913";

    explicit BancoTeste(int dialeto = 3, std::string_view nome = "teste.fdb");

    const std::filesystem::path& Pasta() const { return pasta_.Caminho(); }
    const std::filesystem::path& Arquivo() const { return arquivo_; }
    int Dialeto() const { return dialeto_; }

    // The list a VardelD.INI-style file would give, with Database set to this database.
    ParametrosConexao Parametros() const;
    // Text of such a file (CRLF lines), without the Database line, as the payroll suite ships it.
    std::string TextoArquivoParametros() const;
    // An open connection to the database.
    Conexao Conecta() const;

    // Runs the statements, each committed, through one connection.
    void Executa(const std::vector<std::string>& comandos) const;
    void ExecutaScript(std::string_view script) const;
    void ExecutaArquivo(const std::filesystem::path& arquivo) const;

  private:
    PastaTemporaria pasta_;
    std::filesystem::path arquivo_;
    int dialeto_;
};

// Rows of a select, each as its columns' texts joined by "|".
std::vector<std::string> Linhas(const BancoTeste& banco, const std::string& sql);

// A write on an employee table (KVC*, KVM*), as opposed to the portal's schema upgrade.
bool EscritaDeFuncionario(const std::string& sql);

// The text as a SQL string literal: between apostrophes, its own apostrophes doubled.
std::string Literal(std::string_view valor);

// INSERT of one change-queue row (KVWNET) with CODIG1.. from `codigos`, the rest empty.
std::string InsertFila(std::string_view grupo, std::string_view subgrupo,
                       const std::vector<std::string>& codigos);

// Every row of every table of the database (system tables left out), as
// "TABLE|col1|col2|...", sorted: two of them compare whole databases.
std::vector<std::string> Retrato(const BancoTeste& banco);

// The private Firebird server on 127.0.0.1 that scripts/firebird-server.sh starts for the tests
// of the remote path: KV_TEST_SERVER ("127.0.0.1/PORT"), KV_TEST_SERVER_PASSWORD (SYSDBA's) and
// KV_TEST_SERVER_DIR (a folder it can write). Nothing when any of them is missing.
struct ServidorTeste {
    std::string endereco;
    std::string senha;
    std::string pasta;
};
std::optional<ServidorTeste> ServidorDeTeste();
// A new portal database `nome` in the server's folder, with the portal's schema.
void CriaPortalNoServidor(const ServidorTeste& s, const std::string& nome);

// True in continuous integration (CI set, and not to "false" or "0"): there the tests of the
// remote path must run, and a missing server fails them instead of skipping them.
bool EmIntegracaoContinua();

}  // namespace kv::teste

// Leaves the test when `servidor` (an optional) is empty: a skip on a developer's machine, a
// failure in continuous integration.
#define KV_EXIGE_SERVIDOR_DE_TESTE(servidor)                                                    \
    if (servidor) {                                                                             \
    } else if (::kv::teste::EmIntegracaoContinua())                                             \
        FAIL() << "no Firebird test server (KV_TEST_SERVER) in CI: scripts/firebird-server.sh " \
                  "must start one";                                                             \
    else                                                                                        \
        GTEST_SKIP() << "no Firebird test server (KV_TEST_SERVER)"
