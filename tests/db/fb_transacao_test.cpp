// One transaction for a run's statements and selects (Conexao::IniciaTransacaoUnica): what the
// connection itself sees, what other connections see, and when it becomes durable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fb/conexao.h"
#include "support/banco_teste.h"

namespace kv {
namespace {

using teste::BancoTeste;
using teste::LeArquivo;
using Linhas = std::vector<std::string>;

// Reads column A in ascending order through the given connection, so the same call shows what the
// run sees or what others see. An empty table gives an empty list.
Linhas Valores(Conexao& c, const std::string& tabela = "T") {
    auto cur = c.Selecionar("SELECT A FROM " + tabela + " ORDER BY A");
    Linhas r;
    for (cur.First(); !cur.Vazio() && !cur.Eof(); cur.Next()) r.push_back(cur.Campo("A"));
    return r;
}

// c is the connection under test and outra stands for another program. Both start with a
// transaction per statement; a test switches c over by calling IniciaTransacaoUnica.
class TransacaoUnicaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The primary key and the three-character column exist to be violated by the refused
        // statements.
        banco.Executa({"CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(3))"});
        c = banco.Conecta();
        outra = banco.Conecta();
    }
    BancoTeste banco;
    Conexao c, outra;
};

TEST_F(TransacaoUnicaTest, WritesAreTheRunsOwnUntilItsCommitAndItStillSeesWhatOthersCommit) {
    c.IniciaTransacaoUnica();
    EXPECT_TRUE(c.TransacaoUnica());
    c.Executar("INSERT INTO T (A) VALUES (1)");
    c.Executar("COMMIT");  // the run decides when to commit: nothing happens here
    EXPECT_EQ(Valores(c), Linhas{"1"}) << "a select sees the run's own write";
    EXPECT_EQ(Valores(outra), Linhas{}) << "nobody else sees it before the commit";
    // The insert counts; the ignored COMMIT and the select do not.
    EXPECT_EQ(c.ComandosPendentes(), 1u);
    ASSERT_TRUE(c.PendentesDesde().has_value());

    outra.Executar("INSERT INTO T (A) VALUES (2)");
    EXPECT_EQ(Valores(c), (Linhas{"1", "2"})) << "read committed: another program's commit";

    c.ConfirmaTransacao();
    EXPECT_EQ(Valores(outra), (Linhas{"1", "2"}));
    EXPECT_EQ(c.ComandosPendentes(), 0u);
    EXPECT_FALSE(c.PendentesDesde().has_value());

    // No new IniciaTransacaoUnica is needed: the mode outlives both a commit and a rollback, and
    // the next statement opens the next transaction.
    c.Executar("INSERT INTO T (A) VALUES (3)");
    c.DesfazTransacao();
    EXPECT_EQ(Valores(c), (Linhas{"1", "2"}));

    // Closing with a transaction open is what a crash leaves behind: nothing of it stays.
    c.Executar("INSERT INTO T (A) VALUES (4)");
    c.Fechar();
    EXPECT_FALSE(c.TransacaoUnica());
    c.Abrir();
    EXPECT_FALSE(c.TransacaoUnica()) << "a new open goes back to a transaction per statement";
    EXPECT_EQ(Valores(c), (Linhas{"1", "2"}));
    c.Executar("INSERT INTO T (A) VALUES (5)");
    EXPECT_EQ(Valores(outra), (Linhas{"1", "2", "5"})) << "committed at once again";
}

TEST_F(TransacaoUnicaTest, ARefusedStatementIsUndoneAloneAndTheTransactionGoesOn) {
    struct Caso {
        const char* comando;
        const char* porque;
    };
    // Every one is refused by the database, at different stages: some before any row is touched,
    // others while the row is being written.
    const Caso recusados[] = {
        {"INSERT INTO T (A) VALUES (1)", "a key already there"},
        {"INSERT INTO T (A, B) VALUES (7, 'abcd')", "a value longer than its column"},
        {"UPDATE T SET B = 'abcd' WHERE A = 1", "an update too long, after its row was found"},
        {"INSERT INTO T (A, C) VALUES (8, 'x')", "a column the table lacks"},
        {"DELETE FROM NAO_EXISTE WHERE A = 1", "a table the database lacks"},
    };
    c.IniciaTransacaoUnica();
    c.Executar("INSERT INTO T (A, B) VALUES (1, 'um')");
    // Starts above the keys 1, 7 and 8 used in the statements, so that an insert after a refusal
    // can't fail for a reason of its own.
    int proximo = 10;
    for (const Caso& r : recusados) {
        SCOPED_TRACE(r.porque);
        try {
            c.Executar(r.comando);
            ADD_FAILURE() << "accepted: " << r.comando;
        } catch (const ErroBanco& e) {
            // Tells a statement the database turned down from other failures.
            EXPECT_TRUE(e.RecusaDoBanco()) << e.what();
        }
        // Run after each refusal to show that the transaction is still usable.
        c.Executar("INSERT INTO T (A) VALUES (" + std::to_string(proximo++) + ")");
    }
    c.ConfirmaTransacao();
    // Five refusals give the keys 10 to 14. The first insert is there too, so no refusal rolled
    // back the work before it.
    EXPECT_EQ(Valores(outra), (Linhas{"1", "10", "11", "12", "13", "14"}));
    auto um = outra.Selecionar("SELECT B FROM T WHERE A = 1");
    EXPECT_EQ(um.Campo("B"), "um");
}

