// What differs between the operating systems the agent runs on, in one place: the client
// library loaded by name, stop requests, owner-only files, the console, paths, time and the
// run lock of the journal. plataforma_posix.cpp and plataforma_windows.cpp implement it; the
// build takes the one of its target (src/CMakeLists.txt). Nothing else in src/ asks which
// system it runs on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::plataforma {

// ---- Paths ----

// Between a folder and a name in the paths the agent builds and shows: "/" or "\".
extern const char* const kSeparador;

// A path from the agent's text of it (Windows-1252 bytes, the system's ANSI code page on
// Windows) and back. std::filesystem's own conversions take UTF-8 on Windows.
std::filesystem::path Caminho(std::string_view texto);
std::string TextoDoCaminho(const std::filesystem::path& caminho);

// The running executable's whole path, and its folder without a trailing separator; from
// `argv0` when the system does not say.
std::string Executavel(const char* argv0);
std::string PastaDoExecutavel(const char* argv0);

// `pasta` made absolute (from the current folder) and normal, without a trailing separator;
// as given when that fails.
std::string PastaAbsoluta(const std::string& pasta);

// ---- Shared libraries (the Firebird client) ----

// The Firebird client of this system when the configuration names none.
extern const char* const kBibliotecaCliente;

// True for a client library name that belongs to the other system ("FBCLIENT.DLL" on POSIX,
// "libfbclient.so.2" on Windows): a KvNETw8.ini brought from there means the default.
bool BibliotecaDeOutroSistema(std::string_view nome);

// Loads a shared library by name or path; nullptr with the system's reason in `erro`.
void* CarregaModulo(const std::string& arquivo, std::string& erro);
void* SimboloDoModulo(void* modulo, const char* nome);
void DescarregaModulo(void* modulo);

// The client library (its embedded engine above all) installs its own handlers for the stop
// requests of the process where the system lets it (SIGINT and SIGTERM on POSIX; nothing on
// Windows). While this object lives, the handling the process had when it was made is put
// back at its end.
class TratamentoDeParadaGuardado {
  public:
    TratamentoDeParadaGuardado();
    ~TratamentoDeParadaGuardado();
    TratamentoDeParadaGuardado(const TratamentoDeParadaGuardado&) = delete;
    TratamentoDeParadaGuardado& operator=(const TratamentoDeParadaGuardado&) = delete;

