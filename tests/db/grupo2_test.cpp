// Group "2" end to end: companies, their monthly settings and organisation-chart units in the
// payroll, queue rows in, runs, portal and queue out.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <utility>

#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using Esperado = std::vector<std::string>;
using Colunas = std::vector<std::pair<std::string, std::string>>;

// Every caption each label takes during a run, in order (the groups after this one clear
// some of them at their start).
class Legendas : public ObservadorJanela {
  public:
    // Empty texts are skipped, so the last entry of a label is the last caption that said
    // something, even if a later group has cleared the label since.
    void ControleAlterado(const EstadoControle& e) override {
        if (!e.Texto.empty()) De[e.Nome].push_back(utf8(e.Texto));
    }
    // Keyed by the control's name, with the texts in UTF-8 in the order they arrived.
    std::map<std::string, std::vector<std::string>> De;
};

// Fixture for companies and chart units. A test describes payroll rows as column and value pairs,
// queues their keys, and sets PSSEMP in the context before Roda where the password rule matters.
// Results are checked in two ways: Portal reads what the tables hold in the end, and Comandos
// gives the statements that led there, in order. The second also shows a write that changed
// nothing.
class Grupo2Test : public teste::GrupoTeste {
  protected:
    Grupo2Test() : GrupoTeste("2") {}

    void SetUp() override {
        GrupoTeste::SetUp();
        // The first run brings the portal to the agent's version; the tests trace what the
        // mappings write, not that.
        Roda();
    }

    // Both lists grow in the same loop, which keeps each value under its column: {CODEMP, 0001},
    // {NOMINT, ACME} gives (CODEMP, NOMINT) VALUES ('0001', 'ACME'). Values are quoted as they
    // are, without escaping, so they must not contain an apostrophe.
    static std::string Insert(const std::string& tabela, const Colunas& colunas) {
        std::string nomes, valores;
        for (const auto& [c, v] : colunas) {
            nomes += (nomes.empty() ? "" : ", ") + c;
            valores += (valores.empty() ? "'" : ", '") + v + "'";
        }
        return "INSERT INTO " + tabela + " (" + nomes + ") VALUES (" + valores + ")";
    }
    // Writes one payroll row per call. Columns left out of the list are not named in the INSERT
    // and get whatever the table gives by default.
    void Dados(const std::string& tabela, const Colunas& colunas) {
        programa.Dados.Executa({Insert(tabela, colunas)});
    }
    // The portal statements of the runs since Rastreia, one a line.
    std::vector<std::string> Comandos() {
        std::istringstream f(Rastro());
        std::vector<std::string> r;
        for (std::string l; std::getline(f, l);) {
            // The semicolon that closes a traced statement is removed so the tests can compare the
            // bare SQL.
            if (!l.empty() && l.back() == ';') l.pop_back();
            // Keeps the lines that write and drops the rest of the trace, such as selects. The
            // order of the statements is kept, and the tests rely on it.
            if (l.starts_with("INSERT") || l.starts_with("UPDATE") || l.starts_with("DELETE"))
                r.push_back(l);
        }
        return r;
    }
};

