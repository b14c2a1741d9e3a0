// The employee's personal data end to end: registration and contract, documents, birth place,
// address, spouse and dependants, from payroll rows and group-5 queue rows to portal rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::EscritaDeFuncionario;
using Esperado = std::vector<std::string>;

// Runs whole exports over queue group 5 only. The second argument names the queue columns that
// FilaRestante prints, so a waiting row reads like "100|3060|01": employee, record code, then
// month or sequence.
class FuncionarioCadastroTest : public teste::GrupoTeste {
  protected:
    FuncionarioCadastroTest() : GrupoTeste("5", "CODIG2, CODIG3, CODIG4") {}

    void SetUp() override {
        GrupoTeste::SetUp();
        // The base SetUp has to run first, because this line already uses agente. Dropping the
        // other groups keeps a run to the employee queue, so counts and traces hold nothing from
        // elsewhere.
        std::erase_if(agente->Export.Grupos, [](const auto& g) { return g.Codigo != "5"; });
        // Both months used below, 2023-12 contracts aside, resolve through this one period row: a
        // queue row for 2024-03 takes schedule table J1 and position table F1 from 2024-01, the
        // latest period not after it.
        Dados({"INSERT INTO KVTEMP (CODEMP, EXPWEB) VALUES ('0001', 'S')",
               "INSERT INTO KVTEMP2 (CODEMP, ANOMES, TABJOR, TABFNC) VALUES ('0001', '2024-01', "
               "'J1', 'F1')"});
    }

    void Dados(const std::vector<std::string>& sql) { programa.Dados.Executa(sql); }
    // Portal writes of the next run go to a fresh trace file.
    void Rastreia() {
        // The counter gives rastro1.sql, rastro2.sql and so on, so Escritas reads just the
        // statements sent since the latest Rastreia. Call it before Roda: a path that cannot be
        // opened yields an empty list, which looks the same as a run that wrote nothing.
        rastro_ = programa.Pasta() / ("rastro" + std::to_string(++rastros_) + ".sql");
        agente->Conexoes.KvmNet.SGDBVardelN.DefineRastro(rastro_);
    }
    // The run's writes on employee tables, as the trace keeps them (trimmed, ';' dropped).
    Esperado Escritas() {
        std::ifstream f(rastro_);
        Esperado r;
        for (std::string l; std::getline(f, l);) {
            if (!l.empty() && l.back() == ';') l.pop_back();
            // Other traced lines are dropped here; the update test compares the whole list with a
            // single UPDATE and relies on that.
            if (EscritaDeFuncionario(l)) r.push_back(l);
        }
        return r;
    }

  private:
    std::filesystem::path rastro_;
    int rastros_ = 0;
};

::testing::AssertionResult Contem(const Esperado& linhas, const std::string& texto) {
    // Compares whole lines, so spacing, column order and quoting in the expected text must match
    // the traced statement exactly.
    if (std::find(linhas.begin(), linhas.end(), texto) != linhas.end())
        return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure() << "not among the writes:";
    for (const auto& l : linhas) r << "\n  " << l;
    return r;
}

