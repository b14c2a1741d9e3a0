// The requests as the program sees them: the first calls the action in place, a later one ends
// the process. How the system delivers them (signals taken by one thread on POSIX, console
// events on Windows) is support/plataforma's.
#include "shell/pedido_parada.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "support/plataforma.h"

namespace kv {

namespace {

std::atomic<bool> pedida{false};
std::mutex mutexAcao;
std::function<void()> acaoAtual;

// One request, on the thread that takes it. False for a second one: the process then ends.
bool AoPedido() {
    if (pedida.exchange(true)) return false;
    std::lock_guard lock(mutexAcao);
    if (acaoAtual) acaoAtual();
    return true;
}

}  // namespace

void PedidoParada::Instala() {
    static std::once_flag uma;
    std::call_once(uma, [] { plataforma::RecebePedidosDeParada(AoPedido); });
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
