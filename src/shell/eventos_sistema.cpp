/*
 * Writes an event when an update run fails and when the first good run follows a failure; good
 * runs in a row write nothing. The end of a run is compared with the outcome of the one before,
 * which is remembered in memory and looked up in the journal the first time. The text is built
 * from the journal's own wording, masked, and handed to the `grava_` function, which may be the
 * caller's or the system log.
 */
#include "shell/eventos_sistema.h"

#include <utility>

#include "support/texto.h"

namespace kv {

namespace {

// At most this many failure lines in one event: the journal holds them all.
constexpr std::size_t MaximoOcorrencias = 20;

std::string Mascara(std::string texto, const std::vector<std::string>& segredos) {
    for (const auto& s : segredos) {
        // An empty secret would match at every position and fill the text with masks.
        if (s.empty()) continue;
        // The search goes on after the four asterisks just written; otherwise a secret made of
        // asterisks would be found in its own mask without end.
        for (auto p = texto.find(s); p != std::string::npos; p = texto.find(s, p + 4))
            texto.replace(p, s.size(), "****");
    }
    return texto;
}

}  // namespace

RegistroEventosSistema::RegistroEventosSistema(std::string pastaPrograma,
                                               std::function<std::vector<std::string>()> segredos,
                                               Grava grava)
    : pasta_(std::move(pastaPrograma)), segredos_(std::move(segredos)), grava_(std::move(grava)) {
    // Where the system has no event log (it goes with the service manager), nothing to do: not
    // even the journal read.
    if (!grava_ && plataforma::kServicoDoSistema)
        grava_ = [](plataforma::TipoEvento tipo, plataforma::IdEvento id, const std::string& t) {
            plataforma::RegistraEvento(NomeServicoSistema, tipo, id, t);
        };
}

bool RegistroEventosSistema::AnteriorFalhou(const ExecucaoRegistrada& atual) {
    if (!anteriorFalhou_) {
        const auto conta = [&](const ExecucaoRegistrada& e) {
            // The run now ending may already be in the journal, so it is left out by its id;
            // cancelled runs say nothing about failure or recovery.
            return e.Id != atual.Id && e.Concluida() && !e.Cancelada();
        };
        const auto execucoes = LeHistoricoRecente(pasta_, [&](const auto& lidas) {
            for (const auto& e : lidas)
                if (conta(e)) return true;
            return false;
        });
        // With no earlier run to go by, the answer is that nothing had failed, so a first good run
        // writes no event.
        anteriorFalhou_ = false;
        // The list comes oldest first, so it is walked from the end to find the latest run that
        // counts.
        for (auto e = execucoes.rbegin(); e != execucoes.rend(); ++e) {
            if (!conta(*e)) continue;
            anteriorFalhou_ = e->Falhou();
            break;
        }
    }
    return *anteriorFalhou_;
}

void RegistroEventosSistema::FimAtualizacao(const ExecucaoRegistrada& e) {
    // A cancelled run neither failed nor ended well.
    if (!grava_ || !e.Concluida() || e.Cancelada()) return;
    std::lock_guard lock(mutex_);
    // Must be asked before anteriorFalhou_ takes this run's outcome, which is stored even when no
    // event is written.
    const bool antes = AnteriorFalhou(e);
    const bool falhou = e.Falhou();
    anteriorFalhou_ = falhou;
    if (!falhou && !antes) return;

    std::string texto = cp1252(falhou ? "Falha na última Atualização\n"
                                      : "Atualização OK\nAs atualizações voltaram a funcionar.\n");
    texto += ResumoExecucao(e) + "\n";
    // With 25 failures, 20 lines are written and then "(e mais 5)".
    for (std::size_t i = 0; i < e.Falhas.size() && i < MaximoOcorrencias; ++i)
        texto += TextoOcorrencia(e.Falhas[i]) + "\n";
    if (e.Falhas.size() > MaximoOcorrencias)
        texto += "(e mais " + std::to_string(e.Falhas.size() - MaximoOcorrencias) + ")\n";
    texto += cp1252("Início: ") + e.Inicio.DataCurta() + " " + e.Inicio.HoraCompleta() + " (" +
             TextoGatilho(e.gatilho) + ")\nPasta do programa: " + pasta_;
    // The secrets are asked for at this moment and masked over the finished text, so the folder
    // and the failure messages are covered too. The mutex is still held here and is not recursive:
    // grava_ must not call back into FimAtualizacao.
    grava_(falhou ? plataforma::TipoEvento::Erro : plataforma::TipoEvento::Informacao,
           falhou ? plataforma::EventoFalha : plataforma::EventoVoltouAFuncionar,
           Mascara(texto, segredos_ ? segredos_() : std::vector<std::string>{}));
}

}  // namespace kv
