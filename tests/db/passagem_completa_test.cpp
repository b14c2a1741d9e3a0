// kvnetw8 --verify and --resync on a generated payroll: the whole portal against the payroll,
// without the queue.
#include "mappings/passagem_completa.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fb/conexao.h"
#include "fb/parametros.h"
#include "shell/agente.h"
#include "shell/relogio.h"
#include "support/arquivos.h"
#include "support/banco_teste.h"
#include "support/programa_teste.h"
#include "support/xxumsg.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using teste::LeArquivo;
using teste::UltimaLinha;
using Despejo = std::map<std::string, std::multiset<std::string>>;

using Saida = teste::SaidaCompleta;

// "TABLE kind KEY" for every key listed under a table ("    incluir: CODBAN='237'").
std::set<std::string> Chaves(const std::string& saida) {
    // A table line sets the table that the key lines after it belong to. Because the result is a
    // set, comparing it with the expected keys catches a missing key as well as a surplus one.
    std::set<std::string> r;
    std::string tabela;
    for (const auto& l : Divide_Linhas(saida)) {
        if (l.starts_with("  KV")) {
            std::istringstream in(l);
            in >> tabela;
        } else if (l.starts_with("    ") && l.find(": ") != std::string::npos) {
            // For "    incluir: CODBAN='237'" the first ": " is at position 11, so substr(4, 7)
            // gives "incluir" and substr(13) the key. Under the line of KVTBCO the entry becomes
            // "KVTBCO incluir CODBAN='237'".
            const auto p = l.find(": ");
            r.insert(tabela + " " + l.substr(4, p - 4) + " " + l.substr(p + 2));
        }
    }
    return r;
}

// The numbers of a table's line: in step, insert, update, delete, out of reach.
std::vector<long> Contagem(const std::string& saida, const std::string& tabela) {
    // Gives an empty vector when the output has no line for the table. That is not the same as
    // five zeros, and GroupAndSinceLimitTheCheck depends on the difference.
    for (const auto& l : Divide_Linhas(saida)) {
        std::istringstream in(l);
        std::string nome;
        in >> nome;
        // The whole first word is compared, so asking for KVCCAD does not pick up the line of
        // KVCCAD2.
        if (!l.starts_with("  KV") || nome != tabela) continue;
        std::vector<long> n;
        for (long v; in >> v;) n.push_back(v);
        return n;
    }
    return {};
}

// A new folder for each test holds a generated program: the payroll in VardelD and VardelP, the
// portal in VardelN. Executa changes the databases directly, Roda runs the real program, and
// Despeja takes dumps to compare before and after.
class PassagemCompletaTest : public ::testing::Test {
  protected:
    // Expected counts rest on this number: 2 companies of 8 employees make 16 rows in KVCCAD.
    void SetUp() override { Gera(8); }

    // bench/gera.sh's payroll, 2 companies of `funcionarios` employees, in a new program folder.
    void Gera(int funcionarios) {
        // A test may call Gera again with another size, as AVerifyStoppedPartWayIsNoAnswer does
        // after SetUp, so the earlier program has to go first.
        fs::remove_all(Programa());
        const fs::path raiz = fs::path(KV_SCHEMA_DIR).parent_path();
        const std::string comando = "bash '" + (raiz / "bench" / "gera.sh").string() + "' '" +
                                    Programa().string() + "' 2 " + std::to_string(funcionarios) +
                                    " 300 >'" + (pasta_ / "gera.txt").string() + "' 2>&1";
        ASSERT_EQ(std::system(comando.c_str()), 0) << LeArquivo(pasta_ / "gera.txt");
    }

    fs::path Programa() const { return pasta_ / "programa"; }

    Saida Roda(const std::string& argumentos) {
        return teste::RodaKvnetw8(Programa(), argumentos + " /W", pasta_.Caminho());
    }

