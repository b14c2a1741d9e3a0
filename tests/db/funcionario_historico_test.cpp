// Employment history mappings, called the way the employee dispatch calls them: the run's
// connections open, the keys in the run state, ExcluiFila set; then the portal rows, ExcluiFila,
// the counters and the exact statements sent to the portal are checked.
#include "mappings/funcionario_historico.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::Linhas;

using teste::ProgramaTeste;
using Esperado = std::vector<std::string>;
using Rotina = void (FuncionarioHistorico::*)();

// Ready-made SQL values for CODEMP and CODCAD, pasted into the inserts below. They must equal the
// keys SetUp puts in the run state, or the routines would look for another employee.
constexpr const char* kEmpresa = "'0001', '0000123'";

// What one call of a table routine did.
struct Passo {
    // True means the queue row may be removed. Chama sets it before the routine, so false shows
    // that the routine itself asked to keep the row.
    bool ExcluiFila;
    int Incluidos, Alterados;  // statements counted by this call
    Esperado Comandos;         // portal statements, in order, without the final ';'
};

// Calls single table routines without a queue or a full run, so it has to open the connections and
// fill the run state itself. Tests choose the record through Ctx, then read the outcome from Passo
// and from the portal.
class HistoricoBase : public ::testing::Test {
  protected:
    // The order matters: paths first, then the connections that use them, then the variables, and
    // last the keys, so that nothing set by the initialisation can replace them.
    void SetUp() override {
        agente = programa.NovoAgente();
        auto& janela = agente->Janela;
        janela.ArquivoDados = janela.EdArqDad.Text();
        janela.ArquivoParametros = janela.EdArqPar.Text();
        // Starts out true and is checked after the three connections are opened; a test stops
        // there if one of them has cleared it.
        janela.ConexoesOK = true;
        agente->Conexoes.Abrir_VardelD();
        agente->Conexoes.Abrir_VardelP();
        agente->Conexoes.Abrir_VardelN();
        ASSERT_TRUE(janela.ConexoesOK);
        agente->Export.Inicializa_Variaveis();
        agente->Export.Inicializa_Variaveis_NET();
        // Tracing begins once the portal connection is open.
        agente->Conexoes.KvmNet.SGDBVardelN.DefineRastro(Rastro());
        // The same company and employee as in kEmpresa. The remaining keys, such as month, payroll
        // number or sequence, are left to each test because they depend on the table.
        Ctx().CodEmp = "0001";
        Ctx().CodCad = "0000123";
        // The normal path is the default; the cancellation tests switch this on themselves.
        Ctx().CalculoCancelado = false;
    }
    void TearDown() override {
        // The empty path takes the trace file away while the portal connection is still open,
        // before the connections are closed.
        agente->Conexoes.KvmNet.SGDBVardelN.DefineRastro({});
        agente->Conexoes.Fechar_VardelN();
        agente->Conexoes.Fechar_VardelD();
        agente->Conexoes.Fechar_VardelP();
        agente->Conexoes.FechaCursores();
    }

    // A reference to the agent's own state, so a key assigned here is what the next routine reads,
    // and counters read here are the ones the routine raised.
    ExportContext& Ctx() { return agente->Contexto; }
    // One fixed name for the whole test: calls are told apart by emptying the file, not by
    // changing it.
    std::filesystem::path Rastro() const { return programa.Pasta() / "rastro.sql"; }

    // Changes the payroll side, which the routines treat as the source. Use Portal below to
    // prepare what the other side already holds.
    void Dados(const std::vector<std::string>& sql) { programa.Dados.Executa(sql); }
    void Portal(const std::vector<std::string>& sql) { programa.Portal.Executa(sql); }

    Esperado NoPortal(const std::string& sql) { return Linhas(programa.Portal, sql); }

    // Statements traced since the last call; the trace starts over.
    Esperado Comandos() {
        std::ifstream f(Rastro());
        Esperado r;
        for (std::string l; std::getline(f, l);) {
            // The final ';' goes so that expectations can be written, and joined from pieces,
            // without it.
            if (!l.empty() && l.back() == ';') l.pop_back();
            r.push_back(l);
        }
        // The reading stream is closed before the same file is opened again and cut to nothing;
        // the next call then returns new statements alone.
        f.close();
        std::ofstream(Rastro(), std::ios::trunc).close();
        return r;
    }

    // One call as the dispatch makes it: ExcluiFila set, then the routine.
    Passo Chama(Rotina rotina) {
        // The result is thrown away on purpose: it empties the trace, so statements left from
        // earlier work cannot be taken for this call's.
        Comandos();
        // The counters run on through the whole test, so the earlier values are kept and the
        // difference is reported. A second call that inserts nothing gives 0, even though the
        // total stays at 1.
        const int inc = Ctx().QtdeIncluidos, alt = Ctx().QtdeAlterados;
        Ctx().ExcluiFila = true;
        // A new object for each call, so whatever carries over from one call to the next does so
        // through the agent, its connections and its context.
        FuncionarioHistorico historico(agente->Export);
        (historico.*rotina)();
        return {Ctx().ExcluiFila, Ctx().QtdeIncluidos - inc, Ctx().QtdeAlterados - alt, Comandos()};
    }

    // Declared before agente, so it is destroyed after it: members go in reverse order, and the
    // agent works on this program's folder and databases.
    ProgramaTeste programa;
    std::unique_ptr<Agente> agente;
};

// ---- every table through its life: insert, unchanged, update, delete ----------------------

