// The portal statements a run holds back and sends many at a time: a refusal inside a block
// still costs only its own queue row, a run reads what it wrote earlier, and a connection lost
// while statements are held loses nothing.
#include "db/lote_portal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fb/conexao.h"
#include "support/banco_teste.h"

namespace kv {
namespace {

using teste::BancoTeste;
using Texto = std::vector<std::string>;

std::string Chave(const std::string& k2) {
    return "K1='0001' AND K2='" + k2 + "'";
}

std::string Inclui(const std::string& k2, const std::string& v) {
    return "INSERT INTO T (K1, K2, V) Values  ('0001', '" + k2 + "', '" + v + "') ";
}

class LotePortalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        portal.Executa(
            {"CREATE TABLE T (K1 CHAR(4) NOT NULL, K2 CHAR(6) NOT NULL, V "
             "VARCHAR(20), PRIMARY KEY (K1, K2))",
             "CREATE EXCEPTION RECUSADO 'recusado'",
             "CREATE TRIGGER RECUSA FOR T BEFORE INSERT AS BEGIN IF (NEW.V = 'RECUSA') "
             "THEN EXCEPTION RECUSADO; END"});
        std::vector<std::string> fila{"CREATE TABLE FILA (A INTEGER)"};
        for (int i = 1; i <= 6; ++i)
            fila.push_back("INSERT INTO FILA VALUES (" + std::to_string(i) + ")");
        folha.Executa(fila);
        p = portal.Conecta();
        f = folha.Conecta();
        fila_ = f.Selecionar("SELECT * FROM FILA ORDER BY A");
        lote.AoRecusar = [this](const LotePortal::Recusa& r) { recusas.push_back(r); };
    }

    // One queue row's work: its statements held, its queue row leaving the queue after them.
    void Linha(const std::vector<std::pair<std::string, std::string>>& comandos) {
        commits.InicioDeLinha();
        for (const auto& [condicao, sql] : comandos)
            if (!lote.Executa("T", condicao, sql)) p.Executar(sql);
        if (!lote.AdiaExclusao(fila_)) fila_.Delete();
        commits.PontoDeGrupo();
    }
    Texto Portal() { return teste::Linhas(portal, "SELECT K2 || ' ' || V FROM T ORDER BY K2"); }
    Texto Fila() { return teste::Linhas(folha, "SELECT A FROM FILA ORDER BY A"); }

    BancoTeste portal{3, "portal.fdb"};
    BancoTeste folha{1, "folha.fdb"};
    Conexao p, f;
    Cursor fila_;
    CommitsEmGrupo commits{p, f};
    LotePortal lote{p, commits};
    std::vector<LotePortal::Recusa> recusas;
};

// Five queue rows sent together; one statement in the middle is refused (the second of its
// row, after one the portal took): only that queue row stays, with nothing of it written, and
// the report names the refused statement's record.
TEST_F(LotePortalTest, ARefusalInsideABlockKeepsOnlyItsOwnQueueRow) {
    struct Caso {
        const char* nome;
        std::size_t porBloco;
    };
    for (const Caso& c : {Caso{"all rows in one block", 200}, Caso{"blocks of three", 3}}) {
        SCOPED_TRACE(c.nome);
        lote.MaximoPorBloco = c.porBloco;
        commits.Inicia();
        Linha({{Chave("000001"), Inclui("000001", "a")}});
        Linha({{Chave("000002"), Inclui("000002", "b")}});
        Linha({{Chave("000003"), Inclui("000003", "c")},
               {Chave("000033"), Inclui("000033", "RECUSA")}});
        Linha({{Chave("000004"), Inclui("000004", "d")}});
        Linha({{Chave("000005"), Inclui("000005", "e")}});
        commits.Termina();

        EXPECT_EQ(Portal(), (Texto{"000001 a", "000002 b", "000004 d", "000005 e"}));
        EXPECT_EQ(Fila(), (Texto{"3", "6"}));
        ASSERT_EQ(recusas.size(), 1u);
        EXPECT_EQ(recusas[0].Tabela, "T");
        EXPECT_EQ(recusas[0].Condicao, Chave("000033"));
        EXPECT_FALSE(recusas[0].Aguardando);
        EXPECT_NE(recusas[0].Mensagem.find("recusado"), std::string::npos) << recusas[0].Mensagem;

        // Back to the start for the next case.
        recusas.clear();
        portal.Executa({"DELETE FROM T"});
        folha.Executa({"DELETE FROM FILA", "INSERT INTO FILA VALUES (1)",
                       "INSERT INTO FILA VALUES (2)", "INSERT INTO FILA VALUES (3)",
                       "INSERT INTO FILA VALUES (4)", "INSERT INTO FILA VALUES (5)",
                       "INSERT INTO FILA VALUES (6)"});
        fila_ = f.Selecionar("SELECT * FROM FILA ORDER BY A");
    }
}

