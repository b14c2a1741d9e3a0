#include "db/commits_em_grupo.h"

#include <algorithm>
#include <optional>

#include "fb/conexao.h"

namespace kv {

CommitsEmGrupo::CommitsEmGrupo(Conexao& portal, Conexao& folha) : portal_(portal), folha_(folha) {}

CommitsEmGrupo::~CommitsEmGrupo() {
    Encerra();
}

void CommitsEmGrupo::Inicia(bool simulacao) {
    Encerra();
    portal_.IniciaTransacaoUnica();
    folha_.IniciaTransacaoUnica();
    ativo_ = true;
    simulacao_ = simulacao;
    linhaAberta_ = false;
    envioFalhou_ = false;
    grupos_ = 0;
    maiorEspera_ = {};
    maiorCommit_ = {};
    custoPorComando_ = 0;
}

namespace {

// Since when the open group holds writes (the first of its statements on either side).
std::optional<std::chrono::steady_clock::time_point> Desde(const Conexao& a, const Conexao& b) {
    std::optional<std::chrono::steady_clock::time_point> desde = a.PendentesDesde();
    if (const auto d = b.PendentesDesde(); d && (!desde || *d < *desde)) desde = d;
    return desde;
}

}  // namespace

void CommitsEmGrupo::InicioDeLinha() noexcept {
    if (!ativo_) return;
    // Held portal writes are undone by their holder: no savepoint (a round trip) for them.
    if (adiadas_)
        adiadas_->AbreLinha();
    else
        portal_.MarcaLinha();
    folha_.MarcaLinha();
    linhaAberta_ = true;
}

void CommitsEmGrupo::DesfazLinha() {
    if (!ativo_ || !linhaAberta_) return;
    if (!adiadas_) {
        portal_.VoltaLinha();
    } else if (!adiadas_->DescartaLinha()) {
        throw ErroBanco("O portal n\xE3o desfez as escritas da linha da fila");
    }
    folha_.VoltaLinha();
}

bool CommitsEmGrupo::PreparaEspera(bool noPortal, bool naFolha) {
    if (!ativo_ || simulacao_) return false;
    if (!(noPortal && portal_.PodeEsperar()) && !(naFolha && folha_.PodeEsperar())) return false;
    Confirma();
    portal_.EsperaNaProxima();
    folha_.EsperaNaProxima();
    return true;
}

void CommitsEmGrupo::PontoDeGrupo() {
    if (linhaAberta_ && adiadas_) adiadas_->FechaLinha();
    linhaAberta_ = false;
    if (!ativo_ || simulacao_) return;
    // A row that waited on a lock is committed alone: the next rows go back to never waiting.
    if (portal_.EmEspera() || folha_.EmEspera()) {
        Confirma();
        return;
    }
    std::size_t comandos = portal_.ComandosPendentes() + folha_.ComandosPendentes();
    auto desde = Desde(portal_, folha_);
    if (adiadas_) {
        comandos += adiadas_->Pendentes();
        if (const auto d = adiadas_->Desde(); d && (!desde || *d < *desde)) desde = d;
    }
    if (comandos == 0) return;
    if (comandos >= Limites.comandos) {
        Confirma();
        return;
    }
    if (!desde) return;
    // Other programs wait on the group's locks until its commit ends, and with forced writes a
    // commit writes every page its group changed: what the commit is expected to take counts.
    const std::chrono::duration<double, std::milli> previsto(custoPorComando_ *
                                                             static_cast<double>(comandos));
    if (std::chrono::steady_clock::now() - *desde + previsto >= Limites.tempo) Confirma();
}

void CommitsEmGrupo::EnviaAdiadas() {
    if (!adiadas_ || enviando_) return;
    enviando_ = true;
    try {
        adiadas_->Envia();
    } catch (...) {
        enviando_ = false;
        envioFalhou_ = true;
        throw;
    }
    enviando_ = false;
}

void CommitsEmGrupo::Confirma() {
    if (!ativo_ || simulacao_) return;
    linhaAberta_ = false;
    // The held writes belong to the group: sent before anything is committed (a row met
    // another program's lock while they are sent commits the rows before it from in here).
    EnviaAdiadas();
    using Relogio = std::chrono::steady_clock;
    const std::size_t comandos = portal_.ComandosPendentes() + folha_.ComandosPendentes();
    const auto desde = Desde(portal_, folha_);
    if (comandos > 0 && Observador) Observador(MomentoCommit::AntesDoPortal);
    // A queue row's delete is never durable before every portal write made before it is
    // durable: the portal commits first, and a portal commit that fails takes the queue
    // deletes of its group with it (their rows stay queued and the next run redoes them).
    auto inicio = Relogio::now();
    try {
        portal_.ConfirmaTransacao();
    } catch (...) {
        folha_.DesfazTransacao();
        throw;
    }
    Relogio::duration duracao = Relogio::now() - inicio;
    if (comandos > 0 && Observador) Observador(MomentoCommit::EntreOsCommits);
    // A payroll commit that fails loses only queue deletes: their rows are checked again by
    // the next run, which finds the portal in step.
    inicio = Relogio::now();
    folha_.ConfirmaTransacao();
    const auto fim = Relogio::now();
    duracao += fim - inicio;
    if (comandos == 0) return;
    ++grupos_;
    const double custo =
        std::chrono::duration<double, std::milli>(duracao).count() / static_cast<double>(comandos);
    custoPorComando_ = custoPorComando_ == 0 ? custo : (custoPorComando_ + custo) / 2;
    const auto ms = [](Relogio::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d);
    };
    maiorCommit_ = std::max(maiorCommit_, ms(duracao));
    if (desde) maiorEspera_ = std::max(maiorEspera_, ms(fim - *desde));
}

