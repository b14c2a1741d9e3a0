// Record accessors by operation code, against a real payroll data database (dialect 1) made
// from the project's schema.
#include "db/acessos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/Kvddad.h"
#include "db/kvdcad.h"
#include "db/kvdmov.h"
#include "db/kvdtab.h"
#include "support/banco_teste.h"
#include "support/xxumsg.h"

namespace kv {
namespace {

using teste::BancoTeste;
using teste::EscreveArquivo;
using S = const std::string&;

// Keys used where an owner that no table holds is wanted.
const std::string E = "0009", C = "000009", M = "2023-05", F = "01", T = "0001", N = "01",
                  SQ = "0001", V = "0010", NADA = "";

// Fixture for the accessor tests. GoogleTest builds a new object for each TEST_F, so cursors, kept
// rows and shown messages do not carry over from one test to the next. The test writes rows
// through `banco`, reads them through the accessors of `cad`, `mov` and `tab`, which share the
// connection inside `dad`, and sees the message texts through `roteiro`.
class AcessosTest : public ::testing::Test {
  protected:
    // The schema is loaded and the parameter file written before the connect, because
    // ConectarVardelD gets the folder and the database path and must find both in place. The
    // connection then stays open for the whole test, except where a test closes it itself.
    AcessosTest() : banco(1, "VardelD.FDB") {
        banco.ExecutaArquivo(teste::ArquivoSchema("vardeld.sql"));
        EscreveArquivo(banco.Pasta() / "VardelD.INI", banco.TextoArquivoParametros());
        dad.ConectarVardelD({banco.Pasta().string(), "", banco.Arquivo().string()});
    }
    // The check sits here and not in the constructor because ASSERT_TRUE returns from the
    // enclosing function and so needs a void one. A fatal failure in SetUp also keeps the test
    // body from running, so a failed connect is reported once, with its error text, and not as a
    // long list of wrong answers.
    void SetUp() override { ASSERT_TRUE(dad.SGDBVardelD.Aberta()) << dad.ErroVardelD; }

    // Changes made by the payroll suite: a connection of the test's own, each committed.
    void Executa(const std::vector<std::string>& comandos) { banco.Executa(comandos); }
    // Running total of the selects on the accessors' own connection. Only differences between two
    // readings mean something, since the total grows through the whole test. What Executa sends
    // goes over the other connection and is not counted here.
    std::uint64_t Selects() const { return dad.SGDBVardelD.Contador().selects; }
    // Texts of the messages shown so far, oldest first, copied out so that they can be compared
    // with a plain vector of strings.
    std::vector<std::string> Exibidas() const {
        std::vector<std::string> r;
        for (const auto& e : roteiro.Exibidas) r.push_back(e.Texto);
        return r;
    }

