/*
 * Keeps the record of the update run in progress and passes its steps on to the registered
 * observers. Inicio opens the record, the calls that follow add groups, warnings and failures to
 * it, and Fim fills in the outcome and the counts and closes it; outside a run those calls are
 * dropped. It also listens to the window's database lights and turns a light in trouble into a
 * failure of the run. The record, the flag of a run in progress and the observer list share one
 * mutex, and observers are called on copies after the block that locked it has ended.
 */
#include "shell/eventos_atualizacao.h"

#include <algorithm>
#include <cstdio>

#include "engine/ExportContext.h"
#include "shell/atualizacao.h"
#include "shell/kvuini.h"
#include "shell/marca_execucao.h"

namespace kv {

namespace {

// `cancelada` matters only with OK: an export that ended well but was cut short becomes Cancelada,
// while a result of Cancelada becomes CanceladaAntes. Nenhum ends as Erro, like a real error.
Desfecho DesfechoDe(ResultadoAtualizacao r, bool cancelada) {
    switch (r) {
        case ResultadoAtualizacao::OK:
            return cancelada ? Desfecho::Cancelada : Desfecho::OK;
        case ResultadoAtualizacao::Falha:
            return Desfecho::BancoIndisponivel;
        case ResultadoAtualizacao::Recusas:
            return Desfecho::Recusas;
        case ResultadoAtualizacao::Cancelada:
            return Desfecho::CanceladaAntes;
        case ResultadoAtualizacao::PastaOcupada:
            return Desfecho::PastaOcupada;
        case ResultadoAtualizacao::Erro:
        case ResultadoAtualizacao::Nenhum:
            break;
    }
    return Desfecho::Erro;
}

bool EhLuzDeBanco(const std::string& nome) {
    return nome == "StVardelD" || nome == "StVardelP" || nome == "StVardelN";
}

}  // namespace

EventosAtualizacao::EventosAtualizacao() = default;

EventosAtualizacao::~EventosAtualizacao() {
    if (janela_ != nullptr) janela_->DeixaDeObservar(this);
}

void EventosAtualizacao::Observa(ObservadorAtualizacao* observador) {
    std::lock_guard lock(mutex_);
    observadores_.push_back(observador);
}

void EventosAtualizacao::DeixaDeObservar(ObservadorAtualizacao* observador) {
    std::lock_guard lock(mutex_);
    std::erase(observadores_, observador);
}

void EventosAtualizacao::Acompanha(Tkvfini& janela) {
    // Leaves the window watched before, so that its lights no longer feed the run.
    if (janela_ != nullptr) janela_->DeixaDeObservar(this);
    janela_ = &janela;
    janela.Observa(this);
}

void EventosAtualizacao::DefineOrigem(OrigemAtualizacao origem) {
    std::lock_guard lock(mutex_);
    origem_ = origem;
}

template <class F>
void EventosAtualizacao::ParaCada(F f) {
    // The list and the record are copied under the lock and the calls made after it is released,
    // so a slow observer does not hold up the other threads, and one that registers or leaves
    // during its call does not disturb the loop. Such a change counts from the next round on.
    std::vector<ObservadorAtualizacao*> copia;
    ExecucaoRegistrada execucao;
    {
        std::lock_guard lock(mutex_);
        copia = observadores_;
        execucao = execucao_;
    }
    for (auto* o : copia) f(*o, execucao);
}

// Reads origem_ and advances sequencia_, so the caller must hold the mutex. For 5 March 2024 at
// 08:07:09, process 1234 and the first run, the id is "20240305-080709-1234-1"; the counter keeps
// two runs of the same second apart.
ExecucaoRegistrada EventosAtualizacao::Nova(const DataHora& agora, bool agendada,
                                            const std::string& modo) {
    ExecucaoRegistrada e;
    char id[64];
    std::snprintf(id, sizeof id, "%04d%02d%02d-%02d%02d%02d-%ld-%u", agora.Ano % 10000,
                  agora.Mes % 100, agora.Dia % 100, agora.Hora % 100, agora.Minuto % 100,
                  agora.Segundo % 100, MarcaExecucao::Processo(), ++sequencia_);
    e.Id = id;
    e.Inicio = agora;
    e.Modo = modo;
    switch (origem_) {
        case OrigemAtualizacao::Run:
            e.gatilho = Gatilho::Run;
            break;
        case OrigemAtualizacao::Servico:
            e.gatilho = Gatilho::Servico;
            break;
        case OrigemAtualizacao::Resync:
            e.gatilho = Gatilho::Resync;
            break;
        // The other origins decide the trigger by themselves; `agendada` is looked at just for the
        // window.
        case OrigemAtualizacao::Janela:
            e.gatilho = agendada ? Gatilho::Programacao : Gatilho::Operador;
            break;
    }
    return e;
}

void EventosAtualizacao::Inicio(const DataHora& agora, bool agendada, const std::string& modo) {
    {
        std::lock_guard lock(mutex_);
        execucao_ = Nova(agora, agendada, modo);
        inicio_ = std::chrono::steady_clock::now();
        // Forgets what the lights did in the last run, so that a database still failing is
        // reported again in this one.
        luzes_.clear();
        emAndamento_ = true;
    }
    ParaCada([](ObservadorAtualizacao& o, const ExecucaoRegistrada& e) { o.InicioAtualizacao(e); });
}

// Works on a record of its own: execucao_ and emAndamento_ stay as they are, so Atual still gives
// the last run that did start. It does use up a number of the sequence.
void EventosAtualizacao::NaoIniciada(const DataHora& agora, bool agendada,
                                     const std::string& modo) {
    std::vector<ObservadorAtualizacao*> copia;
    ExecucaoRegistrada e;
    {
        std::lock_guard lock(mutex_);
        e = Nova(agora, agendada, modo);
        e.desfecho = Desfecho::PastaOcupada;
        copia = observadores_;
    }
    for (auto* o : copia) o->AtualizacaoNaoIniciada(e);
}

void EventosAtualizacao::Cancelamento() {
    {
        std::lock_guard lock(mutex_);
        if (!emAndamento_) return;
    }
    ParaCada([](ObservadorAtualizacao& o, const ExecucaoRegistrada& e) {
        o.CancelamentoAtualizacao(e);
    });
}

void EventosAtualizacao::Aviso(const std::string& texto) {
    {
        std::lock_guard lock(mutex_);
        if (!emAndamento_) return;
        // Stored before the observers are told, so the record they get already holds this warning.
        execucao_.Avisos.push_back(texto);
    }
    ParaCada([&texto](ObservadorAtualizacao& o, const ExecucaoRegistrada& e) {
        o.AvisoAtualizacao(e, texto);
    });
}

// No observer is told of a group; the pairs travel in the record and are seen at the next
// notification.
void EventosAtualizacao::Grupo(const std::string& codigo, int linhas) {
    std::lock_guard lock(mutex_);
    if (emAndamento_) execucao_.LinhasPorGrupo.emplace_back(codigo, linhas);
}

void EventosAtualizacao::Recusa(const std::string& banco, const std::string& tabela,
                                const std::string& chave, const std::string& mensagem) {
    Ocorrencia({OcorrenciaExecucao::Tipo::Recusa, banco, {}, tabela, chave, mensagem});
}

void EventosAtualizacao::Ocorrencia(const OcorrenciaExecucao& o) {
    {
        std::lock_guard lock(mutex_);
        if (!emAndamento_) return;
        execucao_.Falhas.push_back(o);
    }
    ParaCada([&o](ObservadorAtualizacao& obs, const ExecucaoRegistrada& e) {
        obs.OcorrenciaAtualizacao(e, o);
    });
}

void EventosAtualizacao::Fim(ResultadoAtualizacao resultado, const std::string& erro,
                             const ExportContext& ctx, std::size_t recusados) {
    {
        std::lock_guard lock(mutex_);
        if (!emAndamento_) return;
    }
    // Must come before emAndamento_ is cleared, since Ocorrencia drops what arrives outside a run.
    // The observers thus hear the error first and the end after it.
    if (!erro.empty()) Ocorrencia({OcorrenciaExecucao::Tipo::Erro, {}, {}, {}, {}, erro});
    {
        std::lock_guard lock(mutex_);
        ExecucaoRegistrada& e = execucao_;
        e.desfecho = DesfechoDe(resultado, ctx.Cancelado);
        // Measured on the steady clock, so a change of the system time during the run does not
        // alter it. Fractions are cut: 59.9 seconds give 59.
        e.Duracao = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::steady_clock::now() - inicio_)
                                          .count());
        e.Lidos = ctx.QtdeLidos;
        e.Tratados = ctx.QtdeTratados;
        e.Incluidos = ctx.QtdeIncluidos;
        e.Alterados = ctx.QtdeAlterados;
        e.Recusados = static_cast<int>(recusados);
        // Cleared before the observers are told: EmAndamento already answers false inside
        // FimAtualizacao, and a second Fim does nothing.
        emAndamento_ = false;
    }
    ParaCada([](ObservadorAtualizacao& o, const ExecucaoRegistrada& e) { o.FimAtualizacao(e); });
}

