// The platform layer on Windows.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <vector>

#include "support/plataforma.h"
#include "support/texto.h"

namespace kv::plataforma {

namespace {

std::wstring Largo(std::string_view texto, UINT paginaDeCodigo) {
    if (texto.empty()) return {};
    const int n = MultiByteToWideChar(paginaDeCodigo, 0, texto.data(),
                                      static_cast<int>(texto.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0)
        MultiByteToWideChar(paginaDeCodigo, 0, texto.data(), static_cast<int>(texto.size()),
                            r.data(), n);
    return r;
}

std::string Estreito(std::wstring_view texto, UINT paginaDeCodigo) {
    if (texto.empty()) return {};
    const int n = WideCharToMultiByte(paginaDeCodigo, 0, texto.data(),
                                      static_cast<int>(texto.size()), nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(paginaDeCodigo, 0, texto.data(), static_cast<int>(texto.size()),
                            r.data(), n, nullptr, nullptr);
    return r;
}

// The system's own words for an error code, in its ANSI code page, without the line end.
std::string MensagemDoSistema(DWORD codigo) {
    char* texto = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<char*>(&texto), 0, nullptr);
    std::string r = n > 0 && texto ? std::string(texto, n) : std::string();
    LocalFree(texto);
    while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
    return "erro " + std::to_string(codigo) + (r.empty() ? "" : ": " + r);
}

int Errno(DWORD codigo) {
    switch (codigo) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

HANDLE Alca(std::FILE* arquivo) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(arquivo)));
}

struct FechaAlca {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using AlcaDeArquivo = std::unique_ptr<void, FechaAlca>;

AlcaDeArquivo AbreArquivo(const std::string& arquivo, DWORD acesso, DWORD criacao) {
    HANDLE h = CreateFileW(Caminho(arquivo).c_str(), acesso,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, criacao,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return AlcaDeArquivo(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// The SID of the user this process runs as, as text ("S-1-5-21-...").
std::string UsuarioDoProcesso() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD tamanho = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &tamanho);
    std::vector<unsigned char> dados(tamanho);
    std::string r;
    if (tamanho > 0 && GetTokenInformation(token, TokenUser, dados.data(), tamanho, &tamanho)) {
        char* texto = nullptr;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid, &texto)) {
            r = texto;
            LocalFree(texto);
        }
    }
    CloseHandle(token);
    return r;
}

bool SidConhecido(PSID sid, WELL_KNOWN_SID_TYPE tipo) {
    BYTE dados[SECURITY_MAX_SID_SIZE];
    DWORD tamanho = sizeof dados;
    return CreateWellKnownSid(tipo, nullptr, dados, &tamanho) && EqualSid(sid, dados);
}

}  // namespace

const char* const kSeparador = "\\";
const char* const kBibliotecaCliente = "fbclient.dll";
const char* const kPedidosDeParada =
    "Ctrl+C ou Ctrl+Break, o console fechar,\n"
    "                                              ou a parada do serviço do Windows";
const bool kServicoDoSistema = true;

std::filesystem::path Caminho(std::string_view texto) {
    return std::filesystem::path(Largo(texto, CP_ACP));
}

std::string TextoDoCaminho(const std::filesystem::path& caminho) {
    return Estreito(caminho.native(), CP_ACP);
}

std::string Executavel(const char* argv0) {
    std::wstring nome(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, nome.data(), static_cast<DWORD>(nome.size()));
        if (n == 0) break;
        if (n < nome.size()) {
            nome.resize(n);
            return TextoDoCaminho(std::filesystem::path(nome));
        }
        nome.resize(nome.size() * 2);
    }
    std::error_code e;
    return TextoDoCaminho(std::filesystem::absolute(Caminho(argv0 != nullptr ? argv0 : "."), e));
}

std::string PastaDoExecutavel(const char* argv0) {
    return TextoDoCaminho(Caminho(Executavel(argv0)).parent_path());
}

std::string PastaAbsoluta(const std::string& pasta) {
    namespace fs = std::filesystem;
    std::error_code e;
    fs::path p = fs::absolute(Caminho(pasta), e);
    if (e) return pasta;
    p = p.lexically_normal();
    // "C:\dados\" loses its last separator, "C:\" keeps it.
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return TextoDoCaminho(p);
}

