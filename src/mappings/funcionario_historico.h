// An employee's employment history: experience contracts, leaves, vacations, positions,
// salaries, placements, union contributions, social-security summaries and rescissions.
// Each table routine takes its keys from the run state and may clear ExcluiFila.
#pragma once

#include "engine/exportacao.h"

namespace kv {

class FuncionarioHistorico {
  public:
    explicit FuncionarioHistorico(Exportacao& exportacao);

    void Trata_KVCEXP();
    void Trata_KVCAFA();
    void Trata_KVCFER();
    void Trata_KVCFUN();
    void Trata_KVCSAL();
    void Trata_KVCLOT();
    void Trata_KVCSIN();
    void Trata_KVCGPS();
    void Trata_KVCRES();

  private:
    Exportacao& x_;
    ExportContext& ctx_;
};

}  // namespace kv
