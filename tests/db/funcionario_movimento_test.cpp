// An employee's monthly results, routine by routine, on the connections of a run: the
// publication rule of payrolls, the calculation's bases and entries, the provisions.
#include "mappings/funcionario_movimento.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "db/kvdcad.h"
#include "db/kvdmov.h"
#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::ProgramaTeste;
using Linhas = std::vector<std::string>;

// Fixture shared by the tests below. Tests put rows into the payroll database with Dados and into
// the portal with Portal, adjust the context through ctx(), run one routine, then compare the
// statements it issued (Comandos) and the rows left behind (NoPortal). Seeding does not go through
// the traced connection, so the seed statements do not appear in Comandos.
class FuncionarioMovimentoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        agente = programa.NovoAgente();
        auto& c = agente->Conexoes;
        // Preset to true so that the assertion after the three opens shows whether one of them
        // cleared it.
        agente->Janela.ConexoesOK = true;
        c.Abrir_VardelD();
        c.Abrir_VardelP();
        c.Abrir_VardelN();
        ASSERT_TRUE(agente->Janela.ConexoesOK);
        // The trace is set on the portal connection, so reads of the payroll tables are not part
        // of what Comandos returns.
        c.KvmNet.SGDBVardelN.DefineRastro(rastro);
        movimento = std::make_unique<FuncionarioMovimento>(agente->Export);
        // A 4010 queue row of employee 0000100, March 2024, payroll 01.
        ctx().CodEmp = "0001";
        ctx().CodCad = "0000100";
        ctx().AnoMes = "2024-03";
        ctx().CodFol = "01";
        ctx().Codigo4 = "2024-03";
        ctx().Codigo5 = "01";
        ctx().CalculoCancelado = false;
        // Each code is followed by a comma, the last one included. Payroll "02" is left out on
        // purpose: a case below gives it a closed header and still expects it not to be published.
        ctx().FolhasExpWeb = "01,03,90,";
    }
    // googletest calls this even when the assertion in SetUp fails; only the test body is skipped
    // then.
    void TearDown() override {
        auto& c = agente->Conexoes;
        c.Fechar_VardelN();
        c.Fechar_VardelD();
        c.Fechar_VardelP();
    }

    ExportContext& ctx() { return agente->Contexto; }
    void Dados(const std::vector<std::string>& sql) { programa.Dados.Executa(sql); }
    void Portal(const std::vector<std::string>& sql) { programa.Portal.Executa(sql); }
    // The name is qualified because plain Linhas is the vector alias here, while teste::Linhas is
    // the function that runs the query. Each row comes back as one string with its columns joined
    // by "|", and a column without a value shows as nothing between two bars.
    static Linhas Le(const teste::BancoTeste& banco, const std::string& sql) {
        return teste::Linhas(banco, sql);
    }
    Linhas NoPortal(const std::string& sql) { return Le(programa.Portal, sql); }
    // Portal statements executed since the last call, "COMMIT" left out.
    Linhas Comandos() {
        // Reads the trace one line per statement and cuts the last character, the semicolon, so
        // expected texts are written without it. The file is then emptied, which is why some tests
        // call this and ignore the result: it discards the statements of a preparatory run.
        Linhas r;
        std::ifstream f(rastro);
        for (std::string l; std::getline(f, l);)
            if (l != "COMMIT;") r.push_back(l.substr(0, l.size() - 1));
        // Closed before the resize, since some platforms refuse to truncate a file that is still
        // open.
        f.close();
        // resize_file throws for a file that does not exist, hence the check.
        if (std::filesystem::exists(rastro)) std::filesystem::resize_file(rastro, 0);
        return r;
    }
    // Runs a routine as group 5 does for one queue row.
    bool Roda(void (FuncionarioMovimento::*rotina)()) {
        // Starts as true, meaning the queue row may go. The tests expect it to turn false after an
        // insert or update, so that the row stays for a following run to confirm, and to stay true
        // when nothing was written or rows were only deleted.
        ctx().ExcluiFila = true;
        (movimento.get()->*rotina)();
        return ctx().ExcluiFila;
    }

    // Must stay the first member: the initialiser of rastro calls programa.Pasta(). Members are
    // destroyed in reverse order, so movimento goes before agente, whose Export it was built from,
    // and agente goes before programa.
    ProgramaTeste programa;
    std::unique_ptr<Agente> agente;
    std::unique_ptr<FuncionarioMovimento> movimento;
    std::filesystem::path rastro = programa.Pasta() / "rastro.sql";
};