struct Caso {
    // Also becomes the name of the generated test, so it must be unique among the cases and hold
    // just letters, digits and underscores.
    const char* Nome;
    // Called through Chama on a fresh object, which lets one test body serve all the tables.
    Rotina Trata;
    // This key and the four after it are copied into the run state. One that the table does not
    // use stays empty, which also clears it there.
    const char* AnoMes = "";
    const char* CodFol = "";
    const char* AnoRef = "";
    const char* Sequen = "";
    const char* CodVer = "";
    // Payroll and portal use the same table name, so this one value serves the source rows, the
    // portal rows and the expected statements.
    const char* Tabela = "";
    const char* Chaves = "";    // key columns after CODEMP, CODCAD
    const char* Valores = "";   // their values for the record queued
    const char* Vizinho = "";   // their values for another record of the employee, sorted first
    const char* Colunas = "";   // source columns filled
    const char* Dados = "";     // their values
    // Touches a single column, so the expected UPDATE can show that unchanged columns are not
    // sent.
    const char* Mudanca = "";   // SET clause changing the source record
    const char* Consulta = "";  // portal columns read back
    // Columns are joined with '|', in the order of Consulta; a column without a value leaves
    // nothing between the bars.
    const char* Inserido = "";  // portal row after the insert
    const char* Alterado = "";  // portal row after the change
    const char* Update = "";    // exact UPDATE of the change
    // Serves as the WHERE on both databases and as the tail of the expected DELETE, so its spacing
    // and key order must be exactly what the routine writes.
    const char* Condicao = "";  // the record's condition
    // A statement each call also makes (the leave's accident details, absent here).
    const char* Companheiro = "";
};

