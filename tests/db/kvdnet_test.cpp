// The portal module: opening with its parameter file, the script file, the version stamp
// and the column list, against a real portal database made from the project's schema.
#include "db/KVDNET.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/banco_teste.h"
#include "support/texto.h"
#include "support/xxumsg.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using teste::BancoTeste;
using teste::EscreveArquivo;

class PortalTest : public ::testing::Test {
  protected:
    PortalTest() : banco(3, "VardelN.FDB") {
        banco.ExecutaArquivo(teste::ArquivoSchema("vardeln.sql"));
        EscreveArquivo(banco.Pasta() / "VardelN.INI", banco.TextoArquivoParametros());
        local = {banco.Pasta().string(), "", banco.Arquivo().string()};
    }

    void Conecta() { net.ConectarVardelN(local, "senha-do-portal"); }
    std::string Consulta(const std::string& sql, const std::string& campo) {
        auto c = banco.Conecta();
        return c.Selecionar(sql).Campo(campo);
    }
    // Declared size read through a connection of the test's own; -1 when absent.
    int TamanhoColuna(const std::string& tabela, const std::string& coluna) {
        auto c = banco.Conecta();
        const auto cursor = c.Selecionar("SELECT * FROM " + tabela + " WHERE 1=0");
        for (const auto& col : cursor.Colunas())
            if (col.nome == coluna) return col.tamanho;
        return -1;
    }

    BancoTeste banco;
    LocalBanco local;
    AjustesLocais ajustes;
    ApresentadorRoteiro roteiro;
    Mensagens mensagens{roteiro};
    TKvmNet net{mensagens, ajustes};
};

TEST_F(PortalTest, FirstOpenAppliesEveryColumnCheckAndASecondOpenChangesNothing) {
    ASSERT_LT(TamanhoColuna("KVTEMP", "RAZSOC"), 100);
    ASSERT_EQ(TamanhoColuna("KVCEND", "NUMCEL"), -1);
    Conecta();
    ASSERT_TRUE(net.SGDBVardelN.Aberta()) << net.ErroVardelN;

    for (const auto& c : ChecagensCamposVardelN) {
        const int minimo = c.TamanhoMinimo == 0 ? 1 : c.TamanhoMinimo;
        EXPECT_GE(TamanhoColuna(c.Tabela, c.Campo), minimo) << c.Tabela << "." << c.Campo;
    }
    EXPECT_EQ(TamanhoColuna("KVTSIN", "NUMCEP"), 10);
    EXPECT_EQ(TamanhoColuna("KVTEMP", "ENDERE"), 80);

    net.SGDBVardelN.ZeraContador();
    net.DesconectarVardelN();
    Conecta();
    // Probes and the version look-up only: no statement is executed on an up-to-date portal.
    EXPECT_EQ(net.SGDBVardelN.Contador().comandos, 0u);
    EXPECT_TRUE(roteiro.Exibidas.empty());
}

TEST_F(PortalTest, VersionRecordIsStampedOnceAndNewerVersionsAreLeftAlone) {
    struct Caso {
        const char* antes;  // nullptr: no VERSAO row
        const char* depois;
        bool mensagem;
    };
    const Caso casos[] = {{nullptr, "010107", false},
                          {"010105", "010107", true},
                          {"010107", "010107", false},
                          {"010200", "010200", false}};
    for (const auto& c : casos) {
        banco.Executa({"DELETE FROM KVWBCO"});
        if (c.antes) {
            banco.Executa({std::string("INSERT INTO KVWBCO (IDENTI, DADOS1) VALUES ('VERSAO', '") +
                           c.antes + "')"});
        }
        roteiro.Exibidas.clear();
        Conecta();
        net.DesconectarVardelN();
        EXPECT_EQ(Consulta("SELECT DADOS1 FROM KVWBCO WHERE IDENTI='VERSAO'", "DADOS1"), c.depois);
        EXPECT_EQ(Consulta("SELECT COUNT(*) AS N FROM KVWBCO", "N"), "1");
        ASSERT_EQ(roteiro.Exibidas.size(), c.mensagem ? 1u : 0u) << (c.antes ? c.antes : "none");
        if (c.mensagem) {
            EXPECT_EQ(roteiro.Exibidas[0].Texto,
                      "VardelN.FDB Versao 010105 atualizado #para 010107");
        }
    }
}