    Conexao Conecta(const std::string& banco) const {
        auto p = ParametrosConexao::DoArquivo(Programa() / (banco + ".INI"));
        // The login comes from the program's own INI file, but the database path is made absolute,
        // so the connection does not depend on the current folder.
        p.Define(param::Database, (Programa() / (banco + ".FDB")).string());
        Conexao c(p);
        c.Abrir();
        return c;
    }

    void Executa(const std::string& banco, const std::vector<std::string>& comandos) const {
        Conexao c = Conecta(banco);
        for (const auto& s : comandos) c.Executar(s);
    }

    std::string Um(const std::string& banco, const std::string& sql) const {
        Conexao c = Conecta(banco);
        Cursor r = c.Selecionar(sql);
        return r.Vazio() ? std::string() : r.Valor(0);
    }

    // Every row of every table of a database.
    Despejo Despeja(const std::string& banco) const {
        Conexao c = Conecta(banco);
        Despejo d;
        Cursor tabelas = c.Selecionar(
            "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND "
            "RDB$VIEW_BLR IS NULL ORDER BY 1");
        for (tabelas.First(); !tabelas.Vazio() && !tabelas.Eof(); tabelas.Next()) {
            const std::string t = tabelas.Valor(0);
            // Taking the reference here gives an empty table an entry too, so a table missing on
            // one side shows as a difference between two dumps.
            auto& linhas = d[t];
            Cursor r = c.Selecionar("SELECT * FROM " + t);
            for (r.First(); !r.Vazio() && !r.Eof(); r.Next()) {
                std::string l;
                // A "|" follows each value, in the column order of SELECT *, so a KVXRAC row reads
                // "99|SEM ORIGEM|"; Tira and the tests look rows up by this text. The query has no
                // ORDER BY, hence the multiset: row order does not matter, but repeated rows still
                // count.
                for (std::size_t i = 0; i < r.Colunas().size(); ++i) l += r.Valor(i) + "|";
                linhas.insert(l);
            }
        }
        return d;
    }
    Despejo Folha() const {
        Despejo d = Despeja("VardelD");
        // Without the "P." prefix, a table of VardelP would overwrite one of the same name from
        // VardelD.
        for (auto& [t, linhas] : Despeja("VardelP")) d["P." + t] = linhas;
        return d;
    }

    void EnfileiraTudo() {
        Executa("VardelD", {"DELETE FROM KVWNET", "INSERT INTO KVWNET SELECT * FROM BENCH_FILA"});
    }

    // The generated queue drained by --run, as the agent leaves it.
    void Drena() {
        EnfileiraTudo();
        // Allows for runs that leave rows behind: up to six are made, ending as soon as the queue
        // is empty. Rows still there after the sixth fail the check below.
        for (int i = 0; i < 6 && Um("VardelD", "SELECT COUNT(*) FROM KVWNET") != "0"; ++i)
            ASSERT_EQ(Roda("--run").codigo, 0);
        ASSERT_EQ(Um("VardelD", "SELECT COUNT(*) FROM KVWNET"), "0");
    }

    teste::PastaTemporaria pasta_{"kvpassagem"};
};

TEST_F(PassagemCompletaTest, ResyncLoadsAnEmptyPortalAfterWhichNothingIsLeftToWrite) {
    // The queue is filled before the payroll is dumped, so comparing Folha later also shows that
    // --resync took no row from it. The --run at the end then works through this same queue.
    EnfileiraTudo();
    const Despejo folha = Folha();
    ASSERT_EQ(Um("VardelN", "SELECT COUNT(*) FROM KVCCAD"), "0");

    const Saida carga = Roda("--resync");
    ASSERT_EQ(carga.codigo, 0) << carga.saida << carga.erros;
    EXPECT_TRUE(UltimaLinha(carga.saida).starts_with("Atualização OK - ")) << carga.saida;
    EXPECT_EQ(Contagem(carga.saida, "KVCCAD"), (std::vector<long>{0, 16, 0, 0, 0}));
    EXPECT_EQ(Um("VardelN", "SELECT COUNT(*) FROM KVCCAD"), "16");
    // The payroll, queue included, is as it was.
    EXPECT_EQ(Folha(), folha);

    const Saida confere = Roda("--verify");
    EXPECT_EQ(confere.codigo, 0) << confere.saida << confere.erros;
    EXPECT_TRUE(UltimaLinha(confere.saida).starts_with("Portal em dia - ")) << confere.saida;
    EXPECT_TRUE(Chaves(confere.saida).empty()) << confere.saida;

    // The whole queue, run now, finds every record in step.
    const Despejo portal = Despeja("VardelN");
    const Saida run = Roda("--run");
    ASSERT_EQ(run.codigo, 0) << run.erros;
    // The number of records processed is left open. What counts is that a full queue leads to no
    // write, because --resync and --run must build the same rows.
    EXPECT_TRUE(UltimaLinha(run.saida).ends_with(" Registros processados, 0 Inc, 0 Alt"))
        << run.saida;
    EXPECT_EQ(Despeja("VardelN"), portal);

    // The journal tells a resync from a run.
    const Saida historico = Roda("--history");
    EXPECT_NE(historico.saida.find("--resync"), std::string::npos) << historico.saida;
}