// Where names differ between the sides, Colunas and Mudanca use the payroll's and Consulta and
// Update the portal's: CODCRG1 arrives as CODFUN, DESCRG1 as DESFUN, VALSL1 as VALSAL. Values are
// converted too: 2024-03-01 becomes 01/03/2024, 12.5 becomes 12,50, and D'AVILA loses its
// apostrophe. A new case must give its fields in the order Caso declares them, as designated
// initialisers require.
const Caso kCasos[] = {
    {.Nome = "KVCEXP",
     .Trata = &FuncionarioHistorico::Trata_KVCEXP,
     .Sequen = "0002",
     .Tabela = "KVCEXP",
     .Chaves = "SEQUEN",
     .Valores = "'0002'",
     .Vizinho = "'0001'",
     .Colunas = "IDENTI, DATINI, QUADIA, OBSPRO",
     .Dados = "'CONTRATO 2', '2024-03-01', '45', 'D''AVILA'",
     .Mudanca = "QUADIA='90'",
     .Consulta = "SEQUEN, IDENTI, DATINI, DATFIN, QUADIA, OBSPRO",
     .Inserido = "0002|CONTRATO 2|01/03/2024||45|DAVILA",
     .Alterado = "0002|CONTRATO 2|01/03/2024||90|DAVILA",
     .Update = "UPDATE KVCEXP  SET QUADIA='90' WHERE CODEMP='0001' AND CODCAD='0000123' AND "
               "SEQUEN='0002'",
     .Condicao = "CODEMP='0001' AND CODCAD='0000123' AND SEQUEN='0002'"},
    {.Nome = "KVCAFA",
     .Trata = &FuncionarioHistorico::Trata_KVCAFA,
     .Sequen = "0002",
     .Tabela = "KVCAFA",
     .Chaves = "SEQUEN",
     .Valores = "'0002'",
     .Vizinho = "'0001'",
     .Colunas = "IDENTI, DATINI, DIAEMP, MOTIVO",
     .Dados = "'AF', '2024-02-10', '15', 'CIRURGIA'",
     .Mudanca = "MOTIVO='DOENCA'",
     .Consulta = "SEQUEN, IDENTI, DATINI, DIAEMP, MOTIVO",
     .Inserido = "0002|AF|10/02/2024|15|CIRURGIA",
     .Alterado = "0002|AF|10/02/2024|15|DOENCA",
     .Update = "UPDATE KVCAFA  SET MOTIVO='DOENCA' WHERE CODEMP='0001' AND CODCAD='0000123' AND "
               "SEQUEN='0002'",
     .Condicao = "CODEMP='0001' AND CODCAD='0000123' AND SEQUEN='0002'",
     .Companheiro =
         "DELETE FROM KVCAFA2 WHERE CODEMP='0001' AND CODCAD='0000123' AND SEQUEN='0002'"},
    {.Nome = "KVCFER",
     .Trata = &FuncionarioHistorico::Trata_KVCFER,
     .AnoRef = "2023",
     .Sequen = "0002",
     .Tabela = "KVCFER",
     .Chaves = "ANOREF, SEQUEN",
     .Valores = "'2023', '0002'",
     .Vizinho = "'2023', '0001'",
     .Colunas = "INIAQU, DIAFER, VALHRS, NAOFER",
     .Dados = "'2023-01-10', '30', 12.5, 'NAO'",
     .Mudanca = "DIAFER='20'",
     .Consulta = "ANOREF, SEQUEN, INIAQU, DIAFER, VALHRS, NAOFER",
     .Inserido = "2023|0002|10/01/2023|30|12,50|NAO",
     .Alterado = "2023|0002|10/01/2023|20|12,50|NAO",
     .Update = "UPDATE KVCFER  SET DIAFER='20' WHERE CODEMP='0001' AND CODCAD='0000123' AND "
               "ANOREF='2023' AND SEQUEN='0002'",
     .Condicao = "CODEMP='0001' AND CODCAD='0000123' AND ANOREF='2023' AND SEQUEN='0002'"},
    {.Nome = "KVCFUN",
     .Trata = &FuncionarioHistorico::Trata_KVCFUN,
     .AnoMes = "2024-03",
     .CodFol = "01",
     .Tabela = "KVCFUN",
     .Chaves = "ANOMES, CODFOL",
     .Valores = "'2024-03', '01'",
     .Vizinho = "'2024-03', '00'",
     .Colunas = "IDENTI, CODCRG1, DESCRG1, CODCRG2",
     .Dados = "'F', '10', 'ANALISTA', '99'",
     .Mudanca = "DESCRG1='ANALISTA SR'",
     .Consulta = "ANOMES, CODFOL, IDENTI, CODFUN, DESFUN, NUMCBO",
     .Inserido = "2024-03|01|F|10|ANALISTA|252105",
     .Alterado = "2024-03|01|F|10|ANALISTA SR|252105",
     .Update = "UPDATE KVCFUN  SET DESFUN='ANALISTA SR' WHERE CODEMP='0001' AND "
               "CODCAD='0000123' AND ANOMES='2024-03' AND CODFOL='01'",
     .Condicao = "CODEMP='0001' AND CODCAD='0000123' AND ANOMES='2024-03' AND CODFOL='01'"},
    {.Nome = "KVCSAL",
     .Trata = &FuncionarioHistorico::Trata_KVCSAL,
     .AnoMes = "2024-03",
     .CodFol = "01",
     .Tabela = "KVCSAL",
     .Chaves = "ANOMES, CODFOL",
     .Valores = "'2024-03', '01'",
     .Vizinho = "'2024-03', '00'",
     .Colunas = "IDENTI, TIPSL1, VALSL1, TIPAJU, DESAJU",
     .Dados = "'S', '1', 2500.5, '2', 'DISSIDIO'",
     .Mudanca = "VALSL1=2600",
     .Consulta = "ANOMES, CODFOL, IDENTI, TIPSAL, VALSAL, TIPAJU, DESAJU",
     .Inserido = "2024-03|01|S|1|2500,50|2|DISSIDIO",
     .Alterado = "2024-03|01|S|1|2600,00|2|DISSIDIO",
     .Update = "UPDATE KVCSAL  SET VALSAL='2600,00' WHERE CODEMP='0001' AND CODCAD='0000123' "
               "AND ANOMES='2024-03' AND CODFOL='01'",
     .Condicao = "CODEMP='0001' AND CODCAD='0000123' AND ANOMES='2024-03' AND CODFOL='01'"},
    {.Nome = "KVCLOT",
     .Trata = &FuncionarioHistorico::Trata_KVCLOT,
     .AnoMes = "2024-03",
     .CodFol = "01",
     .Tabela = "KVCLOT",
     .Chaves = "ANOMES, CODFOL",
     .Valores = "'2024-03', '01'",
     .Vizinho = "'2024-03', '00'",
     .Colunas = "IDENTI, CODDEP, CODTOM",
     .Dados = "'L', '0010', '0003'",
     .Mudanca = "CODDEP='0020'",
     .Consulta = "ANOMES, CODFOL, IDENTI, CODDEP, CODSET, CODTOM",
     .Inserido = "2024-03|01|L|0010||0003",
     .Alterado = "2024-03|01|L|0020||0003",
     .Update = "UPDATE KVCLOT  SET CODDEP='0020' WHERE CODEMP='0001' AND CODCAD='0000123' AND "
               "ANOMES='2024-03' AND CODFOL='01'",
     .Condicao = "CODEMP='0001' AND CODCAD='0000123' AND ANOMES='2024-03' AND CODFOL='01'"},
    // The same item under another payroll of the period is another record.
    {.Nome = "KVCSIN",
     .Trata = &FuncionarioHistorico::Trata_KVCSIN,
     .AnoMes = "2024-03",
     .CodFol = "01",
     .CodVer = "0150",
     .Tabela = "KVCSIN",
     .Chaves = "ANOMES, CODFOL, CODVER",
     .Valores = "'2024-03', '01', '0150'",
     .Vizinho = "'2024-03', '00', '0150'",
     .Colunas = "NOMVER, VALVER, DATDES, CODSIN",
     .Dados = "'CONTRIB', 35.2, '2024-03-05', '0001'",
     .Mudanca = "VALVER=40",
     .Consulta = "ANOMES, CODFOL, CODVER, NOMVER, VALVER, DATDES, CODSIN",
     .Inserido = "2024-03|01|0150|CONTRIB|35,20|05/03/2024|0001",
     .Alterado = "2024-03|01|0150|CONTRIB|40,00|05/03/2024|0001",
     .Update = "UPDATE KVCSIN  SET VALVER='40,00' WHERE CODEMP='0001' AND CODCAD='0000123' AND "
               "ANOMES='2024-03' AND CODFOL='01' AND CODVER='0150'",
     .Condicao = "CODEMP='0001' AND CODCAD='0000123' AND ANOMES='2024-03' AND CODFOL='01' AND "
                 "CODVER='0150'"},
    // CONALQ stays in the payroll: the portal has no such column.
    {.Nome = "KVCGPS",
     .Trata = &FuncionarioHistorico::Trata_KVCGPS,
     .AnoMes = "2024-03",
     .CodFol = "01",
     .Tabela = "KVCGPS",
     .Chaves = "ANOMES, CODFOL",
     .Valores = "'2024-03', '01'",
     .Vizinho = "'2024-03', '00'",
     .Colunas = "CODREC, INSBAS, INSALQ, CONALQ",
     .Dados = "'2100', 3000, 8, 20",
     .Mudanca = "TOTGPS=240",
     .Consulta = "ANOMES, CODFOL, CODREC, INSBAS, INSALQ, TOTGPS",
     .Inserido = "2024-03|01|2100|3000,00|8,00|",
     .Alterado = "2024-03|01|2100|3000,00|8,00|240,00",
     .Update = "UPDATE KVCGPS  SET TOTGPS='240,00' WHERE CODEMP='0001' AND CODCAD='0000123' AND "
               "ANOMES='2024-03' AND CODFOL='01'",
     .Condicao = "CODEMP='0001' AND CODCAD='0000123' AND ANOMES='2024-03' AND CODFOL='01'"},
    {.Nome = "KVCRES",
     .Trata = &FuncionarioHistorico::Trata_KVCRES,
     .AnoMes = "2024-03",
     .CodFol = "01",
     .Tabela = "KVCRES",
     .Chaves = "ANOMES, CODFOL",
     .Valores = "'2024-03', '01'",
     .Vizinho = "'2024-03', '00'",
     .Colunas = "DATDEM, CAUDEM, LIQRES, PERPEN, QMSBHR",
     .Dados = "'2024-03-20', '01', 1500.75, 12.5, 'S'",
     .Mudanca = "CAUDEM='02'",
     .Consulta = "ANOMES, CODFOL, DATDEM, CAUDEM, LIQRES, PERPEN, QMSBHR",
     .Inserido = "2024-03|01|20/03/2024|01|1500,75|12,50|S",
     .Alterado = "2024-03|01|20/03/2024|02|1500,75|12,50|S",
     .Update = "UPDATE KVCRES  SET CAUDEM='02' WHERE CODEMP='0001' AND CODCAD='0000123' AND "
               "ANOMES='2024-03' AND CODFOL='01'",
     .Condicao = "CODEMP='0001' AND CODCAD='0000123' AND ANOMES='2024-03' AND CODFOL='01'"},
};

