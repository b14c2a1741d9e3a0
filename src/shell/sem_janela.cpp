#include "shell/sem_janela.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "mappings/cobertura.h"
#include "mappings/passagem_completa.h"
#include "shell/agente.h"
#include "shell/escritas.h"
#include "shell/pedido_parada.h"
#include "shell/relogio.h"
#include "support/plataforma.h"
#include "support/texto.h"

namespace kv {

namespace {

// A record's line ("0001/000001 ANA PAULA SOUZA", "0001 ACME") without its name: the codes
// before the first space. Group and subgroup titles stay whole.
std::string SemNome(const std::string& texto) {
    if (texto.empty() || texto[0] < '0' || texto[0] > '9') return texto;
    return texto.substr(0, texto.find(' '));
}

// Progress of a run on stderr: a live line on a terminal, plain lines (codes, no names)
// otherwise.
class ObservadorConsole : public ObservadorJanela {
  public:
    explicit ObservadorConsole(std::FILE* saida)
        : saida_(saida), terminal_(plataforma::PreparaTerminal(saida)) {}
    ~ObservadorConsole() override { TerminaLinha(); }

    void ControleAlterado(const EstadoControle& e) override {
        const std::string& n = e.Nome;
        if (n == "LbMensagem" || n == "LbStatus2") {
            // A colour change notifies too: print each text once.
            if (e.Texto != (n == "LbMensagem" ? mensagem_ : status_)) Linha(e.Texto);
            (n == "LbMensagem" ? mensagem_ : status_) = e.Texto;
        } else if (n == "LbIdent1" || n == "LbNome1") {
            // Without a terminal these lines end up in files and in the system's log, kept for
            // long: the record's codes are enough there, the employee's name stays on the
            // terminal's live line.
            if (!e.Texto.empty() && !terminal_) Linha("  " + SemNome(e.Texto));
            (n == "LbIdent1" ? ident_ : nome_) = e.Texto;
        } else if (n == "StVardelD" || n == "StVardelP" || n == "StVardelN") {
            if (e.Color == cores::Amarelo && !e.Dica.empty())
                Linha(cp1252("Não foi possível abrir o banco (") + n.substr(2) + "): " + e.Dica);
        } else if (n == "BrPerc1" && terminal_) {
            Barra(e.Position, e.Max);
        } else if (n == "LbAviso" && !e.Texto.empty()) {
            Linha(e.Texto);
        }
    }

  private:
    void Linha(const std::string& texto) {
        TerminaLinha();
        std::fprintf(saida_, "%s\n", textoConsole(texto).c_str());
        std::fflush(saida_);
    }
    void TerminaLinha() {
        if (!barraAberta_) return;
        std::fputc('\n', saida_);
        barraAberta_ = false;
    }
    void Barra(int posicao, int maximo) {
        constexpr int Largura = 30;
        const int cheios = maximo > 0 ? Largura * posicao / maximo : 0;
        std::string barra(static_cast<std::size_t>(cheios), '#');
        barra.resize(Largura, '.');
        std::fprintf(saida_, "\r[%s] %d/%d %s %s\x1b[K", barra.c_str(), posicao, maximo,
                     textoConsole(ident_).c_str(), textoConsole(nome_).c_str());
        std::fflush(saida_);
        barraAberta_ = true;
    }

