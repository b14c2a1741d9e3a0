/*
 * Builds the agent's parts in dependency order, then connects them with callbacks. Clicks, stop
 * requests and clock ticks reach the run driver through the window's step table, and the timetable
 * starts runs through its own hook. Run events go out to the journal and the system event log,
 * which the destructor detaches again.
 */
#include "shell/agente.h"

#include <chrono>
#include <ctime>

namespace kv {

namespace {

// Subtracts in the seconds field and lets mktime borrow: 10:00:05 less 10 s becomes second -5,
// then 09:59:55. A tm_isdst of -1 leaves daylight saving for mktime to work out.
DataHora SegundosAntes(const DataHora& agora, long long segundos) {
    std::tm t{};
    t.tm_year = agora.Ano - 1900;
    t.tm_mon = agora.Mes - 1;
    t.tm_mday = agora.Dia;
    t.tm_hour = agora.Hora;
    t.tm_min = agora.Minuto;
    t.tm_sec = agora.Segundo - static_cast<int>(segundos);
    t.tm_isdst = -1;
    std::mktime(&t);  // brings every field back into its range
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

PainelExportacao Painel(Tkvfini& j) {
    return {j,          j.LbMensagem, j.LbIdent1, j.LbQuant1, j.LbNome1, j.LbIdent2,
            j.LbQuant2, j.LbNome2,    j.LbRegAlt, j.LbRegInc, j.BrPerc1, j.BrPerc2};
}

}  // namespace

// Members are built in the order the class declares them, and each one takes references to earlier
// ones, so moving a declaration there can hand out a member not yet built.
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
      Situacao(Janela, Atualizacao.Eventos),
      EventosSistema(Janela.PastaPrograma, [this] {
          // Read at each call, so passwords changed after construction are included.
          const AjustesLocais& a = Conexoes.Ajustes;
          return std::vector<std::string>{a.SenhaNetRemota, a.SenhaNetLocal, a.Senha,
                                          Conexoes.SenhaNet};
      }) {
    // The presenter is built before the driver, so it gets the pointer here; while it is null,
    // messages take the window's ordinary path.
    ApresentadorExecucao.Atualizacao = &Atualizacao;
    // True marks the run as scheduled: its messages wait for no answer.
    Agenda.IniciaAtualizacao = [this] { Atualizacao.Atualiza_NET(true); };
    Janela.Passos.Botoes["BtAtualizar"] = [this] { Atualizacao.BtAtualizarClick(); };
    Janela.Passos.Botoes["BtCancelar"] = [this] { Atualizacao.BtCancelarClick(); };
    Janela.Passos.PedeParada = [this] { Atualizacao.PedeParadaDaJanela(); };
    Janela.Passos.TiqueAtualizacao = [this] { Atualizacao.AcompanhaCancelamento(); };
    // A call to a server that has lasted a while: "Cancelar" says what the run waits for.
    Atualizacao.ConsultaEspera = [this, &relogio]() -> std::optional<EsperaAtualizacao> {
        // The portal comes first: when both calls are slow, it is the one named.
        const std::pair<const Conexao*, const char*> conexoes[] = {
            {&Conexoes.KvmNet.SGDBVardelN, "VardelN"}, {&Conexoes.Kvmdad.SGDBVardelD, "VardelD"}};
        for (const auto& [conexao, banco] : conexoes) {
            const auto desde = conexao->ChamadaDesde();
            if (!desde) continue;
            const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::steady_clock::now() - *desde)
                                      .count();
            // Whole seconds, truncated: a call 1.9 s old counts as 1 and is not reported.
            if (segundos >= 2)
                return EsperaAtualizacao{banco, SegundosAntes(relogio.Agora(), segundos)};
        }
        return std::nullopt;
    };
    Janela.Passos.UltimaExecucao = [this] { Situacao.LeUltima(); };
    Janela.Passos.Checa_Nome_ArqNet = [this] { Conexoes.Checa_Nome_ArqNet(); };
    Janela.Passos.inicializa_EXPWEBFolhas = [this] { Atualizacao.inicializa_EXPWEBFolhas(); };

    // What each run tells the journal: its start and end from the driver, the databases that
    // could not be opened from the lights, the refused records from the export.
    Atualizacao.Eventos.Acompanha(Janela);
    Atualizacao.Eventos.Observa(&Diario);
    Atualizacao.Eventos.Observa(&EventosSistema);
    Export.AoRecusar = [this](const Exportacao::FalhaRegistro& f) {
        Atualizacao.Eventos.Recusa(
            f.Banco, f.Tabela, f.Condicao,
            f.Aguardando ? "aguardando outro programa: " + f.Mensagem : f.Mensagem);
    };
}

// Both observers and Situacao are destroyed before Atualizacao and Janela, which would otherwise
// keep pointers or a callback to them.
Agente::~Agente() {
    Janela.Passos.UltimaExecucao = nullptr;
    Atualizacao.Eventos.DeixaDeObservar(&EventosSistema);
    Atualizacao.Eventos.DeixaDeObservar(&Diario);
}

}  // namespace kv
