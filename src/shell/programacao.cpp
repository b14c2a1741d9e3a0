#include "shell/programacao.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

#include "shell/kvuini.h"
#include "support/texto.h"
#include "support/xxuger.h"

namespace kv {

namespace {

constexpr std::size_t TamanhoHora = 5;
constexpr std::size_t TamanhoProximaHora = 8;

// Day code of each weekday number (1 = Sunday).
constexpr std::array<const char*, 8> CodigoDoDiaSemana{"",    "DOM", "SEG", "TER",
                                                       "QUA", "QUI", "SEX", "SAB"};

// The "<<" buttons: the day and the day above it on the page. Monday has none.
struct CopiaDia {
    std::string_view Dia;
    std::string_view Anterior;
};
constexpr std::array<CopiaDia, 6> CopiasDia{{{"TER", "SEG"},
                                             {"QUA", "TER"},
                                             {"QUI", "QUA"},
                                             {"SEX", "QUI"},
                                             {"SAB", "SEX"},
                                             {"DOM", "SAB"}}};

// The time fields that take only digits, ":" and backspace. The from-times of Wednesday to
// Sunday never had the filter; what they let through is cleaned when the field is left.
constexpr std::array<std::string_view, 16> CamposSoHoras{
    "EdDasSEG", "EdAsSEG",   "EdCadaSEG", "EdDasTER",  "EdAsTER", "EdCadaTER",
    "EdAsQUA",  "EdCadaQUA", "EdAsQUI",   "EdCadaQUI", "EdAsSEX", "EdCadaSEX",
    "EdAsSAB",  "EdCadaSAB", "EdAsDOM",   "EdCadaDOM"};

}  // namespace

AgendaSemanal::AgendaSemanal(Tkvfini& janela) : janela_(janela) {
    janela_.Passos.Checa_Proxima_Atualizacao = [this] { Checa_Proxima_Atualizacao(); };
    janela_.Passos.Tique = [this] { Tique(); };
    for (const auto& c : CopiasDia)
        janela_.Passos.Botoes["BtDia" + std::string(c.Dia)] = [this, dia = std::string(c.Dia)] {
            CopiaDiaAnterior(dia);
        };
    janela_.Passos.TeclaCampo = [this](const std::string& campo, char tecla) {
        return SoHorasKeyPress(campo, tecla);
    };
    janela_.Passos.SaidaCampo = [this](const std::string& campo) { return ChecaHoraExit(campo); };
}

AgendaSemanal::~AgendaSemanal() {
    janela_.Passos.Checa_Proxima_Atualizacao = nullptr;
    janela_.Passos.Tique = nullptr;
    for (const auto& c : CopiasDia) janela_.Passos.Botoes.erase("BtDia" + std::string(c.Dia));
    janela_.Passos.TeclaCampo = nullptr;
    janela_.Passos.SaidaCampo = nullptr;
}

// ---- next run ----

void AgendaSemanal::Identifica_DiaSem() {
    Identifica_DiaSem(estado_);
}

void AgendaSemanal::Identifica_DiaSem(EstadoAgenda& e) const {
    e.DiaSemanaCandidato = e.DataCandidata.DiaSemana();
    const DiaProgramacao& dia =
        janela_.Dia(CodigoDoDiaSemana[static_cast<std::size_t>(e.DiaSemanaCandidato)]);
    e.HoraCandidata = corta(dia.EdDas.Text(), TamanhoHora);
    e.HoraFinal = corta(dia.EdAs.Text(), TamanhoHora);
    e.Intervalo = corta(dia.EdCada.Text(), TamanhoHora);
}

bool AgendaSemanal::Checa_Proxima_Atualizacao(bool avisa) {
    // One reading of the clock for the date and the time, so that a computation across
    // midnight cannot mix yesterday's date with today's time.
    const DataHora agora = janela_.relogio.Agora();
    const std::string hora = corta(agora.HoraCompleta(), TamanhoHora);
    janela_.DataAtual = agora;
    janela_.HoraAtual = hora;

    // Worked on a copy: a failed computation leaves the next run as it was.
    EstadoAgenda e = estado_;
    e.DataCandidata = agora;
    Identifica_DiaSem(e);
    e.ProximaData = agora;
    e.ProximaHora.clear();
    e.UltimaHora.clear();
    bool achou = false;
    int dias = 1;
    try {
        // Today and the seven days after it: the only day with a from-time may be today's
        // weekday, next week.
        while (!achou && dias <= 8) {
            bool proximoDia = false;
            const bool outroDia = e.DataCandidata.DataMaiorQue(agora);
            if (outroDia && e.HoraCandidata.empty()) {
                // A later day without a from-time has no run: a blank next run would never
                // match a minute, and no run would ever start again.
                proximoDia = true;
            } else if (outroDia || e.HoraCandidata > hora) {
                e.ProximaData = e.DataCandidata;
                e.ProximaHora = corta(e.HoraCandidata, TamanhoProximaHora);
                achou = true;
            } else if (e.HoraCandidata <= e.HoraFinal && e.HoraCandidata >= e.UltimaHora) {
                e.UltimaHora = e.HoraCandidata;
                std::string soma = Soma_Horas(e.HoraCandidata, e.Intervalo);
                // An interval of a whole number of days (00:00) never gets past now: give
                // up on today instead of stepping forever.
                if (soma == e.HoraCandidata)
                    proximoDia = true;
                else
                    e.HoraCandidata = corta(soma, TamanhoHora);
            } else {
                proximoDia = true;
            }
            if (proximoDia) {
                e.DataCandidata = e.DataCandidata.MaisDias(1);
                Identifica_DiaSem(e);
                ++dias;
            }
        }
    } catch (const HoraInvalida& erro) {
        if (!avisa) return false;
        // Only the working day's own times are ever stepped: the from-time in the first
        // step, the interval in every step.
        const char* campo = erro.Hora() == e.HoraCandidata ? "das" : "a cada";
        janela_.mensagens.Mostra_Mensagem(cp1252("Hora inválida na programação de ") +
                                              NomeDiaSemana(e.DiaSemanaCandidato) + " (" + campo +
                                              " " + erro.Hora() + ")#" +
                                              cp1252("A próxima atualização não foi recalculada"),
                                          "S");
        return false;
    }
    estado_ = e;

    janela_.LbDataProxAtu.SetCaption(estado_.ProximaData.DataCurta());
    janela_.LbHoraProxAtu.SetCaption(estado_.ProximaHora);
    janela_.LbDiaSemProxAtu.SetCaption(NomeDiaSemana(estado_.DiaSemanaCandidato));
    janela_.Repintar();
    return true;
}

// ---- the tick ----

void AgendaSemanal::Tique() {
    // Text comparison on purpose: a hiding time past midnight (00:03) is smaller than a late
    // evening time, so such a window hides at once.
    if (janela_.OcultarArmado && janela_.HoraAtual > janela_.HoraOcultar) {
        janela_.OcultarArmado = false;
        janela_.Minimizar1Click();
    }
    if (janela_.Executando) return;
    // A run started inside an open message of the program would conclude inside it: the
    // minute is lost instead, for a while.
    if (DialogoSegura()) return;
    if (janela_.DataAtual.MesmaData(estado_.ProximaData) &&
        janela_.HoraAtual == estado_.ProximaHora) {
        IniciaProgramada();
        return;
    }
    if (Passou()) RecalculaPerdida();
}

bool AgendaSemanal::DialogoSegura() {
    if (!janela_.mensagens.Exibindo()) {
        dialogoDesde_.reset();
        return false;
    }
    const DataHora& agora = janela_.DataAtual;
    // A clock set back starts the count again.
    if (!dialogoDesde_ || agora.SegundosAte(*dialogoDesde_) > 0) dialogoDesde_ = agora;
    return dialogoDesde_->SegundosAte(agora) < LimiteDialogoAberto;
}

bool AgendaSemanal::Passou() const {
    if (janela_.DataAtual.DataMaiorQue(estado_.ProximaData)) return true;
    return janela_.DataAtual.MesmaData(estado_.ProximaData) &&
           janela_.HoraAtual > estado_.ProximaHora;
}

void AgendaSemanal::RecalculaPerdida() {
    // The minute went by without a start (the computer asleep, the clock moved, the window
    // busy, a run or a message in the way): it is not caught up, the schedule goes on from
    // now. Once a minute at most, and without a message: a time the computation refuses was
    // reported when the timetable was read or saved.
    const std::string minuto = janela_.DataAtual.DataCurta() + " " + janela_.HoraAtual;
    if (minuto == ultimoRecalculo_) return;
    ultimoRecalculo_ = minuto;
    Checa_Proxima_Atualizacao(false);
}

void AgendaSemanal::IniciaProgramada() {
    // The minute has sixty ticks; a run that ends within it (or that has not yet set
    // Executando) must not be started again.
    const std::string minuto = janela_.DataAtual.DataCurta() + " " + janela_.HoraAtual;
    if (minuto == ultimoInicio_ || !IniciaAtualizacao) return;
    ultimoInicio_ = minuto;
    try {
        IniciaAtualizacao();
    } catch (const std::exception& erro) {
        janela_.mensagens.Mostra_Mensagem(
            cp1252("Falha ao iniciar a atualização programada#") + erro.what(), "S");
        return;
    }
    if (!janela_.Executando) janela_.SetPagina(Tkvfini::Principal);
}

// ---- "Programação" page ----

bool AgendaSemanal::SoHorasKeyPress(const std::string& campo, char tecla) const {
    const bool filtrado =
        std::find(CamposSoHoras.begin(), CamposSoHoras.end(), campo) != CamposSoHoras.end();
    if (!filtrado) return true;
    return (tecla >= '0' && tecla <= '9') || tecla == ':' || tecla == '\b';
}

bool AgendaSemanal::ChecaHoraExit(CampoTexto& campo) {
    campo.SetText(Formata_Hora(campo.Text()));
    return Hora_Valida(campo.Text(), &janela_.mensagens);
}

bool AgendaSemanal::ChecaHoraExit(const std::string& nomeCampo) {
    for (auto& dia : janela_.Dias)
        for (CampoTexto* campo : {&dia->EdDas, &dia->EdAs, &dia->EdCada})
            if (campo->Nome() == nomeCampo) return ChecaHoraExit(*campo);
    return true;
}

void AgendaSemanal::Atualiza_dados_programacao(const std::string& dia,
                                               const std::string& diaAnterior) {
    DiaProgramacao& destino = janela_.Dia(dia);
    const DiaProgramacao& origem = janela_.Dia(diaAnterior);
    destino.CkDia.SetChecked(origem.CkDia.Checked());
    destino.EdDas.SetText(origem.EdDas.Text());
    destino.EdAs.SetText(origem.EdAs.Text());
    destino.EdCada.SetText(origem.EdCada.Text());
}

bool AgendaSemanal::CopiaDiaAnterior(const std::string& codigo) {
    for (const auto& c : CopiasDia) {
        if (c.Dia != codigo) continue;
        Atualiza_dados_programacao(std::string(c.Dia), std::string(c.Anterior));
        return true;
    }
    return false;
}

bool AgendaSemanal::BtDiaClick(const std::string& nomeBotao) {
    constexpr std::string_view prefixo = "BtDia";
    if (!nomeBotao.starts_with(prefixo)) return false;
    const Controle* botao = janela_.Procura(nomeBotao);
    if (botao == nullptr || !botao->Enabled()) return false;
    return CopiaDiaAnterior(nomeBotao.substr(prefixo.size()));
}

}  // namespace kv