TEST_F(PassagemCompletaTest, VerifyNamesEveryDriftAndResyncRepairsIt) {
    Drena();
    // Records the queue never named are loaded too.
    ASSERT_EQ(Roda("--resync").codigo, 0);
    // The state the repair must bring back. The --verify that follows shows it is in step, so the
    // keys reported later come from the drifts below.
    const Despejo certo = Despeja("VardelN");
    ASSERT_EQ(Roda("--verify").codigo, 0);

    // Drena left the queue empty. It is filled again so that the payroll dump holds queue rows,
    // which --verify and --resync must leave in place.
    EnfileiraTudo();
    const Despejo folha = Folha();
    struct Desvio {
        const char* comando;
        const char* esperado;  // "TABLE kind KEY", nullptr: a row no mapping writes or deletes
    };
    // A row deleted from the portal must be reported as incluir, a changed one as alterar and an
    // added one as excluir. Some statements give less than the full key: the DELETE on KVCDEP
    // names CODEMP and CODCAD, and the report must add SEQUEN='0001'.
    const Desvio desvios[] = {
        {"DELETE FROM KVXSEX WHERE CODIGO='F'", "KVXSEX incluir CODIGO='F'"},
        {"UPDATE KVXCIV SET DESCRI='MUDADO' WHERE CODIGO='1'", "KVXCIV alterar CODIGO='1'"},
        {"INSERT INTO KVXRAC (CODIGO, DESCRI) VALUES ('99', 'SEM ORIGEM')", nullptr},
        {"DELETE FROM KVTBCO WHERE CODBAN='237'", "KVTBCO incluir CODBAN='237'"},
        {"UPDATE KVTCAU SET DESCRI='MUDADO' WHERE CODCAU='01'", "KVTCAU alterar CODCAU='01'"},
        {"INSERT INTO KVTAGE (CODBAN, CODAGE, DESCRI) VALUES ('999', '9999', 'SEM ORIGEM')",
         "KVTAGE excluir CODBAN='999' AND CODAGE='9999'"},
        {"UPDATE KVTDEP SET NOMINT='MUDADO' WHERE TABORG='0001' AND CODDEP='0001'",
         "KVTDEP alterar TABORG='0001' AND CODDEP='0001'"},
        {"INSERT INTO KVTSET (TABORG, CODSET, NOMINT) VALUES ('0001', '9999', 'SEM ORIGEM')",
         "KVTSET excluir TABORG='0001' AND CODSET='9999'"},
        {"DELETE FROM KVTEMP WHERE CODEMP='0002'", "KVTEMP incluir CODEMP='0002'"},
        {"DELETE FROM KVCDEP WHERE CODEMP='0001' AND CODCAD='000008'",
         "KVCDEP incluir CODEMP='0001' AND CODCAD='000008' AND SEQUEN='0001'"},
        {"UPDATE KVCEND SET BAIRRO='MUDADO' WHERE CODEMP='0001' AND CODCAD='000005'",
         "KVCEND alterar CODEMP='0001' AND CODCAD='000005'"},
        {"INSERT INTO KVCFER (CODEMP, CODCAD, ANOREF, SEQUEN) VALUES ('0001', '000001', '2019', "
         "'0009')",
         "KVCFER excluir CODEMP='0001' AND CODCAD='000001' AND ANOREF='2019' AND SEQUEN='0009'"},
        // An employee the payroll does not have: every row of it goes.
        {"INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '999999', 'SEM ORIGEM')",
         "KVCCAD excluir CODEMP='0001' AND CODCAD='999999'"},
        {"INSERT INTO KVCDOC (CODEMP, CODCAD) VALUES ('0001', '999999')",
         "KVCDOC excluir CODEMP='0001' AND CODCAD='999999'"},
        {"UPDATE KVMGPS SET NOMUSU='MUDADO' WHERE CODEMP='0001'",
         "KVMGPS alterar CODEMP='0001' AND CODNIV='01' AND ANOMES='2025-05' AND CODFOL='01' AND "
         "CODTOM='0000'"},
        {"DELETE FROM KVMPIS WHERE CODEMP='0002'",
         "KVMPIS incluir CODEMP='0002' AND CODNIV='01' AND ANOMES='2025-05' AND CODFOL='01' AND "
         "CODTOM='0000'"},
        {"INSERT INTO KVMSFP (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM) VALUES ('0001', '01', "
         "'2019-01', '01', '0000')",
         nullptr},
    };
    std::set<std::string> esperadas;
    for (const auto& d : desvios) {
        Executa("VardelN", {d.comando});
        if (d.esperado) esperadas.insert(d.esperado);
    }
    const Despejo desviado = Despeja("VardelN");

    const Saida confere = Roda("--verify");
    // Code 4 means differences that --resync can repair. Rows out of reach alone leave the code at
    // 0, as the last --verify of this test shows.
    EXPECT_EQ(confere.codigo, 4) << confere.saida << confere.erros;
    EXPECT_EQ(Chaves(confere.saida), esperadas) << confere.saida;
    EXPECT_TRUE(UltimaLinha(confere.saida).starts_with("Portal fora de dia - ")) << confere.saida;
    // Rows no mapping writes or deletes are reported as such.
    EXPECT_EQ(Contagem(confere.saida, "KVXRAC").back(), 1) << confere.saida;
    EXPECT_EQ(Contagem(confere.saida, "KVMSFP").back(), 1) << confere.saida;
    // Looking changes nothing, on either side.
    EXPECT_EQ(Despeja("VardelN"), desviado);
    EXPECT_EQ(Folha(), folha);

    const Saida repara = Roda("--resync");
    ASSERT_EQ(repara.codigo, 0) << repara.saida << repara.erros;
    EXPECT_EQ(Folha(), folha);
    // The portal is the repaired one again; the two rows out of reach stay.
    Despejo reparado = Despeja("VardelN");
    // Erasing a multiset by value returns how many equal rows it held, so this checks the row and
    // takes it out in one step.
    EXPECT_EQ(reparado["KVXRAC"].erase("99|SEM ORIGEM|"), 1u);
    // The added KVMSFP row sets just its key columns, so its full text is not spelled out. The
    // table is checked by row count, one more than before, and then replaced by the reference so
    // that the comparison below covers the other tables.
    EXPECT_EQ(reparado["KVMSFP"].size(), certo.at("KVMSFP").size() + 1);
    reparado["KVMSFP"] = certo.at("KVMSFP");
    EXPECT_EQ(reparado, certo);

    const Saida depois = Roda("--verify");
    EXPECT_EQ(depois.codigo, 0) << depois.saida << depois.erros;
}

