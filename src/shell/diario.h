// The run journal: each run of this program folder appends its lines to
// KvNETw8-historico.log as it goes (start, databases that could not be opened, refused records,
// the error that ended it, end with the counts). The next start reports a run that never wrote
// its end as interrupted; a file grown past its size is rotated at a start, a few kept.
//
// A journal that cannot be written never stops a run: the writer warns once and goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "shell/eventos_atualizacao.h"
#include "shell/marca_execucao.h"
#include "shell/relogio.h"

namespace kv {

class DiarioExecucoes : public ObservadorAtualizacao {
  public:
    DiarioExecucoes(std::string pastaPrograma, const Relogio& relogio);

    std::string Arquivo() const { return ArquivoHistorico(pasta_); }

    // Rotation: at a start, a file of at least this size becomes ".1" (".1" becomes ".2" ...)
    // and at most ArquivosGuardados such files are kept.
    std::uintmax_t TamanhoMaximo = 1024 * 1024;
    int ArquivosGuardados = 4;

    // Where the warnings go (Windows-1252): a journal that cannot be written (once, until it
    // can be written again) and a run found interrupted. Default: a line on stderr.
    std::function<void(const std::string&)> Aviso;

    void InicioAtualizacao(const ExecucaoRegistrada& execucao) override;
    void OcorrenciaAtualizacao(const ExecucaoRegistrada& execucao,
                               const OcorrenciaExecucao& ocorrencia) override;
    void FimAtualizacao(const ExecucaoRegistrada& execucao) override;
    void AvisoAtualizacao(const ExecucaoRegistrada& execucao, const std::string& texto) override;
    void AtualizacaoNaoIniciada(const ExecucaoRegistrada& execucao) override;

  private:
    // Appends one line; `duravel`: also to the disk, so that a power cut keeps it.
    void Grava(const std::string& linha, bool duravel);
    void MarcaInterrompidas(const std::string& idAtual);
    void Roda();
    void Avisa(const std::string& texto);
    DataHora Agora() const { return relogio_.Agora(); }

    std::string pasta_;
    const Relogio& relogio_;
    MarcaExecucao marca_;
    bool falhando_ = false;
    std::mutex mutex_;
};

}  // namespace kv
