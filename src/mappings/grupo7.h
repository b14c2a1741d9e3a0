// Group "7": company movements of a month (social-security, FGTS and PIS summaries of a
// company), each copied into the portal table of the same name when its payroll may be
// published.
//
// Decisions of this group, where the queue row alone does not say:
// - Period. A movement queue row names its period in one of CODIG2, CODIG3, CODIG5, CODIG6:
//   the first of them that is a period (AAAA-MM) is taken. A row that names none exports
//   every period of the company. Nothing a group-5 row left behind is used: AnoMes is set
//   from each group-7 row. Each movement row is judged by its own ANOMES and CODFOL, so the
//   selection, the publication check and the portal keys always agree.
// - Payroll "90". A company movement belongs to no employee, so an open "90" header is never
//   published through some employee's termination date: like every listed payroll, "90"
//   needs its header closed ("F").
// - Company code. A CODIG1 that is empty or longer than the 4 characters of a company code
//   names no company: the row is consumed without writing, so it never acts on the company
//   whose code it begins with.
#pragma once

#include <string_view>
#include <vector>

#include "engine/exportacao.h"
#include "mappings/funcionario_movimento.h"

namespace kv {

class Grupo7 {
  public:
    explicit Grupo7(Exportacao& exportacao);

    void Verifica_Grupo7();

    void Trata_MVE_GPS();
    void Trata_MVE_GPS2();
    void Trata_MVE_SFP();
    void Trata_MVE_PIS();

    void Trata_KVMGPS();
    void Trata_KVMGPS2();
    void Trata_KVMSFP();
    void Trata_KVMPIS();

    struct TabelaMovimento;

  private:
    // The company block of a published company: every following row of the same CODIG1.
    void TrataEmpresa();
    void TrataMovimento(const TabelaMovimento& tabela);
    void TrataTabela(const TabelaMovimento& tabela);
    // One step of BrPerc1 per queue row.
    void AvancaLinha();

    Exportacao& x_;
    ExportContext& ctx_;
    FuncionarioMovimento folhas_;
    Exportacao::DefGrupo grupo_;
};

// A kind of company movement: its queue code (CODIG4) and the table that carries it, named
// alike in the payroll and the portal.
struct MovimentoTabela {
    std::string_view Codigo;
    const char* Tabela;
};
// The group's movement kinds, in the order a queue row is matched against them.
std::vector<MovimentoTabela> MovimentosGrupo7();

}  // namespace kv