    std::FILE* saida_;
    bool terminal_;
    bool barraAberta_ = false;
    std::string ident_, nome_, mensagem_, status_;
};

std::string Resumo(const Agente& a, const std::string& status) {
    std::string r = status + " - " + std::to_string(a.Contexto.QtdeLidos) +
                    " Registros processados, " + std::to_string(a.Contexto.QtdeIncluidos) +
                    " Inc, " + std::to_string(a.Contexto.QtdeAlterados) + " Alt";
    std::size_t aguardando = 0;
    for (const auto& f : a.Export.Falhas) aguardando += f.Aguardando ? 1 : 0;
    if (a.Export.Falhas.size() > aguardando)
        r += ", " + std::to_string(a.Export.Falhas.size() - aguardando) + " recusados";
    if (aguardando > 0) r += ", " + std::to_string(aguardando) + " aguardando outro programa";
    return r;
}
std::string Resumo(const Agente& a) {
    // A run that never started has no counts of its own.
    if (a.Atualizacao.Resultado() == ResultadoAtualizacao::PastaOcupada)
        return TextoResultado(ResultadoAtualizacao::PastaOcupada);
    return Resumo(a, a.Janela.LbStatus.Caption());
}

// Every record a database refused, one line each on stderr.
void MostraRecusas(const Agente& a) {
    for (const auto& f : a.Export.Falhas)
        std::fprintf(stderr, "%s\n", textoConsole(f.Descricao()).c_str());
}

int Codigo(ResultadoAtualizacao r) {
    switch (r) {
        case ResultadoAtualizacao::OK:
            return SaidaOK;
        case ResultadoAtualizacao::Falha:
            return SaidaFalha;
        case ResultadoAtualizacao::Erro:
        case ResultadoAtualizacao::Recusas:
            return SaidaErro;
        case ResultadoAtualizacao::Cancelada:
            return SaidaCancelada;
        case ResultadoAtualizacao::PastaOcupada:
            return SaidaPastaOcupada;
        case ResultadoAtualizacao::Nenhum:
            break;
    }
    return SaidaConfiguracao;
}

std::filesystem::file_time_type Alteracao(const std::filesystem::path& arquivo) {
    std::error_code e;
    auto t = std::filesystem::last_write_time(arquivo, e);
    return e ? std::filesystem::file_time_type{} : t;
}

// What a run sends to the databases, for measuring it (bench/run.sh). Off unless asked for:
// KVNETW8_RASTRO_SQL=<file> appends every statement executed on the portal to that file (the
// statement texts only, owner-only file; no connection parameter ever reaches it), and
// KVNETW8_CONTAGEM=1 prints on stderr how many selects and statements each database received.
namespace Diagnostico {

const char* Variavel(const char* nome) {
    const char* v = std::getenv(nome);
    return v && *v ? v : nullptr;
}

bool Prepara(Agente& a) {
    a.Conexoes.Kvmdad.SGDBVardelD.ZeraContador();
    a.Conexoes.Kvmdad.SGDBVardelP.ZeraContador();
    a.Conexoes.KvmNet.SGDBVardelN.ZeraContador();
    const char* rastro = Variavel("KVNETW8_RASTRO_SQL");
    if (!rastro) return true;
    try {
        a.Conexoes.KvmNet.SGDBVardelN.DefineRastro(rastro);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KVNETW8_RASTRO_SQL: %s\n", e.what());
        return false;
    }
    return true;
}

void Conta(const Agente& a) {
    if (!Variavel("KVNETW8_CONTAGEM")) return;
    const auto linha = [](const char* banco, const Conexao& c) {
        const Contagem n = c.Contador();
        std::fprintf(stderr, "Contagem %s: %llu selects, %llu comandos\n", banco,
                     static_cast<unsigned long long>(n.selects),
                     static_cast<unsigned long long>(n.comandos));
    };
    linha("VardelD", a.Conexoes.Kvmdad.SGDBVardelD);
    linha("VardelP", a.Conexoes.Kvmdad.SGDBVardelP);
    linha("VardelN", a.Conexoes.KvmNet.SGDBVardelN);
    if (!a.Atualizacao.Simulacao()) MostraEscritas(stderr, a, false);
}

}  // namespace Diagnostico

// The agent of a headless mode: its messages and progress on stderr, the process's stop
// requests turned into the run's (after the row in hand; before the export, nothing exported).
struct SessaoConsole {
    SessaoConsole(const std::string& pasta, const std::string& modo, OrigemAtualizacao origem)
        : agente(relogio, mensagens, pasta, modo), modo_(modo) {
        agente.Atualizacao.Eventos.DefineOrigem(origem);
        agente.Janela.Observa(&console);
    }
    ~SessaoConsole() { agente.Janela.DeixaDeObservar(&console); }
    SessaoConsole(const SessaoConsole&) = delete;
    SessaoConsole& operator=(const SessaoConsole&) = delete;

    // Rolled back at its end, and no run of the journal or the event log.
    void Simula() {
        agente.Atualizacao.DefineSimulacao(true);
        agente.Atualizacao.Eventos.DeixaDeObservar(&agente.Diario);
        agente.Atualizacao.Eventos.DeixaDeObservar(&agente.EventosSistema);
    }