// ANA has every record, BIA only the least: each portal table is checked for both, then a
// second run finds everything in step.
TEST_F(FuncionarioCadastroTest, NewEmployeesGetEveryPortalRowAndASecondRunWritesNothing) {
    // 150 characters each, so the two halves of the schedule text together exceed the 255 that the
    // portal column is expected to receive.
    const std::string deshr1(150, 'A'), deshr2(150, 'B');
    // The payroll side. ANA's contract is dated 2024-01 while her queue row will say 2024-03,
    // which shows whose month reaches the portal. Her second spouse differs from the first to show
    // which sequence is taken, and her dependants 01, 02 and 04 leave a gap at 03. BIA leaves most
    // columns unset to show what blanks become.
    Dados(
        {"INSERT INTO KVTFRE (TABJOR, CODFRE, DESHR1, DESHR2) VALUES ('J1', '01', '" + deshr1 +
             "', '" + deshr2 + "')",
         "INSERT INTO KVTFRE (TABJOR, CODFRE, DESHR2) VALUES ('J1', '02', 'SO TARDE')",
         "INSERT INTO KVTCRG (TABCRG, CODCRG, NUMCBO) VALUES ('F1', 'ANALISTA', '252105')",
         // ANA
         "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN, NOMCOM, DATNAS, CODSEX, DATADM, SALFGT, "
         "REGJOR) "
         "VALUES ('0001', '100', 'ANA', 'ANA MARIA', '1990-05-20', 'F', '2020-02-01', 1500.75, "
         "'1')",
         "INSERT INTO KVCCAD2 (CODEMP, CODCAD, ANOMES, CODFOL, CODVIN, CODCAT, PERPAG, TURTRA, "
         "CODSIN, "
         "CLASIN, CODGPS, TIPPAG, CATSFP, CODFRQ, HORDIA, HORSEM, HORMES) VALUES ('0001', '100', "
         "'2024-01', '01', '10', '01', '1', '2', '0001', 'A', '2062', '1', '01', '01', '08:00', "
         "'44:00', '220:00')",
         "INSERT INTO KVCFUN (CODEMP, CODCAD, ANOMES, CODFOL, CODCRG1) VALUES ('0001', '100', "
         "'2024-01', '01', 'ANALISTA')",
         "INSERT INTO KVCSAL (CODEMP, CODCAD, ANOMES, CODFOL, TIPSL1, VALSL1) VALUES ('0001', "
         "'100', '2024-01', '01', '1', 2500.5)",
         "INSERT INTO KVCLOT (CODEMP, CODCAD, ANOMES, CODFOL, CODDEP, CODSET, CODSEC, CODCCU, "
         "CODTOM) "
         "VALUES ('0001', '100', '2024-01', '01', 'D1', 'S1', 'C1', 'CC1', 'T1')",
         "INSERT INTO KVCDOC (CODEMP, CODCAD, NUMCAR, DATCAR, NUMPIS, NUMCPF) "
         "VALUES ('0001', '100', '12345', '2010-01-02', '120.34567.89-0', '123.456.789-01')",
         "INSERT INTO KVCNAT (CODEMP, CODCAD, CODNAC, CIDADE, ESTADO, NUMCEP, CMPCEP, NOMMAE) "
         "VALUES ('0001', '100', '10', 'RECIFE', 'PE', '50000', '123', 'MAE')",
         "INSERT INTO KVCEND (CODEMP, CODCAD, TIPLOG, LOGRAD, NUMERO, COMPLE, BAIRRO, CIDADE, "
         "ESTADO, "
         "NUMCEP, CMPCEP, NUMDDD, TELEFO, DDDCEL, NUMCEL, E_MAIL, OBSERV) VALUES ('0001', '100', "
         "'AV', "
         "'BOA VIAGEM', '100', 'AP 1', 'PINA', 'RECIFE', 'PE', '51020', '000', '81', '3222-1111', "
         "'81', '99999-0000', 'ana@x.com', 'OBS')",
         "INSERT INTO KVCCJG (CODEMP, CODCAD, SEQUEN, NOMCON) VALUES ('0001', '100', '01', "
         "'PRIMEIRO')",
         "INSERT INTO KVCCJG (CODEMP, CODCAD, SEQUEN, DATCAS, NOMCON, CODSEX, NUMCPF, DEPIRF) "
         "VALUES ('0001', '100', '02', '2015-06-10', 'SEGUNDO', 'M', '999', 'S')",
         "INSERT INTO KVCDEP (CODEMP, CODCAD, SEQUEN, NOMDEP, CODVIN, TIPOSF, TIPOIR, NUMCPF) "
         "VALUES ('0001', '100', '01', 'FILHO', '03', '0', '1', '111')",
         "INSERT INTO KVCDEP (CODEMP, CODCAD, SEQUEN, NOMDEP, TIPOIR) VALUES ('0001', '100', '02', "
         "'FILHA', '2')",
         "INSERT INTO KVCDEP (CODEMP, CODCAD, SEQUEN, NOMDEP, TIPOSF, TIPOIR) VALUES ('0001', "
         "'100', '04', 'NETO', '2', '')",
         // BIA: an older contract, a position missing from the table, no salary, placement,
         // documents or spouse
         "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '200', 'BIA')",
         "INSERT INTO KVCCAD2 (CODEMP, CODCAD, ANOMES, CODFOL, CODFRQ) VALUES ('0001', '200', "
         "'2023-12', '01', '02')",
         "INSERT INTO KVCFUN (CODEMP, CODCAD, ANOMES, CODFOL, CODCRG1) VALUES ('0001', '200', "
         "'2023-12', '01', 'XYZ')",
         "INSERT INTO KVCNAT (CODEMP, CODCAD, CIDADE, NUMCEP) VALUES ('0001', '200', 'OLINDA', "
         "'53000')",
         "INSERT INTO KVCEND (CODEMP, CODCAD, LOGRAD, TELEFO, DDDCEL) VALUES ('0001', '200', 'RUA "
         "B', '3333-4444', '81')"});
    // Dependant 03 exists on the portal alone, so the run has to delete it rather than compare it.
    programa.Portal.Executa(
        {"INSERT INTO KVCDEP (CODEMP, CODCAD, SEQUEN, NOMDEP) VALUES ('0001', '100', '03', "
         "'SAIU')"});
    // The registration row carries a month and a payroll number; the other four codes need only
    // company and employee. With the dependants below, 14 rows are queued.
    for (const char* cad : {"100", "200"}) {
        Fila("FUN", {"0001", cad, "3010", "2024-03", "01"});
        for (const char* tipo : {"3020", "3030", "3040", "3050"}) Fila("FUN", {"0001", cad, tipo});
    }
    // Sequence 03 is queued as well, since the portal row is removed in answer to a queue row.
    for (const char* seq : {"01", "02", "03", "04"}) Fila("FUN", {"0001", "100", "3060", seq});
    Rastreia();
    Roda();

    // The halves are joined by one blank and cut at 255: 150 + 1 + 104. Schedule 02 has no first
    // half, and its expected text "SO TARDE" has no leading blank.
    const std::string deshor = deshr1 + " " + deshr2.substr(0, 104);
    ASSERT_EQ(deshor.size(), 255u);
    struct Caso {
        const char* select;
        Esperado linhas;
    };
    // Dates turn into dd/mm/yyyy and decimals get a comma, 1500.75 becoming 1500,75. City and
    // state join as RECIFE-PE, but OLINDA stands alone without a state. An area code with no
    // number still gives "(81) ". TIPOSF '2' becomes S, while '0' or unset becomes N; TIPOIR '1'
    // and '2' become S and an empty one N. BIA has no salary row, hence 0,00 with type 0, and a
    // blank spouse row.
    const Caso casos[] = {
        {"SELECT CODCAD, NOMFUN, NOMCOM, DATNAS, CODSEX, DATADM, SALFGT, REGJOR, SENHA FROM KVCCAD",
         {"100|ANA|ANA MARIA|20/05/1990|F|01/02/2020|1500,75|1|12345678901", "200|BIA|||||||200"}},
        {"SELECT CODCAD, ANOMES, CODVIN, CODFRE, DESHOR, HORMES, CODFUN, NUMCBO, VALSAL, TIPSAL, "
         "CODDEP, CODSET, CODSEC, CODCCU, CODTOM FROM KVCCAD2",
         {"100|2024-03|10|01|" + deshor + "|220:00|ANALISTA|252105|2500,50|1|D1|S1|C1|CC1|T1",
          "200|2024-03||02|SO TARDE||XYZ||0,00|0|||||"}},
        {"SELECT CODCAD, NUMCAR, DATCAR, NUMPIS, NUMCPF, NUMCVT FROM KVCDOC",
         {"100|12345|02/01/2010|120.34567.89-0|123.456.789-01|"}},
        {"SELECT CODCAD, CODNAC, CIDEST, NUMCEP, NOMMAE FROM KVCNAT",
         {"100|10|RECIFE-PE|50000-123|MAE", "200||OLINDA|53000|"}},
        {"SELECT CODCAD, ENDERE, COMPLE, BAIRRO, CIDEST, NUMCEP, TELEFO, NUMCEL, E_MAIL, OBSERV "
         "FROM KVCEND",
         {"100|AV BOA VIAGEM, 100|AP 1|PINA|RECIFE-PE|51020-000|(81) 3222-1111|(81) "
          "99999-0000|ana@x.com|OBS",
          "200|RUA B|||||3333-4444|(81) ||"}},
        {"SELECT CODCAD, DATCAS, NOMCON, DATNAS, CODSEX, NUMCPF, DEPIRF FROM KVCCNJ",
         {"100|10/06/2015|SEGUNDO||M|999|S", "200||||||"}},
        {"SELECT CODCAD, SEQUEN, NOMDEP, DEPVIN, TIPOSF, TIPOIR, NUMCPF FROM KVCDEP",
         {"100|01|FILHO|03|N|S|111", "100|02|FILHA||N|S|", "100|04|NETO||S|N|"}},
    };
    // The ordering is appended here, so a select in the table must not bring its own, and its
    // first two columns must settle the row order.
    for (const auto& c : casos)
        EXPECT_EQ(Portal(std::string(c.select) + " ORDER BY 1, 2"), c.linhas) << c.select;

    const Esperado escritas = Escritas();
    EXPECT_TRUE(Contem(escritas,
                       "DELETE FROM KVCDEP WHERE CODEMP='0001' AND CODCAD='100' AND SEQUEN='03'"));
    // One portal row gathers the contract, schedule, position, salary and placement records. Its
    // ANOMES is the queue's 2024-03, not the payroll's 2024-01, and the amount travels as quoted
    // text, '2500,50'.
    EXPECT_TRUE(Contem(
        escritas,
        "INSERT INTO KVCCAD2 (CODEMP, CODCAD, ANOMES, CODVIN, CODCAT, PERPAG, TURTRA, CODSIN, "
        "CLASIN, CODGPS, TIPPAG, CATSFP, CODFRE, DESHOR, HORDIA, HORSEM, HORMES, CODFUN, NUMCBO, "
        "VALSAL, TIPSAL, CODDEP, CODSET, CODSEC, CODCCU, CODTOM) Values  ('0001', '100', "
        "'2024-03', '10', '01', '1', '2', '0001', 'A', '2062', '1', '01', '01', '" +
            deshor +
            "', '08:00', '44:00', '220:00', 'ANALISTA', '252105', '2500,50', '1', 'D1', 'S1', "
            "'C1', 'CC1', 'T1')"));
    // The register columns in order, the password last.
    std::string colunas = "CODEMP, CODCAD", valores = "'0001', '200', 'BIA'";
    // An insert names all register columns even when the payroll has no value for them, so BIA's
    // statement lists the same columns as a full record would.
    for (const char* c :
         {"NOMFUN", "NOMCOM", "DATNAS", "CODSEX", "CODINS", "ESTCIV", "DATADM", "DATTRF",
          "DATOPC", "DATCON", "TIPADM", "RELEMP", "DEFFIS", "CODRAC", "BANLIQ", "AGELIQ",
          "TIPCON", "TIPPAG", "CONLIQ", "ANORES", "MESRES", "FOLRES", "DATDEM", "CAUDEM",
          "TIPAVI", "DATAVI", "DIAAVI", "VCTAVI", "TFEEMP", "TFECAD", "TFEDAT", "TFSEMP",
          "TFSCAD", "TFSDAT", "SALFGT", "REGJOR", "SENHA"})
        colunas += std::string(", ") + c;
    // The list above has 37 names; without NOMFUN, already given, and SENHA, added next, 35 empty
    // values remain. A column added to the list needs this count raised too.
    for (int i = 0; i < 35; ++i) valores += ", ''";
    valores += ", '********'";  // the trace never shows a password
    EXPECT_TRUE(Contem(escritas, "INSERT INTO KVCCAD (" + colunas + ") Values  (" + valores + ")"));

    // 14 rows were queued and 12 stay: an insert is confirmed by the following run, whereas a
    // delete or a record absent on both sides needs no second look.
    EXPECT_EQ(FilaRestante(), (Esperado{"100|3010|2024-03", "100|3020|", "100|3030|", "100|3040|",
                                        "100|3050|", "100|3060|01", "100|3060|02", "100|3060|04",
                                        "200|3010|2024-03", "200|3030|", "200|3040|", "200|3050|"}))
        << "inserted rows wait; the removed dependant and BIA's missing documents are gone";

    // A fresh trace separates the confirming run from the first. It finds payroll and portal
    // equal, so it sends no employee statement and the waiting rows leave the queue.
    Rastreia();
    Roda();
    EXPECT_EQ(Escritas(), Esperado{});
    EXPECT_EQ(FilaRestante(), Esperado{});
    // The queue named March only: the payroll's own months of the contract, and the histories
    // of position, salary and placement, were never sent.
    Diferenca("KVCCAD2 incluir CODEMP='0001' AND CODCAD='100' AND ANOMES='2024-01'");
    // BIA's payroll contract is keyed 2023-12, but the portal received it under the queue's month,
    // 2024-03, so the payroll's own key is still absent there.
    Diferenca("KVCCAD2 incluir CODEMP='0001' AND CODCAD='200' AND ANOMES='2023-12'");
    // ANA has one record in each of these three histories. The contract row copied values from
    // them, which does not create the history rows themselves.
    for (const char* t : {"KVCFUN", "KVCLOT", "KVCSAL"})
        Diferenca(std::string(t) +
                  " incluir CODEMP='0001' AND CODCAD='100' AND ANOMES='2024-01' AND CODFOL='01'");
    // Position is the sole history BIA has in the payroll, so there is no salary or placement
    // counterpart to declare.
    Diferenca("KVCFUN incluir CODEMP='0001' AND CODCAD='200' AND ANOMES='2023-12' AND CODFOL='01'");
}

