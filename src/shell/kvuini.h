// The main window Tkvfini as a model: its controls, the shell state and the event handlers.
//
// No widgets here: the Qt window in gui/ renders the controls and feeds user input back,
// headless modes use a console observer, tests drive the handlers and read the controls.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/relogio.h"
#include "support/controles.h"
#include "support/xxumsg.h"

namespace kv {

// One row of the "Programação" page.
struct DiaProgramacao {
    DiaProgramacao(Formulario& f, const char* codigo, const char* caption, bool temBotao);
    std::string Codigo;  // SEG .. DOM
    CaixaMarca CkDia;
    CampoTexto EdDas;
    CampoTexto EdAs;
    CampoTexto EdCada;
    std::unique_ptr<Botao> BtDia;  // "<<", every day but Monday
};

// Weekday name of the labels (1 = "Domingo" .. 7 = "Sábado"), Windows-1252; empty outside 1..7.
std::string NomeDiaSemana(int diaSemana);

// Steps of the activation and of the tick that later layers supply (portal location, published
// payrolls, timetable). An empty step is skipped.
struct PassosJanela {
    // After KvNETw8.ini was read: the last run of the journal beside the ULT stamp.
    std::function<void()> UltimaExecucao;
    std::function<void()> Checa_Nome_ArqNet;          // activation step 10
    std::function<void()> inicializa_EXPWEBFolhas;    // activation step 11
    std::function<void()> Checa_Proxima_Atualizacao;  // activation step 13, after saving
    std::function<void()> Tique;                      // the rest of the one-second tick
    // Each tick, first: what a run in progress shows of itself (a cancel and its wait).
    std::function<void()> TiqueAtualizacao;
    // Leaving the program during a run: the run stops after the row in hand (any thread).
    std::function<void()> PedeParada;
    // Actions of buttons that later layers handle (BtAtualizar, BtCancelar, BtDiaTER ...).
    std::map<std::string, std::function<void()>> Botoes;
    // A character typed into the field `campo`: false discards it (the time fields' filter).
    std::function<bool(const std::string& campo, char tecla)> TeclaCampo;
    // The user leaves the field `campo`: false puts the focus back into it (invalid time).
    std::function<bool(const std::string& campo)> SaidaCampo;
};

class Tkvfini : public Formulario {
  public:
    static constexpr const char* CaptionPrograma = "KvNETw8 para Vardel V8 25.06.10";
    static constexpr const char* DicaBandeja =
        "KvNetw - Sincroniza Vardel - Folha de Pagamento Web";
    static constexpr std::array<const char*, 7> CodigosDia{"SEG", "TER", "QUA", "QUI",
                                                           "SEX", "SAB", "DOM"};
    enum Paginas { Principal = 0, Arquivos = 1, Programacao = 2, Progresso = 3 };

    // ModoExecucao from the first argument: its first 8 characters.
    static std::string Modo(const std::string& argumento) { return argumento.substr(0, 8); }

    // pastaPrograma: the folder of the executable (or --folder); modo: first argument.
    Tkvfini(Relogio& relogio, Mensagens& mensagens, std::string pastaPrograma, std::string modo);
    ~Tkvfini();

    // ---- events ----
    void FormShow();
    // False when a step failed (its message was shown and the rest skipped). The database
    // steps (10, 11) and what follows them run through ExecutaBancosAtivacao; while they run
    // elsewhere, an activation only refreshes the clock.
    bool FormActivate();
    // "Saída", the title bar, the session: the program ends. During a run the run is asked to
    // stop first and the program ends when it has concluded (SaidaPendente until then); the
    // same while the activation's database steps run elsewhere.
    void BtSaidaClick();
    void Minimizar1Click();
    void CoolTrayIcon1Click();
    void BtSalvarClick();
    void Timer1Timer();
    // A button pressed by name (mouse or keyboard); a button without an action does nothing.
    void Clica(const std::string& nomeBotao);

    // Date, weekday and clock labels, DataAtual and HoraAtual.
    void Atualiza_Data();
    // True while the activation sequence runs, its database steps elsewhere included (a dialog
    // it shows must not re-run it).
    bool Ativando() const { return ativando_; }

    // Runs the activation's database steps (the portal's location, the payrolls published on
    // the web: each opens the payroll data database), then the rest of the sequence. The
    // default runs both here, one after the other; a window gives one that runs the steps on a
    // thread of its own and the rest on the window's: a database that does not answer must not
    // stop the window's clock, its timer or its clicks.
    using Executor =
        std::function<void(std::function<void()> trabalho, std::function<void()> conclusao)>;
    Executor ExecutaBancosAtivacao;
    // The activation's database steps run elsewhere now: the settings and paths they read and
    // write are theirs, and the connections too (window thread).
    bool AtivandoBancos() const { return bancosAtivacao_; }
    // Runs `acao` now, or once the activation's database steps have concluded (window
    // thread): a run, a save.
    void DepoisDaAtivacao(std::function<void()> acao);
    // A message on the warning line instead of a dialog: "18:16 text" ("#" joins its two
    // lines). Any thread.
    void MostraAviso(const std::string& texto);