// ---- publication of a payroll ---------------------------------------------------------------

TEST_F(FuncionarioMovimentoTest, PayrollsAlwaysReleasedNeedNoLookup) {
    // With an empty list, these five payrolls cannot owe their release to being listed.
    ctx().FolhasExpWeb.clear();
    auto& dados = agente->Conexoes.Kvmdad.SGDBVardelD;
    for (const char* folha : {"31", "32", "33", "34", "41"}) {
        // Reset for each payroll, so the zero expected below proves that this very check read no
        // header.
        dados.ZeraContador();
        ctx().FolhaPublicavel = false;
        movimento->Checa_FolhaMovimento("2024-03", folha);
        EXPECT_TRUE(ctx().FolhaPublicavel) << folha;
        EXPECT_EQ(dados.Contador().selects, 0u) << folha;
    }
}

TEST_F(FuncionarioMovimentoTest, ListHeaderAndTerminationMonthDecide) {
    // The values are company, month, payroll, service taker and status. "0000" stands for the
    // whole company, "F" is closed and "A" is open. The row for "2024-02" exists for taker "0001"
    // alone, so it must not count as a header of the company.
    Dados({"INSERT INTO KVMMST VALUES ('0001', '2024-03', '01', '0000', 'F')",
           "INSERT INTO KVMMST VALUES ('0001', '2024-03', '02', '0000', 'F')",
           "INSERT INTO KVMMST VALUES ('0001', '2024-02', '01', '0001', 'F')",
           "INSERT INTO KVMMST VALUES ('0001', '2024-04', '01', '0000', 'A')",
           "INSERT INTO KVMMST VALUES ('0001', '2024-03', '90', '0000', 'A')",
           "INSERT INTO KVMMST VALUES ('0001', '2024-04', '90', '0000', NULL)",
           "INSERT INTO KVMMST VALUES ('0001', '0000-00', '90', '0000', 'A')",
           "INSERT INTO KVMMST VALUES ('0001', '2024-05', '90', '0000', 'F')",
           "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN, DATDEM) VALUES ('0001', '0000100', 'ANA', "
           "'2024-03-15')",
           "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '0000200', 'RUI')"});
    TKvmCad& cad = agente->Conexoes.KvmCad;
    // Makes the given employee's register row the current one in kvccad, which is where the check
    // of payroll "90" finds the termination date.
    auto funcionario = [&](const char* codcad) {
        std::string r;
        cad.acessa_KvcCad(52, "0001", codcad, r);
        // A fatal assertion leaves only the lambda; the calling test carries on with its next
        // statement.
        ASSERT_EQ(r, "OK");
    };
    // A payroll system that keeps an empty termination date as zeros.
    auto datdemZerada = [&] {
        // The case that uses this asks for month "0000-00", which has an open "90" header.
        // Comparing months alone would match the zero date and publish the payroll, so the check
        // has to treat such a date as no termination at all.
        cad.kvccad.Close();
        cad.kvccad.CommandText =
            "SELECT CODEMP, CODCAD, '00/00/0000' AS DATDEM FROM KVCCAD WHERE CODCAD='0000200'";
        cad.kvccad.Open();
    };
    struct Caso {
        const char* nome;
        const char* anomes;
        const char* folha;
        const char* codcad;  // ctx CodCad
        // Null leaves the register row as it is; the payroll "01" to "03" cases do not depend on
        // it.
        std::function<void()> registro;
        bool publicavel;
    };
    // An ordinary payroll needs both its code in the list and a closed company-wide header. An
    // open "90" is also published for an employee who left in that month: "0000100" left on
    // 2024-03-15, so "2024-03" passes and "2024-04" does not. The last but one case has that same
    // row in hand while the context names "0000200", so the check must compare employee codes
    // before it trusts the date.
    const Caso casos[] = {
        {"closed header", "2024-03", "01", "0000100", nullptr, true},
        {"closed header but not listed", "2024-03", "02", "0000100", nullptr, false},
        {"listed, no header at all", "2024-03", "03", "0000100", nullptr, false},
        {"listed, header of one service taker only", "2024-02", "01", "0000100", nullptr, false},
        {"listed, open header", "2024-04", "01", "0000100", nullptr, false},
        {"90 open, left in the month", "2024-03", "90", "0000100", [&] { funcionario("0000100"); },
         true},
        {"90 open, left in another month", "2024-04", "90", "0000100",
         [&] { funcionario("0000100"); }, false},
        {"90 open, never left", "2024-03", "90", "0000200", [&] { funcionario("0000200"); }, false},
        {"90 open, zero date", "0000-00", "90", "0000200", datdemZerada, false},
        {"90 open, the row in hand is another employee's", "2024-03", "90", "0000200",
         [&] { funcionario("0000100"); }, false},
        {"90 closed", "2024-05", "90", "0000200", [&] { funcionario("0000200"); }, true},
    };
    for (const Caso& c : casos) {
        ctx().CodCad = c.codcad;
        if (c.registro) c.registro();
        // Preset to the opposite of the expected result, so a check that leaves the flag untouched
        // fails.
        ctx().FolhaPublicavel = !c.publicavel;
        movimento->Checa_FolhaMovimento(c.anomes, c.folha);
        EXPECT_EQ(ctx().FolhaPublicavel, c.publicavel) << c.nome;
    }

    // A company movement has no employee: an open "90" is not published by whichever
    // register row is in hand.
    ctx().CodCad = "0000100";
    // Same row, month and payroll as the case "90 open, left in the month", which
    // Checa_FolhaMovimento publishes; only the routine called differs.
    funcionario("0000100");
    movimento->Checa_FolhaMovimentoEmpresa("2024-03", "90");
    EXPECT_FALSE(ctx().FolhaPublicavel);
    movimento->Checa_FolhaMovimentoEmpresa("2024-05", "90");
    EXPECT_TRUE(ctx().FolhaPublicavel);
}