// "AAAA-MM" of today, the month a pass stands in for a run of.
std::string MesCorrente() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char mes[16];
    std::strftime(mes, sizeof mes, "%Y-%m", &tm);
    return mes;
}

// Rows of a table whose text starts with `prefixo` ("0001|000004|"), taken out.
std::size_t Tira(Despejo& d, const std::string& tabela, const std::string& prefixo) {
    // A prefix ending in "|" matches a whole value: "0001|000004|" does not take a longer code
    // that starts with the same digits.
    auto& linhas = d[tabela];
    std::size_t n = 0;
    for (auto it = linhas.begin(); it != linhas.end();)
        if (it->starts_with(prefixo)) {
            // erase makes the old iterator invalid and returns the next one, so the loop steps
            // forward itself only when it keeps a row.
            it = linhas.erase(it);
            ++n;
        } else {
            ++it;
        }
    return n;
}

// Rows a run writes that no payroll record stands behind one to one: a contract row of a month
// only a queue row named, an employee without any contract record, a calculation gone.
TEST_F(PassagemCompletaTest, EveryRowARunWritesIsCheckedAndRepaired) {
    Drena();
    // This queue row names month 2025-07 for employee 0001/000002. The run writes a KVCCAD2 row
    // for that month, and the --resync after it has to keep the row.
    Executa(
        "VardelD",
        {"INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3010', '2025-07', '01', '')"});
    ASSERT_EQ(Roda("--run").codigo, 0);
    ASSERT_EQ(Roda("--resync").codigo, 0);
    // Not const, because rows whose payroll records are deleted below are later taken out of it.
    // What remains is the state the repair should reach.
    Despejo certo = Despeja("VardelN");
    ASSERT_EQ(Um("VardelN", "SELECT COUNT(*) FROM KVCCAD2 WHERE ANOMES='2025-07'"), "1");

    const std::string sem = "CODEMP='0002' AND CODCAD='000003'";
    Executa("VardelN", {"UPDATE KVCCAD2 SET HORMES='1:00', CODFUN='9999' WHERE CODEMP='0001' AND "
                        "CODCAD='000002' AND ANOMES='2025-07'"});
    // Deleted in the payroll alone: the portal still holds the results of employee 0001/000004,
    // which must now be reported as rows to delete.
    Executa("VardelD", {"DELETE FROM KVMBSS WHERE CODEMP='0001' AND CODCAD='000004'",
                        "DELETE FROM KVMFIN WHERE CODEMP='0001' AND CODCAD='000004'"});
    // The contract rows go on both sides, so those tables agree. A KVCCAD2 row is still expected
    // below, because a pass gives an employee without contract records one for the current month.
    for (const char* t : {"KVCCAD2", "KVCFUN", "KVCSAL", "KVCLOT"}) {
        Executa("VardelD", {std::string("DELETE FROM ") + t + " WHERE " + sem});
        Executa("VardelN", {std::string("DELETE FROM ") + t + " WHERE " + sem});
    }
    Executa("VardelN", {"DELETE FROM KVCCAD WHERE " + sem});
    // One entry of a calculation changed: one row to update, named by its key.
    const std::string entrada =
        Um("VardelN",
           "SELECT FIRST 1 'CODEMP=''' || CODEMP || ''' AND CODCAD=''' || CODCAD || ''' AND "
           "ANOMES=''' || ANOMES || ''' AND CODFOL=''' || CODFOL || ''' AND CODTOM=''' || CODTOM "
           "|| ''' AND ANOFER=''' || ANOFER || ''' AND SEQFER=''' || SEQFER || ''' AND "
           "SEQUEN=''' || SEQUEN || '''' FROM KVMFIN WHERE CODEMP='0002' AND CODCAD='000005' "
           "ORDER BY SEQUEN DESC");
    // The query builds entrada in the form in which --verify prints keys, so the same text serves
    // as the WHERE clause of the update and as the expected key.
    ASSERT_FALSE(entrada.empty());
    Executa("VardelN", {"UPDATE KVMFIN SET VALVER='1,23' WHERE " + entrada});

    const Saida confere = Roda("--verify");
    EXPECT_EQ(confere.codigo, 4) << confere.saida << confere.erros;
    // Keys are compared by name for KVCCAD and KVCCAD2, which share the prefix, and for any
    // alterar. The deletions in KVMBSS and KVMFIN are left to the counts further down.
    std::set<std::string> nomeadas;
    for (const auto& k : Chaves(confere.saida))
        if (k.starts_with("KVCCAD") || k.find(" alterar ") != std::string::npos) nomeadas.insert(k);
    EXPECT_EQ(nomeadas,
              (std::set<std::string>{
                  "KVCCAD2 alterar CODEMP='0001' AND CODCAD='000002' AND ANOMES='2025-07'",
                  "KVCCAD incluir " + sem,
                  "KVCCAD2 incluir " + sem + " AND ANOMES='" + MesCorrente() + "'",
                  "KVMFIN alterar " + entrada,
              }))
        << confere.saida;
    // Tira does two jobs here: it returns the number of KVMFIN deletions to expect, and it removes
    // from certo the rows the repair will delete.
    const std::size_t lancamentos = Tira(certo, "KVMFIN", "0001|000004|");
    ASSERT_GT(lancamentos, 0u);
    EXPECT_EQ(Contagem(confere.saida, "KVMBSS")[3], 1) << confere.saida;
    const std::vector<long> fin = Contagem(confere.saida, "KVMFIN");
    ASSERT_EQ(fin.size(), 5u) << confere.saida;
    EXPECT_EQ(std::vector<long>(fin.begin() + 1, fin.end()),
              (std::vector<long>{0, 1, static_cast<long>(lancamentos), 0}))
        << confere.saida;

    const Saida repara = Roda("--resync");
    ASSERT_EQ(repara.codigo, 0) << repara.saida << repara.erros;
    Despejo reparado = Despeja("VardelN");
    EXPECT_EQ(Tira(certo, "KVMBSS", "0001|000004|"), 1u);
    // The payroll no longer has these contract rows, so they leave the reference. The repaired
    // portal has one KVCCAD2 row in their place, for the current month, which is counted and
    // removed before the two dumps are compared.
    for (const char* t : {"KVCCAD2", "KVCFUN", "KVCSAL", "KVCLOT"}) Tira(certo, t, "0002|000003|");
    EXPECT_EQ(Tira(reparado, "KVCCAD2", "0002|000003|" + MesCorrente() + "|"), 1u);
    EXPECT_EQ(reparado, certo);
    EXPECT_EQ(Roda("--verify").codigo, 0);
}

