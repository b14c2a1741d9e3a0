/*
 * Keeps a text history of update runs by turning observer calls into appended lines. A start takes
 * the run's mark, records runs that stopped without an end, rotates the file and only then writes
 * its own line; the end writes its line and gives the mark back. The event methods take the mutex
 * and the private methods rely on it being held, so those must not lock again.
 */
#include "shell/diario.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "support/arquivos.h"
#include "support/plataforma.h"
#include "support/texto.h"

namespace kv {

namespace {

// Closes the file only when an exception leaves Grava early; the normal path releases the pointer
// and calls fclose itself, because its result would be lost here.
struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

DiarioExecucoes::DiarioExecucoes(std::string pastaPrograma, const Relogio& relogio)
    : Aviso([](const std::string& texto) {
          std::fprintf(stderr, "%s\n", textoConsole(texto).c_str());
          std::fflush(stderr);
      }),
      pasta_(std::move(pastaPrograma)),
      relogio_(relogio) {}

// Runs with mutex_ held, so a handler that calls an event method of this journal would deadlock.
// An empty Aviso silences the warnings.
void DiarioExecucoes::Avisa(const std::string& texto) {
    if (Aviso) Aviso(texto);
}

void DiarioExecucoes::Grava(const std::string& linha, bool duravel) {
    const std::string arquivo = Arquivo();
    const std::string texto = linha + "\r\n";
    // Cleared so that the warning cannot quote an error left by an earlier call; if it is still
    // zero, no reason is added.
    errno = 0;
    bool gravou = false;
    // A folder in the file's place opens on some systems and fails only on writing.
    std::error_code e;
    if (!std::filesystem::is_directory(arquivo, e)) {
        // Owner-only: the journal names the records the databases refused and why.
        std::unique_ptr<std::FILE, FechaArquivo> f(
            plataforma::AbreSoDoDono(plataforma::Caminho(arquivo)));
        if (f) {
            gravou = std::fwrite(texto.data(), 1, texto.size(), f.get()) == texto.size() &&
                     std::fflush(f.get()) == 0;
            if (gravou && duravel) gravou = MarcaExecucao::NoDisco(f.get());
            // fclose reports what was still buffered.
            if (std::fclose(f.release()) != 0) gravou = false;
        }
    } else {
        errno = EISDIR;
    }
    if (gravou) {
        falhando_ = false;
        return;
    }
    const int erro = errno;
    if (falhando_) return;
    falhando_ = true;
    Avisa(cp1252("Não foi possível gravar o histórico de atualizações ") + arquivo +
          (erro != 0 ? std::string(": ") + std::strerror(erro) : std::string()) +
          cp1252(" (a atualização continua)"));
}

void DiarioExecucoes::MarcaInterrompidas(const std::string& idAtual) {
    const std::string arquivo = Arquivo();
    if (!Existe_Arquivo(arquivo)) return;
    std::string texto;
    try {
        texto = Le_Arquivo(arquivo, "");
    } catch (const ErroArquivo&) {
        return;  // the write that follows reports the file
    }
    const std::string trava = TravaHistorico(pasta_);
    for (const auto& e : InterpretaHistorico(texto)) {
        // A missing end line is not enough: the run may still be going on in another process,
        // which its mark tells.
        if (e.Terminada() || e.Id == idAtual || MarcaExecucao::EmAndamento(trava, e.Id)) continue;
        Grava(MontaLinhaHistorico(Agora(), e.Id, linha_historico::Interrompida, {}), false);
        Avisa(cp1252("A atualização iniciada em ") + e.Inicio.DataCurta() + " " +
              e.Inicio.HoraCompleta() + cp1252(" não terminou: foi interrompida"));
    }
}

void DiarioExecucoes::Roda() {
    namespace fs = std::filesystem;
    const std::string atual = Arquivo();
    std::error_code e;
    if (!fs::is_regular_file(atual, e)) return;
    const auto tamanho = fs::file_size(atual, e);
    // Without the test of e, a failed file_size, which returns the largest possible value, would
    // pass for a full file.
    if (e || tamanho < TamanhoMaximo) return;
    if (ArquivosGuardados <= 0) {
        fs::remove(atual, e);
        return;
    }
    fs::remove(ArquivoHistoricoRodado(pasta_, ArquivosGuardados), e);
    // Counts down so that each name is free before it is taken: with 4 kept, .4 is deleted, .3
    // becomes .4, .2 becomes .3, .1 becomes .2, and the current file then becomes .1.
    for (int n = ArquivosGuardados - 1; n >= 1; --n) {
        const std::string de = ArquivoHistoricoRodado(pasta_, n);
        if (fs::exists(de, e)) fs::rename(de, ArquivoHistoricoRodado(pasta_, n + 1), e);
    }
    fs::rename(atual, ArquivoHistoricoRodado(pasta_, 1), e);
    // A rotation that failed leaves the file growing; the next start tries again.
}

void DiarioExecucoes::InicioAtualizacao(const ExecucaoRegistrada& execucao) {
    std::lock_guard lock(mutex_);
    // Marked first: another process starting now must not take this run for an interrupted one.
    marca_.Marca(TravaHistorico(pasta_), execucao.Id);
    // Has to come before Roda: it reads just the current file, so a run left open there would be
    // missed once that file is renamed.
    MarcaInterrompidas(execucao.Id);
    Roda();
    Grava(LinhaInicio(execucao), true);
}

void DiarioExecucoes::OcorrenciaAtualizacao(const ExecucaoRegistrada& execucao,
                                            const OcorrenciaExecucao& ocorrencia) {
    std::lock_guard lock(mutex_);
    // A refusal is flushed but not forced to disk, so a power cut may lose it.
    Grava(LinhaOcorrencia(Agora(), execucao.Id, ocorrencia),
          ocorrencia.tipo != OcorrenciaExecucao::Tipo::Recusa);
}

void DiarioExecucoes::AvisoAtualizacao(const ExecucaoRegistrada& execucao,
                                       const std::string& texto) {
    std::lock_guard lock(mutex_);
    Grava(LinhaAviso(Agora(), execucao.Id, texto), false);
}

void DiarioExecucoes::AtualizacaoNaoIniciada(const ExecucaoRegistrada& execucao) {
    std::lock_guard lock(mutex_);
    Grava(LinhaOcupada(execucao), true);
}

void DiarioExecucoes::FimAtualizacao(const ExecucaoRegistrada& execucao) {
    std::lock_guard lock(mutex_);
    // Written before the mark is released; the other way round, a process starting in between
    // would find neither end nor mark and record this run as interrupted.
    Grava(LinhaFim(Agora(), execucao), true);
    marca_.Libera();
}

}  // namespace kv