bool EventosAtualizacao::EmAndamento() const {
    std::lock_guard lock(mutex_);
    return emAndamento_;
}

ExecucaoRegistrada EventosAtualizacao::Atual() const {
    std::lock_guard lock(mutex_);
    return execucao_;
}

// Reports each database light at most once per run. Yellow without a tooltip makes it Pendente,
// and yellow with one reports it with the tooltip as the message. Red after Pendente reports it
// with whatever tooltip it has, while red with nothing pending is ignored.
void EventosAtualizacao::ControleAlterado(const EstadoControle& estado) {
    if (estado.Tipo != TipoControle::Luz || !EhLuzDeBanco(estado.Nome)) return;
    OcorrenciaExecucao o;
    {
        std::lock_guard lock(mutex_);
        if (!emAndamento_ || janela_ == nullptr) return;
        // A light turns yellow first and gets its reason next; one closed again (red) without
        // a reason is still reported.
        EstadoLuz& luz = luzes_[estado.Nome];
        const bool amarela = estado.Color == cores::Amarelo;
        if (luz == EstadoLuz::Relatada) return;
        if (amarela && estado.Dica.empty()) {
            luz = EstadoLuz::Pendente;
            return;
        }
        if (!amarela && !(estado.Color == cores::Vermelho && luz == EstadoLuz::Pendente)) return;
        luz = EstadoLuz::Relatada;
        o.tipo = OcorrenciaExecucao::Tipo::Banco;
        o.Banco = estado.Nome.substr(2);  // StVardelN -> VardelN
        // The label named after the light, LbVardelN for StVardelN, shows the file; without such a
        // label Arquivo stays empty.
        if (const auto* r = dynamic_cast<const Rotulo*>(janela_->Procura("Lb" + o.Banco)))
            o.Arquivo = r->Caption();
        o.Mensagem = estado.Dica;
    }
    // Called after the block above has released the lock, since it goes on to call the observers.
    Ocorrencia(o);
}

}  // namespace kv
