// What a run tells while it goes: its start, each database that could not be opened, each
// record a database refused, the error that ended it, and its end with the counts. The run
// driver calls it; the journal and the tray icon listen.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/historico.h"
#include "support/controles.h"

namespace kv {

enum class ResultadoAtualizacao;
struct ExportContext;
class Tkvfini;

class ObservadorAtualizacao {
  public:
    virtual ~ObservadorAtualizacao() = default;
    // Called on the thread that runs that part of the run (the window's run works on a thread
    // of its own): each gets the run as it stands.
    virtual void InicioAtualizacao(const ExecucaoRegistrada& /*execucao*/) {}
    virtual void OcorrenciaAtualizacao(const ExecucaoRegistrada& /*execucao*/,
                                       const OcorrenciaExecucao& /*ocorrencia*/) {}
    virtual void FimAtualizacao(const ExecucaoRegistrada& /*execucao*/) {}
    // A message of a run nobody started by hand: no dialog shows it (its text, Windows-1252).
    virtual void AvisoAtualizacao(const ExecucaoRegistrada& /*execucao*/,
                                  const std::string& /*texto*/) {}
    // The run in progress is being cancelled ("Cancelar", the window closed): it ends after
    // the row in hand, or when what it waits for gives up.
    virtual void CancelamentoAtualizacao(const ExecucaoRegistrada& /*execucao*/) {}
    // A run that did not start: another run of the program folder was going on.
    virtual void AtualizacaoNaoIniciada(const ExecucaoRegistrada& /*execucao*/) {}
};

// Which program the runs belong to: the window, `--run` or `--service`.
enum class OrigemAtualizacao { Janela, Run, Servico, Resync };

class EventosAtualizacao : public ObservadorJanela {
  public:
    EventosAtualizacao();
    ~EventosAtualizacao() override;

    void Observa(ObservadorAtualizacao* observador);
    void DeixaDeObservar(ObservadorAtualizacao* observador);
    // Watches the window's lights: a light that turns yellow during a run is a database that
    // could not be opened, with the reason as its tooltip.
    void Acompanha(Tkvfini& janela);

    void DefineOrigem(OrigemAtualizacao origem);

    // ---- called by the run driver ----
    void Inicio(const DataHora& agora, bool agendada, const std::string& modo);
    void Grupo(const std::string& codigo, int linhas);
    void Recusa(const std::string& banco, const std::string& tabela, const std::string& chave,
                const std::string& mensagem);
    void Aviso(const std::string& texto);
    void Cancelamento();
    // `erro`: the error that ended the export, empty when none.
    void Fim(ResultadoAtualizacao resultado, const std::string& erro, const ExportContext& ctx,
             std::size_t recusados);
    // A run that did not start (another run of the folder was going on): told on its own,
    // without a start or an end.
    void NaoIniciada(const DataHora& agora, bool agendada, const std::string& modo);

    bool EmAndamento() const;
    // The run going on, or the last one.
    ExecucaoRegistrada Atual() const;

    void ControleAlterado(const EstadoControle& estado) override;

  private:
    ExecucaoRegistrada Nova(const DataHora& agora, bool agendada, const std::string& modo);
    void Ocorrencia(const OcorrenciaExecucao& o);
    template <class F>
    void ParaCada(F f);

    mutable std::recursive_mutex mutex_;
    std::vector<ObservadorAtualizacao*> observadores_;
    Tkvfini* janela_ = nullptr;
    OrigemAtualizacao origem_ = OrigemAtualizacao::Janela;
    bool emAndamento_ = false;
    ExecucaoRegistrada execucao_;
    std::chrono::steady_clock::time_point inicio_;
    // The database lights in this run: yellow without its reason yet, or reported.
    enum class EstadoLuz { Nada, Pendente, Relatada };
    std::map<std::string, EstadoLuz> luzes_;
    unsigned sequencia_ = 0;
};

}  // namespace kv