TEST_F(Grupo2Test, NewCompanyIsInsertedWithEveryColumnFromItsRecordAndLatestMonth) {
    // SNHWEB is empty, so the portal password has to be derived from a tax number. EXPWEB is empty
    // too, which does not hold the company back as "N" does.
    Dados("KVTEMP", {{"CODEMP", "0001"},
                     {"NOMINT", "ACME"},
                     {"RAZSOC", "ACME INDUSTRIA LTDA"},
                     {"TIPLOG", "RUA"},
                     {"ENDERE", "DAS FLORES"},
                     {"NUMERO", "10"},
                     {"COMPLE", "SALA 2"},
                     {"BAIRRO", "CENTRO"},
                     {"CIDADE", "SAO PAULO"},
                     {"ESTADO", "SP"},
                     {"NUMCEP", "01234"},
                     {"CMPCEP", "567"},
                     {"NUMDDD", "11"},
                     {"TELEFO", "5555-1234"},
                     {"TIPINS", "1"},
                     {"NUMINS", "12.345.678/0001-90"},
                     {"NUMCEI", "98.765"},
                     {"INSEST", "IE1"},
                     {"OUTINS", "OI1"},
                     {"MATRIZ", "M1"},
                     {"INSMUN", "IM1"},
                     {"RESNOM", "JOSE"},
                     {"RESDO1", "123.456.789-00"},
                     {"REGLIV", "RL1"},
                     {"ARQLOG", "logo.png"},
                     {"LOGALT", "50"},
                     {"LOGLAR", "80"},
                     {"SABUTE", "S1"},
                     {"SNHWEB", ""},
                     {"EXPWEB", ""}});
    // The values differ from one another, so two columns swapped in the mapping would show. GPSACI
    // has a decimal comma and must travel as text.
    const Colunas mensal = {
        {"EMPSIM", "S"},    {"MICEMP", "N"},    {"PEQPOR", "P"},    {"TABVER", "0001"},
        {"TABBEN", "0002"}, {"TABORG", "0003"}, {"TABTOM", "0004"}, {"CUSTOS", "C"},
        {"SFPEMP", "0005"}, {"SFPREC", "0006"}, {"SFPTPR", "0007"}, {"SFPQUE", "0008"},
        {"GPSPGT", "2100"}, {"GPSFPA", "0515"}, {"GPSTER", "0009"}, {"GPSACI", "1,0000"},
        {"GPSQUE", "0010"}, {"TABFNC", "0011"}, {"TABJOR", "0012"}, {"TABFER", "0013"}};
    // Three monthly records to choose from: the wanted one, an older one of the same company, and
    // one of another company with a later month. Taking the older record would fill the columns
    // with "9", and ignoring the company would fill them with "7".
    Colunas recente = {{"CODEMP", "0001"}, {"ANOMES", "2024-02"}};
    Colunas antigo = {{"CODEMP", "0001"}, {"ANOMES", "2023-01"}};
    Colunas outra = {{"CODEMP", "0002"}, {"ANOMES", "2025-01"}};
    for (const auto& [c, v] : mensal) {
        recente.emplace_back(c, v);
        antigo.emplace_back(c, "9");
        outra.emplace_back(c, "7");
    }
    // The wanted month is neither the first nor the last row written, so picking by position in
    // the table would also be noticed.
    Dados("KVTEMP2", antigo);
    Dados("KVTEMP2", recente);
    Dados("KVTEMP2", outra);
    Fila("EMP", {"0001"});
    // With "0" the password comes from NUMINS when the company has no web password.
    agente->Contexto.PSSEMP = "0";
    // Started after the run in SetUp, so the trace holds no upgrade statements.
    Rastreia();
    Roda();

    // Listed in the order of the agent's INSERT, because the statement is compared as text. Some
    // names change on the way: RESDO1 becomes RESCPF, TABFNC becomes TABCRG and TABJOR becomes
    // TABFRE. Address, city, postcode and telephone are each joined from several payroll columns.
    const Colunas portal = {{"CODEMP", "0001"},
                            {"NOMINT", "ACME"},
                            {"RAZSOC", "ACME INDUSTRIA LTDA"},
                            {"ENDERE", "RUA DAS FLORES, 10"},
                            {"COMPLE", "SALA 2"},
                            {"BAIRRO", "CENTRO"},
                            {"CIDEST", "SAO PAULO-SP"},
                            {"NUMCEP", "01234-567"},
                            {"TELEFO", "(11) 5555-1234"},
                            {"TIPINS", "1"},
                            {"NUMINS", "12.345.678/0001-90"},
                            {"NUMCEI", "98.765"},
                            {"INSEST", "IE1"},
                            {"OUTINS", "OI1"},
                            {"MATRIZ", "M1"},
                            {"INSMUN", "IM1"},
                            {"RESNOM", "JOSE"},
                            {"RESCPF", "123.456.789-00"},
                            {"REGLIV", "RL1"},
                            {"ARQLOG", "logo.png"},
                            {"LOGALT", "50"},
                            {"LOGLAR", "80"},
                            {"EMPSIM", "S"},
                            {"MICEMP", "N"},
                            {"PEQPOR", "P"},
                            {"TABVER", "0001"},
                            {"TABBEN", "0002"},
                            {"TABORG", "0003"},
                            {"TABTOM", "0004"},
                            {"CUSTOS", "C"},
                            {"SFPEMP", "0005"},
                            {"SFPREC", "0006"},
                            {"SFPTPR", "0007"},
                            {"SFPQUE", "0008"},
                            {"GPSPGT", "2100"},
                            {"GPSFPA", "0515"},
                            {"GPSTER", "0009"},
                            {"GPSACI", "1,0000"},
                            {"GPSQUE", "0010"},
                            {"TABCRG", "0011"},
                            {"TABFRE", "0012"},
                            {"TABFER", "0013"},
                            {"SABUTE", "S1"},
                            {"SENHA", "12345678000190"}};
    // 22 columns from the company record, the 20 monthly ones, then SABUTE and SENHA. The count
    // catches a column dropped from the list by accident.
    ASSERT_EQ(portal.size(), 44u);
    std::string nomes, valores;
    for (const auto& [c, v] : portal) {
        nomes += (nomes.empty() ? "" : ", ") + c;
        // The trace never holds a password.
        valores += (valores.empty() ? "'" : ", '") + (c == "SENHA" ? "********" : v) + "'";
    }
    // (the trace leaves out the blank that ends an INSERT)
    EXPECT_EQ(Comandos(), Esperado{"INSERT INTO KVTEMP (" + nomes + ") Values  (" + valores + ")"});
    // The trace masks the password, so its value is read from the table: the digits of
    // 12.345.678/0001-90 without the punctuation.
    EXPECT_EQ(Portal("SELECT SENHA FROM KVTEMP"), Esperado{"12345678000190"});
    EXPECT_EQ(agente->Contexto.QtdeIncluidos, 1);
    // The run wrote the company, so its queue row is kept for the next run to confirm.
    EXPECT_EQ(FilaRestante(), Esperado{"EMP|0001|"});
    EXPECT_EQ(agente->Janela.LbNome1.Caption(), "Empresas");
    EXPECT_EQ(agente->Janela.LbNome2.Caption(), "CODEMP 0001");

    // The portal now holds what the payroll holds: the next run writes nothing.
    Roda();
    // This also covers the derived columns: if a joined address or the password were compared with
    // the raw payroll value, every run would update the row again.
    EXPECT_EQ(agente->Contexto.QtdeIncluidos + agente->Contexto.QtdeAlterados, 0);
    EXPECT_TRUE(FilaRestante().empty());
}

