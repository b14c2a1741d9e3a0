// Requests to stop the process (SIGTERM and SIGINT on POSIX; on Windows Ctrl+C, Ctrl+Break,
// the console closing and the system shutting down), taken in one place.
//
// No handler of any library ever sees them: the Firebird client's own handlers would shut
// every connection of the process down, for good. The first request calls the action given
// here; a second one ends the process at once, as the request itself would, for an open or a
// statement that hangs.
#pragma once

#include <functional>

namespace kv {

class PedidoParada {
  public:
    // Starts taking the requests. Call it first thing in main, before any other thread exists:
    // every thread started later (the client library's included) leaves the requests to the
    // one thread that takes them. Once per process; later calls do nothing.
    static void Instala();

    // A stop was requested (sticky).
    static bool Pedida();

    // While this object lives, the first request calls `acao` (on the thread that takes the
    // requests: it must only set flags or post work to another thread). A request that came
    // before calls it at once, here.
    explicit PedidoParada(std::function<void()> acao);
    ~PedidoParada();
    PedidoParada(const PedidoParada&) = delete;
    PedidoParada& operator=(const PedidoParada&) = delete;
};

}  // namespace kv
