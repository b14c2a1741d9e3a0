/*
 * Gives the tests one set of functions for what the systems do differently: files with restricted
 * access, a full disk, and a stop request with the way a process ends after it. The read-only
 * probe is common to both systems; the others have a Windows and a POSIX body, chosen at compile
 * time. PedeParada and TerminadoPorParada belong together, as the second describes the ending the
 * first leads to.
 */
#include "support/sistema_teste.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "support/banco_teste.h"

namespace kv::teste {

bool PermissoesNaoValem() {
    // The lambda runs at the first call only; later calls return the stored answer.
    static const bool naoValem = [] {
        namespace fs = std::filesystem;
        const PastaTemporaria pasta("kvpermissoes");
        const fs::path arquivo = pasta / "somente-leitura";
        EscreveArquivo(arquivo, "");
        fs::permissions(arquivo, fs::perms::owner_read);
        // Append mode asks for write access without changing the file, so whether it opens is the
        // whole answer.
        std::FILE* f = std::fopen(arquivo.string().c_str(), "ab");
        if (f != nullptr) std::fclose(f);
        // Windows removes no read-only file.
        fs::permissions(arquivo, fs::perms::owner_read | fs::perms::owner_write);
        return f != nullptr;
    }();
    return naoValem;
}

#ifdef _WIN32

// Callers leave out their full-disk case when there is no value.
std::optional<std::string> DispositivoCheio() {
    return std::nullopt;
}

void PedeParada() {
    // A program started without a console (under Wine from a script, by a service) gets one.
    static const bool console = [] {
        // A process can be attached to one console only, so AllocConsole would fail before this.
        // Group 0 sends the event to every process on the console: one of its own keeps Ctrl+C
        // from whoever started the tests.
        FreeConsole();
        return AllocConsole() != 0;
    }();
    if (!console || !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        throw std::runtime_error("GenerateConsoleCtrlEvent");
}

std::function<bool(int)> TerminadoPorParada() {
    return ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

namespace {

std::string Usuario() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw std::runtime_error("OpenProcessToken");
    DWORD tamanho = 0;
    // The first call has no buffer and only tells the size needed. Should it fail to, the size
    // stays 0 and the second call reports the failure.
    GetTokenInformation(token, TokenUser, nullptr, 0, &tamanho);
    std::vector<unsigned char> dados(tamanho);
    char* texto = nullptr;
    const bool ok =
        GetTokenInformation(token, TokenUser, dados.data(), tamanho, &tamanho) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid, &texto);
    CloseHandle(token);
    if (!ok) throw std::runtime_error("GetTokenInformation");
    // Copied before LocalFree gives back the system's buffer.
    std::string r = texto;
    LocalFree(texto);
    return r;
}

}  // namespace

void EscreveArquivoDoDono(const std::filesystem::path& arquivo, std::string_view conteudo,
                          bool outrosLeem) {
    std::error_code e;
    // An existing file would keep its own access list, and CREATE_NEW refuses one. The error is
    // ignored because an absent file is the usual case.
    std::filesystem::remove(arquivo, e);
    // "D:P" is an access list that inherits nothing from the folder; FA gives this user full
    // access, and FR with WD gives everyone read access.
    const std::string sddl = "D:P(A;;FA;;;" + Usuario() + ")" + (outrosLeem ? "(A;;FR;;;WD)" : "");
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descritor, nullptr))
        throw std::runtime_error("ConvertStringSecurityDescriptorToSecurityDescriptor");
    // The list is given at creation, so the file never exists with wider access.
    SECURITY_ATTRIBUTES atributos{sizeof atributos, descritor, FALSE};
    HANDLE h = CreateFileW(arquivo.c_str(), GENERIC_WRITE, 0, &atributos, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(descritor);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFile " + arquivo.string());
    DWORD escritos = 0;
    // Fewer bytes written than asked for count as a failure too.
    const bool ok =
        WriteFile(h, conteudo.data(), static_cast<DWORD>(conteudo.size()), &escritos, nullptr) &&
        escritos == conteudo.size();
    CloseHandle(h);
    if (!ok) throw std::runtime_error("WriteFile " + arquivo.string());
}

#else

std::optional<std::string> DispositivoCheio() {
    return "/dev/full";
}

void PedeParada() {
    ::kill(::getpid(), SIGTERM);
}

std::function<bool(int)> TerminadoPorParada() {
    return ::testing::KilledBySignal(SIGTERM);
}

void EscreveArquivoDoDono(const std::filesystem::path& arquivo, std::string_view conteudo,
                          bool outrosLeem) {
    namespace fs = std::filesystem;
    EscreveArquivo(arquivo, conteudo);
    // This replaces the whole mode, so the umask the file was created under has no effect on the
    // result.
    fs::permissions(arquivo, fs::perms::owner_read | fs::perms::owner_write |
                                 (outrosLeem ? fs::perms::group_read | fs::perms::others_read
                                             : fs::perms::none));
}

#endif

}  // namespace kv::teste