TEST_F(Grupo2Test, CompanyKeptOutOfThePortalAndCompanyGoneFromThePayroll) {
    // Company 0002 has a new name in the payroll but is marked "N", so a forbidden update would be
    // visible in RAZSOC.
    Dados("KVTEMP", {{"CODEMP", "0002"}, {"RAZSOC", "NOVA RAZAO"}, {"EXPWEB", "N"}});
    Dados("KVTEMP", {{"CODEMP", "0004"}, {"RAZSOC", "SEM MES"}, {"EXPWEB", "S"}});
    // Company 0003 exists in the portal alone; 0004 is left out here so that it has to be
    // inserted.
    programa.Portal.Executa({
        "INSERT INTO KVTEMP (CODEMP, RAZSOC) VALUES ('0002', 'ANTIGA')",
        "INSERT INTO KVTEMP (CODEMP, RAZSOC) VALUES ('0003', 'FECHADA')",
    });
    Fila("EMP", {"0002"});  // EXPWEB "N": neither written nor deleted
    Fila("EMP", {"0003"});  // gone from the payroll: gone from the portal
    Fila("EMP", {"0004"});  // no monthly record: its columns are empty
    Fila("XYZ", {"0001"});  // unknown subgroup
    Rastreia();
    Roda();
    // 0002 keeps its old name, 0003 is gone, and 0004 is written with empty chart and job tables,
    // since there is no month to take them from.
    EXPECT_EQ(Portal("SELECT CODEMP, RAZSOC, TABORG, TABCRG FROM KVTEMP ORDER BY CODEMP"),
              (Esperado{"0002|ANTIGA||", "0004|SEM MES||"}));
    const auto comandos = Comandos();
    // Two statements for four queue rows: the kept-out company and the unknown subgroup cause
    // none. The size is asserted because both entries are read next.
    ASSERT_EQ(comandos.size(), 2u);
    EXPECT_EQ(comandos[0], "DELETE FROM KVTEMP WHERE CODEMP='0003'");
    EXPECT_TRUE(comandos[1].starts_with("INSERT INTO KVTEMP (CODEMP, ")) << comandos[1];
    // The company that was inserted waits for the next run. The other three rows leave at once,
    // including the one for the company that was not written.
    EXPECT_EQ(FilaRestante(), Esperado{"EMP|0004|"});
}

