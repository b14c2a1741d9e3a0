#include "shell/marca_execucao.h"

#include <cstdint>

#include "shell/historico.h"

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

// Out of the runs' range: the byte of the folder's lock.
constexpr std::uint32_t BytePasta = 0x40000000u;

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

bool TravaPasta::Toma(const std::string& pastaPrograma) {
    const std::string arquivo = TravaHistorico(pastaPrograma);
    if (trava_.Trava(arquivo, BytePasta)) return true;
    return !plataforma::TravaDeByte::Travado(arquivo, BytePasta);
}

void TravaPasta::Solta() {
    trava_.Solta();
}

bool TravaPasta::Tomada(const std::string& pastaPrograma) {
    return plataforma::TravaDeByte::Travado(TravaHistorico(pastaPrograma), BytePasta);
}

}  // namespace kv
