// What the window and the notification-area icon tell about the agent, whatever draws them (the
// Qt window, a Windows one): the state the icon shows, its tooltip, the balloons, and on
// "Principal" the outcome of the last run (LbResultadoUltAtu) under the date of that same run.
//
// The icon has one state at rest after a run that ended well, one while a run goes on, one
// after a run that failed (a database not opened, an error, refused records, an interrupted
// run) and one after a run that was cancelled, which is neither. A balloon comes when a run
// fails after one that ended well (or as the first run of all), and when a run ends well again;
// a failure that repeats, a cancelled run and a run that could not start show none.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "shell/eventos_atualizacao.h"
#include "shell/historico.h"
#include "support/controles.h"

namespace kv {

class Tkvfini;

enum class EstadoIcone {
    SemHistorico,  // no run recorded yet
    OK,            // at rest, the last run ended well
    Executando,    // a run goes on
    Falha,         // the last run failed
    Cancelada,     // the last run was cancelled (part-way or before its export)
};

// The colour of the icon's badge in a state; none without a run recorded. Both windows draw it.
std::optional<Cor> CorDoSelo(EstadoIcone estado);

// A balloon of the notification area (Windows-1252 texts).
struct Balao {
    std::string Titulo;
    std::string Texto;
    bool Falha = false;
    friend bool operator==(const Balao&, const Balao&) = default;
};

class SituacaoAgente : public ObservadorAtualizacao, public ObservadorJanela {
  public:
    // Observes the runs of `eventos` and the controls of `janela`; both outlive it.
    SituacaoAgente(Tkvfini& janela, EventosAtualizacao& eventos);
    ~SituacaoAgente() override;
    SituacaoAgente(const SituacaoAgente&) = delete;
    SituacaoAgente& operator=(const SituacaoAgente&) = delete;

    // The last run of the journal, once the activation has read ULT: a run that started later
    // than ULT and never saved it (killed, the file not written) gives its own date to the
    // labels; the outcome line is that of the run the labels show, or empty when the journal
    // does not hold it. Window thread.
    void LeUltima();

    // ---- for the views; any thread ----
    EstadoIcone Estado() const;
    // The tooltip (Windows-1252): the program's hint, then the state (the group and row of a
    // run in progress, or the last run's outcome and time), the next run.
    std::string Dica() const;
    std::optional<ExecucaoRegistrada> Ultima() const;
    // Told (on any thread) when the state or the tooltip may have changed; the view reads them
    // again on its own thread. One view at a time.
    std::function<void()> AoMudar;
    // A balloon to show (any thread).
    std::function<void(const Balao&)> AoNotificar;

    // ---- ObservadorAtualizacao, ObservadorJanela ----
    void InicioAtualizacao(const ExecucaoRegistrada& execucao) override;
    void FimAtualizacao(const ExecucaoRegistrada& execucao) override;
    void CancelamentoAtualizacao(const ExecucaoRegistrada& execucao) override;
    void ControleAlterado(const EstadoControle& estado) override;

  private:
    void Muda();
    void MostraUltima(const std::optional<ExecucaoRegistrada>& e);

    Tkvfini& janela_;
    EventosAtualizacao& eventos_;
    // Written by the window's thread (LeUltima, the end of a run) and the run's (its start,
    // its progress), read by the views': all under the mutex.
    mutable std::mutex mutex_;
    EstadoIcone estado_ = EstadoIcone::SemHistorico;
    std::optional<ExecucaoRegistrada> ultima_;
    // The last run that ended well or failed (a cancelled one tells neither): the balloons.
    bool ultimaFalhou_ = false;
    bool cancelando_ = false;
    std::string grupo_, nome_, linha_, subLinha_, cancelamento_;
};

// The outcome line of "Principal" for a run (Windows-1252): the journal's word for its outcome
// and its counts ("Banco indisponível - 0 Registros processados, 0 Inc, 0 Alt"); the status
// line above it already says "Atualização OK" or "Falha na última Atualização".
std::string LinhaUltimaExecucao(const ExecucaoRegistrada& e);

}  // namespace kv