// Joins the open connections of HistoricoBase with one Caso per run, so each table starts from new
// databases and counters.
class HistoricoTabelaTest : public HistoricoBase, public ::testing::WithParamInterface<Caso> {
  protected:
    // The company's position table in effect for the period holds the CBO of position 10.
    void DadosEmpresa() {
        // Position 10 exists in tables 0007 and 0008 with different CBOs. The company's period row
        // names 0007, so 252105 must reach the portal; 999999 would mean that the look-up ignored
        // the table code. Only the KVCFUN case reads a CBO back.
        Dados({"INSERT INTO KVTEMP2 (CODEMP, ANOMES, TABFNC) VALUES ('0001', '2024-01', '0007')",
               "INSERT INTO KVTCRG (TABCRG, CODCRG, NUMCBO) VALUES ('0007', '10', '252105')",
               "INSERT INTO KVTCRG (TABCRG, CODCRG, NUMCBO) VALUES ('0008', '10', '999999')"});
    }
};

// Four calls on one record, and each depends on the state the former left: the insert gives the
// unchanged call something to compare, and the update and delete need that portal row to exist.
TEST_P(HistoricoTabelaTest, InsertUnchangedUpdateAndDeleteFollowTheSourceRecord) {
    const Caso& c = GetParam();
    DadosEmpresa();
    Ctx().AnoMes = c.AnoMes;
    Ctx().CodFol = c.CodFol;
    Ctx().AnoRef = c.AnoRef;
    Ctx().Sequen = c.Sequen;
    Ctx().CodVer = c.CodVer;
    const std::string tabela = c.Tabela;
    const std::string chaves = std::string("CODEMP, CODCAD, ") + c.Chaves;
    // The neighbour has keys and no data, and sorts before the queued record. A routine that took
    // the employee's first row instead of locating its own would send blanks and fail the check on
    // the inserted data.
    Dados({"INSERT INTO " + tabela + " (" + chaves + ", " + c.Colunas + ") VALUES (" + kEmpresa +
               ", " + c.Valores + ", " + c.Dados + ")",
           "INSERT INTO " + tabela + " (" + chaves + ") VALUES (" + kEmpresa + ", " + c.Vizinho +
               ")"});
    // A portal row of another record of the employee, which no call may touch.
    Portal({"INSERT INTO " + tabela + " (" + chaves + ") VALUES (" + kEmpresa + ", " + c.Vizinho +
            ")"});
    // Looks at the queued record alone, so an empty result after the delete means this row is
    // gone, whatever else the table holds.
    const std::string consulta =
        "SELECT " + std::string(c.Consulta) + " FROM " + tabela + " WHERE " + c.Condicao;
    // Counts the rows outside the condition. Exactly one was placed there, so a lost neighbour
    // gives 0 and a row written under a wrong key gives 2.
    const std::string vizinho =
        "SELECT COUNT(*) FROM " + tabela + " WHERE NOT (" + c.Condicao + ")";
    // Adds the extra statement of the leave case after the others, since the accident details are
    // handled once the leave itself is done. For the other tables the list comes back unchanged.
    auto com = [&](Esperado e) {
        if (*c.Companheiro) e.push_back(c.Companheiro);
        return e;
    };

    auto p = Chama(c.Trata);
    EXPECT_FALSE(p.ExcluiFila) << "an insert keeps the queue row for the next run";
    EXPECT_EQ(p.Incluidos, 1);
    // Stops the test here when nothing was sent, because the next check indexes the first
    // statement.
    ASSERT_FALSE(p.Comandos.empty());
    // rfind with position 0 can match only at the start, so this is a prefix test. It fixes the
    // table and the key columns and leaves the long rest of the column list to the read-back
    // below.
    EXPECT_EQ(p.Comandos[0].rfind("INSERT INTO " + tabela + " (" + chaves + ", ", 0), 0u)
        << p.Comandos[0];
    EXPECT_EQ(NoPortal(consulta), Esperado{c.Inserido}) << "the queued record's own data";

    // No data was touched in between. This is how a queue row normally ends: the run after the
    // insert finds both sides equal and leaves ExcluiFila true.
    p = Chama(c.Trata);
    EXPECT_TRUE(p.ExcluiFila);
    EXPECT_EQ(p.Incluidos + p.Alterados, 0);
    EXPECT_EQ(p.Comandos, com({})) << "nothing changed, nothing written";

    Dados({"UPDATE " + tabela + " SET " + c.Mudanca + " WHERE " + c.Condicao});
    p = Chama(c.Trata);
    EXPECT_FALSE(p.ExcluiFila);
    EXPECT_EQ(p.Alterados, 1);
    // An update is followed by a COMMIT and, like an insert, keeps the queue row. For the leave
    // the delete of the details comes after that COMMIT.
    EXPECT_EQ(p.Comandos, com({c.Update, "COMMIT"}));
    EXPECT_EQ(NoPortal(consulta), Esperado{c.Alterado});

    // Removes the record from the payroll alone; the routine has to notice that the source is gone
    // and delete the portal row.
    Dados({"DELETE FROM " + tabela + " WHERE " + c.Condicao});
    p = Chama(c.Trata);
    EXPECT_TRUE(p.ExcluiFila) << "a delete alone lets the queue row go";
    // Unlike the insert and the update, the delete is not followed by a COMMIT in the trace.
    EXPECT_EQ(p.Comandos, com({"DELETE FROM " + tabela + " WHERE " + c.Condicao}));
    EXPECT_TRUE(NoPortal(consulta).empty());
    EXPECT_EQ(NoPortal(vizinho), Esperado{"1"}) << "the other record's row stays";
}

