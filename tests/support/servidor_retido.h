// A stand-in for the database server on 127.0.0.1: it accepts connections and holds them
// without a word, as a server that accepts and stalls; once released it passes the bytes on
// to the real server (or, without one, drops them, and the client's call fails).
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::teste {

class ServidorRetido {
  public:
    explicit ServidorRetido(int portaDestino = 0);
    ~ServidorRetido();
    ServidorRetido(const ServidorRetido&) = delete;
    ServidorRetido& operator=(const ServidorRetido&) = delete;

    int Porta() const { return porta_; }
    // Until a client connected (false after 60 s without one).
    bool EsperaConexao();
    // The connections taken so far.
    int Aceitas();
    void Libera();
    // From now on the connections passed on get no byte more either way, and stay open: a
    // server that stopped answering, a connection a router dropped without a word.
    void Congela();

  private:
    void Aceita();
    void Liga(int cliente);

    int destino_;
    int escuta_ = -1;
    int porta_ = 0;
    std::thread aceita_;
    std::vector<std::thread> ligacoes_;
    std::mutex m_;
    std::condition_variable cv_;
    int aceitas_ = 0;
    bool liberado_ = false;
    bool congelado_ = false;
    bool fim_ = false;
};

// A listener on 127.0.0.1 posing as a database server: it takes one connection, keeps what the
// client sends first (its connect packet: user name, the login methods it offers) and hangs
// up without answering.
class OuvinteDeLogin {
  public:
    OuvinteDeLogin();
    ~OuvinteDeLogin();
    OuvinteDeLogin(const OuvinteDeLogin&) = delete;
    OuvinteDeLogin& operator=(const OuvinteDeLogin&) = delete;

    int Porta() const { return porta_; }
    // What the first client sent (empty when none came within 60 s).
    std::string Recebido();

  private:
    int escuta_ = -1;
    int porta_ = 0;
    std::string recebido_;
    std::thread ouve_;
};

}  // namespace kv::teste
