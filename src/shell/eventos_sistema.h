// What the administrators' tools read: each run that failed, and the first run that ends well
// after a failure, written to the system's event log (the Windows event log; nothing on
// Linux, where the journal and stdout are read). Never a password: the texts are the
// journal's, and the agent's own passwords are masked in them all the same.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/eventos_atualizacao.h"
#include "support/plataforma.h"

namespace kv {

// The service's name and the event log source.
inline constexpr const char* NomeServicoSistema = "KvNETw8";

class RegistroEventosSistema : public ObservadorAtualizacao {
  public:
    using Grava =
        std::function<void(plataforma::TipoEvento, plataforma::IdEvento, const std::string&)>;
    // `segredos`: the passwords the agent holds now (asked at each event). `grava`: where
    // the events go, the system's log when empty.
    RegistroEventosSistema(std::string pastaPrograma,
                           std::function<std::vector<std::string>()> segredos, Grava grava = {});

    void FimAtualizacao(const ExecucaoRegistrada& execucao) override;

  private:
    // Whether the last run before `atual` that ended well or failed had failed: from the
    // journal the first time, so that the first run of a process that ends well after a
    // failure says so.
    bool AnteriorFalhou(const ExecucaoRegistrada& atual);

    std::string pasta_;
    std::function<std::vector<std::string>()> segredos_;
    Grava grava_;
    std::mutex mutex_;
    std::optional<bool> anteriorFalhou_;
};

}  // namespace kv