TEST_F(Grupo2Test, PortalPasswordOfACompany) {
    // Companies: web password, tax number, CEI number (each as the payroll writes it).
    struct Empresa {
        const char* codemp;
        const char* snhweb;
        const char* numins;
        const char* numcei;
    };
    // One company for each step of the choice: the first has a web password, the second both
    // numbers, the third a CEI number alone, and the fourth nothing but its code.
    const Empresa empresas[] = {
        {"0001", "web-1", "11.111.111/0001-11", "22.222"},
        {"0002", "", "12.345.678/0001-90", "98.765.43210/55"},
        {"0003", "", "", "1.2"},
        {"0004", "", "", ""},
    };
    // SENHA of each company, in the order above, for each PSSEMP.
    const std::pair<const char*, Esperado> casos[] = {
        {"0", {"web-1", "12345678000190", "12", "0004"}},
        {"1", {"web-1", "987654321055", "12", "0004"}},
        {"2", {"web-1", "", "", ""}},
        {"0", {"web-1", "12345678000190", "12", "0004"}},
    };
    for (const auto& e : empresas)
        Dados("KVTEMP", {{"CODEMP", e.codemp},
                         {"SNHWEB", e.snhweb},
                         {"NUMINS", e.numins},
                         {"NUMCEI", e.numcei}});
    // A web password wins in every case. Otherwise "0" takes the digits of NUMINS and "1" those of
    // the CEI number, so 98.765.43210/55 gives 987654321055. In both, company 0003 gets 12 from
    // "1.2" and 0004 falls back on its code. With "2" the password is blank. The final "0" shows
    // that blank passwords are filled in again.
    for (const auto& [pssemp, senhas] : casos) {
        // Every company is queued again for each case. Rows kept from the run before may still be
        // there, which does no harm: a second row for a record finds it already in step.
        for (const auto& e : empresas) Fila("EMP", {e.codemp});
        agente->Contexto.PSSEMP = pssemp;
        Roda();
        Esperado obtidas;
        // A single column is selected, so each line is the password itself, and the order by code
        // matches the order of the expected lists.
        for (const auto& l : Portal("SELECT SENHA FROM KVTEMP ORDER BY CODEMP"))
            obtidas.push_back(l);
        EXPECT_EQ(obtidas, senhas) << "PSSEMP " << pssemp;
    }
}

