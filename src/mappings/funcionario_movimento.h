// An employee's monthly payroll results: bases, financial entries and provisions of the
// payrolls published on the web.
#pragma once

#include <string>

#include "engine/exportacao.h"

namespace kv {

class FuncionarioMovimento {
public:
    explicit FuncionarioMovimento(Exportacao& exportacao);

    // Sets ctx.FolhaPublicavel: may the payroll of that period be published now.
    void Checa_FolhaMovimento(const std::string& anomes, const std::string& codfol);
    void Trata_KVMBSS();
    void Trata_KVMFIN();
    void Trata_KVMPRV();
    void Trata_KVMDIG();
    void Trata_KVMINF();

private:
    Exportacao& x_;
    ExportContext& ctx_;
};

}  // namespace kv