TEST_F(PassagemCompletaTest, GroupAndSinceLimitTheCheck) {
    ASSERT_EQ(Roda("--resync").codigo, 0);
    Executa("VardelN", {"UPDATE KVCEND SET BAIRRO='MUDADO' WHERE CODEMP='0001'",
                        "DELETE FROM KVMBSS WHERE CODEMP='0002'"});

    // Only the reference tables: the employees' drift is not looked at.
    const Saida grupo1 = Roda("--verify --group 1");
    // Code 0 in spite of the drift, which lies outside group 1. The line of KVTBCO shows that the
    // group was checked, the absent line of KVCEND that the other was skipped.
    EXPECT_EQ(grupo1.codigo, 0) << grupo1.saida << grupo1.erros;
    EXPECT_FALSE(Contagem(grupo1.saida, "KVTBCO").empty()) << grupo1.saida;
    EXPECT_TRUE(Contagem(grupo1.saida, "KVCEND").empty()) << grupo1.saida;

    // Monthly results before the month named are left out; registration data never is.
    const Saida desde = Roda("--verify --group 5 --since 2025-06");
    EXPECT_EQ(desde.codigo, 4) << desde.saida << desde.erros;
    // The table has its line, but with zeros. With --since 2025-05 the same rows count as 8
    // inserts, so the month named is itself included.
    EXPECT_EQ(Contagem(desde.saida, "KVMBSS"), (std::vector<long>{0, 0, 0, 0, 0})) << desde.saida;
    EXPECT_EQ(Contagem(desde.saida, "KVCEND")[2], 8) << desde.saida;
    const Saida todos = Roda("--verify --group 5 --since 2025-05");
    EXPECT_EQ(Contagem(todos.saida, "KVMBSS")[1], 8) << todos.saida;

    // A month past 12, a year of two digits, SQL text behind a valid month, a group that is
    // refused, and --run together with --verify. The inner double quotes make the shell pass the
    // SQL text as one argument.
    for (const char* errado : {"--since 2025-13", "--since 25-01", "--since \"2025-01' OR '1'='1\"",
                               "--group 3", "--run --group 1"}) {
        const Saida s = Roda(std::string("--verify ") + errado);
        EXPECT_EQ(s.codigo, 3) << errado << s.erros;
    }
    // A second value would silently win over the first.
    for (const char* repetida :
         {"--group 5 --group 7", "--since 2025-01 --group 5 --since 2025-06"}) {
        const Saida s = Roda(std::string("--verify ") + repetida);
        EXPECT_EQ(s.codigo, 3) << repetida << s.erros;
        EXPECT_NE(s.erros.find("repetida"), std::string::npos) << s.erros;
    }
}

