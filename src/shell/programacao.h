// The weekly timetable: the next-run computation, the scheduled start and automatic hiding of
// the one-second tick, and the behaviour of the fields and buttons of the "Programação" page.
//
// The timetable itself lives in the window's controls (CkDia/EdDas/EdAs/EdCada + day code);
// AgendaSemanal only reads them. All times are compared as HH:MM texts, never as numbers.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/relogio.h"

namespace kv {

class CampoTexto;
class Tkvfini;

// The schedule state. The working fields keep what the last successful computation left.
struct EstadoAgenda {
    DataHora ProximaData;        // date of the next run
    std::string ProximaHora;     // at most 8; empty when that day's from-time is empty
    DataHora DataCandidata;      // working date
    std::string HoraCandidata;   // at most 5, working time
    std::string HoraFinal;       // at most 5, to-time of the working day
    std::string Intervalo;       // at most 5, interval of the working day
    std::string UltimaHora;      // at most 5, last working time stepped from
    int DiaSemanaCandidato = 0;  // weekday of DataCandidata, 1 = Sunday .. 7 = Saturday
};

class AgendaSemanal {
  public:
    // Installs itself in the window's steps (Checa_Proxima_Atualizacao, Tique, the "<<"
    // buttons BtDiaTER .. BtDiaDOM, TeclaCampo, SaidaCampo); the destructor removes them. The
    // window must outlive the agenda.
    explicit AgendaSemanal(Tkvfini& janela);
    ~AgendaSemanal();
    AgendaSemanal(const AgendaSemanal&) = delete;
    AgendaSemanal& operator=(const AgendaSemanal&) = delete;

    // Starts a scheduled run (the run driver's Atualiza_NET). Empty: the timetable starts
    // nothing. A driver that runs the export elsewhere must set janela.Executando before it
    // returns, and return to page "Principal" itself when that run ends.
    std::function<void()> IniciaAtualizacao;

    // ---- next run ----
    // Loads the working day of DataCandidata: its weekday and its three times.
    void Identifica_DiaSem();
    // Computes the next run from the clock and shows it (LbDataProxAtu, LbHoraProxAtu,
    // LbDiaSemProxAtu). A later day without a from-time is passed over. A time of the
    // timetable that is not a time of day is reported (unless `avisa` is false) in one
    // message naming the time and the day; the next run and its labels then stay as they were
    // and the result is false.
    bool Checa_Proxima_Atualizacao(bool avisa = true);
    const EstadoAgenda& Estado() const { return estado_; }

    // ---- the tick, after Atualiza_Data ----
    // Hides the window when its visible time is over; unless a run is in progress or a message
    // of the program has been open for less than LimiteDialogoAberto, starts the scheduled run
    // at its minute, once per minute however many ticks the minute holds. A next run the clock
    // has passed without starting it is computed again from now.
    // When IniciaAtualizacao returns with the run already over (Executando false) page
    // "Principal" is shown here; a run still going on shows it at its own end.
    void Tique();
    // How long (seconds) an open dialog of the program holds the timetable: a dialog the
    // operator forgot must not keep an unattended machine from running. The window's own
    // visible time is as long.
    static constexpr long long LimiteDialogoAberto = 5 * 60;

    // ---- "Programação" page ----
    // Key filter of the time fields: true when `tecla` may go into the field named `campo`
    // ("EdDasSEG" ...). Fields without the filter accept every key.
    bool SoHorasKeyPress(const std::string& campo, char tecla) const;
    // Leaving a time field: its text is formatted as HH:MM; false (after "Hora inválida !!!")
    // when the result is no time of day, and the focus must go back into the field. A name
    // that is no time field is left alone (true).
    bool ChecaHoraExit(CampoTexto& campo);
    bool ChecaHoraExit(const std::string& nomeCampo);
    // Copies the check box and the three times of `diaAnterior` into `dia` (day codes).
    void Atualiza_dados_programacao(const std::string& dia, const std::string& diaAnterior);
    // "<<" of a day (TER .. DOM): copies the day above it. False for SEG or an unknown code.
    bool CopiaDiaAnterior(const std::string& codigo);
    // BtDiaTERClick .. BtDiaDOMClick by button name; false when the name is no such button or
    // the button is disabled.
    bool BtDiaClick(const std::string& nomeBotao);

  private:
    void Identifica_DiaSem(EstadoAgenda& e) const;
    void IniciaProgramada();
    // The clock is past the next run.
    bool Passou() const;
    // A message of the program is open, and has been for less than LimiteDialogoAberto.
    bool DialogoSegura();
    void RecalculaPerdida();

    Tkvfini& janela_;
    EstadoAgenda estado_;
    // Date and minute ("DD/MM/AAAA HH:MM") of the last scheduled start.
    std::string ultimoInicio_;
    // Date and minute of the last computation for a missed run.
    std::string ultimoRecalculo_;
    // Since when a message of the program has been seen open (window thread).
    std::optional<DataHora> dialogoDesde_;
};

}  // namespace kv
