// An employee's monthly payroll results: bases, financial entries and provisions of the
// payrolls published on the web.
//
// Each routine takes its keys from the run state (CodEmp, CodCad, AnoMes, CodFol, Codigo4,
// Codigo5, CalculoCancelado) and may clear ExcluiFila by writing. Two choices of this
// module:
// - The financial entries of a calculation are compared with the portal before anything is
//   written: when the portal holds exactly the entries the calculation would write, nothing
//   is deleted or inserted and the queue row may go. Otherwise they are deleted and written
//   again, so the portal ends the same either way.
// - A provisions row that the payroll no longer holds is deleted from the portal, as any
//   other record that left the payroll.
#pragma once

#include <string>
#include <vector>

#include "engine/exportacao.h"

namespace kv {

class FuncionarioMovimento {
  public:
    explicit FuncionarioMovimento(Exportacao& exportacao);

    // Sets ctx.FolhaPublicavel: may the payroll of that period be published now. Payroll "90"
    // with an open header is also published in the termination month of the employee whose
    // register row is current (CodEmp, CodCad).
    void Checa_FolhaMovimento(const std::string& anomes, const std::string& codfol);
    // The same question for a company movement, which belongs to no employee: every payroll
    // of the list, "90" included, needs its header closed.
    void Checa_FolhaMovimentoEmpresa(const std::string& anomes, const std::string& codfol);

    void Trata_KVMBSS();
    void Trata_KVMFIN();
    void Trata_KVMPRV();
    void Trata_KVMDIG();
    void Trata_KVMINF();

  private:
    void ChecaFolha(const std::string& anomes, const std::string& codfol, bool doFuncionario);
    // The company's payroll headers in the kvmmst cursor, read once per company.
    void CarregaCabecalhos();
    // Whether the register row in hand is the termination month `anomes` of the current
    // employee.
    bool DemitidoNoPeriodo(const std::string& anomes) const;
    // The calculation's rows in the portal: company, employee, period and payroll of the
    // queue row, with the connectors its deletes use.
    std::string CondicaoCalculo() const;
    // The entries of the calculation that the portal holds: key and value texts, in the order
    // of the entry columns, sorted.
    std::vector<std::vector<std::string>> LancamentosDoPortal(const std::string& condicao);
    // Tells the check, entry by entry, how the portal's entries (sorted) differ from the
    // payroll's: a changed value is one entry to update, by its key.
    void ContaDiferencas(std::vector<std::vector<std::string>> folha,
                         const std::vector<std::vector<std::string>>& portal);

    Exportacao& x_;
    ExportContext& ctx_;
};

}  // namespace kv