TEST_F(FuncionarioMovimentoTest, HeadersAreReadOncePerCompany) {
    Dados({"INSERT INTO KVMMST VALUES ('0001', '2024-03', '01', '0000', 'F')",
           "INSERT INTO KVMMST VALUES ('0001', '2024-04', '01', '0000', 'A')"});
    auto& dados = agente->Conexoes.Kvmdad.SGDBVardelD;
    dados.ZeraContador();
    movimento->Checa_FolhaMovimento("2024-03", "01");
    EXPECT_TRUE(ctx().FolhaPublicavel);
    movimento->Checa_FolhaMovimento("2024-04", "01");
    EXPECT_FALSE(ctx().FolhaPublicavel);
    // One SELECT answers for both months, so the company's headers are loaded together and not
    // month by month.
    EXPECT_EQ(dados.Contador().selects, 1u);

    // A company without headers is read once too, and a change of company reads again.
    ctx().CodEmp = "0002";
    movimento->Checa_FolhaMovimento("2024-03", "01");
    movimento->Checa_FolhaMovimento("2024-04", "01");
    EXPECT_FALSE(ctx().FolhaPublicavel);
    EXPECT_EQ(dados.Contador().selects, 2u);
    // Returning to the first company costs a third SELECT: the headers held are those of the last
    // company asked for, not of each company seen.
    ctx().CodEmp = "0001";
    movimento->Checa_FolhaMovimento("2024-03", "01");
    EXPECT_TRUE(ctx().FolhaPublicavel);
    EXPECT_EQ(dados.Contador().selects, 3u);
}

// ---- calculation results ---------------------------------------------------------------------