    // The order of these declarations is the order of construction and has to stay: `mensagens`
    // holds on to `roteiro`, `dad` is built from `mensagens` and `ajustes`, and the three accessor
    // groups are built from `dad`. Destruction runs backwards, so the accessors go before the
    // connection they read through, and the test database goes last.
    BancoTeste banco;
    AjustesLocais ajustes;
    ApresentadorRoteiro roteiro;
    Mensagens mensagens{roteiro};
    TKvmdad dad{mensagens, ajustes};
    TKvmCad cad{dad, mensagens};
    TKvmMov mov{dad, mensagens};
    TKvmTab tab{dad, mensagens};
};

// ---- op 16: version in effect ---------------------------------------------------------------

using Acessa4 = void (TKvmCad::*)(short, S, S, S, S, std::string&);

// One accessor described by pointers to members: the method to call, the dataset it fills and the
// table behind that dataset. It lets a single test body run over several members that share the
// Acessa4 signature.
struct MembroVigencia {
    const char* tabela;
    Acessa4 acessa;
    Acesso TKvmCad::*ds;
};
// These three are expected to answer operation 16 alike, so they share one table of cases. A
// member with the same rule and signature is covered by adding a line here.
const MembroVigencia kPulaFolha[] = {{"KVCFUN", &TKvmCad::acessa_kvcFun, &TKvmCad::kvcfun},
                                     {"KVCLOT", &TKvmCad::acessa_KvcLot, &TKvmCad::kvclot},
                                     {"KVCSAL", &TKvmCad::acessa_KvcSal, &TKvmCad::kvcsal}};

// Operation 16 looks for the row in effect at a month and payroll: normally the last one not later
// than the keys. With rows 2023-01/01 and 2023-06/01, asking for 2023-03/01 gives 2023-01/01, and
// asking for 2023-06/02 gives 2023-06/01, the nearest row below. The cases further down add what
// happens before the first row and around payroll 34.
TEST_F(AcessosTest, VersionInEffectSkipsPayrolls34And35AsDescribed) {
    for (const auto& m : kPulaFolha) {
        // Company and column list are fixed here; the lines below append employee, month and
        // payroll, which are the parts the lookup has to tell apart.
        const std::string ins = std::string("INSERT INTO ") + m.tabela +
                                " (CODEMP, CODCAD, ANOMES, CODFOL) VALUES ('0001', ";
        Executa({ins + "'000001', '2023-01', '01')", ins + "'000001', '2023-06', '01')",
                 ins + "'000002', '2023-01', '01')", ins + "'000002', '2023-02', '34')",
                 // neighbours in the company that must never be answered for another employee
                 ins + "'000000', '2023-09', '01')", ins + "'000003', '2022-01', '01')"});
    }
    // The first three fields are the keys asked, the last two the row the cursor must stand on
    // afterwards. They are null where "99" is expected, since there is no row of that employee to
    // compare.
    struct Caso {
        const char *codcad, *anomes, *codfol, *resultado, *linhaAnomes, *linhaCodfol;
    };
    const Caso casos[] = {
        {"000001", "2023-03", "01", "OK", "2023-01", "01"},
        {"000001", "2023-06", "01", "OK", "2023-06", "01"},
        {"000001", "2023-06", "02", "OK", "2023-06", "01"},
        // the step back from the first row sets BOF and the skip steps forward again
        {"000001", "2022-12", "01", "OK", "2023-06", "01"},
        {"000001", "2022-12", "34", "OK", "2023-01", "01"},
        // the nearest row is the payroll 34 version and is not later: it stays
        {"000002", "2023-05", "01", "OK", "2023-02", "34"},
        {"000002", "2023-01", "02", "OK", "2023-01", "01"},
        {"000009", "2023-01", "01", "99", nullptr, nullptr},
    };
    for (const auto& m : kPulaFolha) {
        // `ds` is the dataset that the accessor of the same entry fills, so the row found is read
        // from it directly after the call.
        Acesso& ds = cad.*(m.ds);
        // Each case fresh, then all in a row on the rows kept from the case before.
        for (const bool fresco : {true, false}) {
            // The second pass starts with the cursor left by employee 000009, who has no rows, and
            // then goes through 000001, 000002 and 000009 again. It therefore covers a change of
            // owner as well as jumps forwards and backwards among the rows of one owner, where a
            // position left over from the case before could spoil the answer.
            for (const auto& c : casos) {
                SCOPED_TRACE(std::string(m.tabela) + (fresco ? " fresh " : " in a row ") +
                             c.codcad + " " + c.anomes + " " + c.codfol);
                // A closed dataset has no rows to reuse, so the call below has to select again.
                if (fresco) ds.Close();
                // "XX" is none of the answers expected here. If the accessor returned without
                // setting the result, the comparison would fail and not pass on a value from the
                // case before.
                std::string r = "XX";
                (cad.*(m.acessa))(16, "0001", c.codcad, c.anomes, c.codfol, r);
                EXPECT_EQ(r, c.resultado);
                if (c.linhaAnomes) {
                    EXPECT_EQ(ds.Campo("CODCAD"), c.codcad);
                    EXPECT_EQ(ds.Campo("ANOMES"), c.linhaAnomes);
                    EXPECT_EQ(ds.Campo("CODFOL"), c.linhaCodfol);
                }
            }
        }
    }
}

// The same lookup in two variants. KvcCad2 accepts an empty payroll, which then does not limit the
// search within the month: for 2023-03 it gives 2023-01/02, the last row up to that month, while
// payroll "01" gives 2023-01/01. kvtemp2 has no payroll key at all and searches by company and
// month alone.
TEST_F(AcessosTest, VersionInEffectWithOptionalPayrollAndByCompany) {
    const std::string cad2 = "INSERT INTO KVCCAD2 (CODEMP, CODCAD, ANOMES, CODFOL) VALUES ";
    const std::string emp2 = "INSERT INTO KVTEMP2 (CODEMP, ANOMES, TABVER) VALUES ";
    Executa({cad2 + "('0001', '000001', '2023-01', '01')",
             cad2 + "('0001', '000001', '2023-01', '02')",
             cad2 + "('0001', '000001', '2023-06', '01')", emp2 + "('0001', '2023-01', 'A')",
             emp2 + "('0001', '2023-06', 'B')", emp2 + "('0002', '2023-03', 'C')"});
    // The cases mix two accessors with different parameters, so both the call and the reading of
    // the row are wrapped in functions. `linha` is empty where no row is expected.
    struct Caso {
        std::function<void(std::string&)> chama;
        const char* resultado;
        std::function<std::string()> linha;
        const char* esperada;
    };
    auto c2 = [&] { return cad.kvccad2.Campo("ANOMES") + "/" + cad.kvccad2.Campo("CODFOL"); };
    auto e2 = [&] { return tab.kvtemp2.Campo("CODEMP") + "/" + tab.kvtemp2.Campo("TABVER"); };
    // The returned function is called long after k2 has ended, so it copies `mes` and `fol`; a
    // capture by reference would point at parameters that no longer exist. The copied pointers
    // stay valid because they lead to string literals.
    auto k2 = [&](const char* mes, const char* fol) {
        return [=, this](std::string& r) { cad.acessa_KvcCad2(16, "0001", "000001", mes, fol, r); };
    };
    auto t2 = [&](const char* emp, const char* mes) {
        return [=, this](std::string& r) { tab.acessa_kvtemp2(16, emp, mes, r); };
    };
    // The last entry has to remain a kvtemp2 call for a company without rows: the check after the
    // loops looks at the cursor which that call leaves behind.
    const Caso casos[] = {
        {k2("2023-03", ""), "OK", c2, "2023-01/02"},
        {k2("2023-03", "01"), "OK", c2, "2023-01/01"},
        {k2("2023-06", ""), "OK", c2, "2023-06/01"},
        {k2("2023-01", "02"), "OK", c2, "2023-01/02"},
        {k2("2024-01", "01"), "OK", c2, "2023-06/01"},
        {[&](std::string& r) { cad.acessa_KvcCad2(16, "0001", "000009", "2023-01", "01", r); },
         "99", nullptr, nullptr},
        {t2("0001", "2023-03"), "OK", e2, "0001/A"},
        {t2("0001", "2023-06"), "OK", e2, "0001/B"},
        {t2("0001", "2024-12"), "OK", e2, "0001/B"},
        {t2("0002", "2023-05"), "OK", e2, "0002/C"},
        {t2("0003", "2023-05"), "99", nullptr, nullptr},
    };
    for (const bool fresco : {true, false}) {
        for (std::size_t i = 0; i < std::size(casos); ++i) {
            SCOPED_TRACE(std::to_string(i) + (fresco ? " fresh" : " in a row"));
            if (fresco) {
                // Both members are closed whichever one the case uses, so a fresh case cannot
                // profit from rows read by an earlier one.
                cad.fecha_kvccad2();
                tab.fecha_kvtemp2();
            }
            std::string r = "XX";
            casos[i].chama(r);
            EXPECT_EQ(r, casos[i].resultado);
            // A std::function made from nullptr tests as false, which skips the row check for the
            // "99" cases.
            if (casos[i].linha) {
                EXPECT_EQ(casos[i].linha(), casos[i].esperada);
            }
        }
    }
    // Owners without rows leave an empty cursor behind.
    EXPECT_TRUE(tab.kvtemp2.cursor.Vazio());
}

// Operation 16 selects the rows of one owner and answers further months and payrolls from them.
// This test fixes that cost by counting selects, so a change that keeps the answers right but
// reads the database again for each lookup fails here.
TEST_F(AcessosTest, RepeatedVersionLookupsForOneOwnerReadTheDatabaseOnce) {
    const std::string ins = "INSERT INTO KVCFUN (CODEMP, CODCAD, ANOMES, CODFOL) VALUES ";
    Executa({ins + "('0001', '000001', '2023-01', '01')",
             ins + "('0001', '000001', '2023-06', '01')",
             ins + "('0001', '000002', '2023-01', '01')",
             "INSERT INTO KVTEMP2 (CODEMP, ANOMES) VALUES ('0001', '2023-01')"});
    std::string r;
    // Number of selects `f` causes, as the difference of two counter readings. Whatever was read
    // before the call does not matter.
    auto lido = [&](const std::function<void()>& f) {
        const auto antes = Selects();
        f();
        return Selects() - antes;
    };
    EXPECT_EQ(lido([&] {
                  // Fifteen lookups, five months by three payrolls, for one select. The list
                  // includes 2022-12, before the first row, and 2024-01, after the last, because
                  // running off either end of the kept rows must not lead to another read.
                  for (const char* mes : {"2023-01", "2023-03", "2023-06", "2022-12", "2024-01"})
                      for (const char* fol : {"01", "02", "34"})
                          cad.acessa_kvcFun(16, "0001", "000001", mes, fol, r);
              }),
              1u);
    EXPECT_EQ(r, "OK");
    // Another employee costs one select. Going back to the first one on the next line costs one
    // again, since only the rows of the owner asked last are kept.
    EXPECT_EQ(lido([&] { cad.acessa_kvcFun(16, "0001", "000002", "2023-05", "01", r); }), 1u);
    EXPECT_EQ(lido([&] { cad.acessa_kvcFun(16, "0001", "000001", "2023-05", "01", r); }), 1u);
    // An employee without rows is read once too.
    EXPECT_EQ(lido([&] {
                  // Having found nothing is remembered as well: the second and third month are
                  // answered "99" from the empty result of the first.
                  for (const char* mes : {"2023-01", "2023-02", "2023-03"})
                      cad.acessa_kvcFun(16, "0001", "000009", mes, "01", r);
              }),
              1u);
    EXPECT_EQ(r, "99");
    EXPECT_EQ(lido([&] {
                  for (const char* mes : {"2023-01", "2023-02", "2023-03"})
                      tab.acessa_kvtemp2(16, "0001", mes, r);
              }),
              1u);
}

// ---- op 52: filtered selects ----------------------------------------------------------------

TEST_F(AcessosTest, FilteredSelectTextAndAnswerOfEveryMember) {
    // One operation 52 call with the exact select it must produce, double spaces and mixed upper
    // and lower case included. The texts also show which keys a member really filters by: KvcDep
    // is handed a sequence but leaves it out, KvcCjg writes it, and KvcFer drops year and sequence
    // when both are "0000". The expected answers are those for a select without rows, and they
    // differ by member: "99", "OK", or the caller's text unchanged.
    struct Caso {
        std::function<void(std::string&)> chama;
        const Dataset* ds;
        const char* select;
        const char* resultado;  // "XX": the caller's text stays
    };
    // clang-format off
    const Caso casos[] = {
        {[&](std::string& r) { cad.acessa_KvcCad(52, E, C, r); }, &cad.kvccad,
         "Select * from KVCCAD Where CODEMP='0009' And   CODCAD='000009' Order by CODEMP,CODCAD", "99"},
        {[&](std::string& r) { cad.acessa_kvcFun(52, E, C, M, F, r); }, &cad.kvcfun,
         "Select * from KVCFUN Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD,ANOMES,CODFOL", "99"},
        {[&](std::string& r) { cad.acessa_KvcLot(52, E, C, M, F, r); }, &cad.kvclot,
         "Select * from KVCLOT Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD,ANOMES,CODFOL", "99"},
        {[&](std::string& r) { cad.acessa_KvcSal(52, E, C, M, F, r); }, &cad.kvcsal,
         "Select * from KVCSAL Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD,ANOMES,CODFOL", "99"},
        {[&](std::string& r) { cad.acessa_KvcDoc(52, E, C, r); }, &cad.kvcdoc,
         "Select * from KVCDOC Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD", "99"},
        {[&](std::string& r) { cad.acessa_KvcEnd(52, E, C, r); }, &cad.kvcend,
         "Select * from KVCEND Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD", "99"},
        {[&](std::string& r) { cad.acessa_KvcNat(52, E, C, r); }, &cad.kvcnat,
         "Select * from KVCNAT Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD", "99"},
        {[&](std::string& r) { cad.acessa_KvcCjg(52, E, C, SQ, r); }, &cad.kvccjg,
         "Select * from KVCCJG Where CODEMP='0009' and   CODCAD='000009' and   SEQUEN='0001' Order By CODEMP,CODCAD,SEQUEN", "99"},
        {[&](std::string& r) { cad.acessa_KvcDep(52, E, C, SQ, r); }, &cad.kvcdep,
         "Select * from KVCDEP Where CODEMP='0009' AND   CODCAD='000009' Order by CODEMP,CODCAD,SEQUEN", "99"},
        {[&](std::string& r) { cad.acessa_KvcExp(52, E, C, SQ, r); }, &cad.kvcexp,
         "Select * from KVCEXP Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD,SEQUEN", "99"},
        {[&](std::string& r) { cad.acessa_KvcAfa(52, E, C, SQ, r); }, &cad.kvcafa,
         "Select * from KVCAFA Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD,SEQUEN", "99"},
        {[&](std::string& r) { cad.acessa_KvcAfa2(52, E, C, SQ, r); }, &cad.kvcafa2,
         "Select * from KVCAFA2 Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD,SEQUEN", "99"},
        {[&](std::string& r) { cad.acessa_KvcFer(52, E, C, "0000", "0000", r); }, &cad.kvcfer,
         "Select * from KVCFER Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD,ANOREF,SEQUEN", "99"},
        {[&](std::string& r) { cad.acessa_KvcFer(52, E, C, "2023", "0002", r); }, &cad.kvcfer,
         "Select * from KVCFER Where CODEMP='0009' and   CODCAD='000009' and   ANOREF='2023' and   SEQUEN='0002' Order By CODEMP,CODCAD,ANOREF,SEQUEN", "99"},
        {[&](std::string& r) { cad.acessa_KvcSin(52, E, C, M, F, V, r); }, &cad.kvcsin,
         "Select * from KVCSIN Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD,ANOMES,CODFOL,CODVER", "99"},
        {[&](std::string& r) { cad.acessa_KvcRes(52, E, C, M, F, r); }, &cad.kvcres,
         "Select * from KVCRES Where CODEMP='0009' and   CODCAD='000009' and   ANOMES='2023-05' and   CODFOL='01' Order By CODEMP,CODCAD,ANOMES,CODFOL", "99"},
        {[&](std::string& r) { cad.acessa_KvcGPS(52, E, C, M, F, r); }, &cad.kvcgps,
         "Select * from KVCGPS Where CODEMP='0009' and   CODCAD='000009' Order By CODEMP,CODCAD,ANOMES,CODFOL", "99"},
        // Running connector of the payroll headers: " WHERE " opens, " AND " joins.
        {[&](std::string& r) { mov.acessa_kvmmst(52, E, M, F, T, r); }, &mov.kvmmst,
         "Select * from KVMMST  WHERE CODEMP='0009' AND  ANOMES='2023-05' AND  CODFOL='01' AND  CODTOM='0001' Order By CODEMP,ANOMES,CODFOL,CODTOM", "OK"},
        {[&](std::string& r) { mov.acessa_kvmmst(52, NADA, M, NADA, T, r); }, &mov.kvmmst,
         "Select * from KVMMST  WHERE  ANOMES='2023-05' AND  CODTOM='0001' Order By CODEMP,ANOMES,CODFOL,CODTOM", "OK"},
        // The base text holds the company, written even when empty.
        {[&](std::string& r) { mov.acessa_kvmfin(52, E, C, M, F, T, "0000", "00", SQ, V, r); }, &mov.kvmfin,
         "Select * From KVMFIN Where CODEMP='0009' And   CODCAD='000009' And   ANOMES='2023-05' And   CODFOL='01' And   CODTOM='0001' Order By CODEMP,CODCAD,ANOMES,CODFOL,CODTOM,ANOFER,SEQFER,CODVER,SEQUEN", "OK"},
        {[&](std::string& r) { mov.acessa_kvmfin(52, E, C, M, F, NADA, "2023", "01", SQ, V, r); }, &mov.kvmfin,
         "Select * From KVMFIN Where CODEMP='0009' And   CODCAD='000009' And   ANOMES='2023-05' And   CODFOL='01' And   ANOFER='2023' And   SEQFER='01' Order By CODEMP,CODCAD,ANOMES,CODFOL,CODTOM,ANOFER,SEQFER,CODVER,SEQUEN", "OK"},
        {[&](std::string& r) { mov.acessa_kvmbss(52, E, C, M, F, T, "0000", "00", r); }, &mov.kvmbss,
         "Select * from KVMBSS Where CODEMP='0009' And   CODCAD='000009' And   ANOMES='2023-05' And   CODFOL='01' And   CODTOM='0001' Order By CODEMP,CODCAD,ANOMES,CODFOL,CODTOM,ANOFER", "OK"},
        {[&](std::string& r) { mov.acessa_kvmbss(52, NADA, NADA, NADA, NADA, NADA, NADA, NADA, r); }, &mov.kvmbss,
         "Select * from KVMBSS Where CODEMP='' Order By CODEMP,CODCAD,ANOMES,CODFOL,CODTOM,ANOFER", "OK"},
        {[&](std::string& r) { mov.acessa_KvmPrv(52, E, C, M, r); }, &mov.kvmprv,
         "Select * from KVMPRV Where CODEMP='0009' and   CODCAD='000009' and   ANOMES='2023-05' Order By CODEMP,CODCAD,ANOMES", "99"},
        // Running connector of the company summaries: " Where" opens, " AND" joins.
        {[&](std::string& r) { mov.acessa_kvmgps(52, NADA, NADA, NADA, NADA, NADA, r); }, &mov.kvmgps,
         "Select * from KVMGPS Order By CODEMP,CODNIV,ANOMES,CODFOL,CODTOM", "OK"},
        {[&](std::string& r) { mov.acessa_kvmgps(52, E, NADA, M, F, NADA, r); }, &mov.kvmgps,
         "Select * from KVMGPS Where CODEMP='0009' AND ANOMES='2023-05' AND CODFOL='01' Order By CODEMP,CODNIV,ANOMES,CODFOL,CODTOM", "OK"},
        {[&](std::string& r) { mov.acessa_kvmgps2(52, NADA, N, NADA, NADA, T, r); }, &mov.kvmgps2,
         "Select * from KVMGPS2 Where CODNIV='01' AND CODTOM='0001' Order By CODEMP,CODNIV,ANOMES,CODFOL,CODTOM", "OK"},
        {[&](std::string& r) { mov.acessa_kvmsfp(52, E, N, M, F, T, r); }, &mov.kvmsfp,
         "Select * from KVMSFP Where CODEMP='0009' And   CODNIV='01' And   ANOMES='2023-05' And   CODFOL='01' And   CODTOM='0001' Order By CODEMP,CODNIV,ANOMES,CODFOL,CODTOM", "XX"},
        {[&](std::string& r) { mov.acessa_kvmpis(52, E, NADA, M, NADA, NADA, r); }, &mov.kvmpis,
         "Select * from KVMPIS Where CODEMP='0009' And   ANOMES='2023-05' Order By CODEMP,CODNIV,ANOMES,CODFOL,CODTOM", "XX"},
        {[&](std::string& r) { tab.acessa_kvtemp(52, E, r); }, &tab.kvtemp,
         "Select * from KVTEMP Where CODEMP='0009' Order by CODEMP", "99"},
        // Keys before the first present one left out: the clause still opens the WHERE part.
        {[&](std::string& r) { cad.acessa_KvcCad(52, NADA, C, r); }, &cad.kvccad,
         "Select * from KVCCAD Where CODCAD='000009' Order by CODEMP,CODCAD", "99"},
    };
    // clang-format on
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + casos[i].select);
        std::string r = "XX";
        casos[i].chama(r);
        // The first check is on the text set on the dataset, the second on the text its cursor was
        // opened with. Together they show that the new select was really run and the cursor is not
        // still on an earlier one.
        EXPECT_EQ(casos[i].ds->CommandText, casos[i].select);
        EXPECT_EQ(casos[i].ds->cursor.Sql(), casos[i].select);
        // This test inserts no rows, so even the selects without a WHERE part come back empty, and
        // the answers in the table are those for an empty cursor.
        EXPECT_TRUE(casos[i].ds->cursor.Vazio());
        EXPECT_EQ(r, casos[i].resultado);
    }
}

