// Stop requests as the operator makes them (SIGTERM on Linux, Ctrl+C on Windows): the first one
// calls the action and the program goes on to end on its own; a second one ends it at once.
// The case runs in a process of its own: a request is for the whole process, and it stays.
#include "shell/pedido_parada.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/sistema_teste.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Checks that end the process with a code of their own, as the child of a death test must.
void Exige(bool condicao, int codigo) {
    if (!condicao) std::_Exit(codigo);
}

void PrimeiroPedidoSegundoPedido() {
    PedidoParada::Instala();
    std::atomic<int> chamadas{0};
    PedidoParada parada([&chamadas] { ++chamadas; });
    Exige(!PedidoParada::Pedida(), 10);
    teste::PedeParada();
    for (int i = 0; i < 1000 && chamadas == 0; ++i) std::this_thread::sleep_for(10ms);
    Exige(chamadas == 1 && PedidoParada::Pedida(), 11);
    // An action given after the request hears of it at once.
    std::atomic<int> depois{0};
    {
        PedidoParada outra([&depois] { ++depois; });
    }
    Exige(depois == 1, 12);
    std::fprintf(stderr, "primeiro pedido atendido\n");
    std::fflush(stderr);

    teste::PedeParada();
    std::this_thread::sleep_for(20s);
    std::_Exit(13);  // the second request left the process running
}

TEST(PedidoParadaDeathTest, TheFirstRequestCallsTheActionAndASecondEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PrimeiroPedidoSegundoPedido(), teste::TerminadoPorParada(),
                "primeiro pedido atendido");
}

}  // namespace
}  // namespace kv