class CalculoTest : public FuncionarioMovimentoTest {
  protected:
    void SetUp() override {
        FuncionarioMovimentoTest::SetUp();
        // Of the four entries only "0001" and "0002" belong in the portal: "0003" has type "B",
        // which the portal does not show, and "0004" belongs to service taker "0001". ORIGEM is
        // filled in although the portal's INSERT does not name that column.
        Dados(
            {"INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, "
             "INSBASSL, "
             "IRFDFDSL, TOTLIQ, NUMLOT, IRFQDPSL, BASSFA, IDFEFD) VALUES "
             "('0001', '0000100', '2024-03', '01', '0000', '0000', '00', 1234.5, 10, 2000, 'L1', "
             "2, 7.25, 99)",
             // Split by service taker: not the portal's business.
             "INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, TOTLIQ) "
             "VALUES "
             "('0001', '0000100', '2024-03', '01', '0001', '0000', '00', 500)",
             "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, "
             "CODVER, "
             "TIPVER, BASCAL, QUAVER, TIPINF, DESTIP, PREVER, VALVER, ORIGEM) VALUES "
             "('0001', '0000100', '2024-03', '01', '0000', '0000', '00', '0001', '0010', 'P', "
             "2000, 30, "
             "'D', 'SALARIO D''AGOSTO', 'S', 2000, 'X')",
             "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, "
             "CODVER, "
             "TIPVER, VALVER) VALUES ('0001', '0000100', '2024-03', '01', '0000', '0000', '00', "
             "'0002', "
             "'0500', 'D', 150.75)",
             "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, "
             "CODVER, "
             "TIPVER, VALVER) VALUES ('0001', '0000100', '2024-03', '01', '0000', '0000', '00', "
             "'0003', "
             "'0900', 'B', 2000)",
             "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, "
             "CODVER, "
             "TIPVER, VALVER) VALUES ('0001', '0000100', '2024-03', '01', '0001', '0000', '00', "
             "'0004', "
             "'0010', 'P', 500)"});
    }
    static constexpr const char* kFin =
        "SELECT SEQUEN, CODTOM, CODVER, TIPVER, BASCAL, QUAVER, TIPINF, DESTIP, PREVER, VALVER "
        "FROM KVMFIN ORDER BY CODFOL, CODTOM, SEQUEN";
};

TEST_F(CalculoTest, CancelledCalculationDeletesBothTablesAndWritesNothing) {
    Portal(
        {"INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER) VALUES "
         "('0001', '0000100', '2024-03', '01', '0000', '0000', '00')",
         "INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER) VALUES "
         "('0001', '0000100', '2024-03', '02', '0000', '0000', '00')",
         "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN) "
         "VALUES "
         "('0001', '0000100', '2024-03', '01', '0000', '0000', '00', '0001')"});
    // The payroll rows seeded in SetUp are still there, so the test also shows that a cancelled
    // calculation is not exported again.
    ctx().CalculoCancelado = true;
    EXPECT_TRUE(Roda(&FuncionarioMovimento::Trata_KVMBSS));
    EXPECT_TRUE(Roda(&FuncionarioMovimento::Trata_KVMFIN));
    // The DELETE has no CODTOM condition, so it clears the payroll's rows for all service takers.
    // The texts are compared exactly, including the double blanks around AND.
    EXPECT_EQ(Comandos(),
              (Linhas{"DELETE FROM KVMBSS WHERE CODEMP='0001'  AND  CODCAD='0000100'  AND  "
                      "ANOMES='2024-03'  AND  CODFOL='01'",
                      "DELETE FROM KVMFIN WHERE CODEMP='0001'  AND  CODCAD='0000100'  AND  "
                      "ANOMES='2024-03'  AND  CODFOL='01'"}));
    EXPECT_EQ(NoPortal("SELECT CODFOL FROM KVMBSS"), Linhas{"02"}) << "another payroll stays";
    EXPECT_TRUE(NoPortal("SELECT * FROM KVMFIN").empty());
    // Deletions do not add to either counter.
    EXPECT_EQ(ctx().QtdeIncluidos + ctx().QtdeAlterados, 0);
}