TEST_F(PassagemCompletaTest, RowsOfACompanyNotPublishedAreReportedAndNeverDeleted) {
    ASSERT_EQ(Roda("--resync").codigo, 0);
    const Despejo portal = Despeja("VardelN");
    // The company stays in the payroll but is no longer published. Its portal rows must move to
    // the out-of-reach count and not to excluir, or --resync would delete them.
    Executa("VardelD", {"UPDATE KVTEMP SET EXPWEB='N' WHERE CODEMP='0002'"});

    const Saida confere = Roda("--verify");
    EXPECT_EQ(confere.codigo, 0) << confere.saida << confere.erros;
    EXPECT_TRUE(Chaves(confere.saida).empty()) << confere.saida;
    // In step and out of reach: the company's 8 employees, its company row, its movements.
    EXPECT_EQ(Contagem(confere.saida, "KVCCAD"), (std::vector<long>{8, 0, 0, 0, 8}));
    EXPECT_EQ(Contagem(confere.saida, "KVTEMP"), (std::vector<long>{1, 0, 0, 0, 1}));
    EXPECT_EQ(Contagem(confere.saida, "KVMGPS"), (std::vector<long>{1, 0, 0, 0, 1}));

    ASSERT_EQ(Roda("--resync").codigo, 0);
    EXPECT_EQ(Despeja("VardelN"), portal);
}

