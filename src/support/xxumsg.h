// The two message dialogs: a confirmation (Sim / Não / Cancelar) and a message (OK).
//
// Callers use Confirma_Mensagem / Mostra_Mensagem; how the dialog is shown is up to the
// Apresentador: the Qt dialogs in the window, printed lines in headless modes, scripted
// answers in tests.
#pragma once

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kv {

enum class TipoDialogo { Confirmacao, Mensagem };

// The two lines of a message: a "#" splits it; further "#" stay in the second line.
struct LinhasMensagem {
    std::string Linha1;
    std::string Linha2;
};
LinhasMensagem Divide_Mensagem(const std::string& texto);

class Apresentador {
  public:
    virtual ~Apresentador() = default;
    // Shows the dialog modally. `resposta` holds the caller's default on entry; a button
    // overwrites it ("S", "N" or "C"); closing the dialog through its close box leaves it.
    virtual void Apresenta(TipoDialogo tipo, const std::string& texto, std::string& resposta) = 0;
};

// Callable from the window's thread and from the run's: each call keeps its text and its
// answer to itself, so two messages at once never see each other's.
class Mensagens {
  public:
    explicit Mensagens(Apresentador& apresentador) : apresentador_(&apresentador) {}

    std::string Confirma_Mensagem(const std::string& texto, const std::string& padrao);
    std::string Mostra_Mensagem(const std::string& texto, const std::string& padrao = "S");

    void TrocaApresentador(Apresentador& apresentador) { apresentador_ = &apresentador; }

    // A message is on screen, waiting for its answer (any thread).
    bool Exibindo() const { return exibindo_ > 0; }

    // The text and the answer of the last message that closed (a record, not a channel).
    std::string TextoMensagem() const;
    std::string RespostaMensagem() const;

  private:
    std::string Mostra(TipoDialogo tipo, const std::string& texto, const std::string& padrao);
    Apresentador* apresentador_;
    std::atomic<int> exibindo_{0};
    mutable std::mutex mutex_;
    std::string ultimoTexto_;
    std::string ultimaResposta_;
};

// Headless: prints the message (UTF-8) on a stream and answers the default.
class ApresentadorConsole : public Apresentador {
  public:
    explicit ApresentadorConsole(std::FILE* saida = stderr) : saida_(saida) {}
    void Apresenta(TipoDialogo tipo, const std::string& texto, std::string& resposta) override;

  private:
    std::FILE* saida_;
};

// Tests: records what was shown and answers from a script. An answer "" means the close box
// (the default stands); with no scripted answer left the default stands too.
class ApresentadorRoteiro : public Apresentador {
  public:
    struct Exibicao {
        TipoDialogo Tipo;
        std::string Texto;
        std::string Padrao;
    };
    void Apresenta(TipoDialogo tipo, const std::string& texto, std::string& resposta) override;

    std::deque<std::string> Respostas;
    std::vector<Exibicao> Exibidas;
};

}  // namespace kv