    // Activation, then one run without confirmation, its refusals on stderr. The exit code when
    // no run could start.
    std::optional<int> Executa() {
        // Another run of this folder is going on: this one does not start, and its activation
        // would only meet that run's databases (embedded, it could not even open them).
        agente.Janela.ModoExecucao = Tkvfini::Modo(modo_);
        if (agente.Atualizacao.NaoIniciaSeOcupada(false)) return std::nullopt;
        const bool ativada = agente.Janela.FormActivate();
        // An open the request cut short is no configuration error.
        if (agente.Janela.ParadaPedida) return Cancelada();
        if (!ativada || !Diagnostico::Prepara(agente)) return SaidaConfiguracao;
        agente.Atualizacao.Atualiza_NET();
        agente.Janela.DeixaDeObservar(&console);
        MostraRecusas(agente);
        Diagnostico::Conta(agente);
        return std::nullopt;
    }

    int Cancelada() {
        agente.Janela.DeixaDeObservar(&console);
        Imprime(Resumo(agente, TextoResultado(ResultadoAtualizacao::Cancelada)));
        return SaidaCancelada;
    }

    // A line on stdout (Windows-1252 text).
    static void Imprime(const std::string& texto) {
        std::printf("%s\n", textoConsole(texto).c_str());
    }

