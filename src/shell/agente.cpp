#include "shell/agente.h"

namespace kv {

namespace {

PainelExportacao Painel(Tkvfini& j) {
    return {j,          j.LbMensagem, j.LbIdent1, j.LbQuant1, j.LbNome1, j.LbIdent2,
            j.LbQuant2, j.LbNome2,    j.LbRegAlt, j.LbRegInc, j.BrPerc1, j.BrPerc2};
}

}  // namespace

Agente::Agente(Relogio& relogio, Mensagens& mensagens, std::string pastaPrograma,
               std::string modo)
    : Janela(relogio, mensagens, std::move(pastaPrograma), std::move(modo)),
      Conexoes(Janela),
      Export(Contexto, Painel(Janela), Conexoes.Kvmdad, Conexoes.KvmNet, mensagens),
      Grupos(Export),
      Atualizacao(Janela, Conexoes, Export) {
    Janela.Passos.Checa_Nome_ArqNet = [this] { Conexoes.Checa_Nome_ArqNet(); };
}

Agente::~Agente() = default;

}  // namespace kv
