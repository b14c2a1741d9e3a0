// Group "5" end to end: the employee walk and the dispatch by record kind. Payroll rows and
// queue rows in, one run, portal rows, queue and executed statements out.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::EscritaDeFuncionario;
using Esperado = std::vector<std::string>;

class Grupo5Test : public teste::GrupoTeste {
  protected:
    Grupo5Test() : GrupoTeste("5", "CODIG1, CODIG2, CODIG3, CODIG4, CODIG5") {}

    void SetUp() override {
        GrupoTeste::SetUp();
        Dados({"INSERT INTO KVTEMP (CODEMP, EXPWEB) VALUES ('0001', 'S')",
               "INSERT INTO KVTEMP (CODEMP, EXPWEB) VALUES ('0002', 'N')",
               "INSERT INTO KVTEMP (CODEMP) VALUES ('0003')",
               "INSERT INTO KVTEMP2 (CODEMP, ANOMES, TABJOR, TABFNC) VALUES ('0001', '2024-01', "
               "'0001', '0001')",
               "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '123', 'ATUAL')"});
    }

    // Employee 0001/123 of every test's payroll: where no queue row of the test names its
    // registration, the portal lacks it.
    void CadastroDe123NuncaEnviado() {
        Diferenca("KVCCAD incluir CODEMP='0001' AND CODCAD='123'");
        Diferenca("KVCCAD2 incluir CODEMP='0001' AND CODCAD='123' AND ANOMES='2024-03'");
        Diferenca("KVCCNJ incluir CODEMP='0001' AND CODCAD='123'");
    }

    // Only group 5 runs, so the counters at the end are its own.
    void SoGrupo5() {
        std::erase_if(agente->Export.Grupos, [](const auto& g) { return g.Codigo != "5"; });
    }
    void Dados(const std::vector<std::string>& sql) { programa.Dados.Executa(sql); }
    // Payrolls flagged for the web (KVTFOL.EXPWEB "S"): every run reads them.
    void PublicaFolhas(const std::vector<std::string>& folhas) {
        for (const auto& f : folhas)
            Dados({"INSERT INTO KVTFOL (CODFOL, MESREF, EXPWEB) VALUES ('" + f + "', '00', 'S')"});
    }
    // The run's writes on employee tables, in order, without the ';'.
    Esperado Escritas() {
        std::istringstream f(Rastro());
        Esperado r;
        for (std::string l; std::getline(f, l);) {
            if (!l.empty() && l.back() == ';') l.pop_back();
            if (EscritaDeFuncionario(l)) r.push_back(l);
        }
        return r;
    }
};

TEST_F(Grupo5Test, RunsBetweenGroupsTwoAndSeven) {
    std::string ordem;
    for (const auto& g : agente->Export.Grupos) ordem += g.Codigo;
    const auto p = ordem.find('5');
    ASSERT_NE(p, std::string::npos) << ordem;
    EXPECT_EQ(ordem.find_first_not_of("012"), p) << ordem;
    EXPECT_EQ(ordem.substr(p + 1), "7") << ordem;
}