TEST_F(CalculoTest, ExportsCompanyWideRowsAndLeavesTheRest) {
    // Already in the portal: a row split by service taker (not ours to touch) and an entry of
    // a type the portal does not show.
    Portal(
        {"INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, TOTLIQ) "
         "VALUES "
         "('0001', '0000100', '2024-03', '01', '0001', '0000', '00', 'ANTIGO')",
         "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, "
         "TIPVER) "
         "VALUES ('0001', '0000100', '2024-03', '01', '0000', '0000', '00', '0003', 'B')"});
    EXPECT_FALSE(Roda(&FuncionarioMovimento::Trata_KVMBSS));
    EXPECT_FALSE(Roda(&FuncionarioMovimento::Trata_KVMFIN));
    const Linhas cmd = Comandos();
    // One INSERT for the bases, then a DELETE and two INSERTs for the entries.
    ASSERT_EQ(cmd.size(), 4u);
    // rfind with position 0 can only match at the start of the text, so a result of 0 means
    // "begins with".
    EXPECT_EQ(cmd[0].rfind("INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, "
                           "SEQFER, INSBASSL, INSCONSL, ",
                           0),
              0u)
        << cmd[0];
    EXPECT_NE(cmd[0].find(", IRFQDPSL, IRFQDPFR, IRFQDP13, BASSFA) Values  ('0001', '0000100', "
                          "'2024-03', '01', '0000', '0000', '00', '1234,50', "),
              std::string::npos)
        << cmd[0];
    // The DELETE does not look at the entry type, so the "B" entry already in the portal goes with
    // it and is not written back.
    EXPECT_EQ(cmd[1],
              "DELETE FROM KVMFIN WHERE CODEMP='0001'  AND  CODCAD='0000100'  AND  "
              "ANOMES='2024-03'  AND  CODFOL='01'");
    // Amounts are written as text with a decimal comma and two places, 2000 becoming '2000,00',
    // and the apostrophe of D'AGOSTO is dropped.
    EXPECT_EQ(cmd[2],
              "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, "
              "CODVER, TIPVER, BASCAL, QUAVER, TIPINF, DESTIP, PREVER, VALVER) Values  ('0001', "
              "'0000100', '2024-03', '01', '0000', '0000', '00', '0001', '0010', 'P', '2000,00', "
              "'30,00', 'D', 'SALARIO DAGOSTO', 'S', '2000,00')");

    // IRFQDPSL stays "2" while the amounts get two decimals. The "0001" row keeps its old text
    // because bases, unlike entries, are handled by their full key and not replaced per payroll.
    EXPECT_EQ(
        NoPortal("SELECT CODTOM, INSBASSL, IRFDFDSL, TOTLIQ, NUMLOT, IRFQDPSL, BASSFA FROM KVMBSS "
                 "ORDER BY CODTOM"),
        (Linhas{"0000|1234,50|10,00|2000,00|L1|2|7,25", "0001|||ANTIGO|||"}));
    EXPECT_EQ(NoPortal(kFin), (Linhas{"0001|0000|0010|P|2000,00|30,00|D|SALARIO DAGOSTO|S|2000,00",
                                      "0002|0000|0500|D||||||150,75"}));
    // One row of bases plus two entries.
    EXPECT_EQ(ctx().QtdeIncluidos, 3);
}

TEST_F(CalculoTest, AgainWithNothingChangedWritesNothingAndTheRowGoes) {
    Roda(&FuncionarioMovimento::Trata_KVMBSS);
    Roda(&FuncionarioMovimento::Trata_KVMFIN);
    Comandos();

    // The portal now equals the payroll, so no statement is issued and the queue row may go.
    EXPECT_TRUE(Roda(&FuncionarioMovimento::Trata_KVMBSS));
    EXPECT_TRUE(Roda(&FuncionarioMovimento::Trata_KVMFIN));
    EXPECT_TRUE(Comandos().empty());

    // One entry changed: the calculation's entries are replaced as a whole; one base changed:
    // only that column.
    Dados({"UPDATE KVMFIN SET VALVER = 160 WHERE SEQUEN = '0002'",
           "UPDATE KVMBSS SET TOTLIQ = 1990 WHERE CODTOM = '0000'"});
    EXPECT_FALSE(Roda(&FuncionarioMovimento::Trata_KVMBSS));
    EXPECT_FALSE(Roda(&FuncionarioMovimento::Trata_KVMFIN));
    const Linhas cmd = Comandos();
    ASSERT_EQ(cmd.size(), 4u);
    // The WHERE carries the full key, CODTOM included, so the row of another service taker could
    // not be changed by it.
    EXPECT_EQ(
        cmd[0],
        "UPDATE KVMBSS  SET TOTLIQ='1990,00' WHERE CODEMP='0001' AND CODCAD='0000100' AND "
        "ANOMES='2024-03' AND CODFOL='01' AND CODTOM='0000' AND ANOFER='0000' AND SEQFER='00'");
    // Only entry "0002" changed, yet "0001" is deleted and inserted again as well. The DELETE has
    // to come first, or it would remove the new entries too.
    EXPECT_EQ(cmd[1].rfind("DELETE FROM KVMFIN ", 0), 0u);
    EXPECT_EQ(cmd[2].rfind("INSERT INTO KVMFIN ", 0), 0u);
    EXPECT_EQ(cmd[3].rfind("INSERT INTO KVMFIN ", 0), 0u);
    EXPECT_EQ(NoPortal("SELECT SEQUEN, VALVER FROM KVMFIN ORDER BY SEQUEN"),
              (Linhas{"0001|2000,00", "0002|160,00"}));

    // An entry the portal holds beyond the calculation's is a difference too.
    Portal(
        {"INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, "
         "TIPVER) "
         "VALUES ('0001', '0000100', '2024-03', '01', '0000', '0000', '00', '0009', 'P')"});
    EXPECT_FALSE(Roda(&FuncionarioMovimento::Trata_KVMFIN));
    EXPECT_EQ(NoPortal("SELECT SEQUEN FROM KVMFIN ORDER BY SEQUEN"), (Linhas{"0001", "0002"}));
}