// A row written earlier in the run, still held, is what a later read finds: updated rather
// than inserted twice, gone after its delete, there again after being inserted anew. A read
// the held statements cannot change finds the portal as it was.
TEST_F(LotePortalTest, ARunReadsWhatItWroteEarlier) {
    portal.Executa({Inclui("000009", "antigo")});
    commits.Inicia();
    Linha({{Chave("000001"), Inclui("000001", "novo")}});
    Linha({{Chave("000002"), Inclui("000002", "outro")}});
    const auto le = [&](const std::string& condicao) {
        Cursor c = p.Selecionar("SELECT * FROM T WHERE " + condicao);
        return c.Vazio() ? std::string("(nenhuma)") : c.Campo("V");
    };
    const auto escreve = [&](const std::string& condicao, const std::string& sql) {
        if (!lote.Executa("T", condicao, sql)) p.Executar(sql);
    };
    commits.InicioDeLinha();
    EXPECT_EQ(le(Chave("000009")), "antigo");
    EXPECT_EQ(le(Chave("000001")), "novo");
    escreve(Chave("000001"), "UPDATE T SET V='mudado' WHERE " + Chave("000001"));
    EXPECT_EQ(le(Chave("000001")), "mudado");
    escreve(Chave("000002"), "DELETE FROM T WHERE " + Chave("000002"));
    EXPECT_EQ(le(Chave("000002")), "(nenhuma)");
    escreve(Chave("000002"), Inclui("000002", "de novo"));
    EXPECT_EQ(le("K1 = '0001'  AND  K2 = '000002'"), "de novo");
    if (!lote.AdiaExclusao(fila_)) fila_.Delete();
    commits.PontoDeGrupo();
    commits.Termina();

    EXPECT_EQ(Portal(), (Texto{"000001 mudado", "000002 de novo", "000009 antigo"}));
    EXPECT_EQ(Fila(), (Texto{"4", "5", "6"}));
    EXPECT_TRUE(recusas.empty());
}

// Which held statements a read must wait for: a value that differs in a column the statement
// fixes keeps them apart; anything the reader cannot be sure of does not.
TEST(LotePortalLeitura, AReadWaitsForEveryStatementThatCouldChangeWhatItFinds) {
    struct Caso {
        const char* select;
        const char* comando;
        bool podeVer;
    };
    const Caso casos[] = {
        {"SELECT * FROM T WHERE K1='0001' AND K2='000001'",
         "INSERT INTO T (K1, K2) Values ('0001', '000002')", false},
        {"SELECT * FROM T WHERE K1='0001' AND K2='000001'",
         "INSERT INTO T (K1, K2) Values ('0001', '000001')", true},
        {"SELECT * FROM U WHERE K1='0001'", "INSERT INTO T (K1, K2) Values ('0001', '000001')",
         false},
        // Numbers and case as the server compares them, trailing blanks never counting.
        {"SELECT * FROM T WHERE K1='1'", "INSERT INTO T (K1) Values ('0001')", true},
        {"SELECT * FROM T WHERE K1='ab'", "INSERT INTO T (K1) Values ('AB ')", true},
        // A date or an accent may be spelt otherwise: not told apart.
        {"SELECT * FROM T WHERE D='2025-05-01'", "INSERT INTO T (D) Values ('01.05.2025')", true},
        {"SELECT * FROM T WHERE N='JOS\xC9'", "INSERT INTO T (N) Values ('JOSE')", true},
        // An update may move a row into what the read asks for.
        {"SELECT * FROM T WHERE V='x'", "UPDATE T SET V='x' WHERE K1='0002'", true},
        {"SELECT * FROM T WHERE K1='0001'", "UPDATE T SET V='x' WHERE K1='0002'", false},
        {"SELECT * FROM T WHERE K1='0001'", "DELETE FROM T WHERE K1='0002'", false},
        {"SELECT * FROM T WHERE K1='0001'", "DELETE FROM T", true},
        {"SELECT * FROM T WHERE K1 > '0001'", "DELETE FROM T WHERE K1='0000'", true},
        {"SELECT * FROM T WHERE K1='0001' ORDER BY K2", "DELETE FROM T WHERE K1='0002'", false},
        {"SELECT * FROM T WHERE K1='it''s'", "DELETE FROM T WHERE K1='its'", true},
        {"SELECT COUNT(*) FROM T", "DELETE FROM U WHERE K1='0002'", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.select) + " / " + c.comando);
        EXPECT_EQ(LotePortal::PodeVer(c.select, LotePortal::Analisa("T", "", c.comando)),
                  c.podeVer);
    }
}

// The portal's connection is lost while rows' statements are held: the run's error ends it,
// nothing of the open group is written, every queue row is still queued for the next run.
TEST_F(LotePortalTest, ALostConnectionWhileStatementsAreHeldLosesNothing) {
    commits.Inicia();
    Linha({{Chave("000001"), Inclui("000001", "a")}});
    Linha({{Chave("000002"), Inclui("000002", "b")}});
    {
        Conexao outra = portal.Conecta();
        outra.Executar("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    }
    EXPECT_THROW(commits.Confirma(), ErroBanco);
    commits.Encerra();
    EXPECT_EQ(Portal(), Texto{});
    EXPECT_EQ(Fila(), (Texto{"1", "2", "3", "4", "5", "6"}));
}

}  // namespace
}  // namespace kv
