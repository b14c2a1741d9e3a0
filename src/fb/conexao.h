// A connection to one Firebird database, configured by a Name=Value parameter list.
//
// The client library is loaded at run time by name (default "libfbclient.so.2" on POSIX,
// "fbclient.dll" on Windows). A local path opens the database embedded, "host:path" or
// "host/port:path" goes through a server. Nothing outside fb/ sees a Firebird handle.
//
// Parameters read at Abrir: User_Name, Password, SQLDialect (1 or 3, given to every prepare
// and execute), ServerCharSet (lc_ctype; WIN1252 when empty, so texts stay Windows-1252 bytes),
// RoleName (the placeholder "RoleName" means none), WaitOnLocks (True/False), LockTimeout
// (seconds a wait on a lock may last, 5 when absent), Interbase TransIsolation (ReadCommited,
// RepeatableRead/Snapshot, Serializable), Database and, to a server only, WireCrypt (Required,
// Enabled or Disabled; Firebird's own default, Enabled, when absent) and WireCompression
// (True/False). A value of these the layer does not know is refused at Abrir.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fb/cursor.h"
#include "fb/erro.h"
#include "fb/parametros.h"

namespace kv {

namespace detail {
class Sessao;
}

// The statement as the trace and the messages show it: literals given to password columns
// (SENHA='...', INSERT ... (SENHA) VALUES ('...'), ALTER USER ... PASSWORD '...') masked.
std::string TextoSemSegredos(std::string_view sql);

// Statements that changed rows of one table.
struct ComandosTabela {
    std::uint64_t inclusoes = 0;   // INSERT
    std::uint64_t alteracoes = 0;  // UPDATE
    std::uint64_t exclusoes = 0;   // DELETE

    bool operator==(const ComandosTabela&) const = default;
};

// What a connection sent since it was created or last reset.
struct Contagem {
    std::uint64_t selects = 0;   // selects opened into cursors
    std::uint64_t comandos = 0;  // statements executed (cursor deletes included)
    // Commits of the run's transaction that held statements.
    std::uint64_t confirmacoes = 0;
    // The statements of the run's transaction that Firebird carried out, by table (upper-case
    // name): what a run writes, the connection's opening left out.
    std::map<std::string, ComandosTabela> tabelas;
};

struct OpcoesCursor {
    // Table whose rows the select reads, for Delete. Needed only when the select is not of
    // the form "select * from TABLE [where ...] [order by ...]", which is recognised alone;
    // the select must then begin with "select *".
    std::string tabela;
};

struct OpcoesCriacao {
    int tamanhoPagina = 8192;
    bool escritasForcadas = true;  // forced writes; benchmarks may turn them off
};

class Conexao {
  public:
    Conexao();
    explicit Conexao(ParametrosConexao parametros, std::string biblioteca = {});
    ~Conexao();
    Conexao(Conexao&&) noexcept;
    Conexao& operator=(Conexao&&) noexcept;
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    // The list read at the next Abrir. Replace it whole from the parameter file, then set
    // Database (and Password where the caller supplies it).
    ParametrosConexao& Parametros();
    const ParametrosConexao& Parametros() const;

    // Client library file; empty means the platform default. A Windows library name
    // ("FBCLIENT.DLL") on another platform also means the default, so parameter and
    // configuration files can travel between machines.
    void DefineBiblioteca(std::string nome);
    std::string Biblioteca() const;

    // Opens (closing first when open). Failures raise ErroBanco: a client library that cannot
    // be loaded, an unknown database, bad credentials. Never prompts for a login.
    void Abrir();
    // Closes if open; never throws (a connection that broke is simply dropped).
    void Fechar() noexcept;
    bool Aberta() const;
    // SQLDialect of the open connection (3 when the list has none).
    int Dialeto() const;

    // Runs one statement that returns no rows in its own transaction and commits it before
    // returning, so every statement is durable at once and DDL is usable by the next one. An
    // empty text does nothing; "COMMIT" (any case, "WORK"/"RETAIN", trailing ';') is accepted
    // and changes nothing, since everything before it is already committed. In the run's
    // transaction (below) a statement that changes rows runs there instead and is durable
    // only at its commit; "COMMIT" still changes nothing: the run decides when to commit.
    void Executar(std::string_view sql);