TEST_F(AcessosTest, FilteredSelectsReadTheRowsTheirKeysName) {
    const std::string gps =
        "INSERT INTO KVMGPS (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, TOTGPS) VALUES ";
    const std::string bss =
        "INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, TOTLIQ) "
        "VALUES ";
    const std::string sfp = "INSERT INTO KVMSFP (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM) VALUES ";
    const std::string pis = "INSERT INTO KVMPIS (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM) VALUES ";
    // The summary of company 0002 goes in first on purpose. It has to come out last, which only
    // the ORDER BY of the select brings about.
    Executa({gps + "('0002', '01', '2023-05', '01', '0000', 30)",
             gps + "('0001', '01', '2023-05', '01', '0000', 10)",
             gps + "('0001', '02', '2023-05', '01', '0000', 20)",
             bss + "('0001', '000001', '2023-05', '01', '0000', '0000', '00', 1)",
             bss + "('0001', '000001', '2023-05', '01', '0000', '2023', '01', 2)",
             bss + "('0001', '000001', '2023-05', '01', '0000', '2023', '02', 3)",
             bss + "('0001', '000002', '2023-05', '01', '0000', '0000', '00', 4)",
             sfp + "('0001', '01', '2023-05', '01', '0000')",
             pis + "('0001', '01', '2023-05', '01', '0000')"});
    std::string r = "XX";
    // Every key empty: the whole table in the member's order.
    mov.acessa_kvmgps(52, NADA, NADA, NADA, NADA, NADA, r);
    EXPECT_EQ(r, "OK");
    // Three rows in the order 0001/01, 0001/02, 0002/01. The first therefore holds 10 and the last
    // 30, and the amounts come back as text with a decimal comma and two places.
    ASSERT_EQ(mov.kvmgps.cursor.RecordCount(), 3u);
    EXPECT_EQ(mov.kvmgps.Campo("TOTGPS"), "10,00");
    mov.kvmgps.cursor.Last();
    EXPECT_EQ(mov.kvmgps.Campo("TOTGPS"), "30,00");

    // Vacation year and sequence are left out of the filter independently of each other. Of the
    // employee's three rows, year 2023 with "00" keeps the two of that year, and "0000" with "02"
    // keeps the one with that sequence in whatever year. The row of employee 000002 must not be
    // counted in the cases below.
    struct Caso {
        const char *anofer, *seqfer;
        std::size_t linhas;
    };
    // "0000" and "00" stand for "any vacation": all rows of the employee.
    for (const Caso& c : {Caso{"0000", "00", 3}, Caso{"", "", 3}, Caso{"2023", "00", 2},
                          Caso{"2023", "02", 1}, Caso{"0000", "02", 1}}) {
        SCOPED_TRACE(std::string(c.anofer) + "/" + c.seqfer);
        r = "XX";
        mov.acessa_kvmbss(52, "0001", "000001", "2023-05", "01", "0000", c.anofer, c.seqfer, r);
        EXPECT_EQ(r, "OK");
        EXPECT_EQ(mov.kvmbss.cursor.RecordCount(), c.linhas);
    }
    // The result text stays as the caller left it, rows or none.
    for (const char* emp : {"0001", "0009"}) {
        // Reset before the calls so that the "XX" found afterwards can only mean that the accessor
        // left it alone. Callers of these two members have to look at the cursor to learn whether
        // rows came back.
        r = "XX";
        mov.acessa_kvmsfp(52, emp, NADA, "2023-05", NADA, NADA, r);
        EXPECT_EQ(r, "XX");
        // `emp` is a plain character pointer, so one side is made a std::string; comparing two
        // pointers would compare addresses and not the company codes.
        EXPECT_EQ(mov.kvmsfp.cursor.RecordCount(), emp == std::string("0001") ? 1u : 0u);
        mov.acessa_kvmpis(52, emp, NADA, "2023-05", NADA, NADA, r);
        EXPECT_EQ(r, "XX");
        EXPECT_EQ(mov.kvmpis.cursor.RecordCount(), emp == std::string("0001") ? 1u : 0u);
    }
}