    // ---- configuration file and group file ----
    void Ler_ArqIni();
    void Salvar_ArqIni();
    // After a run: writes the ULT line (the stamp of the run) into KvNETw8.ini as it is on
    // disk now, every other line as the operator left it (a file gone is written whole).
    void Grava_ULT();
    void Ler_ArqGru();

    DiaProgramacao& Dia(const std::string& codigo);
    bool Fechado() const { return fechado_; }
    bool SaidaPendente() const { return saidaPendente_; }

    // ---- title strip and "Principal" ----
    Rotulo LbVersao;
    Rotulo LbData, LbDiaSem, LbHora;
    Rotulo LbDataUltAtu, LbHoraUltAtu, LbDiaSemUltAtu;
    // Under the last run's date: its outcome and counts, from the run journal (SituacaoAgente).
    Rotulo LbResultadoUltAtu;
    Rotulo LbDataProxAtu, LbHoraProxAtu, LbDiaSemProxAtu;
    Rotulo LbStatus;
    // ---- the warning line at the bottom of the window ----
    // A message nobody had to answer (of a run nobody started by hand, a run that could not
    // start), with the time it came; cleared when a run starts.
    Rotulo LbAviso;
    // ---- "Arquivos" ----
    CampoTexto EdIdeGru, EdArqDad, EdArqPar;
    // ---- "Programação" ----
    std::array<std::unique_ptr<DiaProgramacao>, 7> Dias;
    // ---- "Progresso" ----
    Rotulo LbStatus2, LbRegAlt, LbRegInc, LbMensagem;
    Rotulo LbIdent1, LbQuant1, LbIdent2, LbQuant2;
    Barra BrPerc1, BrPerc2;
    Rotulo LbNome1, LbNome2;
    Botao BtCancelar;
    Luz StVardelD, StVardelP, StVardelN;
    Rotulo LbVardelD, LbVardelP, LbVardelN;
    // ---- bottom strip ----
    Botao BtAtualizar, BtSalvar, BtSaida;

    // ---- shell state, grouped by who may write it ----
    // Three owners: the window's thread (events, the one-second tick); the activation's
    // database steps while AtivandoBancos() (on a thread of their own in the window); the run
    // between AtualizacaoNet::Inicia and Conclui (the export on a worker thread in the
    // window). The activation does nothing while Executando, and a run waits for the
    // activation's steps (DepoisDaAtivacao), so the owners never overlap; a reader on another
    // thread reads a field only while its owner is quiet. The controls above are guarded by
    // the form's mutex and may be set from any thread.

    // Written by the activation (window thread), fixed afterwards; read by every thread.
    std::string PastaPrograma;
    std::string ModoExecucao;  // at most 8
    // Written by the window's thread (the activation, and Inicia from the fields) and read by
    // the run, which works on them as copies from Inicia on.
    std::string ArquivoDados;
    std::string ArquivoParametros;
    // Written by the activation's database steps (Checa_Nome_ArqNet); read by the run.
    std::string ArquivoNet;
    // Window thread only: the tick.
    std::string HoraOcultar;  // at most 5
    bool OcultarArmado = false;
    DataHora DataAtual;     // today, refreshed by Atualiza_Data
    std::string HoraAtual;  // HH:MM, refreshed by Atualiza_Data
    // Window thread only: set by Inicia, cleared by Conclui; keeps a second run and the
    // activation off the run's fields.
    bool Executando = false;
    // Written by the run (its connections, from Inicia to Conclui); read by the run.
    bool ConexoesOK = false;
    // Any thread: the program is to end (a stop request, the window closed during a run): no
    // run starts.
    std::atomic<bool> ParadaPedida{false};

    // Set up once by the Agente before the window shows; called on the threads their
    // comments name.
    PassosJanela Passos;

    // ---- settings read from KvNETw8.ini: written by the activation (window thread) ----
    std::string BibliotecaCliente;  // ARQDLL; read by the run and the activation's steps
    std::string ArquivoNetLocal;    // ARQWOR; the portal's location step fills it when empty
    std::string TempoVisivel;       // MIN
    // Lines of KvNETw8.ini this version does not know; written back on save.
    std::vector<std::string> LinhasDesconhecidas;

    Relogio& relogio;
    Mensagens& mensagens;

  private:
    // Steps 1-9; false when a run in progress keeps the rest from running.
    bool Ativa(std::string& etapa);
    // Steps 10-13 through ExecutaBancosAtivacao.
    void AtivaBancos();
    void ConcluiAtivacao(const std::string& falha);
    std::string pastaExecutavel_;
    std::string argumento_;
    bool fechado_ = false;
    bool saidaPendente_ = false;
    bool ativando_ = false;
    // Window thread only.
    bool bancosAtivacao_ = false;
    bool ativacaoCompleta_ = false;
    std::vector<std::function<void()>> depoisDaAtivacao_;
};

}  // namespace kv
