// Group "5": the employees. Each queue row names an employee (company, registration), the kind
// of record that changed (CODIG3: "3010" registration, "3020" documents ... "4090" income
// statement) and that record's key (CODIG4..CODIG6). The rows are walked employee by employee:
// an unpublished company's rows are dropped, an employee gone from the payroll is removed from
// the portal, and the rows of any other employee go to the mapping of their record kind.
#pragma once

#include "engine/exportacao.h"
#include "mappings/funcionario_cadastro.h"
#include "mappings/funcionario_historico.h"
#include "mappings/funcionario_movimento.h"

namespace kv {

class Grupo5 {
  public:
    explicit Grupo5(Exportacao& exportacao);

    void Verifica_Grupo5();
    // Copies the six codes of the current queue row and hands it to its record kind.
    void Trata_FUN();

    // One per record kind: title, key fields and their checks, then the mapping.
    void Trata_CAD_CAD();
    void Trata_CAD_DOC();
    void Trata_CAD_NAT();
    void Trata_CAD_END();
    void Trata_CAD_CNJ();
    void Trata_CAD_DEP();
    void Trata_CAD_EXP();
    void Trata_CAD_AFA();
    void Trata_CAD_FER();
    void Trata_CAD_FUN();
    void Trata_CAD_SAL();
    void Trata_CAD_LOT();
    void Trata_CAD_SIN();
    void Trata_CAD_GPSi();
    void Trata_CAD_RES();
    void Trata_CAD_CLX();
    void Trata_CAD_MED();
    void Trata_CAD_PRV();
    void Trata_CAD_INF();

    // Deletes every portal row of the employee (CodEmp, CodCad).
    void Excluir_Funcionario_NET();

    // The mappings the record kinds lead to.
    FuncionarioCadastro Cadastro;
    FuncionarioHistorico Historico;
    FuncionarioMovimento Movimento;

    // A record kind: its code, routine, title, key fields, checks and mapping.
    struct TipoRegistro;
    // The record kinds, in the order the dispatch compares them with CODIG3.
    static const TipoRegistro Tipos[19];

  private:
    void Trata_CAD(const TipoRegistro& tipo);
    // Payroll results (4010) and provisions (4080): exported once the payroll may be
    // published; a payroll listed for the web but not yet published keeps its row.
    void Calculo();
    void Provisao();
    void AvancaProgresso();
    // Whether the current queue row belongs to the employee in hand.
    bool MesmoFuncionario();

    Exportacao& x_;
    ExportContext& ctx_;
    Exportacao::DefGrupo grupo_;
};

}  // namespace kv
