// Program entry: parses the command line and starts the window or a headless mode.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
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
#elif defined(KV_WITH_WIN32)
#include "win32/janela_win32.h"
#endif
#include "mappings/passagem_completa.h"
#include "shell/agente.h"
#include "shell/eventos_sistema.h"
#include "shell/historico.h"
#include "shell/kvuini.h"
#include "shell/pedido_parada.h"
#include "shell/relogio.h"
#include "shell/sem_janela.h"
#include "shell/verificacao_estado.h"
#include "support/plataforma.h"
#include "support/texto.h"
#include "support/xxumsg.h"

namespace {

// Usage errors and configuration errors share one exit code, the 3 of the usage text, so a script
// can tell them from a failed update. A failed install or removal of the service returns it too.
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
    "  kvnetw8 --status [--folder PASTA] [--warning MIN] [--critical MIN] [--queue]\n"
    "                                              para sistemas de monitoração: uma linha e o\n"
    "                                              código 0 OK, 1 alerta (registros recusados,\n"
    "                                              ou nenhuma atualização OK há mais de\n"
    "                                              --warning minutos), 2 crítico (falha,\n"
    "                                              interrompida, ou nenhuma atualização OK há\n"
    "                                              mais de --critical minutos; padrão: o dobro\n"
    "                                              do maior intervalo da programação, ou 24 h),\n"
    "                                              3 desconhecido; --queue conta também a fila\n"
    "%w"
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
    "                são sempre conferidos inteiros\n"
    "--group e --since valem uma vez cada: repetidos, o programa não começa (saída 3).\n";

// The Windows service, in the usage text of the Windows build only.
constexpr const char* UsoServicoWindows =
    "  kvnetw8 --install-service [MODO] [--folder PASTA]\n"
    "                                              registra --service como serviço do Windows\n"
    "                                              (início automático, reinício após falha)\n"
    "  kvnetw8 --uninstall-service                 para e remove o serviço do Windows\n";

// Janela doubles as "no mode option seen": it is the starting value in LinhaComando, and
// Interpreta turns it into Estado when --status came without --help or --version.
enum class Modo {
    Janela,
    InstalaServico,
    RemoveServico,
    Atualizacao,
    Servico,
    Historico,
    Estado,
    Conferencia,
    Ressincronia,
    Ajuda,
    Versao
};

#if !defined(KV_WITH_GUI) && !defined(KV_WITH_WIN32)
// TextoUso appends this to the usage text; builds with a window define it empty so that the append
// needs no condition.
constexpr const char* SemJanela =
    "\nEsta versão foi compilada sem a janela (sem o Qt): use --run, --verify, --resync,\n"
    "--service, --history ou --status.\n";
#else
constexpr const char* SemJanela = "";
#endif

// UTF-8 text as the console shows it.
std::string Console(const std::string& texto) {
    // The input must be UTF-8. Arguments and folder names arrive in the system's encoding, so
    // callers pass them through Utf8DoSistema before joining them to the texts of this file.
    return kv::plataforma::TextoConsole(texto);
}

// %s and %w are plain markers replaced here, not printf formats. Both have to stay in Uso: if one
// is missing, find gives npos and replace throws. On a system without services %w becomes nothing,
// so its lines vanish from the text.
std::string TextoUso() {
    std::string uso = Uso;
    uso.replace(uso.find("%s"), 2, kv::plataforma::kPedidosDeParada);
    uso.replace(uso.find("%w"), 2, kv::plataforma::kServicoDoSistema ? UsoServicoWindows : "");
    return uso + SemJanela;
}

// What Interpreta understood, with the defaults of options not given. Optional fields keep "not
// given" apart from any value, which both the repetition check and the check of forbidden
// combinations need.
struct LinhaComando {
    Modo modo = Modo::Janela;
    std::string argumento;  // MODE as the agent sees it
    std::optional<std::string> pasta;
    std::size_t historico = 20;          // --history N
    bool simulacao = false;              // --dry-run
    std::optional<std::string> grupo;    // --group
    std::optional<std::string> desde;    // --since
    std::vector<std::string> ignorados;  // plain words after the mode
    // --status
    std::optional<long long> alerta, critico;  // --warning, --critical: seconds
    bool fila = false;                         // --queue
};

// --history N: nullopt when `a` is no count at all (then it is the MODE); 0 for a count out of
// 1 .. 100000.
std::optional<std::size_t> Quantidade(std::string_view a) {
    // Only digits pass, so a sign or a space makes the word a MODE: "\W" gives nullopt and stays
    // for the next turn of the loop, while "50" is a count.
    if (a.empty() || a.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::size_t n = 0;
    const auto r = std::from_chars(a.data(), a.data() + a.size(), n);
    // A number too big for the type ends here as well, so "0", "100001" and a string of thirty
    // nines all give 0, which the caller reports as out of range.
    if (r.ec != std::errc() || n > 100000) return 0;
    return n;
}

// --warning MIN, --critical MIN: 1 .. ten years of minutes.
std::optional<long long> Minutos(std::string_view a) {
    // Unlike Quantidade, every bad value gives the same nullopt, because the option's value is
    // compulsory and there is no other way to read the word.
    if (a.empty() || a.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    long long n = 0;
    const auto r = std::from_chars(a.data(), a.data() + a.size(), n);
    // The limit works out at 10 x 366 x 24 x 60 = 5270400, the number quoted in Interpreta's error
    // message; change both together.
    if (r.ec != std::errc() || n < 1 || n > 10LL * 366 * 24 * 60) return std::nullopt;
    return n;
}

// The last usage or configuration error, for the event of a service that stops on it.
std::string ultimoErro;

// An option that takes one value and may be given once: a second one would silently win.
template <class T>
bool UmaVez(const std::optional<T>& opcao, std::string_view nome, std::string& erro) {
    // Must be called before the new value is stored, since a value already present is the sign of
    // a repetition.
    if (!opcao) return true;
    erro = std::string(nome) + " repetida: dê a opção uma vez só";
    return false;
}

// Keeps the message before printing it, so that RegistraParadaDoServico can still put it in the
// event log when nobody sees stderr. Returns the exit code, which lets callers report and leave in
// one statement.
int ErroUso(const std::string& mensagem) {
    ultimoErro = mensagem;
    std::fprintf(stderr, "%s", Console("kvnetw8: " + mensagem + "\n\n" + TextoUso()).c_str());
    return ExitoUso;
}

// nullopt: usage error (already reported through `erro`).
std::optional<LinhaComando> Interpreta(const std::vector<std::string_view>& args,
                                       std::string& erro) {
    // One pass reads the words in order, and the rules about combinations are checked only after
    // it, so the order of options does not matter: "--dry-run --run" is as good as "--run
    // --dry-run".
    LinhaComando r;
    bool temModo = false;
    // --status speaks to a monitoring system: what it was given must be unambiguous.
    bool estado = false, outroModo = false, pasta = false, pastaRepetida = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Each mode option overwrites r.modo, so the last one given wins. Help and version do not
        // set outroModo, so "--status --help" still shows the help.
        if (a == "--help" || a == "-h") {
            r.modo = Modo::Ajuda;
        } else if (a == "--version") {
            r.modo = Modo::Versao;
        } else if (a == "--status") {
            if (estado) {
                erro = "--status repetida";
                return std::nullopt;
            }
            estado = true;
        } else if (a == "--warning" || a == "--critical") {
            // A reference to the chosen field, so one branch serves both options, repetition check
            // included.
            std::optional<long long>& limite = a == "--warning" ? r.alerta : r.critico;
            if (!UmaVez(limite, a, erro)) return std::nullopt;
            // An option at the very end of the line has no next word and falls into the same error
            // as a bad number.
            const auto minutos = i + 1 < args.size() ? Minutos(args[i + 1]) : std::nullopt;
            if (!minutos) {
                erro = std::string(a) + " MIN: minutos, um número inteiro de 1 a 5270400";
                return std::nullopt;
            }
            // Kept in seconds: --warning 90 is stored as 5400. The step after it skips the number,
            // which would otherwise be taken for the MODE.
            limite = *minutos * 60;
            ++i;
        } else if (a == "--queue") {
            if (r.fila) {
                erro = "--queue repetida";
                return std::nullopt;
            }
            r.fila = true;
        } else if (a == "--run") {
            outroModo = true;
            r.modo = Modo::Atualizacao;
        } else if (a == "--dry-run") {
            r.simulacao = true;
        } else if (a == "--verify") {
            outroModo = true;
            r.modo = Modo::Conferencia;
        } else if (a == "--resync") {
            outroModo = true;
            r.modo = Modo::Ressincronia;
        } else if (a == "--group" || a == "--since") {
            if (i + 1 >= args.size()) {
                erro = std::string(a) + (a == "--group" ? " sem o grupo" : " sem o mês");
                return std::nullopt;
            }
            if (!UmaVez(a == "--group" ? r.grupo : r.desde, a, erro)) return std::nullopt;
            // Takes the next word whatever it looks like, so in "--group --since" the second word
            // is the value and is refused by the list below.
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
            outroModo = true;
            r.modo = Modo::Servico;
        } else if (a == "--install-service") {
            outroModo = true;
            r.modo = Modo::InstalaServico;
        } else if (a == "--uninstall-service") {
            outroModo = true;
            r.modo = Modo::RemoveServico;
        } else if (a == "--history") {
            outroModo = true;
            r.modo = Modo::Historico;
            // The count is optional, so the next word is only looked at. "--history 50" consumes
            // it, "--history \W" leaves it to be read as the MODE and keeps the default of 20, and
            // "--history 0" is an error.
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
                // 9 is the length of "--folder=", so the rest is the folder.
                valor = a.substr(9);
            }
            // Covers "--folder=" with nothing after it as well as an empty word given after
            // --folder.
            if (valor.empty()) {
                erro = "--folder sem a pasta";
                return std::nullopt;
            }
            // A repetition is only noted here, as --status may come later on the line. It alone
            // refuses a second folder; for the other modes the last one counts.
            pastaRepetida = pastaRepetida || pasta;
            pasta = true;
            r.pasta = std::string(valor);
        } else if (a.starts_with("--")) {
            erro = "opção desconhecida: " + kv::plataforma::Utf8DoSistema(a);
            return std::nullopt;
        } else if (temModo) {
            // Shortcuts made for the program this one replaces may carry more words after the
            // mode: they are ignored (with a warning), not a reason to refuse to start.
            r.ignorados.emplace_back(a);
        } else {
            // The first plain word is the MODE, with no check of its value: by the usage text any
            // other word selects the remote server through SYSNET1.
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
    if (estado) {
        if (outroModo) {
            erro = "--status não se combina com --run, --verify, --resync, --service ou --history";
            return std::nullopt;
        }
        if (pastaRepetida) {
            erro = "--folder repetida";
            return std::nullopt;
        }
        // Help and version keep their place, so only a line with no other mode becomes the status
        // check.
        if (r.modo == Modo::Janela) r.modo = Modo::Estado;
    } else if ((r.alerta || r.critico || r.fila) && r.modo != Modo::Ajuda &&
               r.modo != Modo::Versao) {
        erro = "--warning, --critical e --queue só valem com --status";
        return std::nullopt;
    }
    // Help and version are exempt in these checks, so someone who adds --help to an incomplete
    // command gets the help and not an error.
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

// Declared ahead because main calls it and its body comes after main. The default of the last
// parameter can stand only here; true means that the system's service manager started the program.
int Prossegue(const LinhaComando& linha, int argc, char** argv, bool servicoDoSistema = false);

// Where the service started by the system writes what --service prints (no console there).
constexpr const char* NomeRegistroServico = "KvNETw8-servico.log";
constexpr std::uintmax_t TamanhoMaximoRegistro = 1024 * 1024;
// Empty means that the output is not going to a file, and RegistraParadaDoServico then leaves out
// the quoted lines.
std::string registroServico;

void RedirecionaParaRegistro(const std::string& pasta) {
    namespace fs = std::filesystem;
    registroServico = pasta + kv::plataforma::kSeparador + NomeRegistroServico;
    const fs::path arquivo = kv::plataforma::Caminho(registroServico);
    // If the file does not exist, file_size sets the error and returns the largest possible
    // number, which would pass the size test. The check of `e` after it is what keeps a first
    // start from trying a rename.
    std::error_code e;
    // One older file is kept.
    if (fs::file_size(arquivo, e) >= TamanhoMaximoRegistro && !e)
        fs::rename(arquivo, kv::plataforma::Caminho(registroServico + ".1"), e);
    // On failure the name is cleared, so nothing later tries to read back a file that was not
    // written, and the service goes on without its log.
    if (!kv::plataforma::SaidasParaArquivo(registroServico)) {
        registroServico.clear();
        return;
    }
    const std::tm agora = kv::plataforma::HoraLocal(std::time(nullptr));
    char quando[32];
    // Gives, for example, "05/03/2025 14:07:09", 19 characters and the ending null, well within
    // the buffer.
    std::strftime(quando, sizeof quando, "%d/%m/%Y %H:%M:%S", &agora);
    std::fprintf(
        stderr, "%s\n",
        Console(std::string(quando) + " kvnetw8 " KV_VERSION + " iniciado como serviço do Windows")
            .c_str());
}

// The last lines of the service's file, as it holds them (the system's code page).
std::string FimDoRegistro(std::size_t linhas) {
    // Lines still in the buffer of stdout would be missing from the file that is opened next.
    std::fflush(stdout);
    std::FILE* f = std::fopen(registroServico.c_str(), "rb");
    if (f == nullptr) return {};
    std::string texto;
    // Starts 8192 bytes before the end, enough for a few lines without loading a large file. The
    // seek fails when the file is shorter than that, and then it is read from its beginning.
    if (std::fseek(f, -8192, SEEK_END) != 0) std::rewind(f);
    char bloco[4096];
    for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, f)) > 0;) texto.append(bloco, n);
    std::fclose(f);
    // From the start of the last `linhas` lines (the file ends with a line end).
    std::size_t inicio = texto.size() > 0 ? texto.size() - 1 : 0;
    // Each turn moves `inicio` back to the line end before it. For "a\nb\nc\n" and two lines it
    // goes from 5 to 3 to 1, and the text after position 1 is "b\nc\n". When the lines run out it
    // becomes 0 and the whole text is returned.
    for (std::size_t i = 0; i < linhas && inicio > 0; ++i) {
        const auto p = texto.rfind('\n', inicio - 1);
        inicio = p == std::string::npos ? 0 : p;
    }
    // At 0 there is no line end to step over, otherwise the copy starts just after it.
    return texto.substr(inicio == 0 ? 0 : inicio + 1);
}

// A service that stops on an error says why in the event log: nobody sees its console.
void RegistraParadaDoServico(int codigo) {
    // The message is converted to code page 1252 piece by piece. The path and the lines from the
    // file are added outside the conversion, because they are not UTF-8 and converting them would
    // garble their accents.
    std::string texto =
        kv::cp1252("O serviço KvNETw8 parou com o código " + std::to_string(codigo) +
                   (ultimoErro.empty() ? "." : ": " + ultimoErro));
    if (!registroServico.empty())
        texto += kv::cp1252("\nÚltimas linhas de ") + registroServico + ":\n" + FimDoRegistro(10);
    kv::plataforma::RegistraEvento(kv::NomeServicoSistema, kv::plataforma::TipoEvento::Erro,
                                   kv::plataforma::EventoServico, texto);
}

// Registers `--service MODE --folder PASTA` of this executable with the system.
int InstalaServico(const LinhaComando& linha, const std::string& pasta, const char* argv0) {
    // `pasta` is already the folder worked out by Prossegue, so the registered command does not
    // depend on the directory from which the installation was run. A service starts in a system
    // directory, where a relative folder would point elsewhere.
    kv::plataforma::DescricaoServico servico;
    servico.Nome = kv::NomeServicoSistema;
    servico.NomeExibido = "KvNETw8";
    servico.Descricao =
        "Atualiza o portal com a folha de pagamento pela programação semanal do "
        "KvNETw8.ini da pasta " +
        kv::plataforma::Utf8DoSistema(pasta) + ".";
    servico.Executavel = kv::plataforma::Executavel(argv0);
    servico.Argumentos = {"--service"};
    // The MODE is added only when given, which yields for example --service \W --folder PASTA.
    // Interpreta reads this same line when the system starts the service.
    if (!linha.argumento.empty()) servico.Argumentos.push_back(linha.argumento);
    servico.Argumentos.insert(servico.Argumentos.end(), {"--folder", pasta});
    std::string erro, aviso;
    // False means that nothing usable was installed and `erro` says why. A warning in `aviso`
    // comes with success, so it is printed and the installation still counts as done.
    if (!kv::plataforma::InstalaServico(servico, erro, aviso)) {
        std::fputs(Console("kvnetw8: não foi possível instalar o serviço: " + erro + "\n").c_str(),
                   stderr);
        return ExitoUso;
    }
    if (!aviso.empty()) std::fputs(Console("kvnetw8: " + aviso + "\n").c_str(), stderr);
    // The restart after failure is announced only when there was no warning. The command line is
    // shown as registered, so the user can check the MODE and the folder.
    std::fputs(
        Console("Serviço " + servico.Nome + " instalado (início automático" +
                (aviso.empty() ? ", reinício após falha" : "") + "):\n  " +
                kv::plataforma::Utf8DoSistema(kv::plataforma::LinhaDeComandoServico(servico)) +
                "\nPara iniciar agora: sc start " + servico.Nome + "\n")
            .c_str(),
        stdout);
    return 0;
}

// Needs only the service's name and no program folder, so main calls it directly and it works even
// if the folder has been deleted.
int RemoveServico() {
    std::string erro;
    if (!kv::plataforma::RemoveServico(kv::NomeServicoSistema, erro)) {
        std::fputs(Console("kvnetw8: não foi possível remover o serviço: " + erro + "\n").c_str(),
                   stderr);
        return ExitoUso;
    }
    std::fputs(Console(std::string("Serviço ") + kv::NomeServicoSistema + " removido.\n").c_str(),
               stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any password is read.
    kv::plataforma::SemDespejoDeMemoria();
    // Before any other thread exists: stop requests are taken in one place from here on.
    kv::PedidoParada::Instala();
    // These are views into argv, which lasts as long as the process; Interpreta copies into
    // strings what it keeps.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string erro;
    const auto linha = Interpreta(args, erro);
    // After an error there is no LinhaComando to ask for the mode, so --status is searched for in
    // the raw arguments. The code 3 that ErroUso returns is also the "unknown" of the status
    // check.
    if (!linha) {
        // A monitoring system shows stdout: the check says there why it could not run.
        if (std::find(args.begin(), args.end(), "--status") != args.end())
            std::printf("KVNETW8 DESCONHECIDO - %s\n", Console(erro).c_str());
        return ErroUso(erro);
    }
    // Only a warning on stderr, so the program goes on with its mode. The words are joined in the
    // system's encoding and converted once, as a whole.
    if (!linha->ignorados.empty()) {
        std::string lista;
        for (const auto& a : linha->ignorados) lista += (lista.empty() ? "" : " ") + a;
        std::fputs(Console("kvnetw8: argumento(s) a mais ignorado(s): " +
                           kv::plataforma::Utf8DoSistema(lista) + "\n")
                       .c_str(),
                   stderr);
    }

    // Names each mode and has no default, so a compiler that checks enum switches can point here
    // when a mode is added. The modes that need no program folder end in this switch, and the
    // others go on to Prossegue.
    switch (linha->modo) {
        case Modo::Ajuda:
            // Help that was asked for goes to stdout with code 0, while ErroUso sends the same
            // text to stderr with code 3.
            std::fputs(Console(TextoUso()).c_str(), stdout);
            return 0;
        case Modo::Versao:
            std::puts("kvnetw8 " KV_VERSION);
            return 0;
        case Modo::RemoveServico:
            return RemoveServico();
        case Modo::Servico:
            // Started by the service manager: the same mode, the manager's stop and the
            // system's shutdown the same request as the console's.
            if (const auto codigo = kv::plataforma::ExecutaComoServico(kv::NomeServicoSistema, [&] {
                    // Runs only under the service manager, with `true` to send the output to the
                    // log file. A code other than 0 is written to the event log before it goes
                    // back to the manager.
                    const int codigo = Prossegue(*linha, argc, argv, true);
                    if (codigo != 0) RegistraParadaDoServico(codigo);
                    return codigo;
                }))
                return *codigo;
            // ExecutaComoServico gave no code, so the program was started by hand, and --service
            // goes on in the console through the call after the switch.
            break;
        case Modo::Atualizacao:
        case Modo::Conferencia:
        case Modo::Ressincronia:
        case Modo::Historico:
        case Modo::Estado:
        case Modo::InstalaServico:
        case Modo::Janela:
            break;
    }
    return Prossegue(*linha, argc, argv);
}

namespace {

int Prossegue(const LinhaComando& linha, [[maybe_unused]] int argc, char** argv,
              bool servicoDoSistema) {
    // Made absolute before the working directory changes below. A relative folder kept as given
    // would be resolved a second time, from inside itself.
    const std::string pasta = linha.pasta ? kv::plataforma::PastaAbsoluta(*linha.pasta)
                                          : kv::plataforma::PastaDoExecutavel(argv[0]);
    std::error_code e;
    // The overload with an error code does not throw: a folder that cannot be read counts as
    // missing.
    if (!std::filesystem::is_directory(kv::plataforma::Caminho(pasta), e)) {
        if (linha.modo == Modo::Estado)
            std::printf("KVNETW8 DESCONHECIDO - %s\n", Console("a pasta do programa não existe: " +
                                                               kv::plataforma::Utf8DoSistema(pasta))
                                                           .c_str());
        // The message stays in ultimoErro, so a service whose folder has disappeared still reports
        // the reason in the event log, although its log file has not been opened at this point.
        return ErroUso("a pasta do programa não existe: " + kv::plataforma::Utf8DoSistema(pasta));
    }
    // Relative paths of the configuration (IDEGRU, ARQDAD, ARQWOR ...) are read from the
    // program folder, as when the program is started from its own folder.
    std::filesystem::current_path(kv::plataforma::Caminho(pasta), e);
    // Only after the folder is known to exist, because the log file lives in it, and before any
    // mode runs, so that everything the service prints lands there.
    if (servicoDoSistema) RedirecionaParaRegistro(pasta);

    if (linha.modo == Modo::InstalaServico) return InstalaServico(linha, pasta, argv[0]);
    if (linha.modo == Modo::Historico) {
        kv::MostraHistorico(pasta, linha.historico, stdout, stderr);
        return 0;
    }
    if (linha.modo == Modo::Estado) {
        kv::RelogioSistema relogio;
        // The limits go in the order warning, critical, queue, the first two already in seconds.
        // One not given is passed on as absent, and the usage text describes the default that then
        // applies.
        const auto r =
            kv::VerificaEstado(pasta, relogio, {linha.alerta, linha.critico, linha.fila});
        std::printf("%s\n", kv::textoConsole(r.Linha).c_str());
        std::fflush(stdout);
        return r.Codigo();
    }
    if (linha.modo == Modo::Atualizacao)
        return kv::AtualizaSemJanela(pasta, linha.argumento, linha.simulacao);
    if (linha.modo == Modo::Conferencia || linha.modo == Modo::Ressincronia) {
        kv::OpcoesPassagem opcoes;
        // Verification and resynchronisation are the same pass; this flag alone decides whether it
        // writes.
        opcoes.Ressincroniza = linha.modo == Modo::Ressincronia;
        // An option not given is passed as empty text. It cannot be confused with a value from the
        // command line, since Interpreta accepts only the five group numbers and a valid month.
        opcoes.Grupo = linha.grupo.value_or("");
        opcoes.Desde = linha.desde.value_or("");
        return kv::PassagemSemJanela(pasta, linha.argumento, opcoes);
    }
    if (linha.modo == Modo::Servico) return kv::ServicoSemJanela(pasta, linha.argumento);

#ifdef KV_WITH_GUI
    // Only the window gets this far: each of the other modes has returned by now and could still
    // write to its console.
    kv::plataforma::SoltaConsolePropria();
    QApplication app(argc, argv);
    // Closing or hiding the last window must not end the program, which goes on in the
    // notification area. The loop ends through the Encerrado signal connected below.
    app.setQuitOnLastWindowClosed(false);

    kv::RelogioSistema relogio;
    // The presenter has to exist before the window, because the agent needs the messages and the
    // window needs the agent's model. DefineJanela closes the circle once the window is there.
    // Local objects are destroyed in reverse order, so the sequence of these declarations is also
    // the order of shutdown.
    kv::ApresentadorQt apresentador;
    kv::Mensagens mensagens(apresentador);
    kv::Agente agente(relogio, mensagens, pasta, linha.argumento);
    kv::Tkvfini& modelo = agente.Janela;
    kv::JanelaPrincipal janela(modelo);
    // The notification-area icon tells the state of the last run and the one going on.
    kv::Bandeja bandeja(janela, agente, janela.Bandeja());
    apresentador.DefineJanela(&janela);
    // The run works on its own thread; the window stays live and "Cancelar" reaches it. Made
    // after the window, so it goes first: the window outlives every run.
    kv::ExecutorQt executor;
    // Replaces the way the agent runs its work: the job and its conclusion are handed to the
    // executor as two functions. The reference to `executor` holds only while this function is
    // running, as does the agent itself.
    agente.Atualizacao.Executa = [&executor](std::function<void()> trabalho,
                                             std::function<void()> conclusao) {
        executor.Executa(std::move(trabalho), std::move(conclusao));
    };
    // A stop request closes the window, as the title bar would.
    kv::PedidoParada parada([&janela] {
        // Queued, so the close runs in the window's own thread from its event loop, whichever
        // thread delivers the request. Widgets may not be touched from another one.
        QMetaObject::invokeMethod(
            &janela, [&janela] { janela.close(); }, Qt::QueuedConnection);
    });
    // Queued so that the window finishes handling its own closing before the application's loop is
    // told to quit.
    QObject::connect(&janela, &kv::JanelaPrincipal::Encerrado, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // The session ends (logout): leave as through the title bar, a run concluding first.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &janela,
                     [&janela](QSessionManager&) { janela.close(); });
    janela.show();
    janela.activateWindow();
    // Blocks until the application quits. The code is kept because a run may still have to be
    // waited for before returning it.
    const int codigo = app.exec();
    // The loop ended another way (the session) while a run goes on: the run stops after the
    // row in hand and concludes (connections closed, ULT saved) before anything it uses goes.
    if (executor.Ocupado()) {
        apresentador.Encerra();
        agente.Atualizacao.PedeParada();
        // The application's loop is over, so a local one delivers the events that the end of the
        // run depends on. Without this wait the executor, the window and the agent would start to
        // be destroyed with the run still under way.
        QEventLoop conclusao;
        QObject::connect(&executor, &kv::ExecutorQt::Concluido, &conclusao, &QEventLoop::quit);
        conclusao.exec();
    }
    return codigo;
#elif defined(KV_WITH_WIN32)
    kv::plataforma::SoltaConsolePropria();
    return kv::ExecutaJanelaWin32(pasta, linha.argumento);
#else
    // Reached in a build without a window when no mode was given. The usage text that follows the
    // message ends with the modes this build does offer.
    return ErroUso("esta versão foi compilada sem a janela");
#endif
}

}  // namespace
