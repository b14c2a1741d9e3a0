#include "shell/agente.h"

namespace kv {

namespace {

PainelExportacao Painel(Tkvfini& j) {
    return {j,          j.LbMensagem, j.LbIdent1, j.LbQuant1, j.LbNome1, j.LbIdent2,
            j.LbQuant2, j.LbNome2,    j.LbRegAlt, j.LbRegInc, j.BrPerc1, j.BrPerc2};
}

}  // namespace

Agente::Agente(Relogio& relogio, Mensagens& mensagens, std::string pastaPrograma, std::string modo)
    : Janela(relogio, mensagens, std::move(pastaPrograma), std::move(modo)),
      ApresentadorExecucao(Janela),
      MensagensExecucao(ApresentadorExecucao),
      Conexoes(Janela, Contexto, MensagensExecucao),
      Export(Contexto, Painel(Janela),
             {Conexoes.Kvmdad, Conexoes.KvmNet, Conexoes.KvmCad, Conexoes.KvmMov, Conexoes.KvmTab},
             MensagensExecucao),
      Grupos(Export),
      Atualizacao(Janela, Conexoes, Export),
      Agenda(Janela),
      Diario(Janela.PastaPrograma, relogio),
      Situacao(Janela, Atualizacao.Eventos) {
    ApresentadorExecucao.Atualizacao = &Atualizacao;
    Agenda.IniciaAtualizacao = [this] { Atualizacao.Atualiza_NET(true); };
    Janela.Passos.Botoes["BtAtualizar"] = [this] { Atualizacao.BtAtualizarClick(); };
    Janela.Passos.Botoes["BtCancelar"] = [this] { Atualizacao.BtCancelarClick(); };
    Janela.Passos.PedeParada = [this] { Atualizacao.PedeParadaDaJanela(); };
    Janela.Passos.TiqueAtualizacao = [this] { Atualizacao.AcompanhaCancelamento(); };
    Janela.Passos.UltimaExecucao = [this] { Situacao.LeUltima(); };
    Janela.Passos.Checa_Nome_ArqNet = [this] { Conexoes.Checa_Nome_ArqNet(); };
    Janela.Passos.inicializa_EXPWEBFolhas = [this] { Atualizacao.inicializa_EXPWEBFolhas(); };

    // What each run tells the journal: its start and end from the driver, the databases that
    // could not be opened from the lights, the refused records from the export.
    Atualizacao.Eventos.Acompanha(Janela);
    Atualizacao.Eventos.Observa(&Diario);
    Export.AoRecusar = [this](const Exportacao::FalhaRegistro& f) {
        Atualizacao.Eventos.Recusa(
            f.Banco, f.Tabela, f.Condicao,
            f.Aguardando ? "aguardando outro programa: " + f.Mensagem : f.Mensagem);
    };
}

Agente::~Agente() {
    Janela.Passos.UltimaExecucao = nullptr;
    Atualizacao.Eventos.DeixaDeObservar(&Diario);
}

}  // namespace kv
