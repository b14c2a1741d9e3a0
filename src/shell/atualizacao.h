// The synchronisation run: open the three databases, let the groups drain the change queue,
// show the outcome, close the databases, save the configuration and compute the next run.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "shell/eventos_atualizacao.h"
#include "shell/marca_execucao.h"
#include "support/controles.h"
#include "support/xxumsg.h"

namespace kv {

class Tkvfini;
class ConexoesAgente;
class Exportacao;

enum class ResultadoAtualizacao {
    Nenhum,        // no run yet
    OK,            // "Atualização OK" (a cancelled run included)
    Falha,         // a database could not be opened: nothing exported
    Erro,          // an error ended the export part-way
    Recusas,       // the export ran to its end, but the portal refused some records (kept queued)
    Cancelada,     // "Cancelar" or a stop request before the export: nothing exported
    PastaOcupada,  // not started: another run of this program folder was going on
};

// The status line of a run that ended so ("Atualização OK" ...), Windows-1252.
const std::string& TextoResultado(ResultadoAtualizacao r);

// A run waiting on a database call: which database ("VardelN" ...) and since when.
struct EsperaAtualizacao {
    std::string Banco;
    DataHora Desde;
};

class AtualizacaoNet {
  public:
    AtualizacaoNet(Tkvfini& janela, ConexoesAgente& conexoes, Exportacao& exportacao);

    // "Atualizar": asks first; only "S" starts a run.
    void BtAtualizarClick();
    // "Cancelar" (or Esc during a run): the queue loops stop at their next row. The window
    // shows at once that the run is being cancelled: "Cancelar" disabled, LbStatus2 saying
    // so (and, while the run waits on a database, which one and since when), the tray too.
    void BtCancelarClick();
    // The window is closed during a run: a stop request (PedeParada), shown as "Cancelar" is.
    // Window thread.
    void PedeParadaDaJanela();
    // Each second of the window's clock: what a run being cancelled waits for, kept current.
    void AcompanhaCancelamento();
    // What the run waits for when it waits on a database call, if the connections can tell
    // (any thread); empty: not waiting, or not known.
    std::function<std::optional<EsperaAtualizacao>()> ConsultaEspera;
    // Leaving the program (from any thread): no run starts from now on, and the run in
    // progress stops after the row in hand, or before its export when it has not begun it.
    void PedeParada();

    // Dry runs (--run --dry-run): every read and every decision of a real run, but the
    // portal's opening writes nothing, the run's transactions are rolled back at its end
    // instead of committed, and KvNETw8.ini is not saved (ULT stays).
    void DefineSimulacao(bool simulacao);
    bool Simulacao() const { return simulacao_; }

    // One complete run. With the default Executor it runs here and returns at its end; the
    // window gives an Executor that runs the export on a worker thread. `agendada`: started
    // by the timetable, so the window returns to page "Principal" at the end, and nobody is
    // there to answer a message: the run shows none (its messages go to the window's warning
    // line and the journal; its outcome to the status line, the tray and the journal).
    // While another run of the program folder goes on (this process or another) the run does
    // not start: the journal and the warning line say so (an operator's run also in a
    // message), Resultado() is PastaOcupada, and the next run is computed.
    void Atualiza_NET(bool agendada = false);
    // Another run of the program folder is going on: the run about to start is reported as
    // not started, as Atualiza_NET does (true), and nothing is opened. For a program that
    // would otherwise open the databases first (--run's activation).
    bool NaoIniciaSeOcupada(bool agendada);
    // The run in progress was started by nobody (the timetable): its messages wait for no
    // answer. Any thread.
    bool Desatendida() const { return desatendida_; }

    // Rebuilds the list of payrolls published on the web (KVTFOL.EXPWEB "S"), at every
    // activation, for the window. Every run reads it again for itself. A list that cannot be
    // read is not changed.
    void inicializa_EXPWEBFolhas();

    // The export part, called only when all three databases are open.
    void Atualiza_Dados_Net();

    // Runs `trabalho` (the part of the run that touches the databases), then `conclusao` on
    // the caller's thread. The default runs both here, one after the other. The window is
    // locked (Esc is "Cancelar") from the start of the run to its conclusion.
    using Executor =
        std::function<void(std::function<void()> trabalho, std::function<void()> conclusao)>;
    Executor Executa;

    ResultadoAtualizacao Resultado() const { return resultado_; }
    const std::string& Erro() const { return erro_; }

    // Called when a run has finished, after the configuration was saved.
    std::function<void()> AoConcluir;

    // Start, failures and end of each run, for the journal and the tray icon.
    EventosAtualizacao Eventos;

  private:
    // How one run ended, handed from its work to its conclusion: each run concludes from its
    // own outcome.
    struct Apuracao {
        ResultadoAtualizacao Resultado = ResultadoAtualizacao::Nenhum;
        std::string Erro;
        std::size_t Recusas = 0;     // refused records and rows waiting on a lock together
        std::size_t Aguardando = 0;  // of them: rows another program's lock held
        std::string PrimeiraRecusa;  // Exportacao::FalhaRegistro::Descricao
    };
    void Inicia();
    Apuracao Trabalha();
    void Conclui(bool agendada, const Apuracao& apuracao);
    void Trava(bool travada);
    // The payroll codes whose EXPWEB is "S", each once ("01,90,"), read through the open
    // payroll data connection.
    std::string LeFolhasExpWeb();

    void NaoIniciada(bool agendada);
    void MostraCancelamento();
    std::string TextoCancelamento() const;
    void MostraStatus(const std::string& texto, Cor cor);
    // A message of the run's conclusion: a dialog for the operator's run, the warning line for
    // one nobody started.
    void Mensagem(bool agendada, const std::string& texto);

    Tkvfini& janela_;
    ConexoesAgente& conexoes_;
    Exportacao& exportacao_;
    // Window thread: written when a run starts and at its conclusion.
    ResultadoAtualizacao resultado_ = ResultadoAtualizacao::Nenhum;
    std::string erro_;
    bool simulacao_ = false;
    // Held from the start of a run to its conclusion (window thread).
    TravaPasta travaPasta_;
    // The run in progress is being cancelled and the window shows it (window thread).
    bool cancelando_ = false;
    // Written by the window thread when a run starts and ends, read by the run's.
    std::atomic<bool> desatendida_{false};
};

// The messages of the data modules and the export (the portal's version upgrade, a statement
// of the script file that failed ...): the window's messages, except during a run nobody
// started by hand, when they go to the window's warning line and the journal and wait for no
// answer (the default answer stands).
class ApresentadorDaExecucao : public Apresentador {
  public:
    explicit ApresentadorDaExecucao(Tkvfini& janela) : janela_(janela) {}
    // Set once, when the agent is wired, before any run.
    AtualizacaoNet* Atualizacao = nullptr;

    void Apresenta(TipoDialogo tipo, const std::string& texto, std::string& resposta) override;

  private:
    Tkvfini& janela_;
};

}  // namespace kv
