// Inside the database layer only: which Firebird transaction a connection's statements and
// selects run in.
//
// Outside a run each of them has a transaction of its own, committed as soon as it is done:
// every statement is durable at once and DDL is usable by the next statement, which the
// opening of a connection needs (script file, column checks, version record). During a run the
// statements that change rows and the selects share one read-committed transaction, so a
// select sees the run's own writes and still sees what other programs commit meanwhile; it
// stays open until the run commits or rolls it back (db/commits_em_grupo.h says when). A
// statement Firebird refuses is undone alone (its statement-level savepoint) and the
// transaction goes on.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "fb/cliente.h"
#include "fb/parametros.h"

namespace kv::detail {

namespace FB = fb::FB;

class Transacao {
  public:
    using Relogio = std::chrono::steady_clock;

    // What a transaction is asked for.
    enum class Uso {
        Leitura,   // a select
        Linhas,    // a statement that changes rows (INSERT, UPDATE, DELETE, MERGE)
        Estrutura  // any other statement (DDL ...): always a transaction of its own
    };

    // One statement's or select's hold on a transaction.
    class Vez {
      public:
        FB::ITransaction* get() const { return tra_; }
        // The work succeeded: a transaction of its own is committed; in the run's transaction a
        // statement that changed rows is counted as pending.
        // `comandos`: the statements a block carried out.
        void Conclui(fb::Status& st, std::size_t comandos = 1);
        // The statement ended the transaction itself (ROLLBACK ...): forget it.
        void Encerrada();

      private:
        friend class Transacao;
        Transacao* dono_ = nullptr;
        fb::Alca<FB::ITransaction> propria_;  // empty when the run's transaction is used
        FB::ITransaction* tra_ = nullptr;
        bool linhas_ = false;
    };

    Transacao() = default;
    ~Transacao() { Desvincula(); }
    Transacao(const Transacao&) = delete;
    Transacao& operator=(const Transacao&) = delete;

    // At every open: the attachment and the connection's parameters (isolation and
    // WaitOnLocks for the transactions of their own). Back to a transaction per statement.
    void Vincula(FB::IMaster* master, FB::IAttachment* anexo, const ParametrosConexao& p,
                 unsigned dialeto);
    // Before the attachment goes: what is open is rolled back.
    void Desvincula() noexcept;

    Vez Para(fb::Status& st, Uso uso);

    // ---- the run's transaction ----
    void IniciaUnica();
    bool Unica() const { return unica_; }
    // Commits the open transaction (the next statement starts another). False when none was
    // open. A failed commit leaves nothing open and throws.
    bool Confirma(fb::Status& st);
    // Rolls back the open transaction; false when none was open.
    bool Desfaz() noexcept;
    // Back to a transaction per statement; what is open is rolled back.
    void TerminaUnica() noexcept;

    // ---- a queue row's work inside the run's transaction ----
    // A row begins: its writes can be undone alone. The savepoint is taken just before the
    // row's first write (rows that only read cost nothing).
    void MarcaLinha() noexcept;
    // Undoes the writes of the row begun last (nothing when it wrote nothing); the row's
    // boundary stays where it was. Throws (FbException) when the rollback fails.
    bool VoltaLinha(fb::Status& st);

    // ---- locks held by other programs ----
    // The run's transaction never waits on a lock. After this, the next one started waits on
    // locks for the connection's LockTimeout, when WaitOnLocks holds; a commit or rollback
    // ends that.
    void EsperaNaProxima() noexcept;
    bool PodeEsperar() const { return espera_; }
    // The open transaction, or the next, is one that waits.
    bool EmEspera() const { return esperaPedida_ || emEspera_; }

    // Statements that changed rows in the open transaction, and when the first of them ran
    // (from then on other programs may wait on its locks).
    std::size_t Pendentes() const { return pendentes_; }
    std::optional<Relogio::time_point> PendentesDesde() const { return desde_; }

  private:
    FB::ITransaction* DaExecucao(fb::Status& st);
    fb::Alca<FB::ITransaction> Inicia(fb::Status& st, const std::vector<unsigned char>& tpb);

    FB::IMaster* master_ = nullptr;
    FB::IAttachment* anexo_ = nullptr;
    unsigned dialeto_ = 3;
    std::vector<unsigned char> tpbEscrita_, tpbLeitura_, tpbUnica_, tpbUnicaEspera_;
    bool espera_ = true;  // WaitOnLocks
    bool esperaPedida_ = false;
    bool emEspera_ = false;
    bool unica_ = false;
    fb::Alca<FB::ITransaction> aberta_;
    std::size_t pendentes_ = 0;
    std::optional<Relogio::time_point> desde_;
    // The row's savepoint: asked for (taken before the next write), or taken in `aberta_`;
    // what was pending when the row began.
    bool linhaPedida_ = false;
    bool linhaMarcada_ = false;
    std::size_t pendentesLinha_ = 0;
    std::optional<Relogio::time_point> desdeLinha_;
};

}  // namespace kv::detail
