// The commits of a run: grouped, and in the order that keeps every change.
//
// During a run the portal and the payroll data database each keep one transaction for all of
// the run's statements and selects (Conexao::IniciaTransacaoUnica). They are committed
// together at the run's group points: after a queue row's work, once the open group holds
// `Limites.comandos` statements or its first statement is `Limites.tempo` old; at the end of
// every export group; and when the run ends, whether it ran to its end, was cancelled or
// stopped, or an error ended it. Committing in groups spares the disk one flush per statement;
// what keeps a crash from losing a change is the order of the two commits, not their number:
//
//   a queue row's delete is never durable before every portal write made before it is
//   durable.
//
// So the portal commits first and the payroll (the queue deletes) only once the portal's
// commit succeeded; when the portal's commit fails, the payroll's transaction is rolled back.
// A crash at any moment loses at most the writes of the open group, and the queue rows they
// were made for are still queued: the next run redoes them. Group points fall between queue
// rows, and every row's work (an employee's removal from every portal table, a calculation's
// entries deleted and written again) begins at a savepoint on the payroll side, and its portal
// statements are held until its work is done (db/lote_portal.h): a row the portal refuses
// halfway is undone to them, and an error that ends the run undoes the row in hand before the
// last commit. So a row's work is committed whole or not at all.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace kv {

class Conexao;

// When the open group is committed, whichever comes first. The time bound is how long the web
// portal and the payroll suite may have to wait on the run's locks: from the group's first
// write to the end of its commit, which with forced writes writes every page the group changed
// (the commit's share is estimated from what the last commits took per statement). It is
// checked between queue rows. The statement bound keeps a crash from losing much work and a
// commit from growing with the run. bench/RESULTS.md has the measurements they were chosen
// from.
struct LimitesGrupo {
    std::size_t comandos = 1000;  // statements on the portal and the payroll together
    std::chrono::milliseconds tempo{500};
};

// The moments of a group's commit, for whoever watches them.
enum class MomentoCommit {
    AntesDoPortal,   // nothing of the group is durable yet
    EntreOsCommits,  // the portal's writes are durable, the queue deletes not yet
};

// Writes a run holds back to send many in one round trip (engine/lote_portal.h). Every commit
// sends them first, so a group's commit holds all of them; a row's portal writes are then undone
// by the holder, not by a portal savepoint.
class EscritasAdiadas {
  public:
    virtual ~EscritasAdiadas() = default;
    // Held statements and queue deletes, and since when the first of them waits.
    virtual std::size_t Pendentes() const = 0;
    virtual std::optional<std::chrono::steady_clock::time_point> Desde() const = 0;
    // A queue row's work begins, and ends (its queue row deleted or passed over).
    virtual void AbreLinha() noexcept = 0;
    virtual void FechaLinha() = 0;
    // Sends what the finished rows hold (a refused row reported and kept queued).
    virtual void Envia() = 0;
    // Drops the row in hand; false when what it wrote could not be undone.
    virtual bool DescartaLinha() noexcept = 0;
    // Drops everything held (the transactions are rolled back).
    virtual void Descarta() noexcept = 0;
};

class CommitsEmGrupo {
  public:
    CommitsEmGrupo(Conexao& portal, Conexao& folha);
    ~CommitsEmGrupo();
    CommitsEmGrupo(const CommitsEmGrupo&) = delete;
    CommitsEmGrupo& operator=(const CommitsEmGrupo&) = delete;

    // From here on each of the two connections runs the run's statements and selects in one
    // transaction. A simulation never commits: Termina rolls everything back, so the run
    // reads and decides as a real one and leaves nothing behind.
    void Inicia(bool simulacao = false);
    bool Ativo() const { return ativo_; }
    bool Simulacao() const { return simulacao_; }

    // A queue row's work begins: what it writes from here on can be undone alone.
    void InicioDeLinha() noexcept;
    // Undoes the writes of the row in hand on both sides (a refusal); the run goes on.
    // Raises ErroBanco when a side cannot roll back (its connection is gone).
    void DesfazLinha();
    // A row met another program's lock (its writes undone): the open group is committed, so
    // nobody waits on the run's locks while the run waits, and the next try's transactions
    // wait a bounded time; the row's group point commits them. False when the run may not
    // wait (WaitOnLocks off where the lock was met, a simulation): the row stays for a later
    // run.
    bool PreparaEspera(bool noPortal, bool naFolha);
    // A queue row's work is done (its row deleted or passed over): commits when the open
    // group reached one of its limits.
    void PontoDeGrupo();
    // Commits the open group now: the portal, then the payroll.
    void Confirma();
    // The run ends: commits (a simulation rolls back) and returns the connections to a
    // transaction per statement.
    void Termina();
    // An error ends the run: the row in hand is undone, and of the whole rows before it what
    // the order allows is committed, the rest rolled back; never throws. Nothing when the run
    // already ended.
    void Encerra() noexcept;

    // Writes held back until the group's commit; nullptr: every write is sent at once.
    void DefineAdiadas(EscritasAdiadas* adiadas) noexcept { adiadas_ = adiadas; }

    LimitesGrupo Limites;
    // Called at the moments of every group commit that holds statements (not at the last
    // commit after an error).
    std::function<void(MomentoCommit)> Observador;
    // Groups committed since Inicia, and the longest time one of them held writes (from its
    // first statement to the end of the payroll's commit): how long another program may have
    // waited on the run's locks.
    std::size_t Grupos() const { return grupos_; }
    std::chrono::milliseconds MaiorEspera() const { return maiorEspera_; }
    // The longest commit (the portal's and the payroll's together).
    std::chrono::milliseconds MaiorCommit() const { return maiorCommit_; }

  private:
    void Desfaz() noexcept;
    void Volta() noexcept;
    void EnviaAdiadas();

    Conexao& portal_;
    Conexao& folha_;
    bool ativo_ = false;
    bool simulacao_ = false;
    bool linhaAberta_ = false;  // a row's work begun and not yet at its group point
    EscritasAdiadas* adiadas_ = nullptr;
    bool enviando_ = false;
    // Sending the held writes failed (a lost connection): the open group is not committed.
    bool envioFalhou_ = false;
    std::size_t grupos_ = 0;
    std::chrono::milliseconds maiorEspera_{0};
    std::chrono::milliseconds maiorCommit_{0};
    // What the last commits took per statement they held, in ms (0: no commit yet).
    double custoPorComando_ = 0;
};

}  // namespace kv