  private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// ---- Stop requests ----

// What stops the headless modes, for the usage text (UTF-8): "SIGTERM ou SIGINT".
extern const char* const kPedidosDeParada;

// Takes the process's stop requests from here on: SIGTERM and SIGINT on POSIX, blocked in the
// calling thread and so in every thread it starts later, and taken by one thread of their own,
// so that no handler of any library ever sees them; on Windows the console's Ctrl+C,
// Ctrl+Break, close and system shutdown events. Each request calls `aoPedido` on that thread
// (on Windows the one the system makes for the event): it must only set flags or post work.
// When it returns false the process ends at once, as the request itself would end it. Call it
// once, first thing in main, before any other thread exists.
void RecebePedidosDeParada(bool (*aoPedido)());

// ---- The system's service manager and event log ----

// True where the agent registers itself as a service of the system and writes to the
// system's event log (Windows).
extern const bool kServicoDoSistema;

// A service as it is registered: automatic start, restarted after a failure, under the
// system's own account. Names and texts in UTF-8, paths and arguments in the agent's text of
// them (Windows-1252).
struct DescricaoServico {
    std::string Nome;         // "KvNETw8": the service and the event log source
    std::string NomeExibido;  // the services list's name
    std::string Descricao;
    std::string Executavel;
    std::vector<std::string> Argumentos;
};

// The command line the service starts with: the executable and the arguments, each quoted as
// the system's parser reads it back.
std::string LinhaDeComandoServico(const DescricaoServico& servico);

// Registers the service (or changes the one of that name to this one) and the event log
// source of the same name. False with the reason (UTF-8) in `erro`; `aviso` says what of it
// the system would not take (the restart after a failure, where the system has no such thing).
bool InstalaServico(const DescricaoServico& servico, std::string& erro, std::string& aviso);

// Stops the service when it runs (waiting for it, a run in progress ending after the row in
// hand) and removes it; the event log source stays, so that the events already written can
// still be read. False with the reason in `erro`.
bool RemoveServico(const std::string& nome, std::string& erro);

// When the process was started by the service manager: runs `corpo` as service `nome` and
// answers its exit code, the manager's stop and the system's shutdown being the same stop
// request as the console's (RecebePedidosDeParada). nullopt, at once, when it was not: the
// caller runs `corpo` itself.
std::optional<int> ExecutaComoServico(const std::string& nome, const std::function<int()>& corpo);

enum class TipoEvento { Erro, Aviso, Informacao };
// Event ids of the message file in the executable's resources.
enum IdEvento : std::uint32_t { EventoFalha = 1, EventoVoltouAFuncionar = 2, EventoServico = 3 };

// Writes `texto` (Windows-1252) to the system's event log under source `fonte`; nothing on
// POSIX, where stdout and the journal are the service's record.
void RegistraEvento(const std::string& fonte, TipoEvento tipo, IdEvento id,
                    const std::string& texto);

// ---- Files that hold secrets ----

// True when the file exists and users other than its owner may use it: group or other
// permission bits on POSIX; on Windows an access-control entry that lets anybody but the
// owner, the system and the administrators read or write it.
bool AcessivelPorOutros(const std::string& arquivo);

// How the operator restricts `arquivo` to its owner, for the warning ("chmod 600").
std::string ComoRestringirAoDono(const std::string& arquivo);

// Opens `arquivo` to append ("ab"), creating it readable and writable by its owner only, and
// never through a symbolic link (ELOOP) or onto anything but a plain file. An existing file
// that others may use: `estrito` refuses it (EACCES), otherwise what others may do with it is
// taken away where the file is this user's. nullptr with errno set when it cannot.
std::FILE* AbreSoDoDono(const std::filesystem::path& arquivo, bool estrito = false);

// A file written anew in place of `original` (`novo`, open) gets the mode and owner the
// original had, so that rewriting it never widens who may read it. Nothing when the original
// does not exist.
void MantemDonoEModo(const std::string& original, std::FILE* novo);

// No core dump of this process: it holds the databases' passwords in memory. Call it first
// thing in main.
void SemDespejoDeMemoria();

// ---- Console ----

// The system's own text (command-line arguments, paths) in UTF-8: unchanged on POSIX, from
// the ANSI code page on Windows.
std::string Utf8DoSistema(std::string_view texto);

// UTF-8 text as the console takes it (stdout, stderr): unchanged on POSIX; on Windows in the
// console's code page (UTF-8, Windows-1252, 850 ...), or in the system's ANSI code page
// without a console.
std::string TextoConsole(std::string utf8);

// The window was started from a shortcut, not from a console: on Windows the system gave this
// console program a console of its own, which would stay open beside the window and end the
// program when closed; it is let go. Nothing on POSIX.
void SoltaConsolePropria();

// From here on stdout and stderr append to `arquivo` (created when missing): for a process
// that has no console and whose output nobody else keeps (the Windows service). False when
// the file cannot be opened.
bool SaidasParaArquivo(const std::string& arquivo);

// True when `saida` is a terminal that draws a live line (carriage return and the escape that
// erases to the end of the line). On Windows this turns the console's escapes on.
bool PreparaTerminal(std::FILE* saida);

// ---- Time and process ----

// Local broken-down time of `t`.
std::tm HoraLocal(std::time_t t);

// This process's number.
long Processo();

// ---- The run lock of the journal ----

// What was written to `arquivo` (already flushed) reaches the disk; false when it failed.
bool GravaNoDisco(std::FILE* arquivo);

// A lock on one byte of a file, held by this object (not by the process: another object of
// the same process sees it as taken) until it goes or the process ends, however it ends.
class TravaDeByte {
  public:
    TravaDeByte() = default;
    ~TravaDeByte() { Solta(); }
    TravaDeByte(const TravaDeByte&) = delete;
    TravaDeByte& operator=(const TravaDeByte&) = delete;

    // Creates the file when it is missing; false when it cannot be opened or the byte is taken.
    bool Trava(const std::string& arquivo, std::uint32_t byte);
    void Solta();

    // True when some lock (this process's included) holds that byte of the file.
    static bool Travado(const std::string& arquivo, std::uint32_t byte);

  private:
    std::intptr_t alca_ = -1;  // descriptor (POSIX) or HANDLE (Windows)
    std::uint32_t byte_ = 0;
};

}  // namespace kv::plataforma