// Every row here must leave the queue without a single portal write: the portal holds rows
// that any wrong handling would change or delete.
TEST_F(Grupo5Test, RowsDroppedWithoutTouchingThePortal) {
    Dados({"INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0002', '123', 'NOVO')"});
    programa.Portal.Executa(
        {"INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '123', 'ANTIGO')",
         "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0002', '123', 'VELHO')",
         "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '1234567', 'OUTRO')",
         "INSERT INTO KVCRES (CODEMP, CODCAD, ANOMES, CODFOL) VALUES ('0001', '123', '2024-03', "
         "'33')"});
    PublicaFolhas({"01"});
    struct Caso {
        std::vector<std::string> codigos;
        std::string subgrupo;
        bool chegaAoTipo;  // reaches the routine of its record kind (counted in Quant2)
    };
    const std::vector<Caso> casos = {
        {{"0002", "123", "3010", "2024-03", "01"}, "FUN", false},       // company not published
        {{"0003", "123", "3010", "2024-03", "01"}, "FUN", false},       // EXPWEB empty
        {{"00011", "123", "3010", "2024-03", "01"}, "FUN", false},      // would be cut to 0001/123
        {{"0001", "12345678", "3020"}, "FUN", false},                   // would be cut to 1234567
        {{"0001", "123", "3010"}, "FUX", false},                        // another subgroup
        {{"0001", "123", "3011"}, "FUN", false},                        // unknown record kind
        {{"0001", "123", "3010 ", "2024-03", "01"}, "FUN", false},      // unknown record kind
        {{"0001", "123", "3010", "2024-3", "01"}, "FUN", true},         // period of six characters
        {{"0001", "123", "3010", "2024-03", "1"}, "FUN", true},         // payroll of one character
        {{"0001", "123", "3100", "2024-13", "01"}, "FUN", true},        // month 13
        {{"0001", "123", "3060", ""}, "FUN", true},                     // no sequence
        {{"0001", "123", "3090", "24", "01"}, "FUN", true},             // year of two characters
        {{"0001", "123", "3130", "2024-03", "01", "10"}, "FUN", true},  // item code of two
        {{"0001", "123", "3150", "2024-03", "33", "CNC"}, "FUN", true},
        {{"0001", "123", "3150", "2024-03", "36"}, "FUN", true},
        {{"0001", "123", "4010", "2024-03", "05"}, "FUN", true},  // payroll not listed
        {{"0001", "123", "4040"}, "FUN", true},
        {{"0001", "123", "4080", "2024-03", "01"}, "FUN", true},  // "90" not listed
        {{"0001", "123", "4090"}, "FUN", true},
    };
    for (const auto& c : casos) Fila(c.subgrupo, c.codigos);
    SoGrupo5();
    Rastreia();
    Roda();

    EXPECT_EQ(Escritas(), Esperado{});
    EXPECT_EQ(FilaRestante(), Esperado{});
    EXPECT_EQ(Portal("SELECT CODEMP, CODCAD, NOMFUN FROM KVCCAD ORDER BY CODEMP, CODCAD"),
              (Esperado{"0001|123|ANTIGO", "0001|1234567|OUTRO", "0002|123|VELHO"}));
    EXPECT_EQ(Portal("SELECT CODFOL FROM KVCRES"), Esperado{"33"});
    // What the portal was given out of step stays so.
    Diferenca("KVCCAD alterar CODEMP='0001' AND CODCAD='123'");
    Diferenca("KVCCAD excluir CODEMP='0001' AND CODCAD='1234567'");
    Diferenca("KVCCAD2 incluir CODEMP='0001' AND CODCAD='123' AND ANOMES='2024-03'");
    Diferenca("KVCCNJ incluir CODEMP='0001' AND CODCAD='123'");
    const auto& ctx = agente->Contexto;
    EXPECT_EQ(ctx.Quant1, static_cast<int>(casos.size())) << "every row advances the progress";
    EXPECT_EQ(ctx.Quant2, std::count_if(casos.begin(), casos.end(),
                                        [](const Caso& c) { return c.chegaAoTipo; }));
    EXPECT_EQ(agente->Janela.LbNome2.Caption(), "Informe");
    EXPECT_EQ(agente->Janela.LbNome1.Caption(), "0001/123 ATUAL");
    EXPECT_EQ(agente->Janela.LbIdent1.Caption(), "Cadastro");
    EXPECT_EQ(agente->Janela.BrPerc1.Position(), agente->Janela.BrPerc1.Max());
    EXPECT_EQ(agente->Janela.BrPerc1.Max(), static_cast<int>(casos.size()));
}

// A row of another subgroup sorting right after the last employee's rows is not one of them.
TEST_F(Grupo5Test, RowOfAnotherSubgroupIsNotTheEmployees) {
    Fila("FUN", {"0001", "123", "3020"});  // no documents: nothing written, the row goes
    Fila("FUNX", {"0001", "123", "3010", "2024-03", "01"});
    SoGrupo5();
    Rastreia();
    Roda();
    EXPECT_EQ(Escritas(), Esperado{});
    EXPECT_EQ(FilaRestante(), Esperado{});
    EXPECT_EQ(agente->Contexto.Quant1, 2);
    EXPECT_EQ(agente->Contexto.Quant2, 1);
    CadastroDe123NuncaEnviado();
}

