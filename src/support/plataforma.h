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
#include <memory>
#include <string>
#include <string_view>

namespace kv::plataforma {

// ---- Paths ----

// Between a folder and a name in the paths the agent builds and shows: "/" or "\".
extern const char* const kSeparador;

// A path from the agent's text of it (Windows-1252 bytes, the system's ANSI code page on
// Windows) and back. std::filesystem's own conversions take UTF-8 on Windows.
std::filesystem::path Caminho(std::string_view texto);
std::string TextoDoCaminho(const std::filesystem::path& caminho);

// The folder of the running executable, without a trailing separator; from `argv0` when the
// system does not say.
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