TEST_F(Grupo2Test, AddressCityPostcodeAndTelephoneCompositions) {
    struct Caso {
        // The payroll columns of the case, used for both a company and a chart unit. A column not
        // listed is left out of the INSERT.
        Colunas origem;
        const char* empresa;  // ENDERE|CIDEST|NUMCEP|TELEFO
        const char* unidade;  // the same for a chart unit, whose address has no kind of street
    };
    // Each separator comes with the part it introduces, not with the part before it. NUMERO 7
    // without a street gives ", 7", ESTADO PE without a city gives "-PE", and CMPCEP 9 alone gives
    // "-9". An area code brings its brackets and a blank even with no telephone, hence "(81) "
    // with the blank at the end.
    const Caso casos[] = {
        {{{"TIPLOG", "RUA"},
          {"ENDERE", "DAS FLORES"},
          {"NUMERO", "10"},
          {"CIDADE", "RECIFE"},
          {"ESTADO", "PE"},
          {"NUMCEP", "50000"},
          {"CMPCEP", "100"},
          {"NUMDDD", "11"},
          {"TELEFO", "5555-1234"}},
         "RUA DAS FLORES, 10|RECIFE-PE|50000-100|(11) 5555-1234",
         "DAS FLORES, 10|RECIFE-PE|50000-100|(11) 5555-1234"},
        {{{"ENDERE", "AV BRASIL"}, {"CIDADE", "OLINDA"}, {"NUMCEP", "53000"}, {"TELEFO", "5555"}},
         "AV BRASIL|OLINDA|53000|5555",
         "AV BRASIL|OLINDA|53000|5555"},
        {{{"TIPLOG", "R"}, {"ENDERE", "X"}, {"NUMERO", "5"}, {"NUMDDD", "81"}},
         "R X, 5|||(81) ",
         "X, 5|||(81) "},
        {{{"NUMERO", "7"}, {"ESTADO", "PE"}, {"CMPCEP", "9"}}, ", 7|-PE|-9|", ", 7|-PE|-9|"},
        {{}, "|||", "|||"},
    };
    int n = 0;
    for (const auto& c : casos) {
        // Codes 0001, 0002 and so on, so that sorting by code returns the rows in the order of the
        // cases. The fixed "000" keeps them four characters long up to nine cases.
        const std::string codigo = "000" + std::to_string(++n);
        Colunas empresa = c.origem;
        empresa.emplace_back("CODEMP", codigo);
        Dados("KVTEMP", empresa);
        Fila("EMP", {codigo});
        Colunas unidade;
        // TIPLOG is left out because a unit has no kind of street, which is why the first case
        // expects "DAS FLORES, 10" here and "RUA DAS FLORES, 10" for the company.
        for (const auto& [col, v] : c.origem)
            if (col != "TIPLOG") unidade.emplace_back(col, v);
        unidade.emplace_back("CODTAB", "0001");
        // The payroll calls the unit's code CODNIV at every chart level; in the portal this one
        // becomes CODDEP, by which the result is sorted.
        unidade.emplace_back("CODNIV", codigo);
        Dados("KVTDEP", unidade);
        Fila("DEP", {"0001", codigo});
    }
    Roda();
    const auto empresas =
        Portal("SELECT ENDERE, CIDEST, NUMCEP, TELEFO FROM KVTEMP ORDER BY CODEMP");
    const auto unidades =
        Portal("SELECT ENDERE, CIDEST, NUMCEP, TELEFO FROM KVTDEP ORDER BY CODDEP");
    // Both sizes must match the cases before the loop below indexes the results.
    ASSERT_EQ(empresas.size(), std::size(casos));
    ASSERT_EQ(unidades.size(), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        EXPECT_EQ(empresas[i], casos[i].empresa) << "company " << i + 1;
        EXPECT_EQ(unidades[i], casos[i].unidade) << "unit " << i + 1;
    }
}

