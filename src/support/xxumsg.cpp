/*
 * Both kinds of message go through Mostra, which lends the current presenter a local answer, cuts
 * it to one character and records text and answer under a mutex. The console presenter prints the
 * lines Divide_Mensagem yields; the scripted one logs each call and plays back queued answers.
 */
#include "support/xxumsg.h"

#include <algorithm>

#include "support/texto.h"

namespace kv {

LinhasMensagem Divide_Mensagem(const std::string& texto) {
    // "Erro#10#20" gives "Erro" and "10#20".
    const auto cerquilha = texto.find('#');
    if (cerquilha == std::string::npos) return {texto, {}};
    return {texto.substr(0, cerquilha), texto.substr(cerquilha + 1)};
}

std::string Mensagens::Confirma_Mensagem(const std::string& texto, const std::string& padrao) {
    return Mostra(TipoDialogo::Confirmacao, texto, padrao);
}

std::string Mensagens::Mostra_Mensagem(const std::string& texto, const std::string& padrao) {
    return Mostra(TipoDialogo::Mensagem, texto, padrao);
}

std::string Mensagens::Mostra(TipoDialogo tipo, const std::string& texto,
                              const std::string& padrao) {
    // "Sim" starts as "S"; an empty default stays empty.
    std::string resposta = padrao.substr(0, 1);
    {
        // The destructor lowers the count even when the presenter throws. It is a count because
        // two threads may show messages at once.
        struct Exibindo {
            std::atomic<int>& n;
            explicit Exibindo(std::atomic<int>& contador) : n(contador) { ++n; }
            ~Exibindo() { --n; }
        } exibindo(exibindo_);
        apresentador_->Apresenta(tipo, texto, resposta);
    }
    // The answer is one character, whatever the dialog wrote.
    resposta.resize(std::min<std::size_t>(resposta.size(), 1));
    // Locked after the dialog has closed, so readers of the last message don't wait for the user.
    std::lock_guard lock(mutex_);
    ultimoTexto_ = texto;
    ultimaResposta_ = resposta;
    return resposta;
}

std::string Mensagens::TextoMensagem() const {
    std::lock_guard lock(mutex_);
    return ultimoTexto_;
}

std::string Mensagens::RespostaMensagem() const {
    std::lock_guard lock(mutex_);
    return ultimaResposta_;
}

void ApresentadorConsole::Apresenta(TipoDialogo /*tipo*/, const std::string& texto,
                                    std::string& /*resposta*/) {
    if (saida_ == nullptr) return;
    const LinhasMensagem linhas = Divide_Mensagem(texto);
    std::fprintf(saida_, "%s\n", textoConsole(linhas.Linha1).c_str());
    if (!linhas.Linha2.empty()) std::fprintf(saida_, "%s\n", textoConsole(linhas.Linha2).c_str());
    std::fflush(saida_);
}

void ApresentadorRoteiro::Apresenta(TipoDialogo tipo, const std::string& texto,
                                    std::string& resposta) {
    // Recorded before a scripted answer replaces it, so Padrao keeps the caller's default.
    Exibidas.push_back({tipo, texto, resposta});
    if (Respostas.empty()) return;
    std::string escolhida = std::move(Respostas.front());
    Respostas.pop_front();
    if (!escolhida.empty()) resposta = std::move(escolhida);
}

}  // namespace kv