// A key is text and may hold an apostrophe, which has to be doubled inside an SQL literal: the key
// 12'34 is written '12''34'. Employee 1234 is there to show that the character is neither dropped
// nor skipped in the search.
TEST_F(AcessosTest, KeysHoldingAnApostropheAreWrittenAsLiterals) {
    Executa({"INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '12''34', 'D''AVILA')",
             "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '1234', 'OUTRO')",
             "INSERT INTO KVCFUN (CODEMP, CODCAD, ANOMES, CODFOL, CODCRG1) "
             "VALUES ('0001', '12''34', '2023-01', '01', 'C1')"});
    std::string r;
    cad.acessa_KvcCad(52, "0001", "12'34", r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(
        cad.kvccad.CommandText,
        "Select * from KVCCAD Where CODEMP='0001' And   CODCAD='12''34' Order by CODEMP,CODCAD");
    ASSERT_EQ(cad.kvccad.cursor.RecordCount(), 1u);
    EXPECT_EQ(cad.kvccad.Campo("NOMFUN"), "D'AVILA");

    // Operation 16 builds its WHERE part in another form, with parentheses, and needs the same
    // doubling. Its text names only company and employee. Month and payroll are resolved on the
    // rows read, which is why one select serves them all.
    cad.acessa_kvcFun(16, "0001", "12'34", "2023-05", "01", r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(cad.kvcfun.Campo("CODCRG1"), "C1");
    EXPECT_EQ(cad.kvcfun.CommandText,
              "Select * from KVCFUN Where (CODEMP='0001') AND (CODCAD='12''34') "
              "Order By CODEMP,CODCAD,ANOMES,CODFOL");

    // An apostrophe that would end the literal early selects nothing instead of more.
    cad.acessa_KvcCad(52, "0001", "x' OR '1'='1", r);
    // With its apostrophes doubled the whole key stays one literal, so the OR inside it is
    // compared as part of an employee code. No row has that code.
    EXPECT_EQ(r, "99");
}

// ---- op 13, 41, 43, 44 ----------------------------------------------------------------------

TEST_F(AcessosTest, LocateSearchesOnlyTheRowsTheCursorHolds) {
    // Operation 13 moves within the rows already in the cursor and does not select by its keys.
    // The data give employee 000001 two dependants and 000002 one, a code stored in small letters,
    // and two entries of one calculation that differ in item code and sequence.
    Executa(
        {"INSERT INTO KVCDEP (CODEMP, CODCAD, SEQUEN, NOMDEP) VALUES ('0001', '000001', '0001', "
         "'ANA')",
         "INSERT INTO KVCDEP (CODEMP, CODCAD, SEQUEN, NOMDEP) VALUES ('0001', '000001', '0002', "
         "'BIA')",
         "INSERT INTO KVCDEP (CODEMP, CODCAD, SEQUEN, NOMDEP) VALUES ('0001', '000002', '0001', "
         "'CAIO')",
         "INSERT INTO KVTCRG (TABCRG, CODCRG, DESCRI) VALUES ('T1', 'abc', 'CARGO')",
         "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, "
         "CODVER, VALVER) "
         "VALUES ('0001', '000001', '2023-05', '01', '0000', '0000', '00', '0001', '0010', 100)",
         "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, "
         "CODVER, VALVER) "
         "VALUES ('0001', '000001', '2023-05', '01', '0000', '0000', '00', '0002', '0020', 200)"});
    std::string r;
    // Selects the two dependants of employee 000001. This is the set the locates below are limited
    // to until the next select.
    cad.acessa_KvcDep(52, "0001", "000001", NADA, r);
    ASSERT_EQ(r, "OK");
    cad.acessa_KvcDep(13, "0001", "000001", "0002", r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(cad.kvcdep.Campo("NOMDEP"), "BIA");
    // Present in the table, but not among the selected rows.
    cad.acessa_KvcDep(13, "0001", "000002", "0001", r);
    EXPECT_EQ(r, "99");
    // A locate that finds nothing leaves the cursor on the row it had, so a caller that ignores
    // "99" would go on reading the row found before.
    EXPECT_EQ(cad.kvcdep.Campo("NOMDEP"), "BIA");

    // A cursor opened by the locate itself holds the whole table; the match ignores case.
    tab.acessa_kvtcrg(13, "t1", "ABC", r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(tab.kvtcrg.Campo("DESCRI"), "CARGO");
    tab.acessa_kvtcrg(13, "T1", "ABD", r);
    EXPECT_EQ(r, "99");

    // The entries of a calculation: by item code, from the first row on.
    mov.acessa_kvmfin(52, "0001", "000001", "2023-05", "01", NADA, "0000", "00", NADA, NADA, r);
    // Puts the cursor on the entry with item 0020. The locate for 0010 then has to find a row that
    // lies before the current one, which a search going only forwards from here would miss.
    mov.kvmfin.cursor.Last();
    mov.acessa_kvmfin(13, "0001", "000001", "2023-05", "01", NADA, "0000", "00", NADA, "0010", r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(mov.kvmfin.Campo("VALVER"), "100,00");
    mov.acessa_kvmfin(13, "0001", "000001", "2023-05", "01", NADA, "0000", "00", NADA, "0099", r);
    EXPECT_EQ(r, "99");

    // No row selected: the locate finds nothing either.
    cad.acessa_KvcCad(52, "0001", "000001", r);
    EXPECT_EQ(r, "99");
    EXPECT_TRUE(cad.kvccad.cursor.Vazio());
    cad.acessa_KvcCad(13, "0001", "000001", r);
    // KvcCad answers no locate (the agent never asks it); the result stays.
    EXPECT_EQ(r, "99");
}

// Steps (41), first (43) and last (44) do not answer alike in every member, so a loop has to be
// written for the kind it walks. With a record member such as KvcExp the result ends the loop;
// with a movement member such as kvmgps the caller has to watch Eof().
TEST_F(AcessosTest, SteppingAnswersByKindOfMember) {
    const std::string gps = "INSERT INTO KVMGPS (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM) VALUES ";
    const std::string exp = "INSERT INTO KVCEXP (CODEMP, CODCAD, SEQUEN) VALUES ";
    const std::string cjg = "INSERT INTO KVCCJG (CODEMP, CODCAD, SEQUEN, NOMCON) VALUES ";
    Executa({gps + "('0001', '01', '2023-05', '01', '0000')",
             gps + "('0001', '02', '2023-05', '01', '0000')", exp + "('0001', '000001', '0001')",
             exp + "('0001', '000001', '0002')", cjg + "('0001', '000001', '0001', 'PRIMEIRA')",
             cjg + "('0001', '000001', '0002', 'SEGUNDA')"});
    std::string r;

    // Movement member: the step onto EOF answers "OK"; at EOF the result stays.
    mov.acessa_kvmgps(52, "0001", NADA, NADA, NADA, NADA, r);
    ASSERT_EQ(mov.kvmgps.cursor.RecordCount(), 2u);
    // The result is reset before each step because "OK" from the step before would hide that a
    // call had set nothing.
    r = "XX";
    mov.acessa_kvmgps(41, "0001", NADA, NADA, NADA, NADA, r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(mov.kvmgps.Campo("CODNIV"), "02");
    EXPECT_FALSE(mov.kvmgps.cursor.Eof());
    r = "XX";
    // Steps off the second and last row. The answer is still "OK" although no new row was reached,
    // and only Eof() tells the difference. The fields go on showing the last row, as the check on
    // CODNIV after the next step confirms.
    mov.acessa_kvmgps(41, "0001", NADA, NADA, NADA, NADA, r);
    EXPECT_EQ(r, "OK");
    EXPECT_TRUE(mov.kvmgps.cursor.Eof());
    r = "XX";
    mov.acessa_kvmgps(41, "0001", NADA, NADA, NADA, NADA, r);
    EXPECT_EQ(r, "XX");
    EXPECT_EQ(mov.kvmgps.Campo("CODNIV"), "02");
    // 43 and 44 move a movement member's cursor without answering.
    mov.acessa_kvmgps(43, NADA, NADA, NADA, NADA, NADA, r);
    EXPECT_EQ(r, "XX");
    EXPECT_EQ(mov.kvmgps.Campo("CODNIV"), "01");

    // Record member: the step that meets EOF answers "99".
    cad.acessa_KvcExp(52, "0001", "000001", NADA, r);
    ASSERT_EQ(r, "OK");
    cad.acessa_KvcExp(41, "0001", "000001", NADA, r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(cad.kvcexp.Campo("SEQUEN"), "0002");
    // From the second and last row the same kind of step answers "99" here, at once and not one
    // call later.
    cad.acessa_KvcExp(41, "0001", "000001", NADA, r);
    EXPECT_EQ(r, "99");

    // The spouse select ends on the last spouse.
    cad.acessa_KvcCjg(52, "0001", "000001", NADA, r);
    EXPECT_EQ(r, "OK");
    // After operation 52 this member stands on its last row, unlike kvmgps and KvcExp above, which
    // start on the first. Code that wants to walk the spouses from the start has to ask for 43
    // before stepping.
    EXPECT_EQ(cad.kvccjg.Campo("NOMCON"), "SEGUNDA");
    cad.acessa_KvcCjg(43, "0001", "000001", NADA, r);
    EXPECT_EQ(cad.kvccjg.Campo("NOMCON"), "PRIMEIRA");
    // Cleared so that the "OK" below must come from operation 44 and not from an earlier call.
    r.clear();
    cad.acessa_KvcCjg(44, "0001", "000001", NADA, r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(cad.kvccjg.Campo("NOMCON"), "SEGUNDA");
}

// First and last on a table without rows: the record members and KvmPrv answer "99", the other
// movement members leave the result as it was, and the table members answer "OK". For the last two
// groups the result therefore does not say whether a row exists.
TEST_F(AcessosTest, FirstOnEmptyTablesAnswersByModuleAndEveryCursorClosesAtTheEndOfARun) {
    struct Caso {
        std::function<void(short, std::string&)> chama;
        const Dataset* ds;
        const char* resultado;
    };
    // clang-format off
    const Caso casos[] = {
        {[&](short op, std::string& r) { cad.acessa_KvcCad(op, E, C, r); }, &cad.kvccad, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcCad2(op, E, C, M, F, r); }, &cad.kvccad2, "99"},
        {[&](short op, std::string& r) { cad.acessa_kvcFun(op, E, C, M, F, r); }, &cad.kvcfun, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcLot(op, E, C, M, F, r); }, &cad.kvclot, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcSal(op, E, C, M, F, r); }, &cad.kvcsal, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcDoc(op, E, C, r); }, &cad.kvcdoc, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcEnd(op, E, C, r); }, &cad.kvcend, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcNat(op, E, C, r); }, &cad.kvcnat, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcCjg(op, E, C, SQ, r); }, &cad.kvccjg, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcDep(op, E, C, SQ, r); }, &cad.kvcdep, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcExp(op, E, C, SQ, r); }, &cad.kvcexp, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcAfa(op, E, C, SQ, r); }, &cad.kvcafa, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcAfa2(op, E, C, SQ, r); }, &cad.kvcafa2, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcFer(op, E, C, "2023", SQ, r); }, &cad.kvcfer, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcSin(op, E, C, M, F, V, r); }, &cad.kvcsin, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcRes(op, E, C, M, F, r); }, &cad.kvcres, "99"},
        {[&](short op, std::string& r) { cad.acessa_KvcGPS(op, E, C, M, F, r); }, &cad.kvcgps, "99"},
        {[&](short op, std::string& r) { mov.acessa_kvmmst(op, E, M, F, T, r); }, &mov.kvmmst, "XX"},
        {[&](short op, std::string& r) { mov.acessa_kvmfin(op, E, C, M, F, T, "0000", "00", SQ, V, r); }, &mov.kvmfin, "XX"},
        {[&](short op, std::string& r) { mov.acessa_kvmbss(op, E, C, M, F, T, "0000", "00", r); }, &mov.kvmbss, "XX"},
        {[&](short op, std::string& r) { mov.acessa_KvmPrv(op, E, C, M, r); }, &mov.kvmprv, "99"},
        {[&](short op, std::string& r) { mov.acessa_kvmgps(op, E, N, M, F, T, r); }, &mov.kvmgps, "XX"},
        {[&](short op, std::string& r) { mov.acessa_kvmgps2(op, E, N, M, F, T, r); }, &mov.kvmgps2, "XX"},
        {[&](short op, std::string& r) { mov.acessa_kvmsfp(op, E, N, M, F, T, r); }, &mov.kvmsfp, "XX"},
        {[&](short op, std::string& r) { mov.acessa_kvmpis(op, E, N, M, F, T, r); }, &mov.kvmpis, "XX"},
        {[&](short op, std::string& r) { tab.acessa_kvtfol2(op, F, NADA, r); }, &tab.kvtfol2, "OK"},
        {[&](short op, std::string& r) { tab.acessa_kvtfre(op, "0001", "0001", r); }, &tab.kvtfre, "OK"},
        {[&](short op, std::string& r) { tab.acessa_kvtcrg(op, "0001", "0001", r); }, &tab.kvtcrg, "OK"},
        {[&](short op, std::string& r) { tab.acessa_kvtemp(op, E, r); }, &tab.kvtemp, "OK"},
        {[&](short op, std::string& r) { tab.acessa_kvtemp2(op, E, M, r); }, &tab.kvtemp2, "OK"},
    };
    // clang-format on
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        // The braces give the codes the type short that the accessors take. The call with 43 is
        // the first use of the member and opens it; 44 then finds it open and must still show the
        // default select.
        for (const short op : {short{43}, short{44}}) {
            SCOPED_TRACE(std::to_string(i) + " op " + std::to_string(op));
            std::string r = "XX";
            casos[i].chama(op, r);
            EXPECT_EQ(r, casos[i].resultado);
            ASSERT_TRUE(casos[i].ds->Active());
            // The default select: the whole table.
            EXPECT_EQ(casos[i].ds->cursor.Sql(), casos[i].ds->SqlPadrao());
            // An empty cursor is at its beginning and its end at the same time, so testing both is
            // the way to recognise it by position.
            EXPECT_TRUE(casos[i].ds->cursor.Bof() && casos[i].ds->cursor.Eof());
        }
    }
    // The table behind this member is KVTFOL, without the 2 that the member's name carries.
    EXPECT_EQ(tab.kvtfol2.CommandText, "Select * from KVTFOL Order By CODFOL,MESREF");

    std::string r;
    // Leaves a filtered select on one member. Without it the loop below would compare default
    // texts that had not changed, and would not notice if closing failed to restore them.
    cad.acessa_KvcCad(52, E, C, r);
    // Closing has two effects that the loop checks: the cursor is no longer active, and the
    // command text is the default select again, so the next use does not inherit a filter from
    // this run.
    Fecha_Cursores_Acessos(cad, mov, tab, dad);
    for (const auto& c : casos) {
        EXPECT_FALSE(c.ds->Active()) << c.ds->Nome();
        EXPECT_EQ(c.ds->CommandText, c.ds->SqlPadrao()) << c.ds->Nome();
    }
}

