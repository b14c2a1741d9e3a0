#include "shell/marca_execucao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace kv {

namespace {

// The byte of the run: a hash of its identifier, so that any number of runs of any processes
// each have their own (two runs going on at once with the same byte are too unlikely to matter).
off_t Byte(const std::string& id) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : id) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<off_t>(h & 0x3fffffffu);
}

// Open-file-description locks: held by this descriptor, not by the process, so another
// descriptor of this same process sees them too, and closing some other descriptor of the
// file does not drop them.
struct flock Faixa(short tipo, const std::string& id) {
    struct flock f {};
    f.l_type = tipo;
    f.l_whence = SEEK_SET;
    f.l_start = Byte(id);
    f.l_len = 1;
    return f;
}

}  // namespace

MarcaExecucao::~MarcaExecucao() {
    Libera();
}

bool MarcaExecucao::Marca(const std::string& arquivoTrava, const std::string& id) {
    Libera();
    const int d = ::open(arquivoTrava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (d < 0) return false;
    struct flock f = Faixa(F_WRLCK, id);
    if (::fcntl(d, F_OFD_SETLK, &f) != 0) {
        ::close(d);
        return false;
    }
    descritor_ = d;
    return true;
}

void MarcaExecucao::Libera() {
    if (descritor_ < 0) return;
    ::close(descritor_);  // drops the lock
    descritor_ = -1;
}

bool MarcaExecucao::EmAndamento(const std::string& arquivoTrava, const std::string& id) {
    const int d = ::open(arquivoTrava.c_str(), O_RDONLY | O_CLOEXEC);
    if (d < 0) return false;
    struct flock f = Faixa(F_WRLCK, id);
    const bool ocupado = ::fcntl(d, F_OFD_GETLK, &f) == 0 && f.l_type != F_UNLCK;
    ::close(d);
    return ocupado;
}

long MarcaExecucao::Processo() {
    return static_cast<long>(::getpid());
}

bool MarcaExecucao::NoDisco(std::FILE* arquivo) {
    return ::fsync(fileno(arquivo)) == 0;
}

}  // namespace kv
