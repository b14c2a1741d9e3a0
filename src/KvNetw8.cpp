// Program entry: parses the command line and starts the window or a headless mode.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef KV_WITH_GUI
#include <QApplication>
#include <QEventLoop>
#include <QSessionManager>

#include "gui/bandeja.h"
#include "gui/dialogos.h"
#include "gui/executor_qt.h"
#include "gui/janela_principal.h"
#endif
#include "mappings/passagem_completa.h"
#include "shell/agente.h"
#include "shell/historico.h"
#include "shell/kvuini.h"
#include "shell/pedido_parada.h"
#include "shell/relogio.h"
#include "shell/sem_janela.h"
#include "support/plataforma.h"
#include "support/xxumsg.h"

namespace {

constexpr int ExitoUso = kv::SaidaConfiguracao;

// The texts of this file are UTF-8 (the source's); the console gets them through Console().
constexpr const char* Uso =
    "Uso:\n"
    "  kvnetw8 [MODO] [--folder PASTA]             janela e ícone na área de notificação\n"
    "  kvnetw8 --run [MODO] [--folder PASTA]       uma atualização sem janela, depois sai\n"
    "                                              (0 OK, 1 banco indisponível, 2 erro, 3 uso,\n"
    "                                              5 cancelada antes de exportar, 6 outra\n"
    "                                              atualização em andamento nesta pasta)\n"
    "  kvnetw8 --run --dry-run [MODO] [--folder PASTA]\n"
    "                                              simulação: lê e decide como uma atualização,\n"
    "                                              mostra por tabela o que gravaria e não grava\n"
    "                                              nada (nem a fila, nem o KvNETw8.ini)\n"
    "  kvnetw8 --verify [MODO] [--folder PASTA] [--group G] [--since AAAA-MM]\n"
    "                                              confere o portal inteiro com a folha, sem a\n"
    "                                              fila, e não grava nada: por tabela, registros\n"
    "                                              em dia, a incluir, a alterar, a excluir\n"
    "                                              (0 em dia, 4 fora de dia, 5 interrompida,\n"
    "                                              1, 2 e 3 como --run)\n"
    "  kvnetw8 --resync [MODO] [--folder PASTA] [--group G] [--since AAAA-MM]\n"
    "                                              a mesma conferência gravando: carga inicial\n"
    "                                              de um portal novo ou correção de um portal\n"
    "                                              fora de dia (códigos de saída como --run)\n"
    "  kvnetw8 --service [MODO] [--folder PASTA]   sem janela: atualiza pela programação semanal\n"
    "                                              até receber %s\n"
    "  kvnetw8 --history [N] [--folder PASTA]      as últimas N atualizações registradas\n"
    "                                              (padrão 20), a mais recente por último\n"
    "  kvnetw8 --help | --version\n"
    "\n"
    "MODO (primeiro argumento do programa):\n"
    "  \\W   banco do portal local: o arquivo ARQWOR do KvNETw8.ini\n"
    "  \\I   banco do portal no servidor remoto, arquivo ARQWOR do KvNETw8.ini\n"
    "  outro valor ou nenhum: servidor remoto, arquivo indicado pelo registro SYSNET1\n"
    "  /W e /I valem como \\W e \\I (a barra invertida é incômoda no shell).\n"
    "\n"
    "--folder PASTA  pasta do programa, com KvNETw8.ini e os arquivos .INI dos bancos\n"
    "                (padrão: a pasta do executável)\n"
    "--group G       só o grupo G da exportação: 0, 1, 2, 5 ou 7\n"
    "--since AAAA-MM só os resultados mensais e movimentos a partir desse mês; os cadastros\n"
    "                são sempre conferidos inteiros\n";

enum class Modo {
    Janela,
    Atualizacao,
    Servico,
    Historico,
    Conferencia,
    Ressincronia,
    Ajuda,
    Versao
};

#ifndef KV_WITH_GUI
constexpr const char* SemJanela =
    "\nEsta versão foi compilada sem a janela (sem o Qt): use --run, --verify, --resync,\n"
    "--service ou --history.\n";
#else
constexpr const char* SemJanela = "";
#endif

// UTF-8 text as the console shows it.
std::string Console(const std::string& texto) {
    return kv::plataforma::TextoConsole(texto);
}

std::string TextoUso() {
    const std::string uso = Uso;
    const auto marca = uso.find("%s");
    return uso.substr(0, marca) + kv::plataforma::kPedidosDeParada + uso.substr(marca + 2) +
           SemJanela;
}

struct LinhaComando {
    Modo modo = Modo::Janela;
    std::string argumento;  // MODE as the agent sees it
    std::optional<std::string> pasta;
    std::size_t historico = 20;          // --history N
    bool simulacao = false;              // --dry-run
    std::optional<std::string> grupo;    // --group
    std::optional<std::string> desde;    // --since
    std::vector<std::string> ignorados;  // plain words after the mode
};

// --history N: nullopt when `a` is no count at all (then it is the MODE); 0 for a count out of
// 1 .. 100000.
std::optional<std::size_t> Quantidade(std::string_view a) {
    if (a.empty() || a.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::size_t n = 0;
    const auto r = std::from_chars(a.data(), a.data() + a.size(), n);
    if (r.ec != std::errc() || n > 100000) return 0;
    return n;
}

int ErroUso(const std::string& mensagem) {
    std::fprintf(stderr, "%s", Console("kvnetw8: " + mensagem + "\n\n" + TextoUso()).c_str());
    return ExitoUso;
}

// nullopt: usage error (already reported through `erro`).
std::optional<LinhaComando> Interpreta(const std::vector<std::string_view>& args,
                                       std::string& erro) {
    LinhaComando r;
    bool temModo = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--help" || a == "-h") {
            r.modo = Modo::Ajuda;
        } else if (a == "--version") {
            r.modo = Modo::Versao;
        } else if (a == "--run") {
            r.modo = Modo::Atualizacao;
        } else if (a == "--dry-run") {
            r.simulacao = true;
        } else if (a == "--verify") {
            r.modo = Modo::Conferencia;
        } else if (a == "--resync") {
            r.modo = Modo::Ressincronia;
        } else if (a == "--group" || a == "--since") {
            if (i + 1 >= args.size()) {
                erro = std::string(a) + (a == "--group" ? " sem o grupo" : " sem o mês");
                return std::nullopt;
            }
            const std::string valor(args[++i]);
            if (a == "--group") {
                if (valor != "0" && valor != "1" && valor != "2" && valor != "5" && valor != "7") {
                    erro = "--group G: G é 0, 1, 2, 5 ou 7";
                    return std::nullopt;
                }
                r.grupo = valor;
            } else {
                if (!kv::PassagemCompleta::PeriodoValido(valor)) {
                    erro = "--since AAAA-MM: ano com quatro dígitos e mês de 01 a 12";
                    return std::nullopt;
                }
                r.desde = valor;
            }
        } else if (a == "--service") {
            r.modo = Modo::Servico;
        } else if (a == "--history") {
            r.modo = Modo::Historico;
            if (i + 1 < args.size()) {
                if (const auto n = Quantidade(args[i + 1])) {
                    if (*n == 0) {
                        erro = "--history N: N vai de 1 a 100000";
                        return std::nullopt;
                    }
                    r.historico = *n;
                    ++i;
                }
            }
        } else if (a == "--folder" || a.starts_with("--folder=")) {
            std::string_view valor;
            if (a == "--folder") {
                if (i + 1 >= args.size()) {
                    erro = "--folder sem a pasta";
                    return std::nullopt;
                }
                valor = args[++i];
            } else {
                valor = a.substr(9);
            }
            if (valor.empty()) {
                erro = "--folder sem a pasta";
                return std::nullopt;
            }
            r.pasta = std::string(valor);
        } else if (a.starts_with("--")) {
            erro = "opção desconhecida: " + kv::plataforma::Utf8DoSistema(a);
            return std::nullopt;
        } else if (temModo) {
            // Shortcuts made for the program this one replaces may carry more words after the
            // mode: they are ignored (with a warning), not a reason to refuse to start.
            r.ignorados.emplace_back(a);
        } else {
            temModo = true;
            // A backslash is awkward in POSIX shells: /W and /I stand for \W and \I.
            if (a == "/W")
                r.argumento = "\\W";
            else if (a == "/I")
                r.argumento = "\\I";
            else
                r.argumento = std::string(a);
        }
    }
    if (r.simulacao && r.modo != Modo::Atualizacao && r.modo != Modo::Ajuda &&
        r.modo != Modo::Versao) {
        erro = "--dry-run só vale com --run";
        return std::nullopt;
    }
    if ((r.grupo || r.desde) && r.modo != Modo::Conferencia && r.modo != Modo::Ressincronia &&
        r.modo != Modo::Ajuda && r.modo != Modo::Versao) {
        erro = "--group e --since só valem com --verify ou --resync";
        return std::nullopt;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any password is read.
    kv::plataforma::SemDespejoDeMemoria();
    // Before any other thread exists: stop requests are taken in one place from here on.
    kv::PedidoParada::Instala();
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string erro;
    const auto linha = Interpreta(args, erro);
    if (!linha) return ErroUso(erro);
    if (!linha->ignorados.empty()) {
        std::string lista;
        for (const auto& a : linha->ignorados) lista += (lista.empty() ? "" : " ") + a;
        std::fputs(Console("kvnetw8: argumento(s) a mais ignorado(s): " +
                           kv::plataforma::Utf8DoSistema(lista) + "\n")
                       .c_str(),
                   stderr);
    }

    switch (linha->modo) {
        case Modo::Ajuda:
            std::fputs(Console(TextoUso()).c_str(), stdout);
            return 0;
        case Modo::Versao:
            std::puts("kvnetw8 " KV_VERSION);
            return 0;
        case Modo::Atualizacao:
        case Modo::Conferencia:
        case Modo::Ressincronia:
        case Modo::Servico:
        case Modo::Historico:
        case Modo::Janela:
            break;
    }

    const std::string pasta = linha->pasta ? kv::plataforma::PastaAbsoluta(*linha->pasta)
                                           : kv::plataforma::PastaDoExecutavel(argv[0]);
    std::error_code e;
    if (!std::filesystem::is_directory(kv::plataforma::Caminho(pasta), e))
        return ErroUso("a pasta do programa não existe: " + kv::plataforma::Utf8DoSistema(pasta));
    // Relative paths of the configuration (IDEGRU, ARQDAD, ARQWOR ...) are read from the
    // program folder, as when the program is started from its own folder.
    std::filesystem::current_path(kv::plataforma::Caminho(pasta), e);

    if (linha->modo == Modo::Historico) {
        kv::MostraHistorico(pasta, linha->historico, stdout, stderr);
        return 0;
    }
    if (linha->modo == Modo::Atualizacao)
        return kv::AtualizaSemJanela(pasta, linha->argumento, linha->simulacao);
    if (linha->modo == Modo::Conferencia || linha->modo == Modo::Ressincronia) {
        kv::OpcoesPassagem opcoes;
        opcoes.Ressincroniza = linha->modo == Modo::Ressincronia;
        opcoes.Grupo = linha->grupo.value_or("");
        opcoes.Desde = linha->desde.value_or("");
        return kv::PassagemSemJanela(pasta, linha->argumento, opcoes);
    }
    if (linha->modo == Modo::Servico) return kv::ServicoSemJanela(pasta, linha->argumento);

#ifdef KV_WITH_GUI
    kv::plataforma::SoltaConsolePropria();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    kv::RelogioSistema relogio;
    kv::ApresentadorQt apresentador;
    kv::Mensagens mensagens(apresentador);
    kv::Agente agente(relogio, mensagens, pasta, linha->argumento);
    kv::Tkvfini& modelo = agente.Janela;
    kv::JanelaPrincipal janela(modelo);
    // The notification-area icon tells the state of the last run and the one going on.
    kv::Bandeja bandeja(janela, agente, janela.Bandeja());
    apresentador.DefineJanela(&janela);
    // The run works on its own thread; the window stays live and "Cancelar" reaches it. Made
    // after the window, so it goes first: the window outlives every run.
    kv::ExecutorQt executor;
    agente.Atualizacao.Executa = [&executor](std::function<void()> trabalho,
                                             std::function<void()> conclusao) {
        executor.Executa(std::move(trabalho), std::move(conclusao));
    };
    // A stop request closes the window, as the title bar would.
    kv::PedidoParada parada([&janela] {
        QMetaObject::invokeMethod(
            &janela, [&janela] { janela.close(); }, Qt::QueuedConnection);
    });
    QObject::connect(&janela, &kv::JanelaPrincipal::Encerrado, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // The session ends (logout): leave as through the title bar, a run concluding first.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &janela,
                     [&janela](QSessionManager&) { janela.close(); });
    janela.show();
    janela.activateWindow();
    const int codigo = app.exec();
    // The loop ended another way (the session) while a run goes on: the run stops after the
    // row in hand and concludes (connections closed, ULT saved) before anything it uses goes.
    if (executor.Ocupado()) {
        apresentador.Encerra();
        agente.Atualizacao.PedeParada();
        QEventLoop conclusao;
        QObject::connect(&executor, &kv::ExecutorQt::Concluido, &conclusao, &QEventLoop::quit);
        conclusao.exec();
    }
    return codigo;
#else
    return ErroUso("esta versão foi compilada sem a janela");
#endif
}
