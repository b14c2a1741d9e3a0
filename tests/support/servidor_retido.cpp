/*
 * Two loopback listeners that let tests play a slow, frozen or silent database server.
 * ServidorRetido has one thread that accepts and one more for each client, which waits for Libera
 * and then relays bytes to the target port. They share the flags and the count under m_, with cv_
 * to wake the waiters, and poll in 50 ms steps so that the destructor's stop flag is noticed.
 * OuvinteDeLogin has a single thread that fills recebido_, which is read only after that thread is
 * joined.
 */
#include "support/servidor_retido.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace kv::teste {

namespace {

// A listening socket on 127.0.0.1 at a port the system picks (returned in `porta`).
int EscutaNoLoopback(int& porta) {
    const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, which has the system choose a free port; getsockname then reads it back
    // into the same structure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // Each call runs only if the one before succeeded. On failure the descriptor, if there is one,
    // is closed before the throw, since no object owns it yet.
    if (escuta < 0 || ::bind(escuta, reinterpret_cast<sockaddr*>(&a), n) != 0 ||
        ::listen(escuta, 8) != 0 ||
        ::getsockname(escuta, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        if (escuta >= 0) ::close(escuta);
        throw std::runtime_error("socket");
    }
    porta = ntohs(a.sin_port);
    return escuta;
}

}  // namespace

ServidorRetido::ServidorRetido(int portaDestino) : destino_(portaDestino) {
    // The socket listens before the constructor returns, so a client can connect to Porta() at
    // once. The thread starts in the body because m_, cv_ and the flags are declared after aceita_
    // and must exist before it uses them.
    escuta_ = EscutaNoLoopback(porta_);
    aceita_ = std::thread([this] { Aceita(); });
}

ServidorRetido::~ServidorRetido() {
    {
        std::lock_guard l(m_);
        fim_ = true;
    }
    cv_.notify_all();
    // The accepting thread goes first: it alone adds to ligacoes_, so the list no longer changes
    // while the loop below joins its threads.
    aceita_.join();
    for (auto& t : ligacoes_) t.join();
    ::close(escuta_);
}

// The count never goes down, so a client that connected before this call makes it return at once.
bool ServidorRetido::EsperaConexao() {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(60), [this] { return aceitas_ > 0; });
}

int ServidorRetido::Aceitas() {
    std::lock_guard l(m_);
    return aceitas_;
}

// The release is for good: clients accepted later are passed on without waiting.
void ServidorRetido::Libera() {
    {
        std::lock_guard l(m_);
        liberado_ = true;
    }
    cv_.notify_all();
}

// Nobody needs waking, as the relay loops read the flag on every turn; bytes already being passed
// on may still arrive.
void ServidorRetido::Congela() {
    std::lock_guard l(m_);
    congelado_ = true;
}

void ServidorRetido::Aceita() {
    while (true) {
        {
            std::lock_guard l(m_);
            if (fim_) return;
        }
        // A blocking accept would never look at fim_ and would hang the destructor.
        pollfd p{escuta_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept(escuta_, nullptr, nullptr);
        if (c < 0) continue;
        // The new thread starts by locking m_, so it waits until the count and the list are up to
        // date.
        std::lock_guard l(m_);
        ++aceitas_;
        ligacoes_.emplace_back([this, c] { Liga(c); });
        cv_.notify_all();
    }
}

void ServidorRetido::Liga(int cliente) {
    {
        std::unique_lock l(m_);
        cv_.wait(l, [this] { return liberado_ || fim_; });
        // With no target port (0), the release just closes the client's connection.
        if (fim_ || destino_ == 0) {
            ::close(cliente);
            return;
        }
    }
    const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(destino_));
    // If the target refuses the connection, both sockets are closed below and the client sees its
    // connection end.
    if (::connect(servidor, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        pollfd p[2] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}};
        char buf[65536];
        bool aberto = true;
        while (aberto) {
            bool congelado = false;
            {
                std::lock_guard l(m_);
                if (fim_) break;
                congelado = congelado_;
            }
            // poll with no descriptors is a plain 50 ms sleep. Nothing is read meanwhile, so the
            // bytes wait in the system's buffers and both sockets stay open.
            if (congelado) {
                ::poll(nullptr, 0, 50);
                continue;
            }
            if (::poll(p, 2, 50) <= 0) continue;
            for (int i = 0; i < 2 && aberto; ++i) {
                // A hang-up or an error also leads to the read, whose result of 0 or less ends the
                // relay. 1 - i is the other side: what comes from 0 goes to 1 and back.
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                aberto = n > 0 && ::write(p[1 - i].fd, buf, static_cast<std::size_t>(n)) == n;
            }
        }
    }
    ::close(servidor);
    ::close(cliente);
}

OuvinteDeLogin::OuvinteDeLogin() {
    escuta_ = EscutaNoLoopback(porta_);
    ouve_ = std::thread([this] {
        pollfd p{escuta_, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return;
        const int c = ::accept(escuta_, nullptr, nullptr);
        if (c < 0) return;
        // The client writes its connect packet and waits for the answer: read until it stops.
        char buf[4096];
        pollfd q{c, POLLIN, 0};
        // The first wait allows 60 s for the client to begin; after each piece, 500 ms of silence
        // counts as the end.
        for (int espera = 60000; ::poll(&q, 1, espera) > 0; espera = 500) {
            const ssize_t lidos = ::read(c, buf, sizeof buf);
            if (lidos <= 0) break;
            recebido_.append(buf, static_cast<std::size_t>(lidos));
        }
        ::close(c);
    });
}

OuvinteDeLogin::~OuvinteDeLogin() {
    // Without a client this waits until the thread's 60 s have run out.
    if (ouve_.joinable()) ouve_.join();
    ::close(escuta_);
}

std::string OuvinteDeLogin::Recebido() {
    // The join is what makes recebido_ readable without a lock. A second call finds nothing to
    // join and returns the same text.
    if (ouve_.joinable()) ouve_.join();
    return recebido_;
}

}  // namespace kv::teste