// The generator names each test after its table, so a failure reads KVCSAL rather than an index.
INSTANTIATE_TEST_SUITE_P(Tabelas, HistoricoTabelaTest, ::testing::ValuesIn(kCasos),
                         [](const auto& info) { return std::string(info.param.Nome); });

// ---- experience contracts: each sequence gets its own contract ----------------------------

TEST_F(HistoricoBase, EachExperienceSequenceGetsItsOwnContract) {
    // Both contracts differ in each data column, so a mix-up of sequences shows in the text as
    // well as in the number of days.
    Dados({"INSERT INTO KVCEXP (CODEMP, CODCAD, SEQUEN, IDENTI, QUADIA) VALUES (" +
               std::string(kEmpresa) + ", '0001', 'PRIMEIRO', '45')",
           "INSERT INTO KVCEXP (CODEMP, CODCAD, SEQUEN, IDENTI, QUADIA) VALUES (" +
               std::string(kEmpresa) + ", '0002', 'SEGUNDO', '90')",
           // Another employee whose contracts sort between: never this employee's data.
           "INSERT INTO KVCEXP (CODEMP, CODCAD, SEQUEN, IDENTI) VALUES ('0001', '0000124', "
           "'0002', 'OUTRO')"});
    // The later sequence is called first, so going through the contracts in table order would give
    // wrong data. 0003 exists on neither side and must add no row.
    for (const char* s : {"0002", "0001", "0003"}) {
        Ctx().Sequen = s;
        Chama(&FuncionarioHistorico::Trata_KVCEXP);
    }
    // The select has no employee condition, so a row written for 0000124 would turn up here.
    EXPECT_EQ(NoPortal("SELECT CODCAD, SEQUEN, IDENTI, QUADIA FROM KVCEXP ORDER BY SEQUEN"),
              (Esperado{"0000123|0001|PRIMEIRO|45", "0000123|0002|SEGUNDO|90"}));
}

// ---- leaves: the leave, then its accident details ----------------------------------------

TEST_F(HistoricoBase, LeaveWithoutAccidentDetailsDeletesOnlyThatSequencesDetails) {
    // The leave exists in the payroll while its accident details do not, so a single call inserts
    // into one table and deletes from the other.
    Ctx().Sequen = "0002";
    Dados({"INSERT INTO KVCAFA (CODEMP, CODCAD, SEQUEN, MOTIVO) VALUES (" + std::string(kEmpresa) +
           ", '0002', 'GRIPE')"});
    // Old details for the queued sequence and for another one: the delete has to be limited by
    // SEQUEN, not just by employee.
    Portal({"INSERT INTO KVCAFA2 (CODEMP, CODCAD, SEQUEN, LOCACI) VALUES (" +
                std::string(kEmpresa) + ", '0002', 'VELHO')",
            "INSERT INTO KVCAFA2 (CODEMP, CODCAD, SEQUEN, LOCACI) VALUES (" +
                std::string(kEmpresa) + ", '0001', 'OUTRA')"});
    auto p = Chama(&FuncionarioHistorico::Trata_KVCAFA);
    // The insert of the leave decides: the delete of the details in the same call does not let the
    // queue row go.
    EXPECT_FALSE(p.ExcluiFila);
    EXPECT_EQ(p.Incluidos, 1);
    EXPECT_EQ(NoPortal("SELECT SEQUEN, MOTIVO FROM KVCAFA"), Esperado{"0002|GRIPE"});
    EXPECT_EQ(NoPortal("SELECT SEQUEN, LOCACI FROM KVCAFA2"), Esperado{"0001|OUTRA"});
}

// The reverse situation: a missing leave must not end the routine, because details may still have
// to be sent for that sequence.
TEST_F(HistoricoBase, AccidentDetailsWithoutTheLeaveAreWrittenAndTheLeaveRowGoes) {
    Ctx().Sequen = "0002";
    Dados({"INSERT INTO KVCAFA2 (CODEMP, CODCAD, SEQUEN, TIPCAT, DIAACI, LOCACI, DATEMI) VALUES (" +
           std::string(kEmpresa) + ", '0002', '1', '2024-02-09', 'OBRA', '2024-02-12')"});
    Portal({"INSERT INTO KVCAFA (CODEMP, CODCAD, SEQUEN, MOTIVO) VALUES (" + std::string(kEmpresa) +
            ", '0002', 'VELHO')"});
    auto p = Chama(&FuncionarioHistorico::Trata_KVCAFA);
    // Here too the insert outweighs the delete made before it, so the row waits for one more run.
    EXPECT_FALSE(p.ExcluiFila);
    // The count is asserted before the statements are indexed. The leave's delete comes first,
    // then the insert of the details.
    ASSERT_EQ(p.Comandos.size(), 3u);
    EXPECT_EQ(p.Comandos[0],
              "DELETE FROM KVCAFA WHERE CODEMP='0001' AND CODCAD='0000123' AND SEQUEN='0002'");
    EXPECT_EQ(p.Comandos[1].rfind("INSERT INTO KVCAFA2 (CODEMP, CODCAD, SEQUEN, TIPCAT, APOSEN, "
                                  "DIAACI, HORACI, ULTDIA, HOUAFA, LOCACI, ",
                                  0),
              0u)
        << p.Comandos[1];
    EXPECT_TRUE(NoPortal("SELECT * FROM KVCAFA").empty());
    // Both dates are converted on the way, 2024-02-09 to 09/02/2024, just as in the leave itself.
    EXPECT_EQ(NoPortal("SELECT SEQUEN, TIPCAT, DIAACI, LOCACI, DATEMI FROM KVCAFA2"),
              Esperado{"0002|1|09/02/2024|OBRA|12/02/2024"});
}