TEST_F(AcessosTest, PayrollListWalksFromTheFirstRowAndAnEmptyMonthMeansTheDefinition) {
    std::string r = "XX";
    tab.acessa_kvtfol2(43, NADA, NADA, r);
    EXPECT_EQ(r, "OK");
    EXPECT_TRUE(tab.kvtfol2.cursor.Bof());
    EXPECT_TRUE(tab.kvtfol2.cursor.Eof());

    const std::string ins = "INSERT INTO KVTFOL (CODFOL, MESREF, DESCRI) VALUES ";
    // Month 05 goes in before month 00, so the order 01/00, 01/05, 34/00 expected below comes from
    // the select and not from the order of insertion.
    Executa({ins + "('01', '05', 'MAIO')", ins + "('01', '00', 'MENSAL')",
             ins + "('34', '00', 'ADTO')"});
    // The list was already read while it was empty. Closing it makes the next call select again;
    // otherwise the new rows would not be seen.
    Fecha_Cursores_Acessos(cad, mov, tab, dad);
    std::vector<std::string> lidas;
    tab.acessa_kvtfol2(43, NADA, NADA, r);
    // The usual walk: 43 goes to the first row and 41 to the next until the result is no longer
    // "OK". As 43 answers "OK" for an empty list too, this form of loop counts on there being at
    // least one row, which the inserts above provide.
    while (r == "OK") {
        lidas.push_back(tab.kvtfol2.Campo("CODFOL") + "/" + tab.kvtfol2.Campo("MESREF"));
        tab.acessa_kvtfol2(41, NADA, NADA, r);
    }
    EXPECT_EQ(lidas, (std::vector<std::string>{"01/00", "01/05", "34/00"}));

    // The empty month is searched as "00", so the answer is MENSAL. Taken as "whatever month", it
    // would not say which of the two rows of payroll 01 is meant.
    tab.acessa_kvtfol2(13, "01", NADA, r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(tab.kvtfol2.Campo("DESCRI"), "MENSAL");
}

// ---- unknown operation codes ----------------------------------------------------------------

TEST_F(AcessosTest, AnUnknownOperationLeavesResultAndCursorAndShowsTheMemberText) {
    // Two spouses, so that the cursor stands on row 2 after the select. A call that moved it to
    // the first row, or opened it anew, would then show in the row number.
    Executa({"INSERT INTO KVCCJG (CODEMP, CODCAD, SEQUEN) VALUES ('0001', '000001', '0001')",
             "INSERT INTO KVCCJG (CODEMP, CODCAD, SEQUEN) VALUES ('0001', '000001', '0002')"});
    std::string r;
    cad.acessa_KvcCjg(52, "0001", "000001", NADA, r);
    ASSERT_EQ(cad.kvccjg.cursor.RecNo(), 2u);
    const std::string select = cad.kvccjg.CommandText;

    struct Caso {
        std::function<void(std::string&)> chama;
        const char* mensagem;  // nullptr: nothing shown
    };
    // The text shown is the code followed by the member's own name, and its spacing differs by
    // member: "52 - KvtFol2" but "99- KvcCjg". Codes that other members know, such as 13 and 16,
    // count as unknown where the member does not handle them. The last three members show nothing
    // at all.
    const Caso casos[] = {
        {[&](std::string& x) { cad.acessa_KvcCjg(99, "0001", "000001", NADA, x); }, "99- KvcCjg"},
        {[&](std::string& x) { cad.acessa_KvcCjg(13, "0001", "000001", "0001", x); }, "13- KvcCjg"},
        {[&](std::string& x) { cad.acessa_KvcCjg(16, "0001", "000001", "0001", x); }, "16- KvcCjg"},
        {[&](std::string& x) { cad.acessa_KvcCjg(21, "0001", "000001", "0001", x); }, "21- KvcCjg"},
        {[&](std::string& x) { tab.acessa_kvtfol2(52, "01", NADA, x); }, "52 - KvtFol2"},
        {[&](std::string& x) { tab.acessa_kvtemp2(52, "0001", NADA, x); }, "52 - KvtEmp2"},
        {[&](std::string& x) { mov.acessa_KvmPrv(-1, "0001", NADA, NADA, x); }, "-1- KvmPrv"},
        {[&](std::string& x) { mov.acessa_kvmgps(13, "0001", NADA, NADA, NADA, NADA, x); },
         nullptr},
        {[&](std::string& x) { cad.acessa_KvcSin(16, "0001", NADA, NADA, NADA, NADA, x); },
         nullptr},
        {[&](std::string& x) { dad.acessa_kvtpar(16, "TABSEX", NADA, x); }, nullptr},
    };
    // Read after the setup select, so that the comparison below covers only the calls with unknown
    // codes.
    const auto selects = Selects();
    for (const auto& c : casos) {
        // Cleared for each case, so the comparison below demands exactly one message and one from
        // this call.
        roteiro.Exibidas.clear();
        std::string x = "XX";
        c.chama(x);
        EXPECT_EQ(x, "XX");
        if (c.mensagem) {
            EXPECT_EQ(Exibidas(), std::vector<std::string>{c.mensagem});
        } else {
            // The streamed text is evaluated only when the check fails, and then the list has at
            // least one entry, so taking the first one is valid.
            EXPECT_TRUE(roteiro.Exibidas.empty()) << roteiro.Exibidas[0].Texto;
        }
    }
    // Nothing was read, nothing opened, the spouse cursor did not move.
    EXPECT_EQ(Selects(), selects);
    EXPECT_EQ(cad.kvccjg.cursor.RecNo(), 2u);
    EXPECT_EQ(cad.kvccjg.CommandText, select);
    // These two had not been used before, so they also show that an unknown code is turned away
    // without opening the member's cursor.
    EXPECT_FALSE(tab.kvtfol2.Active());
    EXPECT_FALSE(mov.kvmgps.Active());
}

// ---- between runs ---------------------------------------------------------------------------

TEST_F(AcessosTest, AfterTheEndOfARunLookupsReadChangesMadeInBetween) {
    // Each table gets a single row, so the updates further down need no WHERE part and the value
    // read tells whether the row is the old or the new one.
    Executa(
        {"INSERT INTO KVCFUN (CODEMP, CODCAD, ANOMES, CODFOL, CODCRG1) VALUES ('0001', '000001', "
         "'2023-01', '01', 'ANT')",
         "INSERT INTO KVTEMP2 (CODEMP, ANOMES, TABVER) VALUES ('0001', '2023-01', 'ANT')",
         "INSERT INTO KVTCRG (TABCRG, CODCRG, DESCRI) VALUES ('0001', '0001', 'ANT')"});
    struct Caso {
        const char* nome;
        std::function<void(std::string&)> chama;
        std::function<std::string()> valor;
    };
    const Caso casos[] = {
        {"kvcFun 16",
         [&](std::string& r) { cad.acessa_kvcFun(16, "0001", "000001", "2023-05", "01", r); },
         [&] { return cad.kvcfun.Campo("CODCRG1"); }},
        {"kvtemp2 16", [&](std::string& r) { tab.acessa_kvtemp2(16, "0001", "2023-05", r); },
         [&] { return tab.kvtemp2.Campo("TABVER"); }},
        {"kvtcrg 13", [&](std::string& r) { tab.acessa_kvtcrg(13, "0001", "0001", r); },
         [&] { return tab.kvtcrg.Campo("DESCRI"); }},
    };
    // Runs one lookup and returns the value it found. The check inside has to be an EXPECT,
    // because an ASSERT cannot be used in a function that returns a value.
    auto le = [&](const Caso& c) {
        std::string r;
        c.chama(r);
        EXPECT_EQ(r, "OK") << c.nome;
        return c.valor();
    };
    // First run.
    for (const auto& c : casos) EXPECT_EQ(le(c), "ANT") << c.nome;
    // Committed through the test's own connection while the accessors still hold the rows they
    // read. The lookups right after must go on giving the old value, so that one run works with
    // the same data from beginning to end.
    Executa({"UPDATE KVCFUN SET CODCRG1 = 'NOVO'", "UPDATE KVTEMP2 SET TABVER = 'NOVO'",
             "UPDATE KVTCRG SET DESCRI = 'NOVO'"});
    // Within the run the rows read stay (one read per owner).
    for (const auto& c : casos) EXPECT_EQ(le(c), "ANT") << c.nome;
    // The run ends, the connection closes; the next run opens it again.
    Fecha_Cursores_Acessos(cad, mov, tab, dad);
    // The cursors are closed first, while their connection still exists. The reconnect uses the
    // same folder and file as the fixture, and from then on the first lookup of each member has to
    // select again and sees the new values.
    dad.DesconectarVardelD();
    dad.ConectarVardelD({banco.Pasta().string(), "", banco.Arquivo().string()});
    ASSERT_TRUE(dad.SGDBVardelD.Aberta());
    for (const auto& c : casos) EXPECT_EQ(le(c), "NOVO") << c.nome;
}

// ---- the parameter database -----------------------------------------------------------------

TEST_F(AcessosTest, CodeListsOfTheParameterDatabase) {
    // This database lives only in this test, next to the data database of the fixture. It is a
    // local object and so is destroyed before `dad`, which is why the connection to it is closed
    // explicitly at the end.
    BancoTeste par(3, "VardelP.FDB");
    par.ExecutaArquivo(teste::ArquivoSchema("vardelp.sql"));
    par.Executa({"INSERT INTO KVTPAR (IDENTI, CODIGO, DESCRI) VALUES ('TABSEX', 'F', 'FEMININO')",
                 "INSERT INTO KVTPAR (IDENTI, CODIGO, DESCRI) VALUES ('TABSEX', 'M', 'MASCULINO')",
                 "INSERT INTO KVTPAR (IDENTI, CODIGO, DESCRI) VALUES ('TIPVER', 'M', 'MENSAL')"});
    EscreveArquivo(par.Pasta() / "VardelP.INI", par.TextoArquivoParametros());
    dad.ConectarVardelP({par.Pasta().string(), "", par.Arquivo().string()});
    ASSERT_TRUE(dad.SGDBVardelP.Aberta()) << dad.ErroVardelP;

    std::string r = "XX";
    // The list name is the only key that reaches the select; the code is left for the locate. Of
    // the three rows the two of TABSEX are read.
    dad.acessa_kvtpar(52, "TABSEX", NADA, r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(dad.kvtpar.CommandText,
              "Select * from KVTPAR Where IDENTI='TABSEX' Order By IDENTI,CODIGO");
    EXPECT_EQ(dad.kvtpar.cursor.RecordCount(), 2u);
    dad.acessa_kvtpar(13, "tabsex", "m", r);
    EXPECT_EQ(r, "OK");
    EXPECT_EQ(dad.kvtpar.cursor.Campo("DESCRI"), "MASCULINO");
    // The row TIPVER/M exists in the table but not among the TABSEX rows in the cursor, so the
    // locate answers "99". Changing to another list takes a new operation 52.
    dad.acessa_kvtpar(13, "TIPVER", "M", r);
    EXPECT_EQ(r, "99");
    r = "XX";
    // Goes back to the first row, code F, without touching the result, as the movement members do.
    dad.acessa_kvtpar(43, NADA, NADA, r);
    EXPECT_EQ(r, "XX");
    EXPECT_EQ(dad.kvtpar.cursor.Campo("CODIGO"), "F");
    // An empty list still answers "OK".
    dad.acessa_kvtpar(52, "NADA", NADA, r);
    EXPECT_EQ(r, "OK");
    EXPECT_TRUE(dad.kvtpar.cursor.Vazio());

    // The same call that closes the accessor groups also covers the code list held by `dad`, which
    // is why it takes `dad` as an argument too.
    Fecha_Cursores_Acessos(cad, mov, tab, dad);
    EXPECT_FALSE(dad.kvtpar.Active());
    EXPECT_EQ(dad.kvtpar.CommandText, dad.kvtpar.SqlPadrao());
    // Has to come before the end of the test, while `par` still exists.
    dad.DesconectarVardelP();
}

}  // namespace
}  // namespace kv
