// The platform layer on POSIX systems (Linux).
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <thread>

#include "support/plataforma.h"

namespace kv::plataforma {

const char* const kSeparador = "/";
const char* const kBibliotecaCliente = "libfbclient.so.2";
const char* const kPedidosDeParada = "SIGTERM ou SIGINT";
const bool kServicoDoSistema = false;

// The Linux service is the systemd unit of packaging/: nothing to register from here.
bool InstalaServico(const DescricaoServico&, std::string& erro, std::string&) {
    erro = "o serviço do Windows só existe no Windows (no Linux: packaging/kvnetw8.service)";
    return false;
}

bool RemoveServico(const std::string& nome, std::string& erro) {
    std::string aviso;
    return InstalaServico({nome, {}, {}, {}, {}}, erro, aviso);
}

std::optional<int> ExecutaComoServico(const std::string&, const std::function<int()>&) {
    return std::nullopt;
}

void RegistraEvento(const std::string&, TipoEvento, IdEvento, const std::string&) {}

bool SaidasParaArquivo(const std::string& arquivo) {
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const bool ok = ::dup2(fd, 1) >= 0 && ::dup2(fd, 2) >= 0;
    ::close(fd);
    return ok;
}

std::filesystem::path Caminho(std::string_view texto) {
    return std::filesystem::path(texto);
}

std::string TextoDoCaminho(const std::filesystem::path& caminho) {
    return caminho.string();
}

std::string Executavel(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code e;
    fs::path exe = fs::read_symlink("/proc/self/exe", e);
    if (e) exe = fs::absolute(argv0 != nullptr ? argv0 : ".", e);
    return exe.string();
}

std::string PastaDoExecutavel(const char* argv0) {
    return std::filesystem::path(Executavel(argv0)).parent_path().string();
}

std::string PastaAbsoluta(const std::string& pasta) {
    namespace fs = std::filesystem;
    std::error_code e;
    fs::path p = fs::absolute(pasta, e);
    if (e) return pasta;
    p = p.lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool BibliotecaDeOutroSistema(std::string_view nome) {
    constexpr std::string_view fim = ".dll";
    if (nome.size() < fim.size()) return false;
    return std::equal(fim.begin(), fim.end(), nome.end() - static_cast<std::ptrdiff_t>(fim.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

void* CarregaModulo(const std::string& arquivo, std::string& erro) {
    // RTLD_NODELETE: the client (and the embedded engine it may start) keeps threads and exit
    // handlers, so its code must stay mapped after the last connection lets go of it.
    void* m = dlopen(arquivo.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m) {
        const char* e = dlerror();
        erro = e ? e : "dlopen";
    }
    return m;
}

void* SimboloDoModulo(void* modulo, const char* nome) {
    return dlsym(modulo, nome);
}

void DescarregaModulo(void* modulo) {
    dlclose(modulo);
}

struct TratamentoDeParadaGuardado::Estado {
    struct sigaction interrupcao {};
    struct sigaction termino {};
};

TratamentoDeParadaGuardado::TratamentoDeParadaGuardado() : estado_(std::make_unique<Estado>()) {
    sigaction(SIGINT, nullptr, &estado_->interrupcao);
    sigaction(SIGTERM, nullptr, &estado_->termino);
}

TratamentoDeParadaGuardado::~TratamentoDeParadaGuardado() {
    sigaction(SIGINT, &estado_->interrupcao, nullptr);
    sigaction(SIGTERM, &estado_->termino, nullptr);
}

namespace {

sigset_t SinaisDeParada() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    return s;
}

[[noreturn]] void TerminaComo(int sinal) {
    // The signal's own action, whatever a library installed meanwhile.
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    sigemptyset(&padrao.sa_mask);
    sigaction(sinal, &padrao, nullptr);
    sigset_t so;
    sigemptyset(&so);
    sigaddset(&so, sinal);
    pthread_sigmask(SIG_UNBLOCK, &so, nullptr);
    raise(sinal);
    _exit(128 + sinal);
}

}  // namespace

void RecebePedidosDeParada(bool (*aoPedido)()) {
    const sigset_t sinais = SinaisDeParada();
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::thread([aoPedido] {
        const sigset_t esperados = SinaisDeParada();
        for (;;) {
            int sinal = 0;
            if (sigwait(&esperados, &sinal) != 0) continue;
            if (!aoPedido()) TerminaComo(sinal);
        }
    }).detach();
}

bool AcessivelPorOutros(const std::string& arquivo) {
    struct stat st {};
    return ::stat(arquivo.c_str(), &st) == 0 && (st.st_mode & 077) != 0;
}

std::string ComoRestringirAoDono(const std::string& /*arquivo*/) {
    return "chmod 600";
}

std::FILE* AbreSoDoDono(const std::filesystem::path& arquivo, bool estrito) {
    // Non-blocking for the open only: a FIFO put in the file's place would otherwise hold the
    // open (and the run) until someone reads it; it is refused below like any non-regular file.
    const int fd = ::open(
        arquivo.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return nullptr;
    const auto recusa = [fd](int erro) -> std::FILE* {
        ::close(fd);
        errno = erro;
        return nullptr;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return recusa(errno);
    if (!S_ISREG(st.st_mode)) return recusa(EINVAL);
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return recusa(errno);
    if ((st.st_mode & 077) != 0) {
        if (estrito) return recusa(EACCES);
        if (st.st_uid == ::geteuid()) ::fchmod(fd, st.st_mode & 0700);
    }
    std::FILE* f = ::fdopen(fd, "a");
    if (!f) return recusa(errno);
    return f;
}

void MantemDonoEModo(const std::string& original, std::FILE* novo) {
    struct stat st {};
    if (novo == nullptr || ::stat(original.c_str(), &st) != 0) return;
    const int fd = ::fileno(novo);
    // The owner first: a change of owner may clear the set-id bits the mode then restores.
    // Only a privileged process may give a file away; otherwise the new file is this user's.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Keep the group at least when this user belongs to it.
            [[maybe_unused]] const int r = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        }
    ::fchmod(fd, st.st_mode & 07777);
}

void SemDespejoDeMemoria() {
    const struct rlimit zero { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &zero);
#ifdef __linux__
    // Also keeps other processes of the same user from reading this one's memory through
    // /proc or a debugger.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

std::string Utf8DoSistema(std::string_view texto) {
    return std::string(texto);
}

std::string TextoConsole(std::string utf8) {
    return utf8;
}

void SoltaConsolePropria() {}

bool PreparaTerminal(std::FILE* saida) {
    return isatty(fileno(saida));
}

std::tm HoraLocal(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

long Processo() {
    return static_cast<long>(::getpid());
}

bool GravaNoDisco(std::FILE* arquivo) {
    return ::fsync(fileno(arquivo)) == 0;
}

namespace {

// Open-file-description locks: held by this descriptor, not by the process, so another
// descriptor of this same process sees them too, and closing some other descriptor of the
// file does not drop them.
struct flock Faixa(short tipo, std::uint32_t byte) {
    struct flock f {};
    f.l_type = tipo;
    f.l_whence = SEEK_SET;
    f.l_start = static_cast<off_t>(byte);
    f.l_len = 1;
    return f;
}

}  // namespace

bool TravaDeByte::Trava(const std::string& arquivo, std::uint32_t byte) {
    Solta();
    const int d = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (d < 0) return false;
    struct flock f = Faixa(F_WRLCK, byte);
    if (::fcntl(d, F_OFD_SETLK, &f) != 0) {
        ::close(d);
        return false;
    }
    alca_ = d;
    byte_ = byte;
    return true;
}

void TravaDeByte::Solta() {
    if (alca_ < 0) return;
    ::close(static_cast<int>(alca_));  // drops the lock
    alca_ = -1;
}

bool TravaDeByte::Travado(const std::string& arquivo, std::uint32_t byte) {
    const int d = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (d < 0) return false;
    struct flock f = Faixa(F_WRLCK, byte);
    const bool ocupado = ::fcntl(d, F_OFD_GETLK, &f) == 0 && f.l_type != F_UNLCK;
    ::close(d);
    return ocupado;
}

}  // namespace kv::plataforma
