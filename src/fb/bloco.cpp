// Many statements in one execute: what a run's writes cost across a network is the round
// trips, and Firebird 3 has no batch interface.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "fb/sessao.h"

namespace kv::detail {

namespace FB = fb::FB;

void Sessao::Avisa(std::string_view sql, bool leitura) {
    if (!antes || avisando_) return;
    avisando_ = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{avisando_};
    antes(sql, leitura);
}

void Sessao::ExecutaBlocoSemVigia(const std::vector<std::string>& comandos) {
    if (comandos.empty()) return;
    {
        ExigeAberta();
        std::size_t tamanho = 32;
        for (const auto& c : comandos) tamanho += c.size() + 2;
        std::string texto;
        texto.reserve(tamanho);
        texto = "EXECUTE BLOCK AS BEGIN\n";
        for (const auto& c : comandos) {
            texto += c;
            texto += ";\n";
        }
        texto += "END";
        fb::Status st(lib_->Master());
        try {
            Transacao::Vez tra = transacao_.Para(st, Transacao::Uso::Linhas);
            anexo_->execute(&st, tra.get(), static_cast<unsigned>(texto.size()), texto.data(),
                            dialeto_, nullptr, nullptr, nullptr, nullptr);
            tra.Conclui(st, comandos.size());
        } catch (const FB::FbException& e) {
            throw lib_->Erro(e.getStatus());
        }
        // What was carried out, as if run one by one.
        contagem.comandos += comandos.size();
        for (const auto& c : comandos) {
            // As Executar traces a statement: without the blanks around it.
            std::string_view t = c;
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
                t.remove_suffix(1);
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
                t.remove_prefix(1);
            Rastreia(t);
            ContaPorTabela(t);
        }
    }
}

}  // namespace kv::detail
