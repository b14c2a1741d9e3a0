#include "shell/marca_execucao.h"

#include <cstdint>

namespace kv {

namespace {

// The byte of the run: a hash of its identifier, so that any number of runs of any processes
// each have their own (two runs going on at once with the same byte are too unlikely to matter).
std::uint32_t Byte(const std::string& id) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : id) {
        h ^= c;
        h *= 16777619u;
    }
    return h & 0x3fffffffu;
}

}  // namespace

MarcaExecucao::~MarcaExecucao() {
    Libera();
}

bool MarcaExecucao::Marca(const std::string& arquivoTrava, const std::string& id) {
    return trava_.Trava(arquivoTrava, Byte(id));
}

void MarcaExecucao::Libera() {
    trava_.Solta();
}

bool MarcaExecucao::EmAndamento(const std::string& arquivoTrava, const std::string& id) {
    return plataforma::TravaDeByte::Travado(arquivoTrava, Byte(id));
}

long MarcaExecucao::Processo() {
    return plataforma::Processo();
}

bool MarcaExecucao::NoDisco(std::FILE* arquivo) {
    return plataforma::GravaNoDisco(arquivo);
}

}  // namespace kv
