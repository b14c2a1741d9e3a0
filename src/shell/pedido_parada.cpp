// POSIX: SIGTERM and SIGINT stay blocked in every thread and one thread takes them with
// sigwait, so no signal handler (ours or the client library's) ever runs.
#include "shell/pedido_parada.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace kv {

namespace {

std::atomic<bool> pedida{false};
std::mutex mutexAcao;
std::function<void()> acaoAtual;

sigset_t Sinais() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    return s;
}

[[noreturn]] void TerminaComo(int sinal) {
    // The signal's own action, whatever a library installed meanwhile.
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    sigemptyset(&padrao.sa_mask);
    sigaction(sinal, &padrao, nullptr);
    sigset_t so;
    sigemptyset(&so);
    sigaddset(&so, sinal);
    pthread_sigmask(SIG_UNBLOCK, &so, nullptr);
    raise(sinal);
    _exit(128 + sinal);
}

void Escuta() {
    const sigset_t sinais = Sinais();
    for (;;) {
        int sinal = 0;
        if (sigwait(&sinais, &sinal) != 0) continue;
        if (pedida.exchange(true)) TerminaComo(sinal);
        std::lock_guard lock(mutexAcao);
        if (acaoAtual) acaoAtual();
    }
}

}  // namespace

void PedidoParada::Instala() {
    static std::once_flag uma;
    std::call_once(uma, [] {
        const sigset_t sinais = Sinais();
        pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
        std::thread(Escuta).detach();
    });
}

bool PedidoParada::Pedida() {
    return pedida;
}

PedidoParada::PedidoParada(std::function<void()> acao) {
    std::lock_guard lock(mutexAcao);
    acaoAtual = std::move(acao);
    if (pedida && acaoAtual) acaoAtual();
}

PedidoParada::~PedidoParada() {
    std::lock_guard lock(mutexAcao);
    acaoAtual = nullptr;
}

}  // namespace kv