    RelogioSistema relogio;
    ApresentadorConsole apresentador{stderr};
    Mensagens mensagens{apresentador};
    Agente agente;
    ObservadorConsole console{stderr};
    PedidoParada parada{[this] { agente.Atualizacao.PedeParada(); }};
    std::string modo_;
};

// Per portal table of the groups the pass took: what it found (or wrote) and the first keys.
// Answers the totals line.
std::string MostraPassagem(const Conferencia& conf, const std::vector<std::string>& grupos,
                           bool ressincroniza, bool interrompida) {
    const auto linha = [](const std::string& t) { std::printf("%s\n", textoConsole(t).c_str()); };
    linha(ressincroniza ? cp1252("Portal comparado com a folha e corrigido:")
                        : cp1252("Portal comparado com a folha (nada foi gravado):"));
    linha(ressincroniza
              ? cp1252("  Tabela       Em dia Incluídas Alteradas Excluídas Fora do alcance")
              : cp1252("  Tabela       Em dia   Incluir   Alterar   Excluir Fora do alcance"));
    ConferenciaTabela total;
    total.NoPortal = 0;
    std::uint64_t fora = 0;
    for (const auto& grupo : grupos) {
        for (const std::string& tabela : TabelasPortalDoGrupo(grupo)) {
            const auto it = conf.Tabelas().find(tabela);
            if (it == conf.Tabelas().end()) continue;
            const ConferenciaTabela& t = it->second;
            std::string nome = tabela;
            nome.resize(std::max<std::size_t>(nome.size(), 10), ' ');
            linha("  " + nome + alinhaDireita(t.EmDia, 9) + alinhaDireita(t.Incluir, 10) +
                  alinhaDireita(t.Alterar, 10) + alinhaDireita(t.Excluir, 10) +
                  alinhaDireita(t.ForaDoAlcance(), 16));
            const auto chaves = [&](const std::string& rotulo, const std::vector<std::string>& v,
                                    std::uint64_t n) {
                for (const auto& k : v) linha("    " + rotulo + ": " + k);
                if (n > v.size())
                    linha("    " + cp1252("(e mais ") + std::to_string(n - v.size()) + ")");
            };
            chaves(ressincroniza ? cp1252("incluída") : std::string("incluir"), t.ChavesIncluir,
                   t.Incluir);
            chaves(ressincroniza ? std::string("alterada") : std::string("alterar"),
                   t.ChavesAlterar, t.Alterar);
            chaves(ressincroniza ? cp1252("excluída") : std::string("excluir"), t.ChavesExcluir,
                   t.Excluir);
            total.EmDia += t.EmDia;
            total.Incluir += t.Incluir;
            total.Alterar += t.Alterar;
            total.Excluir += t.Excluir;
            fora += t.ForaDoAlcance();
        }
    }
    if (ressincroniza)
        return std::to_string(total.EmDia) + " em dia, " + std::to_string(total.Incluir) +
               cp1252(" incluídas, ") + std::to_string(total.Alterar) + " alteradas, " +
               std::to_string(total.Excluir) + cp1252(" excluídas, ") + std::to_string(fora) +
               " fora do alcance";
    // A check stopped part-way says nothing of the rows it did not reach.
    const char* veredito = interrompida      ? "Conferência interrompida"
                           : total.EmPasso() ? "Portal em dia"
                                             : "Portal fora de dia";
    return cp1252(veredito) + " - " + std::to_string(total.EmDia) + " em dia, " +
           std::to_string(total.Incluir) + " a incluir, " + std::to_string(total.Alterar) +
           " a alterar, " + std::to_string(total.Excluir) + " a excluir, " + std::to_string(fora) +
           " fora do alcance";
}

}  // namespace

int PassagemSemJanela(const std::string& pastaPrograma, const std::string& modo,
                      const OpcoesPassagem& opcoes) {
    SessaoConsole sessao(pastaPrograma, modo, OrigemAtualizacao::Resync);
    Agente& agente = sessao.agente;
    if (!opcoes.Ressincroniza) sessao.Simula();
    Conferencia conferencia;
    PassagemCompleta passagem(agente.Export, opcoes.Desde, &conferencia);
    const DataHora agora = sessao.relogio.Agora();
    char mes[16];
    std::snprintf(mes, sizeof mes, "%04d-%02d", agora.Ano, agora.Mes);
    passagem.MesDaPassagem = mes;
    agente.Export.Fonte = &passagem;
    agente.Export.Confere = &conferencia;
    agente.Export.SoGrupo = opcoes.Grupo;
    std::vector<std::string> grupos;
    for (const auto& g : agente.Export.Grupos)
        if (opcoes.Grupo.empty() || g.Codigo == opcoes.Grupo) grupos.push_back(g.Codigo);

    if (const auto saida = sessao.Executa()) return *saida;
    const ResultadoAtualizacao resultado = agente.Atualizacao.Resultado();
    const bool exportou =
        resultado == ResultadoAtualizacao::OK || resultado == ResultadoAtualizacao::Recusas;
    if (exportou)
        SessaoConsole::Imprime(
            MostraPassagem(conferencia, grupos, opcoes.Ressincroniza, agente.Contexto.Cancelado));
    if (opcoes.Ressincroniza || resultado != ResultadoAtualizacao::OK) {
        SessaoConsole::Imprime(Resumo(agente));
        return Codigo(resultado);
    }
    // Stopped part-way: what was not compared is unknown.
    if (agente.Contexto.Cancelado) return sessao.Cancelada();
    return conferencia.EmPasso() ? SaidaOK : SaidaForaDePasso;
}

int AtualizaSemJanela(const std::string& pastaPrograma, const std::string& modo, bool simulacao) {
    SessaoConsole sessao(pastaPrograma, modo, OrigemAtualizacao::Run);
    if (simulacao) sessao.Simula();
    if (const auto saida = sessao.Executa()) return *saida;
    const bool ocupada =
        sessao.agente.Atualizacao.Resultado() == ResultadoAtualizacao::PastaOcupada;
    if (simulacao && !ocupada) MostraEscritas(stdout, sessao.agente, true);
    SessaoConsole::Imprime(Resumo(sessao.agente));
    return Codigo(sessao.agente.Atualizacao.Resultado());
}

int ServicoSemJanela(const std::string& pastaPrograma, const std::string& modo) {
    SessaoConsole sessao(pastaPrograma, modo, OrigemAtualizacao::Servico);
    Agente& agente = sessao.agente;
    const std::atomic<bool>& parar = agente.Janela.ParadaPedida;

    const std::filesystem::path ini = std::filesystem::path(pastaPrograma) / "KvNETw8.ini";
    if (!agente.Janela.FormActivate()) {
        // Stopped while the activation opened a database: a normal end of the service.
        return parar ? SaidaOK : SaidaConfiguracao;
    }
    auto lida = Alteracao(ini);
    agente.Atualizacao.AoConcluir = [&] {
        MostraRecusas(agente);
        SessaoConsole::Imprime(Resumo(agente));
        std::fflush(stdout);
    };
    std::fprintf(
        stderr, "%s\n",
        textoConsole(cp1252("Próxima atualização: ") + agente.Janela.LbDataProxAtu.Caption() + " " +
                     agente.Janela.LbHoraProxAtu.Caption())
            .c_str());

    while (!parar) {
        agente.Janela.Timer1Timer();
        // Settings edited by hand take effect without a restart.
        if (auto agora = Alteracao(ini); agora != lida && !parar) {
            lida = agora;
            agente.Janela.FormActivate();
            lida = Alteracao(ini);
        }
        for (int i = 0; i < 10 && !parar; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return SaidaOK;
}

}  // namespace kv