// A check stopped part-way cannot say the portal is in step, even when it is.
TEST_F(PassagemCompletaTest, AVerifyStoppedPartWayIsNoAnswer) {
    // 300 employees in place of 16, to give the signal time to arrive while the check is still
    // running.
    Gera(150);
    ASSERT_EQ(Roda("--resync").codigo, 0);
    const auto saida = pasta_ / "verify.txt";
    const auto erros = pasta_ / "verify-erros.txt";
    // Roda would return only after the program has ended, and the test needs the process id while
    // it runs. The wait for the title is bounded at 600 times 20 ms, about 12 seconds.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The redirected descriptors survive execl, so the program writes into these files. The
        // _exit(127) is reached only if execl fails, and skips the exit handlers copied from the
        // test process.
        std::freopen(erros.c_str(), "w", stderr);
        std::freopen(saida.c_str(), "w", stdout);
        ::execl(KV_BINARY, KV_BINARY, "--verify", "/W", "--folder", Programa().c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The employees' group on stderr: the check is under way.
    for (int i = 0; i < 600 && LeArquivo(erros).find("Atualizando Cadastro") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid, SIGTERM);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(estado), 5) << LeArquivo(saida) << LeArquivo(erros);
    EXPECT_TRUE(UltimaLinha(LeArquivo(saida)).starts_with("Atualização cancelada"))
        << LeArquivo(saida);
    EXPECT_EQ(LeArquivo(saida).find("Portal em dia"), std::string::npos) << LeArquivo(saida);
}