TEST_F(Grupo2Test, ChartLevelsAreRenamedAndCostCentresReadFromTheirOwnTable) {
    // The payroll tables of the chart levels share their column names, so one helper can fill each
    // of them. N1 to N5 differ, so that exchanged number columns would be noticed.
    auto unidade = [this](const char* tabela, const char* codtab, const char* codniv,
                          const char* nome) {
        Dados(tabela, {{"CODTAB", codtab},
                       {"CODNIV", codniv},
                       {"NOMINT", nome},
                       {"RAZSOC", std::string(nome) + " LTDA"},
                       {"COMPLE", "C"},
                       {"BAIRRO", "B"},
                       {"TIPINS", "1"},
                       {"NUMINS", "N1"},
                       {"NUMCEI", "N2"},
                       {"INSEST", "N3"},
                       {"OUTINS", "N4"},
                       {"MATRIZ", "N5"}});
    };
    // Cost centres come from KVTCEN but are queued as CCU and written to KVTCCU. The other levels
    // have the same table name on both sides.
    unidade("KVTDEP", "0001", "01", "VENDAS");
    unidade("KVTSET", "0001", "01", "SETOR A");
    unidade("KVTSEC", "0001", "01", "SECAO A");
    unidade("KVTCEN", "0001", "01", "CC NOVO");
    unidade("KVTTOM", "0002", "01", "TOMADOR X");
    // Unit 02 has no payroll row and must be deleted. The cost centre equals its payroll row in
    // everything but NOMINT; its address columns are set to empty text, which is what the missing
    // address parts produce, so that a single column is left to update.
    programa.Portal.Executa({
        "INSERT INTO KVTDEP (TABORG, CODDEP, NOMINT) VALUES ('0001', '02', 'EXTINTO')",
        "INSERT INTO KVTCCU (TABORG, CODCCU, NOMINT, RAZSOC, COMPLE, BAIRRO, TIPINS, NUMINS, "
        "NUMCEI, INSEST, OUTINS, MATRIZ, ENDERE, CIDEST, NUMCEP, TELEFO) VALUES ('0001', '01', "
        "'CC VELHO', 'CC NOVO LTDA', 'C', 'B', '1', 'N1', 'N2', 'N3', 'N4', 'N5', '', '', '', '')",
    });
    // Six rows in five subgroups: DEP has two, one to insert and one to delete.
    Fila("DEP", {"0001", "01"});
    Fila("DEP", {"0001", "02"});
    Fila("SET", {"0001", "01"});
    Fila("SEC", {"0001", "01"});
    Fila("CCU", {"0001", "01"});
    Fila("TOM", {"0002", "01"});
    Rastreia();
    Legendas legendas;
    // The window keeps a pointer to this local object, so it has to be detached again before the
    // test ends.
    agente->Janela.Observa(&legendas);
    Roda();
    agente->Janela.DeixaDeObservar(&legendas);

    // The tail common to the five levels. The first word completes the company name, which the
    // helper forms by adding LTDA to the short name.
    const std::string resto = "LTDA|C|B|1|N1|N2|N3|N4|N5";
    const std::string colunas =
        ", NOMINT, RAZSOC, COMPLE, BAIRRO, TIPINS, NUMINS, NUMCEI, "
        "INSEST, OUTINS, MATRIZ FROM ";
    // CODTAB and CODNIV get a name per level: TABORG with CODDEP, CODSET, CODSEC or CODCCU, and
    // TABTOM with CODTOM for the last one.
    EXPECT_EQ(Portal("SELECT TABORG, CODDEP" + colunas + "KVTDEP"),
              Esperado{"0001|01|VENDAS|VENDAS " + resto});
    EXPECT_EQ(Portal("SELECT TABORG, CODSET" + colunas + "KVTSET"),
              Esperado{"0001|01|SETOR A|SETOR A " + resto});
    EXPECT_EQ(Portal("SELECT TABORG, CODSEC" + colunas + "KVTSEC"),
              Esperado{"0001|01|SECAO A|SECAO A " + resto});
    EXPECT_EQ(Portal("SELECT TABORG, CODCCU" + colunas + "KVTCCU"),
              Esperado{"0001|01|CC NOVO|CC NOVO " + resto});
    EXPECT_EQ(Portal("SELECT TABTOM, CODTOM" + colunas + "KVTTOM"),
              Esperado{"0002|01|TOMADOR X|TOMADOR X " + resto});

    const auto comandos = Comandos();
    // One statement for each queue row. They do not follow the order of the Fila calls: CCU was
    // queued fifth and is written first.
    ASSERT_EQ(comandos.size(), 6u);
    EXPECT_EQ(comandos[0],
              "UPDATE KVTCCU  SET NOMINT='CC NOVO' WHERE TABORG='0001' AND CODCCU='01'");
    // The start of the statement is enough here: it fixes the column order and the key, and the
    // stored values were compared above. The address columns are named even though they are empty.
    EXPECT_TRUE(
        comandos[1].starts_with("INSERT INTO KVTDEP (TABORG, CODDEP, NOMINT, RAZSOC, "
                                "ENDERE, COMPLE, BAIRRO, CIDEST, NUMCEP, TELEFO, TIPINS, "
                                "NUMINS, NUMCEI, INSEST, OUTINS, MATRIZ) Values  ('0001', "
                                "'01', 'VENDAS', "))
        << comandos[1];
    // Both key columns must be in the condition, since unit codes are paired with a chart table.
    EXPECT_EQ(comandos[2], "DELETE FROM KVTDEP WHERE TABORG='0001' AND CODDEP='02'");
    // Five of the six rows stay because they wrote; the deleted unit's row has left.
    EXPECT_EQ(FilaRestante(), (Esperado{"CCU|0001|01", "DEP|0001|01", "SEC|0001|01", "SET|0001|01",
                                        "TOM|0002|01"}));

    // One step per block of a subgroup on the first bar, one per row on the second.
    EXPECT_EQ(agente->Janela.LbIdent1.Caption(), "Organograma");
    // TOM is handled last, so its caption and key are the ones left on these labels.
    EXPECT_EQ(agente->Janela.LbNome1.Caption(), "Tomador");
    EXPECT_EQ(agente->Janela.LbNome2.Caption(), "CODTOM 0002/01");
    // Read from the recorded captions, not from the window, because a later group may have cleared
    // the labels by now. The values are the five subgroups and the six queue rows.
    EXPECT_EQ(legendas.De["LbQuant1"].back(), "5");
    EXPECT_EQ(legendas.De["LbQuant2"].back(), "6");
    EXPECT_EQ(agente->Janela.BrPerc1.Max(), 6);
    EXPECT_EQ(agente->Janela.BrPerc1.Position(), 6);
    EXPECT_EQ(agente->Janela.BrPerc2.Max(), 6);
    EXPECT_EQ(agente->Janela.BrPerc2.Position(), 6);
}