TEST_F(HistoricoBase, LeaveTheAccessorCannotFindEndsTheRoutineBeforeTheDetails) {
    // The payroll's select pads the blank away, the accessor's locate does not.
    Ctx().Sequen = "002 ";
    // Stored as '002', while the key asked for is '002' with a blank behind it. The select
    // therefore reports a leave that the accessor then fails to locate.
    Dados({"INSERT INTO KVCAFA (CODEMP, CODCAD, SEQUEN, MOTIVO) VALUES (" + std::string(kEmpresa) +
           ", '002', 'GRIPE')"});
    // Details that exist on the portal alone would normally be deleted; their survival proves that
    // the routine stopped before reaching them.
    Portal({"INSERT INTO KVCAFA2 (CODEMP, CODCAD, SEQUEN, LOCACI) VALUES (" +
            std::string(kEmpresa) + ", '002', 'MANTIDO')"});
    auto p = Chama(&FuncionarioHistorico::Trata_KVCAFA);
    // Still true because Chama set it and the routine left without changing it, so the queue row
    // would go although nothing was sent.
    EXPECT_TRUE(p.ExcluiFila);
    EXPECT_TRUE(p.Comandos.empty());
    EXPECT_TRUE(NoPortal("SELECT * FROM KVCAFA").empty());
    EXPECT_EQ(NoPortal("SELECT LOCACI FROM KVCAFA2"), Esperado{"MANTIDO"});
}

// ---- cancelled calculations ---------------------------------------------------------------

constexpr const char* kExclusaoFerias =
    "DELETE FROM KVCFER WHERE CODEMP='0001'  AND  CODCAD='0000123'  AND  ANOREF='2023'  AND  "
    "SEQUEN='0002'";
// The same keys as in the statement above, but with single blanks around AND. The spacing tells
// the two deletes apart: the double-blank form belongs to the cancellation, this one to the
// ordinary delete of a missing record.
constexpr const char* kCondicaoFerias =
    "CODEMP='0001' AND CODCAD='0000123' AND ANOREF='2023' AND SEQUEN='0002'";

// For queue rows that report a calculation as cancelled. The portal copy is deleted first, and
// what follows depends on the table: a vacation may be sent again, a rescission is not.
class CanceladoTest : public HistoricoBase {
  protected:
    // The year and the sequence are given twice, as queue codes 4 and 5 and as the routine's own
    // keys. A real queue row such as 3090, 2023, 0002 supplies the same values to both, so keep
    // the pairs equal.
    void Ferias() {
        Ctx().CalculoCancelado = true;
        Ctx().Codigo4 = "2023";
        Ctx().Codigo5 = "0002";
        Ctx().AnoRef = "2023";
        Ctx().Sequen = "0002";
    }
};

// The vacation is still in the payroll, merely no longer calculated, so the portal must end up
// with the payroll's version.
TEST_F(CanceladoTest, CancelledVacationIsInsertedAgainAtOnceAndThenLeftAlone) {
    Ferias();
    Dados({"INSERT INTO KVCFER (CODEMP, CODCAD, ANOREF, SEQUEN, DIAFER, SITUAC) VALUES (" +
           std::string(kEmpresa) + ", '2023', '0002', '30', 'PROGRAMADA')"});
    Portal({"INSERT INTO KVCFER (CODEMP, CODCAD, ANOREF, SEQUEN, DIAFER, SITUAC) VALUES (" +
            std::string(kEmpresa) + ", '2023', '0002', '30', 'CALCULADA')"});

    auto p = Chama(&FuncionarioHistorico::Trata_KVCFER);
    // Delete, insert and COMMIT, in this order. The size is asserted because the checks below
    // index the list.
    ASSERT_EQ(p.Comandos.size(), 3u);
    EXPECT_EQ(p.Comandos[0], kExclusaoFerias);
    EXPECT_EQ(
        p.Comandos[1].rfind("INSERT INTO KVCFER (CODEMP, CODCAD, ANOREF, SEQUEN, INIAQU, ", 0), 0u)
        << p.Comandos[1];
    EXPECT_EQ(p.Comandos[2], "COMMIT");
    // The status differs between the sides, CALCULADA against PROGRAMADA, yet this counts as an
    // insert and not an update, because the old row was deleted before the comparison.
    EXPECT_EQ(p.Incluidos, 1);
    EXPECT_EQ(p.Alterados, 0);
    EXPECT_FALSE(p.ExcluiFila);
    EXPECT_EQ(NoPortal("SELECT ANOREF, SEQUEN, DIAFER, SITUAC FROM KVCFER"),
              Esperado{"2023|0002|30|PROGRAMADA"});

    // The same queue row in the next run: the portal already holds the record.
    p = Chama(&FuncionarioHistorico::Trata_KVCFER);
    // Chama renews only ExcluiFila, so this call starts from the context the first one left. A
    // second delete here would make the row go round the queue again with each run.
    EXPECT_TRUE(p.Comandos.empty());
    EXPECT_TRUE(p.ExcluiFila) << "the row leaves the queue";
    EXPECT_EQ(NoPortal("SELECT ANOREF, SEQUEN, DIAFER, SITUAC FROM KVCFER"),
              Esperado{"2023|0002|30|PROGRAMADA"});
}

TEST_F(CanceladoTest, CancelledVacationGoneFromThePayrollStaysDeleted) {
    Ferias();
    Portal({"INSERT INTO KVCFER (CODEMP, CODCAD, ANOREF, SEQUEN, DIAFER) VALUES (" +
            std::string(kEmpresa) + ", '2023', '0002', '30')"});
    auto p = Chama(&FuncionarioHistorico::Trata_KVCFER);
    // Two deletes for one record: the cancellation sends the first, and the second follows because
    // the payroll has no such vacation. The second finds nothing left to remove.
    EXPECT_EQ(p.Comandos, (Esperado{kExclusaoFerias,
                                    std::string("DELETE FROM KVCFER WHERE ") + kCondicaoFerias}));
    EXPECT_TRUE(p.ExcluiFila);
    EXPECT_TRUE(NoPortal("SELECT * FROM KVCFER").empty());
}