void CommitsEmGrupo::Termina() {
    if (!ativo_) return;
    if (simulacao_) {
        // What the held writes would meet is part of what the simulation tells.
        EnviaAdiadas();
        Desfaz();
    } else {
        Confirma();
    }
    Volta();
}

void CommitsEmGrupo::Encerra() noexcept {
    if (!ativo_) return;
    if (simulacao_) {
        Desfaz();
        Volta();
        return;
    }
    // Held writes that could not be sent leave the rows they were sent with in doubt.
    if (envioFalhou_) {
        Desfaz();
        Volta();
        return;
    }
    // The row in hand is undone first: a half-done row is never committed. A side that
    // cannot roll back to it commits nothing.
    bool desfeita = true;
    try {
        if (adiadas_) desfeita = adiadas_->DescartaLinha();
        if (linhaAberta_ && !adiadas_) portal_.VoltaLinha();
    } catch (...) {
        desfeita = false;
    }
    if (!desfeita) {
        Desfaz();
        Volta();
        return;
    }
    if (linhaAberta_) {
        linhaAberta_ = false;
        try {
            folha_.VoltaLinha();
        } catch (...) {
            folha_.DesfazTransacao();
        }
    }
    // The same order as every group: the portal first; the payroll only after it. A lost
    // portal connection so rolls back the open group whole.
    try {
        EnviaAdiadas();
        portal_.ConfirmaTransacao();
    } catch (...) {
        Desfaz();
        Volta();
        return;
    }
    try {
        folha_.ConfirmaTransacao();
    } catch (...) {
        folha_.DesfazTransacao();
    }
    Volta();
}

void CommitsEmGrupo::Desfaz() noexcept {
    if (adiadas_) adiadas_->Descarta();
    portal_.DesfazTransacao();
    folha_.DesfazTransacao();
}

void CommitsEmGrupo::Volta() noexcept {
    if (adiadas_) adiadas_->Descarta();
    portal_.TerminaTransacaoUnica();
    folha_.TerminaTransacaoUnica();
    ativo_ = false;
}

}  // namespace kv