// Six inserts under different settings, then one update of an employee inserted with an empty
// password.
TEST_F(FuncionarioCadastroTest, PasswordOnInsertByTheSettingsAndNeverOnUpdate) {
    struct Caso {
        const char* pssfun;
        const char* pssemp;
        std::string cpf, pis;  // both empty: no documents record at all
        std::string senha;
    };
    // The digits of the chosen document make the password: "120.5" gives 1205. With both settings
    // at 0 the CPF wins over the PIS, and with both at 1 the PIS wins but the CPF fills in when it
    // is empty. With no document the employee code serves, 302 in the third case. PSSFUN 1 with
    // PSSEMP 0 leaves it empty although documents exist.
    const Caso casos[] = {
        {"0", "0", "123.456.789-01", "987", "12345678901"},
        {"0", "1", "", "120.5", "1205"},
        {"0", "0", "", "", "302"},
        {"1", "0", "111", "222", ""},
        {"1", "1", "111.1", "222-2", "2222"},
        {"1", "1", "333", "", "333"},
    };
    int n = 0;
    for (const auto& c : casos) {
        // Employees are numbered 300 to 305 by case position. The third case expects its own code,
        // 302, and the update below picks 303, so reordering the cases breaks both.
        const std::string cad = "30" + std::to_string(n++);
        Dados({"INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '" + cad + "', 'F" +
               cad + "')"});
        if (!c.cpf.empty() || !c.pis.empty())
            Dados({"INSERT INTO KVCDOC (CODEMP, CODCAD, NUMCPF, NUMPIS) VALUES ('0001', '" + cad +
                   "', '" + c.cpf + "', '" + c.pis + "')"});
        Fila("FUN", {"0001", cad, "3010", "2024-03", "01"});
        // Only the registration is queued: documents and spouse are not sent.
        const std::string chave = " incluir CODEMP='0001' AND CODCAD='" + cad + "'";
        // Declared for every case although no spouse was entered: an employee without one still
        // counts as owing the portal a blank spouse row, as BIA got above.
        Diferenca("KVCCNJ" + chave);
        if (!c.cpf.empty() || !c.pis.empty()) Diferenca("KVCDOC" + chave);
        // The settings are put in the run's context before Roda, because the password is decided
        // while the insert is built.
        agente->Contexto.PSSFUN = c.pssfun;
        agente->Contexto.PSSEMP = c.pssemp;
        Roda();
        EXPECT_EQ(Portal("SELECT SENHA FROM KVCCAD WHERE CODCAD='" + cad + "'"), Esperado{c.senha})
            << "PSSFUN " << c.pssfun << " PSSEMP " << c.pssemp << " CPF " << c.cpf << " PIS "
            << c.pis;
    }

    // Employee 303 comes from the fourth case: its password is empty, yet it has both CPF and PIS,
    // so a password written by mistake would show.
    Dados({"UPDATE KVCCAD SET NOMFUN='NOVO' WHERE CODCAD='303'"});
    Fila("FUN", {"0001", "303", "3010", "2024-03", "01"});
    // In the cases above PSSFUN 0 gave a password on each insert, so the setting itself cannot be
    // why the update leaves SENHA out.
    agente->Contexto.PSSFUN = "0";
    Rastreia();
    Roda();
    // The whole list is compared: the changed column is the one thing set, and the row of 305,
    // still waiting after its insert, adds no write.
    EXPECT_EQ(Escritas(),
              Esperado{"UPDATE KVCCAD  SET NOMFUN='NOVO' WHERE CODEMP='0001' AND CODCAD='303'"});
    EXPECT_EQ(Portal("SELECT NOMFUN, SENHA FROM KVCCAD WHERE CODCAD='303'"), Esperado{"NOVO|"});
}

}  // namespace
}  // namespace kv
