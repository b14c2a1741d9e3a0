#include "shell/situacao.h"

#include <cstdio>
#include <tuple>

#include "shell/kvuini.h"
#include "support/texto.h"
#include "support/xxuger.h"

namespace kv {

namespace {

// A long database message would make a tooltip or a balloon of many lines.
std::string Curto(std::string s, std::size_t n) {
    if (s.size() > n) s = s.substr(0, n - 3) + "...";
    return s;
}

std::string Minuto(const DataHora& d) {
    return d.DataCurta() + " " + d.HoraCompleta().substr(0, 5);
}

// "DD/MM/AAAA HH:MM" as the labels of the last run hold it; nothing when it is not that.
std::optional<DataHora> LeMinuto(const std::string& s) {
    int dia = 0, mes = 0, ano = 0, hora = 0, minuto = 0;
    char fim = 0;
    if (s.size() != 16 || std::sscanf(s.c_str(), "%2d/%2d/%4d %2d:%2d%c", &dia, &mes, &ano, &hora,
                                      &minuto, &fim) != 5)
        return std::nullopt;
    return DataHora{ano, mes, dia, hora, minuto, 0};
}

bool Depois(const DataHora& a, const DataHora& b) {
    return std::tie(a.Ano, a.Mes, a.Dia, a.Hora, a.Minuto) >
           std::tie(b.Ano, b.Mes, b.Dia, b.Hora, b.Minuto);
}

EstadoIcone EstadoDe(const ExecucaoRegistrada& e) {
    if (e.Falhou()) return EstadoIcone::Falha;
    return e.Cancelada() ? EstadoIcone::Cancelada : EstadoIcone::OK;
}

}  // namespace

std::optional<Cor> CorDoSelo(EstadoIcone estado) {
    switch (estado) {
        case EstadoIcone::OK:
            return Cor{0, 150, 0};
        case EstadoIcone::Executando:
            return Cor{0, 120, 215};
        case EstadoIcone::Falha:
            return Cor{220, 0, 0};
        case EstadoIcone::Cancelada:  // neither the green of a run that went well nor red
            return Cor{110, 110, 110};
        case EstadoIcone::SemHistorico:
            break;
    }
    return std::nullopt;
}

std::string LinhaUltimaExecucao(const ExecucaoRegistrada& e) {
    if (e.desfecho == Desfecho::Interrompida)
        return TextoDesfecho(e.desfecho) +
               cp1252(" - o programa parou antes do fim; as linhas não tratadas estão na fila");
    return TextoDesfecho(e.desfecho) + " - " + ContagemExecucao(e);
}

SituacaoAgente::SituacaoAgente(Tkvfini& janela, EventosAtualizacao& eventos)
    : janela_(janela), eventos_(eventos) {
    eventos_.Observa(this);
    janela_.Observa(this);
}

SituacaoAgente::~SituacaoAgente() {
    janela_.DeixaDeObservar(this);
    eventos_.DeixaDeObservar(this);
}

void SituacaoAgente::Muda() {
    if (AoMudar) AoMudar();
}

void SituacaoAgente::MostraUltima(const std::optional<ExecucaoRegistrada>& e) {
    janela_.LbResultadoUltAtu.SetCaption(e ? LinhaUltimaExecucao(*e) : std::string());
    janela_.LbResultadoUltAtu.SetColor(e ? CorExecucao(*e) : cores::Preto);
}

void SituacaoAgente::LeUltima() {
    // Back only as far as the last run that ended well or failed: a cancelled run tells
    // neither, and the balloons compare with that one.
    const auto referencia = [](const ExecucaoRegistrada& e) {
        return e.Concluida() && !e.Cancelada();
    };
    const auto execucoes =
        LeHistoricoRecente(janela_.PastaPrograma, [&](const std::vector<ExecucaoRegistrada>& v) {
            for (const auto& e : v)
                if (referencia(e)) return true;
            return false;
        });
    std::optional<ExecucaoRegistrada> ultima;
    std::optional<bool> falhou;
    for (auto it = execucoes.rbegin(); it != execucoes.rend() && !falhou; ++it) {
        if (!it->Concluida()) continue;
        if (!ultima) ultima = *it;
        if (referencia(*it)) falhou = it->Falhou();
    }
    {
        std::lock_guard lock(mutex_);
        // A run of this program the journal could not take is still the last one.
        if (ultima_ &&
            (!ultima || Depois(ultima_->Inicio, ultima->Inicio) || ultima_->Id == ultima->Id)) {
            ultima = ultima_;
        } else {
            if (falhou) ultimaFalhou_ = *falhou;
            ultima_ = ultima;
            if (estado_ != EstadoIcone::Executando)
                estado_ = ultima ? EstadoDe(*ultima) : EstadoIcone::SemHistorico;
        }
    }

    // The date above and the outcome below must be of one run. ULT is the last run that
    // concluded; the journal knows a later one that never did (killed, power cut) or whose
    // ULT could not be written: its start is the last run's date. A journal that does not
    // hold the run of ULT has no outcome to show for it.
    const std::string ult = janela_.LbDataUltAtu.Caption() + " " + janela_.LbHoraUltAtu.Caption();
    if (ultima && Minuto(ultima->Inicio) != ult) {
        const auto stamp = LeMinuto(ult);
        if (!stamp || Depois(ultima->Inicio, *stamp)) {
            janela_.LbDataUltAtu.SetCaption(Formata_Data(ultima->Inicio.DataCurta()));
            janela_.LbHoraUltAtu.SetCaption(ultima->Inicio.HoraCompleta().substr(0, 5));
            janela_.LbDiaSemUltAtu.SetCaption(NomeDiaSemana(ultima->Inicio.DiaSemana()));
        } else {
            ultima.reset();
        }
    }
    MostraUltima(ultima);
    Muda();
}

EstadoIcone SituacaoAgente::Estado() const {
    std::lock_guard lock(mutex_);
    return estado_;
}

std::optional<ExecucaoRegistrada> SituacaoAgente::Ultima() const {
    std::lock_guard lock(mutex_);
    return ultima_;
}

std::string SituacaoAgente::Dica() const {
    // The window's controls first: never with this object's lock held.
    std::string proxima = janela_.LbDataProxAtu.Caption();
    const std::string hora = janela_.LbHoraProxAtu.Caption();
    if (!hora.empty()) proxima += " " + hora;

    std::string estado;
    {
        std::lock_guard lock(mutex_);
        switch (estado_) {
            case EstadoIcone::Executando:
                if (cancelando_ && !cancelamento_.empty()) {
                    estado = cancelamento_;
                    break;
                }
                estado = cp1252("Atualização em andamento");
                // The group, what it handles (subgroup, employee, company) and the row.
                if (!grupo_.empty()) {
                    estado += ": " + grupo_;
                    if (!nome_.empty()) estado += " - " + Curto(nome_, 60);
                    const std::string& linha = subLinha_.empty() ? linha_ : subLinha_;
                    if (!linha.empty()) estado += ", registro " + linha;
                }
                break;
            case EstadoIcone::OK:
            case EstadoIcone::Falha:
            case EstadoIcone::Cancelada:
                estado = cp1252("Última atualização: ") + Minuto(ultima_->Inicio) + " - " +
                         ResumoExecucao(*ultima_);
                if (estado_ == EstadoIcone::Falha && !ultima_->Falhas.empty())
                    estado += "\n" + Curto(TextoOcorrencia(ultima_->Falhas.front()), 120);
                break;
            case EstadoIcone::SemHistorico:
                estado = cp1252("Nenhuma atualização registrada");
                break;
        }
    }
    std::string dica = std::string(Tkvfini::DicaBandeja) + "\n" + estado;
    if (!proxima.empty()) dica += cp1252("\nPróxima atualização: ") + proxima;
    return dica;
}

void SituacaoAgente::InicioAtualizacao(const ExecucaoRegistrada&) {
    {
        std::lock_guard lock(mutex_);
        estado_ = EstadoIcone::Executando;
        cancelando_ = false;
        grupo_.clear();
        nome_.clear();
        linha_.clear();
        subLinha_.clear();
        cancelamento_.clear();
    }
    Muda();
}

void SituacaoAgente::CancelamentoAtualizacao(const ExecucaoRegistrada&) {
    {
        std::lock_guard lock(mutex_);
        cancelando_ = true;
        cancelamento_ = janela_.LbStatus2.Caption();
    }
    Muda();
}

void SituacaoAgente::FimAtualizacao(const ExecucaoRegistrada& e) {
    std::optional<Balao> balao;
    {
        std::lock_guard lock(mutex_);
        ultima_ = e;
        estado_ = EstadoDe(e);
        cancelando_ = false;
        // A cancelled run neither failed nor ended well: the next balloon compares with the
        // run before it.
        if (!e.Cancelada()) {
            const bool falhou = e.Falhou();
            if (falhou != ultimaFalhou_) {
                std::string texto = ResumoExecucao(e);
                if (falhou) {
                    if (!e.Falhas.empty())
                        texto += "\n" + Curto(TextoOcorrencia(e.Falhas.front()), 200);
                    balao = Balao{cp1252("Falha na última Atualização"), texto, true};
                } else {
                    balao = Balao{cp1252("Atualização OK"),
                                  cp1252("As atualizações voltaram a funcionar.\n") + texto, false};
                }
            }
            ultimaFalhou_ = falhou;
        }
    }
    MostraUltima(e);
    Muda();
    if (balao && AoNotificar) AoNotificar(*balao);
}

void SituacaoAgente::ControleAlterado(const EstadoControle& e) {
    const std::string& n = e.Nome;
    {
        std::lock_guard lock(mutex_);
        std::string* campo = n == "LbMensagem"                 ? &grupo_
                             : n == "LbNome1"                  ? &nome_
                             : n == "LbQuant1"                 ? &linha_
                             : n == "LbQuant2"                 ? &subLinha_
                             : n == "LbStatus2" && cancelando_ ? &cancelamento_
                                                               : nullptr;
        if (campo != nullptr)
            *campo = e.Texto;
        else if (n != "LbDataProxAtu" && n != "LbHoraProxAtu")
            return;
    }
    Muda();
}

}  // namespace kv