// A mobile number of full width composes 22 characters, more than the portal's 20: the portal
// refuses that record, its row stays and is reported, and the employee's next rows go on.
TEST_F(Grupo5Test, ARefusedRecordKeepsItsRowAndTheEmployeeGoesOn) {
    Dados(
        {"INSERT INTO KVCEND (CODEMP, CODCAD, LOGRAD, DDDCEL, NUMCEL) "
         "VALUES ('0001', '123', 'RUA A', '0081', '123456789012345')",
         "INSERT INTO KVCNAT (CODEMP, CODCAD, CIDADE) VALUES ('0001', '123', 'RECIFE')"});
    Fila("FUN", {"0001", "123", "3040"});
    Fila("FUN", {"0001", "123", "3030"});
    SoGrupo5();
    Roda(ResultadoAtualizacao::Recusas);
    ASSERT_EQ(agente->Export.Falhas.size(), 1u);
    EXPECT_EQ(agente->Export.Falhas[0].Tabela, "KVCEND");
    EXPECT_EQ(agente->Export.Falhas[0].Condicao, "CODEMP='0001' AND CODCAD='123'");
    EXPECT_EQ(Portal("SELECT CIDEST FROM KVCNAT"), Esperado{"RECIFE"});
    EXPECT_EQ(Portal("SELECT * FROM KVCEND"), Esperado{});
    EXPECT_EQ(FilaRestante(), (Esperado{"0001|123|3030||", "0001|123|3040||"}));
    Diferenca("KVCEND recusada CODEMP='0001' AND CODCAD='123'");
    CadastroDe123NuncaEnviado();
}

TEST_F(Grupo5Test, EmployeeGoneFromThePayrollLeavesThePortal) {
    for (const std::string cad : {"999", "123"}) {
        programa.Portal.Executa(
            {"INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '" + cad + "', 'X')",
             "INSERT INTO KVCCAD2 (CODEMP, CODCAD, ANOMES) VALUES ('0001', '" + cad +
                 "', '2024-01')",
             "INSERT INTO KVCDEP (CODEMP, CODCAD, SEQUEN) VALUES ('0001', '" + cad + "', '01')",
             "INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER) "
             "VALUES ('0001', '" +
                 cad + "', '2024-01', '01', '0000', '0000', '00')",
             "INSERT INTO KVMINF (CODEMP, CODCAD, ANOREF) VALUES ('0001', '" + cad + "', '2023')"});
    }
    Fila("FUN", {"0001", "999", "3010", "2024-03", "01"});
    Fila("FUN", {"0001", "999", "3020"});
    Fila("FUN", {"0001", "999", "4010", "2024-01", "01", "CNC"});
    Fila("FUN", {"0001", "999", "9999"});
    SoGrupo5();
    Rastreia();
    Roda();

    Esperado deletes;
    for (const char* t :
         {"KVCCAD",  "KVCCAD2", "KVCDOC", "KVCEND", "KVCNAT", "KVCCNJ", "KVCDEP", "KVCAFA",
          "KVCAFA2", "KVCEXP",  "KVCFER", "KVCFUN", "KVCSAL", "KVCLOT", "KVCGPS", "KVCSIN",
          "KVCRES",  "KVMDIG",  "KVMBSS", "KVMFIN", "KVMMED", "KVMINF", "KVMPRV"})
        deletes.push_back(std::string("DELETE FROM ") + t +
                          " WHERE CODEMP='0001' AND CODCAD='999'");
    EXPECT_EQ(Escritas(), deletes) << "one removal, no mapping for any of its rows";
    EXPECT_EQ(FilaRestante(), Esperado{});
    for (const char* t : {"KVCCAD", "KVCCAD2", "KVCDEP", "KVMBSS", "KVMINF"})
        EXPECT_EQ(Portal(std::string("SELECT CODCAD FROM ") + t), Esperado{"123"}) << t;
    EXPECT_EQ(agente->Contexto.Quant1, 4);
    EXPECT_EQ(agente->Contexto.Quant2, 0);
    EXPECT_EQ(agente->Contexto.QtdeIncluidos + agente->Contexto.QtdeAlterados, 0);
    // Employee 123's rows the test put in the portal, which no queue row named.
    Diferenca("KVCCAD alterar CODEMP='0001' AND CODCAD='123'");
    Diferenca("KVCCAD2 alterar CODEMP='0001' AND CODCAD='123' AND ANOMES='2024-01'");
    Diferenca("KVCCNJ incluir CODEMP='0001' AND CODCAD='123'");
    Diferenca("KVCDEP excluir CODEMP='0001' AND CODCAD='123' AND SEQUEN='01'");
    Diferenca(
        "KVMBSS excluir CODEMP='0001' AND CODCAD='123' AND ANOMES='2024-01' AND CODFOL='01' AND "
        "CODTOM='0000' AND ANOFER='0000' AND SEQFER='00'");
}

