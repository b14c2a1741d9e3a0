// The program without a window, run as a user would: kvnetw8 --run and --service on a real
// program folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/programa_teste.h"

namespace kv {
namespace {

using teste::LeArquivo;
using teste::ProgramaTeste;
using teste::RodaPrograma;

class SemJanelaTest : public ::testing::Test {
protected:
    void SetUp() override {
        programa.Dados.Executa({"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO')",
                                "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001')"});
    }
    std::size_t FilaRestante() {
        auto c = programa.Dados.Conecta();
        return c.Selecionar("SELECT * FROM KVWNET").RecordCount();
    }
    ProgramaTeste programa;
};

TEST_F(SemJanelaTest, RunPrintsTheOutcomeAndExitsWithItsCode) {
    auto r = RodaPrograma(programa, "--run /W");
    EXPECT_EQ(r.codigo, 0) << r.erros;
    EXPECT_EQ(r.ultimaLinha, "Atualização OK - 1 Registros processados, 1 Inc, 0 Alt");
    EXPECT_NE(r.erros.find("Atualizando Parametros"), std::string::npos) << r.erros;
    r = RodaPrograma(programa, "--run '\\W'");
    EXPECT_EQ(r.ultimaLinha, "Atualização OK - 1 Registros processados, 0 Inc, 0 Alt");
    EXPECT_EQ(FilaRestante(), 0u);
}

TEST_F(SemJanelaTest, PortalDownErrorAndBadConfigurationHaveTheirOwnCodes) {
    // An error in the middle of the export: the row stays, the outcome says so.
    programa.Portal.Executa({"DROP TABLE KVTBCO"});
    auto r = RodaPrograma(programa, "--run /W");
    EXPECT_EQ(r.codigo, 2) << r.erros;
    EXPECT_EQ(r.ultimaLinha.rfind("Falha na última Atualização - ", 0), 0u) << r.ultimaLinha;
    EXPECT_NE(r.erros.find("KVTBCO"), std::string::npos) << r.erros;
    EXPECT_EQ(FilaRestante(), 1u);

    std::filesystem::rename(programa.Portal.Arquivo(), programa.Pasta() / "guardado.fdb");
    r = RodaPrograma(programa, "--run /W");
    EXPECT_EQ(r.codigo, 1) << r.erros;
    EXPECT_NE(r.erros.find("VardelN"), std::string::npos) << r.erros;
    EXPECT_EQ(r.erros.find(std::string(teste::BancoTeste::kSenha)), std::string::npos);

    std::filesystem::remove(programa.Pasta() / "KvNETw8.ini");
    r = RodaPrograma(programa, "--run /W");
    EXPECT_EQ(r.codigo, 3);
    EXPECT_NE(r.erros.find("KvNETw8.ini"), std::string::npos) << r.erros;
}

TEST_F(SemJanelaTest, ServiceStopsCleanlyOnSigterm) {
    const auto erros = programa.Pasta() / "servico.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(erros.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        ::execl(KV_BINARY, KV_BINARY, "--service", "/W", "--folder", programa.Pasta().c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait (bounded) until the service has read its configuration and computed its next run.
    for (int i = 0; i < 300 && LeArquivo(erros).find("xima atualiza") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(LeArquivo(erros).find("xima atualiza"), std::string::npos) << LeArquivo(erros);
    ::kill(pid, SIGTERM);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(estado), 0);
}

// The embedded engine has SIGTERM handlers of its own that close every connection: a stop
// request in the middle of a run must still end it after the row in hand, not with
// "connection shutdown" and a failed run.
TEST_F(SemJanelaTest, RunStopsAfterTheRowInHandOnSigterm) {
    programa.Dados.Executa(
        {"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000) DO BEGIN "
         "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001'); I = I + 1; "
         "END END"});
    const auto saida = programa.Pasta() / "execucao.txt";
    const auto erros = programa.Pasta() / "execucao-erros.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(erros.c_str(), "w", stderr);
        std::freopen(saida.c_str(), "w", stdout);
        ::execl(KV_BINARY, KV_BINARY, "--run", "/W", "--folder", programa.Pasta().c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The banks' title on stderr: the run is handling the queue.
    for (int i = 0; i < 300 && LeArquivo(erros).find("Bancos") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, SIGTERM);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(estado), 0) << LeArquivo(erros);
    EXPECT_EQ(LeArquivo(erros).find("shutdown"), std::string::npos) << LeArquivo(erros);
    EXPECT_EQ(LeArquivo(saida).rfind("Atualiza\xC3\xA7\xC3\xA3o OK", 0), 0u) << LeArquivo(saida);
    EXPECT_GT(FilaRestante(), 1u);  // stopped in the middle
}

}  // namespace
}  // namespace kv