TEST_F(TransacaoUnicaTest, CursorDeletesAndDdl) {
    // Set up through BancoTeste before the run begins, so these rows are already committed.
    banco.Executa({"INSERT INTO T (A) VALUES (1)", "INSERT INTO T (A) VALUES (2)"});
    c.IniciaTransacaoUnica();
    auto cur = c.Selecionar("SELECT * FROM T ORDER BY A");
    cur.Delete();
    EXPECT_EQ(Valores(c), Linhas{"2"});
    EXPECT_EQ(Valores(outra), (Linhas{"1", "2"})) << "a cursor's delete waits for the commit too";

    // DDL keeps a transaction of its own, committed at once.
    c.Executar("CREATE TABLE U (A INTEGER)");
    // Another connection can use the table before c commits, which shows that the DDL did not wait
    // for the run, while the cursor's delete still does.
    outra.Executar("INSERT INTO U VALUES (1)");
    EXPECT_EQ(Valores(outra, "U"), Linhas{"1"});

    c.ConfirmaTransacao();
    EXPECT_EQ(Valores(outra), Linhas{"2"});
}

TEST_F(TransacaoUnicaTest, TheTraceShowsTheCommitsThatHappenAndTheCountsGoByTable) {
    teste::PastaTemporaria pasta;
    const auto arquivo = pasta / "rastro.sql";
    c.DefineRastro(arquivo);
    // Outside a run: every statement as given, "COMMIT" included, and no counts by table.
    c.Executar("INSERT INTO T (A) VALUES (1)");
    c.Executar("COMMIT");
    c.IniciaTransacaoUnica();
    c.ConfirmaTransacao();  // nothing open: nothing to show
    c.Executar("insert into t (A) values (2)");
    c.Executar("UPDATE T SET B = 'x' WHERE A = 2");
    c.Executar("COMMIT");  // no commit happens here
    try {
        // Refused for its duplicate key, but it still appears in the trace, which records what was
        // sent. The counts leave it out.
        c.Executar("INSERT INTO T (A) VALUES (2)");
    } catch (const ErroBanco&) {
    }
    c.ConfirmaTransacao();
    c.Executar("DELETE FROM T WHERE A = 1");
    // Row 1 was deleted just before in the same transaction, so the cursor holds row 2 alone.
    auto cur = c.Selecionar("SELECT * FROM T");
    cur.Delete();
    c.DesfazTransacao();
    c.DesfazTransacao();  // nothing open any more
    Linhas linhas;
    const std::string texto = LeArquivo(arquivo);
    // Splits at line feeds; a last piece without one would be left out.
    for (std::size_t i = 0, f; (f = texto.find('\n', i)) != std::string::npos; i = f + 1)
        linhas.push_back(texto.substr(i, f - i));
    // Two lines from before the run, three statements and their COMMIT, two deletes and one
    // ROLLBACK make nine. The empty commit, the ignored COMMIT and the second rollback add none.
    ASSERT_EQ(linhas.size(), 9u) << texto;
    EXPECT_EQ(Linhas(linhas.begin(), linhas.begin() + 7),
              (Linhas{"INSERT INTO T (A) VALUES (1);", "COMMIT;", "insert into t (A) values (2);",
                      "UPDATE T SET B = 'x' WHERE A = 2;", "INSERT INTO T (A) VALUES (2);",
                      "COMMIT;", "DELETE FROM T WHERE A = 1;"}));
    // The key differs from one database to the next, so the line is compared up to the equals
    // sign.
    EXPECT_EQ(linhas[7].rfind("DELETE FROM T WHERE RDB$DB_KEY = ", 0), 0u) << linhas[7];
    EXPECT_EQ(linhas[8], "ROLLBACK;");

    const Contagem n = c.Contador();
    // The commit with nothing open and the COMMIT given outside the run are not counted.
    EXPECT_EQ(n.confirmacoes, 1u);
    ASSERT_EQ(n.tabelas.size(), 1u);
    // Statements naming "t" and "T" share one entry, under the upper-case name.
    const ComandosTabela t = n.tabelas.at("T");
    EXPECT_EQ(t.inclusoes, 1u) << "the refused insert and the one outside the run do not count";
    EXPECT_EQ(t.alteracoes, 1u);
    // The DELETE and the cursor's delete both count, although the rollback undid them.
    EXPECT_EQ(t.exclusoes, 2u);
}

// A commit Firebird refuses (here a database trigger on commit raises an exception) leaves
// nothing of the transaction: none of it becomes durable later, and the connection goes on.
TEST_F(TransacaoUnicaTest, ACommitThatFailsLeavesNothingBehind) {
    // SET TERM changes the terminator while the trigger is defined, because its body contains
    // semicolons. The trigger raises its exception when the table holds the value 666, so other
    // commits pass.
    banco.ExecutaScript(
        "CREATE EXCEPTION NAO_CONFIRMA 'commit recusado';\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER RECUSA_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (EXISTS (SELECT * FROM T WHERE A = 666)) THEN EXCEPTION NAO_CONFIRMA; END^\n"
        "SET TERM ; ^\n");
    c = banco.Conecta();
    c.IniciaTransacaoUnica();
    c.Executar("INSERT INTO T (A) VALUES (1)");
    c.Executar("INSERT INTO T (A) VALUES (666)");
    EXPECT_THROW(c.ConfirmaTransacao(), ErroBanco);
    EXPECT_EQ(c.ComandosPendentes(), 0u);
    // Nothing may be pending here. If the failed transaction were still open, this call could make
    // its rows durable or fail again.
    c.ConfirmaTransacao();
    EXPECT_EQ(Valores(outra), Linhas{});
    c.Executar("INSERT INTO T (A) VALUES (2)");
    c.ConfirmaTransacao();
    EXPECT_EQ(Valores(outra), Linhas{"2"});
    // Of the three calls, just the last one committed anything.
    EXPECT_EQ(c.Contador().confirmacoes, 1u);
}

}  // namespace
}  // namespace kv