TEST_F(PortalTest, ScriptFileRunsOnceAgainstThePortalAndIsRenamed) {
    fs::create_directories(banco.Pasta() / "KvSQL");
    EscreveArquivo(banco.Pasta() / "KvSQL" / "VardelN.OLD", "old");
    EscreveArquivo(
        banco.Pasta() / "KvSQL" / "VardelN.SQL",
        "* sample\r\n@VardelN\r\nCREATE TABLE XTESTE (A INTEGER)\r\n@E\r\n"
        "@E INSERT INTO XTESTE VALUES (7)\r\n@E INSERT INTO TABELA_QUE_NAO_EXISTE VALUES (1)\r\n"
        "INSERT INTO XTESTE VALUES (8)\r\n");
    Conecta();
    ASSERT_TRUE(net.SGDBVardelN.Aberta()) << net.ErroVardelN;
    EXPECT_EQ(Consulta("SELECT SUM(A) AS S FROM XTESTE", "S"), "7");
    EXPECT_FALSE(fs::exists(banco.Pasta() / "KvSQL" / "VardelN.SQL"));
    EXPECT_TRUE(fs::exists(banco.Pasta() / "KvSQL" / "VardelN.OLD"));
    // The failing statement was shown; the new-version message is not (fresh stamp).
    ASSERT_EQ(roteiro.Exibidas.size(), 1u);
    EXPECT_EQ(roteiro.Exibidas[0].Texto,
              cp1252("Não foi possível executar#INSERT INTO TABELA_QUE_NAO_EXISTE VALUES (1)"));
}

// A script file that is there but cannot be read (here a folder of that name, which no user
// can read as a file) is reported with its name and reason, and stays for the next open: the
// schema change it carries is not lost.
TEST_F(PortalTest, ScriptFileThatCannotBeReadIsReportedAndKept) {
    const auto script = banco.Pasta() / "KvSQL" / "VardelN.SQL";
    fs::create_directories(script);
    EscreveArquivo(script / "dentro.txt", "@VardelN\r\n@E CREATE TABLE XTESTE (A INTEGER)\r\n");
    try {
        Conecta();
        FAIL() << "a script that cannot be read went unreported";
    } catch (const std::exception& e) {
        const std::string texto = e.what();
        EXPECT_NE(texto.find("VardelN.SQL"), std::string::npos) << utf8(texto);
        EXPECT_NE(texto.find("pasta"), std::string::npos) << utf8(texto);
    }
    EXPECT_TRUE(fs::is_directory(script));
    EXPECT_FALSE(fs::exists(banco.Pasta() / "KvSQL" / "VardelN.OLD"));
}

TEST_F(PortalTest, FailingColumnStatementEndsTheOpenWithAnError) {
    // A table the column list needs is missing: the probe itself fails.
    banco.Executa({"DROP TABLE KVCEND"});
    EXPECT_THROW(Conecta(), ErroBanco);
}

TEST_F(PortalTest, UnreachablePortalKeepsTheReasonWithoutThePassword) {
    local.Arquivo = (banco.Pasta() / "nao-existe.fdb").string();
    Conecta();
    EXPECT_FALSE(net.SGDBVardelN.Aberta());
    EXPECT_FALSE(net.ErroVardelN.empty());
    EXPECT_EQ(net.ErroVardelN.find("senha-do-portal"), std::string::npos);
    EXPECT_EQ(net.ErroVardelN.find(BancoTeste::kSenha), std::string::npos);
}

TEST_F(PortalTest, MissingParameterFileIsRaisedBeforeAnyOpen) {
    fs::remove(banco.Pasta() / "VardelN.INI");
    try {
        Conecta();
        FAIL() << "opened without VardelN.INI";
    } catch (const ErroArquivoParametros& e) {
        EXPECT_NE(std::string(e.what()).find("VardelN.INI"), std::string::npos);
    }
    EXPECT_FALSE(net.SGDBVardelN.Aberta());
}

TEST_F(PortalTest, ColumnProbeFindsTheFirstColumnAndItsSize) {
    Conecta();
    EXPECT_TRUE(net.ExisteCampoNaTabela("vardeln", "kvwbco", "identi", "IDENTI"));
    EXPECT_EQ(net.TamanhoCampo, 10);
    EXPECT_FALSE(net.ExisteCampoNaTabela("VARDELN", "KVWBCO", "NAOEXISTE", "IDENTI"));
}

}  // namespace
}  // namespace kv
