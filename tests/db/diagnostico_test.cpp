// What kvnetw8 --run tells about itself when asked through the environment, for measuring a
// run: the portal statement trace (KVNETW8_RASTRO_SQL) and the statement counts
// (KVNETW8_CONTAGEM).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/programa_teste.h"

namespace kv {
namespace {

using teste::LeArquivo;
using teste::ProgramaTeste;

class DiagnosticoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        programa.Dados.Executa(
            {"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO')",
             "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001')"});
    }
    // kvnetw8 --run /W with the given environment assignments; its exit code.
    int Roda(const std::string& ambiente) {
        const std::string comando = ambiente + " '" + KV_BINARY + "' --run /W --folder '" +
                                    programa.Pasta().string() + "' >/dev/null 2>'" +
                                    Erros().string() + "'";
        const int estado = std::system(comando.c_str());
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    }
    std::filesystem::path Erros() const { return programa.Pasta() / "stderr.txt"; }
    std::size_t FilaRestante() {
        auto c = programa.Dados.Conecta();
        return c.Selecionar("SELECT * FROM KVWNET").RecordCount();
    }
    ProgramaTeste programa;
};

TEST_F(DiagnosticoTest, TraceHoldsThePortalStatementsOwnerOnlyAndCountsGoToStderr) {
    // A first run inserts the bank (and brings the portal to the agent's schema); the payroll
    // then renames it, so the measured run sends exactly one statement to the portal.
    ASSERT_EQ(Roda(""), 0) << LeArquivo(Erros());
    EXPECT_EQ(LeArquivo(Erros()).find("Contagem"), std::string::npos);
    programa.Dados.Executa(
        {"UPDATE KVTBCO SET DESCRI='BANCO NOVO' WHERE CODBAN='001'",
         "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001')"});

    const auto rastro = programa.Pasta() / "rastro.sql";
    ASSERT_EQ(Roda("KVNETW8_RASTRO_SQL='" + rastro.string() + "' KVNETW8_CONTAGEM=1"), 0)
        << LeArquivo(Erros());
    const std::string texto = LeArquivo(rastro);
    // The portal's statements only: nothing of the payroll side (the queue row's delete).
    EXPECT_EQ(texto, "UPDATE KVTBCO  SET DESCRI='BANCO NOVO' WHERE CODBAN='001';\nCOMMIT;\n");
    struct stat st {};
    ASSERT_EQ(::stat(rastro.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string erros = LeArquivo(Erros());
    EXPECT_NE(erros.find("Contagem VardelD: "), std::string::npos) << erros;
    EXPECT_NE(erros.find("Contagem VardelP: "), std::string::npos) << erros;
    const auto portal = erros.find("Contagem VardelN: ");
    ASSERT_NE(portal, std::string::npos) << erros;
    EXPECT_NE(erros.find(" selects, 1 comandos\n", portal), std::string::npos) << erros;
    // The parameter files carry the test password: it reaches neither output.
    EXPECT_EQ(texto.find(teste::BancoTeste::kSenha), std::string::npos);
    EXPECT_EQ(erros.find(teste::BancoTeste::kSenha), std::string::npos);
}

TEST_F(DiagnosticoTest, TraceThatCannotBeWrittenStopsBeforeTheRun) {
    const auto rastro = programa.Pasta() / "nao-existe" / "rastro.sql";
    EXPECT_EQ(Roda("KVNETW8_RASTRO_SQL='" + rastro.string() + "'"), 3);
    EXPECT_NE(LeArquivo(Erros()).find("KVNETW8_RASTRO_SQL"), std::string::npos)
        << LeArquivo(Erros());
    EXPECT_EQ(FilaRestante(), 1u);
}

}  // namespace
}  // namespace kv