    // Runs statements that change rows (INSERT, UPDATE, DELETE, values as literals) in one
    // EXECUTE BLOCK: one prepare and one execute for all of them. Inside the run's transaction
    // they are counted, traced and pending as if run one by one; a statement Firebird refuses
    // undoes the whole block (the transaction goes on) and raises its error. At most a few
    // hundred statements: Firebird allows 256 table references in one block.
    void ExecutarBloco(const std::vector<std::string>& comandos);

    // Told of every statement (`leitura` false) and select (true) this connection is about to
    // send, before it is sent, so that writes held back elsewhere can go first. Not called
    // again while it runs, nor for ExecutarBloco and commits. Empty: nothing is told.
    void DefineAntes(std::function<void(std::string_view sql, bool leitura)> antes);

    // Runs a select and fetches every row into a cursor positioned on the first row (BOF
    // set). The cursor outlives the connection object and keeps its rows when the connection
    // closes; Cursor::Delete needs the connection open. Outside the run's transaction each
    // select reads in a short read-only transaction of its own.
    Cursor Selecionar(std::string_view sql, const OpcoesCursor& opcoes = {});

    // ---- the run's transaction (db/commits_em_grupo.h decides when it commits) ----
    // From here on the statements that change rows (cursor deletes included) and the selects
    // run in one read-committed transaction of this connection, started by the first of them:
    // a select sees the run's own writes. Other statements (DDL) keep a transaction of their
    // own. A statement Firebird refuses is undone alone; the transaction goes on.
    void IniciaTransacaoUnica();
    bool TransacaoUnica() const;
    // Commits the open transaction, if any; the next statement starts another. The trace gets
    // "COMMIT" when it held statements. A commit that fails leaves nothing open (none of it
    // is durable) and raises ErroBanco.
    void ConfirmaTransacao();
    // Rolls the open transaction back, if any; the trace gets "ROLLBACK" when it held
    // statements. Never throws.
    void DesfazTransacao() noexcept;
    // A queue row's work begins: its writes in the open transaction can be undone alone
    // (a savepoint, taken before the row's first write).
    void MarcaLinha() noexcept;
    // Undoes the writes made since MarcaLinha (the trace gets "ROLLBACK TO SAVEPOINT ..."
    // when there were any); the transaction goes on. Raises ErroBanco when it fails.
    void VoltaLinha();
    // The run's transaction never waits on another program's lock: a statement that meets
    // one fails at once (ErroBanco::TravaDeOutro). After EsperaNaProxima the next run's
    // transaction waits for the connection's LockTimeout (5 s unless the file says) when
    // WaitOnLocks holds; its commit or rollback ends that.
    void EsperaNaProxima() noexcept;
    bool PodeEsperar() const;
    bool EmEspera() const;
    // Back to a transaction per statement; what is still open is rolled back. Closing the
    // connection does the same.
    void TerminaTransacaoUnica() noexcept;
    // Statements that changed rows in the open transaction, and when the first of them ran.
    std::size_t ComandosPendentes() const;
    std::optional<std::chrono::steady_clock::time_point> PendentesDesde() const;

    // Since when the statement, select or commit in progress waits for the server (a
    // connection through a server only; any thread may ask). Empty: no call in progress.
    std::optional<std::chrono::steady_clock::time_point> ChamadaDesde() const;

    Contagem Contador() const;
    void ZeraContador();

    // Appends every executed statement (not selects) to this file, one per line ended by ';';
    // created owner-only. An empty path stops the trace. Nothing else is written, so no
    // connection password can appear there, and the values given to password columns (SENHA,
    // PASSWORD) are masked.
    void DefineRastro(const std::filesystem::path& arquivo);

    // Creates a database from Database, User_Name, SQLDialect and ServerCharSet (the default
    // character set of the new database and the connection's lc_ctype, WIN1252 when empty).
    static void CriarBanco(const ParametrosConexao& parametros, const std::string& biblioteca = {},
                           const OpcoesCriacao& opcoes = {});

  private:
    std::shared_ptr<detail::Sessao> s_;
};

}  // namespace kv