TEST_F(CalculoTest, CalculationGoneFromThePayrollEmptiesItsEntries) {
    Roda(&FuncionarioMovimento::Trata_KVMFIN);
    Dados({"DELETE FROM KVMFIN"});
    Comandos();
    // True although a DELETE was issued: with nothing written there is nothing for a later run to
    // confirm.
    EXPECT_TRUE(Roda(&FuncionarioMovimento::Trata_KVMFIN));
    EXPECT_EQ(Comandos().size(), 1u);
    EXPECT_TRUE(NoPortal("SELECT * FROM KVMFIN").empty());
    // Both sides are empty now, so not even the DELETE is repeated.
    EXPECT_TRUE(Roda(&FuncionarioMovimento::Trata_KVMFIN));
    EXPECT_TRUE(Comandos().empty());
}

// ---- provisions ----------------------------------------------------------------------------

TEST_F(FuncionarioMovimentoTest, ProvisionsInsertUpdateAndDelete) {
    Dados(
        {"INSERT INTO KVMPRV (CODEMP, CODCAD, ANOMES, A13ANTVAL, D13MESVAL, A13BXAFGT, D13ANT, "
         "CALNEW) "
         "VALUES ('0001', '0000100', '2024-03', 100, 200, 3.5, 9, 'S')"});
    // Provisions are kept per company, employee and month; the payroll code set here appears in
    // none of the UPDATE or DELETE conditions below.
    ctx().CodFol = "90";
    EXPECT_FALSE(Roda(&FuncionarioMovimento::Trata_KVMPRV));
    Linhas cmd = Comandos();
    ASSERT_EQ(cmd.size(), 1u);
    EXPECT_EQ(cmd[0].rfind("INSERT INTO KVMPRV (CODEMP, CODCAD, ANOMES, A13ANTVAL, A13BXAVAL, ", 0),
              0u)
        << cmd[0];
    EXPECT_NE(
        cmd[0].find("A13ANTFGT, A13BXAFGT) Values  ('0001', '0000100', '2024-03', '100,00', "),
        std::string::npos);
    // D13ESTVAL was never filled in the payroll and reads back empty, not as "0,00".
    EXPECT_EQ(NoPortal("SELECT A13ANTVAL, D13MESVAL, A13BXAFGT, D13ESTVAL FROM KVMPRV"),
              Linhas{"100,00|200,00|3,50|"});

    EXPECT_TRUE(Roda(&FuncionarioMovimento::Trata_KVMPRV));
    EXPECT_TRUE(Comandos().empty());

    Dados({"UPDATE KVMPRV SET D13MESVAL = 250"});
    // Unlike the entries of a calculation, a changed provision is updated in place, and only in
    // the column that differs.
    EXPECT_FALSE(Roda(&FuncionarioMovimento::Trata_KVMPRV));
    EXPECT_EQ(Comandos(), Linhas{"UPDATE KVMPRV  SET D13MESVAL='250,00' WHERE CODEMP='0001' AND "
                                 "CODCAD='0000100' AND ANOMES='2024-03'"});

    // The payroll dropped the provisions: the portal follows.
    Dados({"DELETE FROM KVMPRV"});
    // As with the entries, a deletion alone lets the queue row go.
    EXPECT_TRUE(Roda(&FuncionarioMovimento::Trata_KVMPRV));
    EXPECT_EQ(Comandos(), Linhas{"DELETE FROM KVMPRV WHERE CODEMP='0001' AND CODCAD='0000100' AND "
                                 "ANOMES='2024-03'"});
    EXPECT_TRUE(NoPortal("SELECT * FROM KVMPRV").empty());
}

}  // namespace
}  // namespace kv