TEST_F(Grupo5Test, PayrollResultsWaitUntilTheListedPayrollIsPublished) {
    Dados(
        {"INSERT INTO KVMMST (CODEMP, ANOMES, CODFOL, CODTOM, FEXIND) VALUES ('0001', '2024-04', "
         "'90', '0000', 'F')",
         "INSERT INTO KVMPRV (CODEMP, CODCAD, ANOMES, A13ANTVAL) VALUES ('0001', '123', '2024-04', "
         "10.5)",
         "INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, TOTLIQ) "
         "VALUES ('0001', '123', '2024-01', '31', '0000', '0000', '00', 99)"});
    programa.Portal.Executa(
        {"INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER) "
         "VALUES ('0001', '123', '2024-02', '01', '0000', '0000', '00')",
         "INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER) "
         "VALUES ('0001', '123', '2024-03', '01', '0000', '0000', '00')"});
    PublicaFolhas({"01", "90"});
    struct Caso {
        std::vector<std::string> codigos;
        bool fica;  // the row waits in the queue
    };
    const std::vector<Caso> casos = {
        {{"0001", "123", "4010", "2024-01", "31"}, true},          // always published: written
        {{"0001", "123", "4010", "2024-02", "01", "CNC"}, false},  // cancelled: portal rows go
        {{"0001", "123", "4010", "2024-03", "01"}, true},          // listed, header missing
        {{"0001", "123", "4010", "2024-03", "02"}, false},         // not listed: dropped
        {{"0001", "123", "4080", "2024-03", "07"}, true},          // "90" listed, not published
        {{"0001", "123", "4080", "2024-04", "07"}, true},  // "90" closed: provisions written
    };
    for (const auto& c : casos) Fila("FUN", c.codigos);
    SoGrupo5();
    Roda();

    Esperado ficam;
    for (const auto& c : casos)
        if (c.fica)
            ficam.push_back("0001|123|" + c.codigos[2] + "|" + c.codigos[3] + "|" + c.codigos[4]);
    EXPECT_EQ(FilaRestante(), ficam);
    EXPECT_EQ(Portal("SELECT ANOMES, CODFOL, TOTLIQ FROM KVMBSS ORDER BY ANOMES"),
              (Esperado{"2024-01|31|99,00", "2024-03|01|"}));
    EXPECT_EQ(Portal("SELECT ANOMES, A13ANTVAL FROM KVMPRV"), Esperado{"2024-04|10,50"});
    // The waiting March result has no calculation in the payroll: to the check, a cancelled one.
    Diferenca(
        "KVMBSS excluir CODEMP='0001' AND CODCAD='123' AND ANOMES='2024-03' AND CODFOL='01' AND "
        "CODTOM='0000' AND ANOFER='0000' AND SEQFER='00'");
    CadastroDe123NuncaEnviado();
}