// Saves a company into the payroll the moment the run reaches its queue row: the record
// access loaded the companies for the row before, so it does not know this one yet.
class EmpresaSalvaDuranteARodada : public ObservadorJanela {
  public:
    // Holds the database by reference, so it must outlive the observer. The statement is kept as
    // text and nothing is written yet.
    EmpresaSalvaDuranteARodada(const teste::BancoTeste& dados, std::string insert)
        : dados_(dados), insert_(std::move(insert)) {}
    void ControleAlterado(const EstadoControle& e) override {
        // The caption with the key of 0002 marks the moment its queue row is reached. Other
        // controls, other companies and repeated captions are ignored.
        if (e.Nome != "LbNome2" || e.Texto != "CODEMP 0002" || feito_) return;
        // Set before the insert, so that the same caption shown again cannot save the company
        // twice.
        feito_ = true;
        dados_.Executa({insert_});
    }

  private:
    const teste::BancoTeste& dados_;
    std::string insert_;
    bool feito_ = false;
};

TEST_F(Grupo2Test, CompanyUnknownToTheRecordAccessWaitsForTheNextRun) {
    // NUMINS is the source of the password here, so company 0001 must end up with "1" and 0002
    // with "2".
    Dados("KVTEMP", {{"CODEMP", "0001"}, {"RAZSOC", "PRIMEIRA"}, {"NUMINS", "1"}});
    // The old row makes either mistake visible: writing the first company's data under 0002 would
    // change it, and treating 0002 as gone from the payroll would delete it.
    programa.Portal.Executa(
        {"INSERT INTO KVTEMP (CODEMP, RAZSOC, SENHA) VALUES ('0002', 'SEGUNDA ANTIGA', '2')"});
    // The order matters: handling 0001 first is what loads the companies while 0002 is still
    // absent.
    Fila("EMP", {"0001"});
    Fila("EMP", {"0002"});
    // Insert builds the text and does not run it, so the payroll has no company 0002 when the run
    // starts.
    EmpresaSalvaDuranteARodada salva(
        programa.Dados,
        Insert("KVTEMP", {{"CODEMP", "0002"}, {"RAZSOC", "SEGUNDA"}, {"NUMINS", "2"}}));
    agente->Janela.Observa(&salva);
    agente->Contexto.PSSEMP = "0";
    Roda();
    // Detached before the second run, which needs no help: the company is in the payroll from its
    // start.
    agente->Janela.DeixaDeObservar(&salva);
    EXPECT_EQ(Portal("SELECT CODEMP, RAZSOC, SENHA FROM KVTEMP ORDER BY CODEMP"),
              (Esperado{"0001|PRIMEIRA|1", "0002|SEGUNDA ANTIGA|2"}))
        << "nothing of the first company is written under the second";
    // The two rows stay for different reasons: 0001 was inserted and awaits confirmation, 0002 was
    // neither written nor deleted and is still to be done.
    EXPECT_EQ(FilaRestante(), (Esperado{"EMP|0001|", "EMP|0002|"}));

    Roda();
    // This run loads the companies afresh, finds 0002 and updates its name. The password was
    // already "2" and remains so.
    EXPECT_EQ(Portal("SELECT CODEMP, RAZSOC, SENHA FROM KVTEMP ORDER BY CODEMP"),
              (Esperado{"0001|PRIMEIRA|1", "0002|SEGUNDA|2"}));
    // Company 0001 was found in step and left the queue. The row of 0002 has now been written, so
    // it stays for one more run.
    EXPECT_EQ(FilaRestante(), Esperado{"EMP|0002|"});
}

}  // namespace
}  // namespace kv