// A rescission still in the payroll is tried as well as one that is gone; both must give the same
// single delete.
TEST_F(CanceladoTest, CancelledRescissionOnlyDeletesWhetherOrNotItStillExists) {
    for (bool existe : {true, false}) {
        SCOPED_TRACE(existe ? "record still in the payroll" : "record gone");
        // The flag and the keys are assigned again in each pass, so the second pass does not
        // depend on what the first call left in the context.
        Ctx().CalculoCancelado = true;
        Ctx().Codigo4 = "2024-03";
        Ctx().Codigo5 = "01";
        Ctx().AnoMes = "2024-03";
        Ctx().CodFol = "01";
        // Clears the record of the first pass; without this the second pass would not test a
        // missing one.
        Dados({"DELETE FROM KVCRES"});
        if (existe)
            Dados({"INSERT INTO KVCRES (CODEMP, CODCAD, ANOMES, CODFOL, CAUDEM) VALUES (" +
                   std::string(kEmpresa) + ", '2024-03', '01', '02')"});
        // A second rescission under payroll 02 of the same month shows that the delete also
        // respects CODFOL.
        Portal({"INSERT INTO KVCRES (CODEMP, CODCAD, ANOMES, CODFOL, CAUDEM) VALUES (" +
                    std::string(kEmpresa) + ", '2024-03', '01', '01')",
                "INSERT INTO KVCRES (CODEMP, CODCAD, ANOMES, CODFOL, CAUDEM) VALUES (" +
                    std::string(kEmpresa) + ", '2024-03', '02', '01')"});
        auto p = Chama(&FuncionarioHistorico::Trata_KVCRES);
        // The one statement is the cancellation's delete, recognisable by its double blanks.
        // Nothing is inserted even when the payroll still holds the record, unlike the vacation
        // above.
        EXPECT_EQ(p.Comandos,
                  Esperado{"DELETE FROM KVCRES WHERE CODEMP='0001'  AND  "
                           "CODCAD='0000123'  AND  ANOMES='2024-03'  AND  CODFOL='01'"});
        EXPECT_TRUE(p.ExcluiFila);
        EXPECT_EQ(NoPortal("SELECT ANOMES, CODFOL FROM KVCRES"), Esperado{"2024-03|02"});
        // The row of payroll 02 has survived, so it is removed before the next pass inserts the
        // same keys again.
        Portal({"DELETE FROM KVCRES"});
    }
}

// ---- the CBO of a position ----------------------------------------------------------------

TEST_F(HistoricoBase, PositionCboComesFromTheCompanysTableInEffect) {
    // The company changes from table 0007 to 0008 in June. Position 10 is in both with different
    // CBOs and position 11 in the newer alone, so each month shows which table was used.
    Dados({"INSERT INTO KVTEMP2 (CODEMP, ANOMES, TABFNC) VALUES ('0001', '2024-01', '0007')",
           "INSERT INTO KVTEMP2 (CODEMP, ANOMES, TABFNC) VALUES ('0001', '2024-06', '0008')",
           "INSERT INTO KVTCRG (TABCRG, CODCRG, NUMCBO) VALUES ('0007', '10', '252105')",
           "INSERT INTO KVTCRG (TABCRG, CODCRG, NUMCBO) VALUES ('0008', '10', '999999')",
           "INSERT INTO KVTCRG (TABCRG, CODCRG, NUMCBO) VALUES ('0008', '11', '111111')"});
    Ctx().CodFol = "01";

    // No position: no look-up at all.
    Ctx().AnoMes = "2024-04";
    // The position is an empty text and the record itself exists, so the row is still sent, with
    // CODFUN and NUMCBO blank.
    Dados({"INSERT INTO KVCFUN (CODEMP, CODCAD, ANOMES, CODFOL, CODCRG1) VALUES (" +
           std::string(kEmpresa) + ", '2024-04', '01', '')"});
    Chama(&FuncionarioHistorico::Trata_KVCFUN);
    // Has to be checked before the cases below: their look-ups open these two tables, after which
    // Active would no longer tell whether this call used them.
    EXPECT_FALSE(agente->Conexoes.KvmTab.kvtcrg.Active());
    EXPECT_FALSE(agente->Conexoes.KvmTab.kvtemp2.Active());

    struct {
        const char* AnoMes;
        const char* CodCrg;
        const char* Cbo;
    } const casos[] = {
        {"2024-03", "10", "252105"},  // table 0007 in effect
        {"2024-07", "10", "999999"},  // table 0008 from June
        {"2024-05", "11", ""},        // 11 is only in table 0008
    };
    // The month picks the latest period row not after it: 2024-05 still falls to 2024-01 and so to
    // table 0007, which lacks position 11. That case follows one that found 999999, so a CBO kept
    // from the former look-up would be noticed.
    for (const auto& c : casos) {
        Ctx().AnoMes = c.AnoMes;
        Dados({"INSERT INTO KVCFUN (CODEMP, CODCAD, ANOMES, CODFOL, CODCRG1) VALUES (" +
               std::string(kEmpresa) + ", '" + c.AnoMes + "', '01', '" + c.CodCrg + "')"});
        Chama(&FuncionarioHistorico::Trata_KVCFUN);
    }
    // Four rows, the one of 2024-04 without a position included, ordered by month rather than by
    // the order of the calls.
    EXPECT_EQ(NoPortal("SELECT ANOMES, CODFUN, NUMCBO FROM KVCFUN ORDER BY ANOMES"),
              (Esperado{"2024-03|10|252105", "2024-04||", "2024-05|11|", "2024-07|10|999999"}));
}

// ---- exact statement where the builder's order matters ------------------------------------