// What one pass decides, table by table: counts and keys.
std::map<std::string, std::string> Decisoes(const Conferencia& c) {
    std::map<std::string, std::string> r;
    for (const auto& [tabela, t] : c.Tabelas()) {
        std::string d = std::to_string(t.EmDia) + "/" + std::to_string(t.Incluir) + "/" +
                        std::to_string(t.Alterar) + "/" + std::to_string(t.Excluir) + "/" +
                        std::to_string(t.ForaDoAlcance());
        // Keys are added in the order of their lists, so two passes must agree on the order as
        // well as on the keys.
        for (const auto* v : {&t.ChavesIncluir, &t.ChavesAlterar, &t.ChavesExcluir})
            for (const auto& k : *v) d += " " + k;
        r[tabela] = d;
    }
    return r;
}

TEST_F(PassagemCompletaTest, EmployeesReadInBlocksTakeTheDecisionsOfOnePart) {
    ASSERT_EQ(Roda("--resync").codigo, 0);
    // Employees the payroll does not have, before the first, between two and after the last
    // registration of a company, and a record gone in several blocks.
    Executa("VardelN", {"INSERT INTO KVCCAD (CODEMP, CODCAD) VALUES ('0001', '000000')",
                        "INSERT INTO KVCCAD (CODEMP, CODCAD) VALUES ('0001', '0000035')",
                        "INSERT INTO KVCDOC (CODEMP, CODCAD) VALUES ('0001', '999999')",
                        "DELETE FROM KVCEND WHERE CODCAD IN ('000001', '000004', '000008')"});
    // The configuration names its databases relative to the program folder, as the program
    // reads them from there.
    const fs::path antes = fs::current_path();
    fs::current_path(Programa());
    // Runs the export inside the test process, because the block size is set on the object. A new
    // agent and Conferencia per call keep the counts of one pass out of the next.
    const auto passagem = [this](std::size_t porBloco) {
        RelogioFixo relogio{DataHora{2025, 6, 2, 10, 0, 0}};
        ApresentadorRoteiro roteiro;
        Mensagens mensagens{roteiro};
        Agente agente(relogio, mensagens, Programa().string(), "\\W");
        agente.Janela.FormActivate();
        // The three passes must find the same drift. If the first repaired it, the next would
        // differ for a reason other than the block size.
        agente.Atualizacao.DefineSimulacao(true);
        agente.Atualizacao.Eventos.DeixaDeObservar(&agente.Diario);
        Conferencia conferencia;
        PassagemCompleta p(agente.Export, {}, &conferencia);
        p.FuncionariosPorBloco = porBloco;
        agente.Export.Fonte = &p;
        agente.Export.Confere = &conferencia;
        agente.Export.SoGrupo = "5";
        agente.Atualizacao.Atualiza_NET();
        EXPECT_EQ(agente.Atualizacao.Resultado(), ResultadoAtualizacao::OK);
        return Decisoes(conferencia);
    };
    // 2000 is far above the 16 employees, so this pass takes them in one block and serves as the
    // reference. Blocks of 3 do not divide 8 or 16 evenly, and blocks of 1 put a boundary after
    // every employee.
    const auto inteiro = passagem(2000);
    const auto tres = passagem(3);
    const auto um = passagem(1);
    fs::current_path(antes);
    EXPECT_EQ(tres, inteiro);
    EXPECT_EQ(um, inteiro);
    const std::string& cad = inteiro.at("KVCCAD");
    // Compared as text, '000000' sorts before '000001', and '0000035' falls between '000003' and
    // '000004'.
    EXPECT_NE(cad.find("CODCAD='000000'"), std::string::npos) << cad;
    EXPECT_NE(cad.find("CODCAD='0000035'"), std::string::npos) << cad;
    EXPECT_NE(inteiro.at("KVCDOC").find("CODCAD='999999'"), std::string::npos);
    // The DELETE names 3 registrations and no company, so it takes 3 rows from each of the 2
    // companies: 6 to insert, and 16 - 6 = 10 in step.
    EXPECT_TRUE(inteiro.at("KVCEND").starts_with("10/6/0/0/0")) << inteiro.at("KVCEND");
}

}  // namespace
}  // namespace kv