bool BibliotecaDeOutroSistema(std::string_view nome) {
    // "libfbclient.so", "libfbclient.so.2" ...
    std::string minusculo(nome);
    std::transform(minusculo.begin(), minusculo.end(), minusculo.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto so = minusculo.rfind(".so");
    return so != std::string::npos && (so + 3 == minusculo.size() || minusculo[so + 3] == '.');
}

void* CarregaModulo(const std::string& arquivo, std::string& erro) {
    // No dialog box about a missing DLL for an agent that runs unattended.
    DWORD modoAnterior = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &modoAnterior);
    HMODULE m = nullptr;
    if (arquivo.find_first_of("\\/:") == std::string::npos) {
        m = LoadLibraryA(arquivo.c_str());
    } else {
        // A client named by its path finds the DLLs it needs in its own folder, as the
        // Firebird installation puts them.
        std::error_code e;
        const auto completo = std::filesystem::absolute(Caminho(arquivo), e);
        m = LoadLibraryExW(e ? Caminho(arquivo).c_str() : completo.c_str(), nullptr,
                           LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (!m) erro = MensagemDoSistema(GetLastError());
    SetThreadErrorMode(modoAnterior, nullptr);
    return reinterpret_cast<void*>(m);
}

void* SimboloDoModulo(void* modulo, const char* nome) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(modulo), nome));
}

void DescarregaModulo(void* modulo) {
    FreeLibrary(static_cast<HMODULE>(modulo));
}