// Pressing "Cancelar" while an employee is handled: the employee's rows are all finished, the
// next employee is not started.
TEST_F(Grupo5Test, CancelFinishesTheEmployeeInProgress) {
    Dados({"INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '200', 'OUTRA')"});
    for (const std::string cad : {"123", "200"}) {
        Dados(
            {"INSERT INTO KVCDOC (CODEMP, CODCAD, NUMCPF) VALUES ('0001', '" + cad + "', '1')",
             "INSERT INTO KVCNAT (CODEMP, CODCAD, CIDADE) VALUES ('0001', '" + cad + "', 'RECIFE')",
             "INSERT INTO KVCEND (CODEMP, CODCAD, LOGRAD) VALUES ('0001', '" + cad +
                 "', 'RUA A')"});
    }
    for (const char* tipo : {"3020", "3030", "3040", "3050", "4040"})
        Fila("FUN", {"0001", "123", tipo});
    Fila("FUN", {"0001", "200", "3020"});

    struct CancelaNoPrimeiroRegistro : ObservadorJanela {
        AtualizacaoNet* atualizacao = nullptr;
        void ControleAlterado(const EstadoControle& e) override {
            if (e.Nome == "LbQuant2" && e.Texto == "1") atualizacao->BtCancelarClick();
        }
    } cancela;
    cancela.atualizacao = &agente->Atualizacao;
    agente->Janela.Observa(&cancela);
    SoGrupo5();
    Roda();
    agente->Janela.DeixaDeObservar(&cancela);

    EXPECT_TRUE(agente->Contexto.Cancelado);
    EXPECT_EQ(agente->Contexto.Quant2, 5);
    EXPECT_EQ(Portal("SELECT CODCAD FROM KVCDOC"), Esperado{"123"});
    EXPECT_EQ(Portal("SELECT CODCAD FROM KVCCNJ"), Esperado{"123"});
    EXPECT_EQ(FilaRestante(), (Esperado{"0001|123|3020||", "0001|123|3030||", "0001|123|3040||",
                                        "0001|123|3050||", "0001|200|3020||"}))
        << "the rows that wrote wait for the next run; 4040 is gone; 200 was not started";
    // 123's registration was not queued; 200 was not started.
    Diferenca("KVCCAD incluir CODEMP='0001' AND CODCAD='123'");
    Diferenca("KVCCAD2 incluir CODEMP='0001' AND CODCAD='123' AND ANOMES='2024-03'");
    for (const char* t : {"KVCCAD", "KVCCNJ", "KVCDOC", "KVCEND", "KVCNAT"})
        Diferenca(std::string(t) + " incluir CODEMP='0001' AND CODCAD='200'");
    Diferenca("KVCCAD2 incluir CODEMP='0001' AND CODCAD='200' AND ANOMES='2024-03'");
}

// The portal's entries table lacks a column the mapping reads, after the row's results were
// written: the refusal names the entries table and the calculation, not the results record
// written before it, and that write is undone with the row.
TEST_F(Grupo5Test, ARefusalNamesTheStatementInHandNotTheOneBefore) {
    Dados(
        {"INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, TOTLIQ) "
         "VALUES ('0001', '123', '2024-01', '31', '0000', '0000', '00', 99)"});
    programa.Portal.Executa(
        {"ALTER TABLE KVMFIN DROP VALVER",
         "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN) "
         "VALUES ('0001', '123', '2024-01', '31', '0000', '0000', '00', '001')"});
    Fila("FUN", {"0001", "123", "4010", "2024-01", "31"});
    SoGrupo5();
    agente->Atualizacao.Atualiza_NET();
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Recusas);
    ASSERT_EQ(agente->Export.Falhas.size(), 1u);
    EXPECT_EQ(agente->Export.Falhas[0].Tabela, "KVMFIN");
    EXPECT_EQ(agente->Export.Falhas[0].Condicao,
              "CODEMP='0001'  AND  CODCAD='123'  AND  ANOMES='2024-01'  AND  CODFOL='31'");
    EXPECT_EQ(Portal("SELECT CODCAD FROM KVMBSS"), Esperado{});
    EXPECT_EQ(FilaRestante(), Esperado{"0001|123|4010|2024-01|31"});
}

}  // namespace
}  // namespace kv