TEST_F(HistoricoBase, SalaryTypeIsWrittenBeforeTheValue) {
    // Covers the full insert text, where the table test compares just its beginning: column order,
    // the two blanks after Values and the comma in '2500,50'.
    Ctx().AnoMes = "2024-03";
    Ctx().CodFol = "01";
    Dados(
        {"INSERT INTO KVCSAL (CODEMP, CODCAD, ANOMES, CODFOL, IDENTI, TIPSL1, VALSL1, TIPAJU, "
         "DESAJU) VALUES (" +
         std::string(kEmpresa) + ", '2024-03', '01', 'S', '1', 2500.5, '2', 'DISSIDIO')"});
    auto p = Chama(&FuncionarioHistorico::Trata_KVCSAL);
    const std::string insert =
        "INSERT INTO KVCSAL (CODEMP, CODCAD, ANOMES, CODFOL, IDENTI, TIPSAL, VALSAL, TIPAJU, "
        "DESAJU) Values  ('0001', '0000123', '2024-03', '01', 'S', '1', '2500,50', '2', "
        "'DISSIDIO') ";
    // The context keeps the statement as it was built, with a closing blank, and the COMMIT sent
    // afterwards does not replace it.
    EXPECT_EQ(Ctx().CmdSQL, insert);
    // The trace shows statements trimmed.
    EXPECT_EQ(p.Comandos, (Esperado{insert.substr(0, insert.size() - 1), "COMMIT"}));
}

// ---- through the queue, as a run handles the employee's rows ----------------------------

class FilaHistoricoTest : public teste::GrupoTeste {
  protected:
    // Lists waiting rows by CODIG3 and CODIG4, record code and first key. There is one employee,
    // so CODIG2 is left out; a vacation shows its year but not its sequence.
    FilaHistoricoTest() : GrupoTeste("5", "CODIG3, CODIG4") {}
};

TEST_F(FilaHistoricoTest, QueuedHistoryRowsLeaveTheQueueOnceThePortalIsInStep) {
    // A std::string, because the inserts below join it to literals with +, which two character
    // pointers would not allow.
    const std::string emp = kEmpresa;
    programa.Dados.Executa(
        {"INSERT INTO KVTEMP (CODEMP, EXPWEB) VALUES ('0001', 'S')",
         "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES (" + emp + ", 'ANA')",
         "INSERT INTO KVCEXP (CODEMP, CODCAD, SEQUEN, IDENTI) VALUES (" + emp + ", '0001', 'A')",
         "INSERT INTO KVCEXP (CODEMP, CODCAD, SEQUEN, IDENTI) VALUES (" + emp + ", '0002', 'B')",
         "INSERT INTO KVCFER (CODEMP, CODCAD, ANOREF, SEQUEN, SITUAC) VALUES (" + emp +
             ", '2023', '0002', 'PROGRAMADA')",
         "INSERT INTO KVCRES (CODEMP, CODCAD, ANOMES, CODFOL, CAUDEM) VALUES (" + emp +
             ", '2024-03', '01', '02')"});
    // The portal starts with outdated copies of the vacation and the rescission, so the
    // cancellations have something to delete.
    programa.Portal.Executa(
        {"INSERT INTO KVCFER (CODEMP, CODCAD, ANOREF, SEQUEN, SITUAC) VALUES (" + emp +
             ", '2023', '0002', 'CALCULADA')",
         "INSERT INTO KVCRES (CODEMP, CODCAD, ANOMES, CODFOL, CAUDEM) VALUES (" + emp +
             ", '2024-03', '01', '01')"});
    Fila("FUN", {"0001", "0000123", "3070", "0001"});
    Fila("FUN", {"0001", "0000123", "3070", "0002"});
    // The sixth code, CNC, marks the calculation as cancelled. The dispatch turns it into the
    // state that the cancellation tests set by hand.
    Fila("FUN", {"0001", "0000123", "3090", "2023", "0002", "CNC"});
    Fila("FUN", {"0001", "0000123", "3150", "2024-03", "01", "CNC"});

    // Two contracts and one vacation make 3. The rescission adds none, because its cancellation
    // deletes without inserting.
    EXPECT_EQ(Roda().Incluidos, 3) << "two contracts, the cancelled vacation again";
    EXPECT_EQ(Portal("SELECT SEQUEN, IDENTI FROM KVCEXP ORDER BY SEQUEN"),
              (Esperado{"0001|A", "0002|B"}));
    EXPECT_EQ(Portal("SELECT SITUAC FROM KVCFER"), Esperado{"PROGRAMADA"});
    EXPECT_TRUE(Portal("SELECT * FROM KVCRES").empty());
    // Four rows were queued and three wait, among them the cancelled vacation, since it was
    // inserted again.
    EXPECT_EQ(FilaRestante(), (Esperado{"3070|0001", "3070|0002", "3090|2023"}))
        << "the rescission's delete lets its row go; the inserts stay one more run";

    // The rows are the same, CNC included, but this run must neither delete nor insert the
    // vacation again; it just confirms the portal and empties the queue.
    EXPECT_EQ(Roda().Incluidos, 0);
    EXPECT_EQ(agente->Contexto.QtdeAlterados, 0);
    EXPECT_TRUE(FilaRestante().empty());
    EXPECT_EQ(Portal("SELECT SITUAC FROM KVCFER"), Esperado{"PROGRAMADA"});
    // The registration was never queued; the rescission the queue called cancelled is still
    // in the payroll, so the check would bring it back.
    const std::string chave = " incluir CODEMP='0001' AND CODCAD='0000123'";
    // The employee's main record is in the payroll but had no 3010 row, so the portal lacks it.
    // The history rows were written without waiting for it.
    Diferenca("KVCCAD" + chave);
    Diferenca("KVCCAD2" + chave + " AND ANOMES='2024-03'");
    Diferenca("KVCCNJ" + chave);
    // The payroll still holds this rescission while the portal copy was deleted, which is the
    // expected end state of a cancellation and not a failed run.
    Diferenca("KVCRES" + chave + " AND ANOMES='2024-03' AND CODFOL='01'");
}

}  // namespace
}  // namespace kv