namespace {

bool (*aoPedidoDeParada)() = nullptr;
// Running as a service: the system's shutdown comes from the service manager, and the console
// event that also tells a service of it must not count as a second request.
std::atomic<bool> comoServico{false};

BOOL WINAPI AoEventoDoConsole(DWORD evento) {
    switch (evento) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (comoServico) return TRUE;
            break;
        default:
            // A user logging off (told to programs that run as services) asks nothing of an
            // agent that runs on its own; left to the default, it would end the process.
            return TRUE;
    }
    // A second request: at once, as the event itself ends a console program, even when a
    // database open or a statement hangs.
    if (!aoPedidoDeParada()) TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    if (evento == CTRL_CLOSE_EVENT || evento == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process when this returns, and a few seconds after the event in
        // any case: until then the program stops after the row in hand and ends on its own.
        Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

// The shutdown event reaches a console program only while it has no user32.dll loaded (the
// console program, without the window); the window learns of the session's end from Qt.
void RecebePedidosDeParada(bool (*aoPedido)()) {
    aoPedidoDeParada = aoPedido;
    SetConsoleCtrlHandler(AoEventoDoConsole, TRUE);
}

// The Windows client installs no handler of console events: nothing to keep.
struct TratamentoDeParadaGuardado::Estado {};

TratamentoDeParadaGuardado::TratamentoDeParadaGuardado() = default;
TratamentoDeParadaGuardado::~TratamentoDeParadaGuardado() = default;

bool AcessivelPorOutros(const std::string& arquivo) {
    PSID dono = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descritor = nullptr;
    const std::wstring nome = Caminho(arquivo).native();
    if (GetNamedSecurityInfoW(nome.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &dono,
                              nullptr, &dacl, nullptr, &descritor) != ERROR_SUCCESS)
        return false;
    // No list at all lets everybody in.
    bool outros = dacl == nullptr;
    constexpr ACCESS_MASK kUso = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                 GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC |
                                 WRITE_OWNER;
    for (DWORD i = 0; !outros && dacl != nullptr && i < dacl->AceCount; ++i) {
        void* entrada = nullptr;
        if (!GetAce(dacl, i, &entrada)) continue;
        const auto* cabecalho = static_cast<const ACE_HEADER*>(entrada);
        if (cabecalho->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        if ((cabecalho->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        auto* permite = static_cast<ACCESS_ALLOWED_ACE*>(entrada);
        if ((permite->Mask & kUso) == 0) continue;
        PSID sid = &permite->SidStart;
        // The owner, the system and the administrators may always reach the file.
        if ((dono != nullptr && EqualSid(sid, dono)) || SidConhecido(sid, WinLocalSystemSid) ||
            SidConhecido(sid, WinBuiltinAdministratorsSid))
            continue;
        outros = true;
    }
    LocalFree(descritor);
    return outros;
}

std::string ComoRestringirAoDono(const std::string& arquivo) {
    return "icacls \"" + arquivo + "\" /inheritance:r /grant:r \"%USERNAME%:F\"";
}

std::FILE* AbreSoDoDono(const std::filesystem::path& arquivo, bool estrito) {
    if (estrito && AcessivelPorOutros(TextoDoCaminho(arquivo))) {
        errno = EACCES;
        return nullptr;
    }
    // Its user, and the system and the administrators, who may reach every file anyway.
    const std::string usuario = UsuarioDoProcesso();
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (usuario.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorA(
                               ("D:P(A;;FA;;;" + usuario + ")(A;;FA;;;SY)(A;;FA;;;BA)").c_str(),
                               SDDL_REVISION_1, &descritor, nullptr)) {
        errno = EACCES;
        return nullptr;
    }
    SECURITY_ATTRIBUTES atributos{sizeof atributos, descritor, FALSE};
    HANDLE h = CreateFileW(arquivo.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &atributos, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD erro = GetLastError();
    LocalFree(descritor);
    if (h == INVALID_HANDLE_VALUE) {
        errno = Errno(erro);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EIO;
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "ab");
    if (!f) {
        const int e = errno;
        _close(fd);
        errno = e;
    }
    return f;
}

// The file's access list moves with it on a rename; the new one inherits the folder's. Kept
// as it is here: the rewritten files hold no secrets.
void MantemDonoEModo(const std::string& /*original*/, std::FILE* /*novo*/) {}

// Windows writes no dump of a process unless the system's error reporting is set up to.
void SemDespejoDeMemoria() {}

std::string Utf8DoSistema(std::string_view texto) {
    return Estreito(Largo(texto, CP_ACP), CP_UTF8);
}

std::string TextoConsole(std::string utf8) {
    // The code page the console shows; without a console (a service, output to a file from a
    // program that has none), the one of the system's programs.
    UINT pagina = GetConsoleOutputCP();
    if (pagina == 0) pagina = GetACP();
    if (pagina == CP_UTF8) return utf8;
    if (pagina == 1252) return cp1252(utf8);
    return Estreito(Largo(utf8, CP_UTF8), pagina);
}

void SoltaConsolePropria() {
    // A console shared with another process (the command prompt it was started from) stays.
    DWORD processos[2];
    if (GetConsoleProcessList(processos, 2) == 1) FreeConsole();
}

bool SaidasParaArquivo(const std::string& arquivo) {
    const int fd = _wopen(Caminho(arquivo).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_TEXT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const bool ok = _dup2(fd, 1) == 0 && _dup2(fd, 2) == 0;
    _close(fd);
    if (!ok) return false;
    // A process started without standard handles (a service) has its streams bound to no
    // descriptor at all, and the C runtime will not reopen those: they get theirs back.
    if (_fileno(stdout) < 0) stdout->_file = 1;
    if (_fileno(stderr) < 0) stderr->_file = 2;
    return true;
}

bool PreparaTerminal(std::FILE* saida) {
    HANDLE h = Alca(saida);
    DWORD modo = 0;
    if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &modo)) return false;
    if ((modo & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    // Consoles older than Windows 10 take no escapes: plain lines there.
    return SetConsoleMode(h, modo | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::tm HoraLocal(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

long Processo() {
    return static_cast<long>(GetCurrentProcessId());
}

bool GravaNoDisco(std::FILE* arquivo) {
    return FlushFileBuffers(Alca(arquivo)) != 0;
}

bool TravaDeByte::Trava(const std::string& arquivo, std::uint32_t byte) {
    Solta();
    AlcaDeArquivo h = AbreArquivo(arquivo, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (!h) return false;
    OVERLAPPED posicao{};
    posicao.Offset = byte;
    if (!LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &posicao))
        return false;
    alca_ = reinterpret_cast<std::intptr_t>(h.release());
    byte_ = byte;
    return true;
}

void TravaDeByte::Solta() {
    if (alca_ == -1) return;
    HANDLE h = reinterpret_cast<HANDLE>(alca_);
    // Unlocked at once: closing the handle alone frees the byte only when the system gets to it.
    OVERLAPPED posicao{};
    posicao.Offset = byte_;
    UnlockFileEx(h, 0, 1, 0, &posicao);
    CloseHandle(h);
    alca_ = -1;
}

bool TravaDeByte::Travado(const std::string& arquivo, std::uint32_t byte) {
    AlcaDeArquivo h = AbreArquivo(arquivo, GENERIC_READ, OPEN_EXISTING);
    if (!h) return false;
    OVERLAPPED posicao{};
    posicao.Offset = byte;
    // Windows can only tell by trying: a lock this handle gets is given back at once.
    if (LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &posicao)) {
        UnlockFileEx(h.get(), 0, 1, 0, &posicao);
        return false;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION;
}

// ---- The service manager and the event log ----

namespace {

struct FechaServico {
    void operator()(SC_HANDLE h) const { CloseServiceHandle(h); }
};
using AlcaServico = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, FechaServico>;

std::string ErroDoSistema(DWORD codigo) {
    std::string r = Utf8DoSistema(MensagemDoSistema(codigo));
    if (codigo == ERROR_ACCESS_DENIED) r += " (execute como administrador)";
    return r;
}

const wchar_t* const kChaveEventos =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

// The event log source: its messages are the executable's own message table.
bool RegistraFonteDeEventos(const std::wstring& fonte, const std::wstring& executavel,
                            std::string& erro) {
    HKEY chave = nullptr;
    LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kChaveEventos + fonte).c_str(), 0, nullptr, 0,
                             KEY_SET_VALUE, nullptr, &chave, nullptr);
    if (r == ERROR_SUCCESS) {
        const DWORD tipos = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
        r = RegSetValueExW(chave, L"EventMessageFile", 0, REG_EXPAND_SZ,
                           reinterpret_cast<const BYTE*>(executavel.c_str()),
                           static_cast<DWORD>((executavel.size() + 1) * sizeof(wchar_t)));
        if (r == ERROR_SUCCESS)
            r = RegSetValueExW(chave, L"TypesSupported", 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&tipos), sizeof tipos);
        RegCloseKey(chave);
    }
    if (r != ERROR_SUCCESS)
        erro = "fonte do log de eventos: " + ErroDoSistema(static_cast<DWORD>(r));
    return r == ERROR_SUCCESS;
}

// The service going on in this process.
std::wstring nomeServico;
SERVICE_STATUS_HANDLE alcaStatus = nullptr;
SERVICE_STATUS status{};
std::mutex mutexStatus;
const std::function<int()>* corpoServico = nullptr;
int codigoServico = 0;

void InformaStatus(DWORD estado, DWORD espera = 0) {
    std::lock_guard lock(mutexStatus);
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = estado;
    status.dwControlsAccepted =
        estado == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWaitHint = espera;
    status.dwCheckPoint = espera != 0 ? status.dwCheckPoint + 1 : 0;
    if (estado == SERVICE_STOPPED && codigoServico != 0) {
        status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        status.dwServiceSpecificExitCode = static_cast<DWORD>(codigoServico);
    }
    SetServiceStatus(alcaStatus, &status);
}

DWORD WINAPI AoControleDoServico(DWORD controle, DWORD, void*, void*) {
    switch (controle) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            // The run in progress ends after the row in hand: time for the largest rows.
            InformaStatus(SERVICE_STOP_PENDING, 60000);
            if (aoPedidoDeParada != nullptr && !aoPedidoDeParada())
                TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI PrincipalDoServico(DWORD, wchar_t**) {
    alcaStatus = RegisterServiceCtrlHandlerExW(nomeServico.c_str(), AoControleDoServico, nullptr);
    if (alcaStatus == nullptr) {
        codigoServico = 1;
        return;
    }
    comoServico = true;
    InformaStatus(SERVICE_RUNNING);
    codigoServico = (*corpoServico)();
    InformaStatus(SERVICE_STOPPED);
}

}  // namespace

bool InstalaServico(const DescricaoServico& servico, std::string& erro, std::string& aviso) {
    AlcaServico gerente(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!gerente) {
        erro = ErroDoSistema(GetLastError());
        return false;
    }
    const std::wstring nome = Largo(servico.Nome, CP_UTF8);
    const std::wstring exibido = Largo(servico.NomeExibido, CP_UTF8);
    const std::wstring linha = Largo(LinhaDeComandoServico(servico), CP_ACP);
    // Under the system's account (nullptr): it writes the program folder wherever it is.
    AlcaServico s(CreateServiceW(gerente.get(), nome.c_str(), exibido.c_str(), SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                 SERVICE_ERROR_NORMAL, linha.c_str(), nullptr, nullptr, nullptr,
                                 nullptr, nullptr));
    if (!s && GetLastError() == ERROR_SERVICE_EXISTS) {
        // Installed again: the mode and the folder of this command line.
        s.reset(OpenServiceW(gerente.get(), nome.c_str(), SERVICE_ALL_ACCESS));
        if (s && !ChangeServiceConfigW(s.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                       SERVICE_ERROR_NORMAL, linha.c_str(), nullptr, nullptr,
                                       nullptr, nullptr, nullptr, exibido.c_str()))
            s.reset();
    }
    if (!s) {
        erro = ErroDoSistema(GetLastError());
        return false;
    }
    std::wstring descricao = Largo(servico.Descricao, CP_UTF8);
    SERVICE_DESCRIPTIONW d{descricao.data()};
    // Restarted a minute after it ends without being asked to (a crash, or an exit code other
    // than 0: a database not open at the system's start); the count starts again after a day.
    SC_ACTION reinicio[3] = {
        {SC_ACTION_RESTART, 60000}, {SC_ACTION_RESTART, 60000}, {SC_ACTION_RESTART, 300000}};
    SERVICE_FAILURE_ACTIONSW falhas{};
    falhas.dwResetPeriod = 24 * 60 * 60;
    falhas.cActions = 3;
    falhas.lpsaActions = reinicio;
    SERVICE_FAILURE_ACTIONS_FLAG tambemSaida{TRUE};
    if (!ChangeServiceConfig2W(s.get(), SERVICE_CONFIG_DESCRIPTION, &d)) {
        erro = ErroDoSistema(GetLastError());
        return false;
    }
    // Every Windows takes both (Wine does not): the service runs without them all the same.
    if (!ChangeServiceConfig2W(s.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &falhas) ||
        !ChangeServiceConfig2W(s.get(), SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &tambemSaida))
        aviso = "o reinício após falha não foi configurado: " + ErroDoSistema(GetLastError());
    return RegistraFonteDeEventos(nome, Largo(servico.Executavel, CP_ACP), erro);
}

bool RemoveServico(const std::string& nomeUtf8, std::string& erro) {
    AlcaServico gerente(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!gerente) {
        erro = ErroDoSistema(GetLastError());
        return false;
    }
    const std::wstring nome = Largo(nomeUtf8, CP_UTF8);
    AlcaServico s(
        OpenServiceW(gerente.get(), nome.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!s) {
        const DWORD codigo = GetLastError();
        erro = codigo == ERROR_SERVICE_DOES_NOT_EXIST
                   ? "o serviço " + nomeUtf8 + " não está instalado"
                   : ErroDoSistema(codigo);
        return false;
    }
    SERVICE_STATUS st{};
    if (ControlService(s.get(), SERVICE_CONTROL_STOP, &st)) {
        // Until it has stopped, as long as it says it is still stopping.
        for (int i = 0;
             i < 1200 && QueryServiceStatus(s.get(), &st) && st.dwCurrentState != SERVICE_STOPPED;
             ++i)
            Sleep(250);
    }
    if (!DeleteService(s.get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
        erro = ErroDoSistema(GetLastError());
        return false;
    }
    return true;
}

std::optional<int> ExecutaComoServico(const std::string& nome, const std::function<int()>& corpo) {
    nomeServico = Largo(nome, CP_UTF8);
    corpoServico = &corpo;
    SERVICE_TABLE_ENTRYW tabela[] = {{nomeServico.data(), PrincipalDoServico}, {nullptr, nullptr}};
    // Started from a console or a task: the manager refuses at once, and the caller runs it.
    if (!StartServiceCtrlDispatcherW(tabela)) return std::nullopt;
    return codigoServico;
}

void RegistraEvento(const std::string& fonte, TipoEvento tipo, IdEvento id,
                    const std::string& texto) {
    HANDLE h = RegisterEventSourceW(nullptr, Largo(fonte, CP_UTF8).c_str());
    if (h == nullptr) return;
    const std::wstring largo = Largo(texto, 1252);
    const wchar_t* textos[] = {largo.c_str()};
    const WORD t = tipo == TipoEvento::Erro    ? EVENTLOG_ERROR_TYPE
                   : tipo == TipoEvento::Aviso ? EVENTLOG_WARNING_TYPE
                                               : EVENTLOG_INFORMATION_TYPE;
    ReportEventW(h, t, 0, id, nullptr, 1, 0, textos, nullptr);
    DeregisterEventSource(h);
}

}  // namespace kv::plataforma
