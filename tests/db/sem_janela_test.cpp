// The program without a window, run as a user would: kvnetw8 --run and --service on a real
// program folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "support/programa_teste.h"
#include "support/servidor_retido.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::LeArquivo;
using teste::ProgramaTeste;
using teste::RodaPrograma;
using teste::ServidorRetido;

// Each test starts with one bank in the payroll and one queue row naming it, so a complete run has
// exactly one record to export. Tests that need more add to this.
class SemJanelaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        programa.Dados.Executa(
            {"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO')",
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
    // The single quotes keep the shell from dropping the backslash. This run counts one record
    // processed again, but the portal already has it, so nothing is inserted or updated.
    r = RodaPrograma(programa, "--run '\\W'");
    EXPECT_EQ(r.ultimaLinha, "Atualização OK - 1 Registros processados, 0 Inc, 0 Alt");
    EXPECT_EQ(FilaRestante(), 0u);
}

TEST_F(SemJanelaTest, PortalDownErrorAndBadConfigurationHaveTheirOwnCodes) {
    // An error in the middle of the export: the row stays, the outcome says so.
    programa.Portal.Executa({"DROP TABLE KVTBCO"});
    // Three failures are made one after the other on the same folder, and each must give its own
    // code: 2 for an error during the export, 1 for a portal that cannot be opened, 3 for a
    // missing configuration.
    auto r = RodaPrograma(programa, "--run /W");
    EXPECT_EQ(r.codigo, 2) << r.erros;
    // rfind with position 0 can match only at the start of the text, so a result of 0 means
    // "starts with".
    EXPECT_EQ(r.ultimaLinha.rfind("Falha na última Atualização - ", 0), 0u) << r.ultimaLinha;
    EXPECT_NE(r.erros.find("KVTBCO"), std::string::npos) << r.erros;
    EXPECT_EQ(FilaRestante(), 1u);

    std::filesystem::rename(programa.Portal.Arquivo(), programa.Pasta() / "guardado.fdb");
    r = RodaPrograma(programa, "--run /W");
    EXPECT_EQ(r.codigo, 1) << r.erros;
    EXPECT_NE(r.erros.find("VardelN"), std::string::npos) << r.erros;
    // The message names the database that failed to open, but must not show the password used for
    // it.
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
    // The wait above gives up after 300 times 100 ms, so this tells a service that got ready from
    // one that timed out. The text searched for is plain ASCII and does not depend on how the
    // accented letters around it are encoded.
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
    // One statement adds 20000 rows to the one from SetUp, so that the run is still busy with the
    // queue when the signal comes.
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
    // A run stopped during its export still counts as a success, with code 0 and the OK line. A
    // stop before the export gives code 5, as StopWhileADatabaseOpensExportsNothing checks.
    EXPECT_EQ(WEXITSTATUS(estado), 0) << LeArquivo(erros);
    EXPECT_EQ(LeArquivo(erros).find("shutdown"), std::string::npos) << LeArquivo(erros);
    // The escaped bytes are "çã" in UTF-8.
    EXPECT_EQ(LeArquivo(saida).rfind("Atualiza\xC3\xA7\xC3\xA3o OK", 0), 0u) << LeArquivo(saida);
    EXPECT_GT(FilaRestante(), 1u);  // stopped in the middle
}

// ---- stop requests while a database opens ----

// kvnetw8 with `args`, its output into files of the program folder.
pid_t Inicia(const ProgramaTeste& programa, const std::vector<std::string>& args) {
    const auto saida = programa.Pasta() / "parada.txt";
    const auto erros = programa.Pasta() / "parada-erros.txt";
    const pid_t pid = ::fork();
    // The parent returns at once with the process id, while the child goes on to become the
    // program and does not return from here.
    if (pid != 0) return pid;
    std::freopen(erros.c_str(), "w", stderr);
    std::freopen(saida.c_str(), "w", stdout);
    std::vector<const char*> argv{KV_BINARY};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back("--folder");
    argv.push_back(programa.Pasta().c_str());
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    ::execv(KV_BINARY, const_cast<char* const*>(argv.data()));
    ::_exit(127);
}

// The status of the process once it ended, or -1 when it did not end within `segundos`.
int Espera(pid_t pid, int segundos) {
    int estado = 0;
    // 20 polls of 50 ms make one second. With WNOHANG, waitpid returns 0 while the process is
    // still running, so the loop can keep to its deadline.
    for (int i = 0; i < segundos * 20; ++i) {
        if (::waitpid(pid, &estado, WNOHANG) == pid) return estado;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &estado, 0);
    // The process has been killed and reaped by now, so none is left behind for the next test. On
    // Linux WIFEXITED is false for -1, so a caller that checks it also catches the timeout.
    return -1;
}

// A database made through the test server, from a schema file.
std::string BancoNoServidor(const std::string& servidor, const std::string& senha,
                            const std::string& pasta, const std::string& nome, int dialeto,
                            const char* schema) {
    const std::string caminho = pasta + "/" + nome;
    ParametrosConexao p;
    p.Define(param::Database, servidor + ":" + caminho);
    p.Define(param::UserName, "SYSDBA");
    p.Define(param::Password, senha);
    p.Define(param::SQLDialect, std::to_string(dialeto));
    p.Define(param::ServerCharSet, "WIN1252");
    Conexao::CriarBanco(p);
    Conexao c(p);
    c.Abrir();
    std::ifstream f(teste::ArquivoSchema(schema));
    const std::string sql((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (const auto& comando : teste::SeparaComandosSql(sql)) c.Executar(comando);
    c.Executar("INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO')");
    // Dialect 1 is used here for the payroll, which has the queue table, and dialect 3 for the
    // portal.
    if (dialeto == 1)
        c.Executar("INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001')");
    return caminho;
}

// A stop request (SIGTERM) while a database opens, the process's first attach included: no
// run exports anything after it, and the program ends with the code of a run stopped before
// its export, never as a configuration error. The open is held by a stand-in server until the
// signal has arrived, then goes through to the real server.
TEST_F(SemJanelaTest, StopWhileADatabaseOpensExportsNothing) {
    const auto servidorDeTeste = teste::ServidorDeTeste();
    KV_EXIGE_SERVIDOR_DE_TESTE(servidorDeTeste);
    const std::string s = servidorDeTeste->endereco;
    const char* senha = servidorDeTeste->senha.c_str();
    const char* pastaServidor = servidorDeTeste->pasta.c_str();
    // The address has the form host/port, so the port is what follows the slash.
    const int portaReal = std::atoi(s.substr(s.find('/') + 1).c_str());
    // The process id keeps database names apart when several test processes use the same server.
    const std::string sufixo = std::to_string(::getpid());

    struct Caso {
        const char* nome;
        bool dadosNoServidor;  // else the portal is there
    };
    for (const Caso caso : {Caso{"activation (first attach)", true}, Caso{"portal open", false}}) {
        SCOPED_TRACE(caso.nome);
        // Hides the fixture's member of the same name, so each case starts from its own program
        // folder.
        ProgramaTeste programa;
        // Listens on a port of its own and holds what connects there until Libera, then passes it
        // on to the real server's port.
        ServidorRetido retido(portaReal);
        const std::string prefixo = "127.0.0.1/" + std::to_string(retido.Porta());
        const std::string login = "User_Name=SYSDBA\r\nPassword=" + std::string(senha) +
                                  "\r\nSQLDialect=%d\r\nServerCharSet=WIN1252\r\n";
        std::vector<std::string> args;
        std::function<std::size_t()> fila;
        std::function<std::size_t()> noPortal;
        if (caso.dadosNoServidor) {
            const std::string dados = BancoNoServidor(s, senha, pastaServidor,
                                                      "dados" + sufixo + ".fdb", 1, "vardeld.sql");
            teste::EscreveArquivo(programa.Pasta() / "grupo.txt",
                                  "ARQDAD=" + prefixo + ":" + dados + "\r\nARQPAR=" +
                                      programa.Parametros.Arquivo().string() + "\r\n");
            std::string ini = login;
            // The "%d" in login is a plain marker replaced here by the dialect; no printf is
            // involved.
            ini.replace(ini.find("%d"), 2, "1");
            teste::EscreveArquivo(programa.Pasta() / "VardelD.INI", ini);
            args = {"--run", "/W"};
            fila = [=, senha = std::string(senha)] {
                ParametrosConexao p;
                p.Define(param::Database, s + ":" + dados);
                p.Define(param::UserName, "SYSDBA");
                p.Define(param::Password, senha);
                p.Define(param::SQLDialect, "1");
                Conexao c(p);
                c.Abrir();
                return c.Selecionar("SELECT * FROM KVWNET").RecordCount();
            };
            noPortal = [&] {
                return programa.Portal.Conecta().Selecionar("SELECT * FROM KVTBCO").RecordCount();
            };
        } else {
            programa.Dados.Executa(
                {"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO')",
                 "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001')"});
            const std::string portal = BancoNoServidor(
                s, senha, pastaServidor, "portal" + sufixo + ".fdb", 3, "vardeln.sql");
            std::string ini = login;
            ini.replace(ini.find("%d"), 2, "3");
            teste::EscreveArquivo(programa.Pasta() / "VardelN.INI", ini);
            teste::EscreveArquivo(programa.Pasta() / "KvNETw8.ini",
                                  "IDEGRU=" + (programa.Pasta() / "grupo.txt").string() +
                                      "\r\nARQWOR=portal" + sufixo + ".fdb\r\nMIN=00:05\r\n");
            ::setenv("KVNETW8_SERVIDOR_NET", (prefixo + ":" + pastaServidor + "/").c_str(), 1);
            ::setenv("KVNETW8_SENHA_NET_REMOTA", senha, 1);
            args = {"--run", "/I"};
            fila = [&] {
                return programa.Dados.Conecta().Selecionar("SELECT * FROM KVWNET").RecordCount();
            };
            noPortal = [=, senha = std::string(senha)] {
                ParametrosConexao p;
                p.Define(param::Database, s + ":" + portal);
                p.Define(param::UserName, "SYSDBA");
                p.Define(param::Password, senha);
                Conexao c(p);
                c.Abrir();
                return c.Selecionar("SELECT * FROM KVTBCO").RecordCount();
            };
        }
        const std::size_t portalAntes = noPortal();
        // The child gets its copy of the environment at the fork, so the variables can be unset
        // right after it and do not reach the next case.
        const pid_t pid = Inicia(programa, args);
        ::unsetenv("KVNETW8_SERVIDOR_NET");
        ::unsetenv("KVNETW8_SENHA_NET_REMOTA");
        ASSERT_TRUE(retido.EsperaConexao());
        ::kill(pid, SIGTERM);
        // Gives the program time to take in the signal while the open is still held. Released at
        // once, the open could finish before the stop request was noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        retido.Libera();
        const int estado = Espera(pid, 60);
        const std::string erros = LeArquivo(programa.Pasta() / "parada-erros.txt");
        const std::string saida = LeArquivo(programa.Pasta() / "parada.txt");
        ASSERT_TRUE(WIFEXITED(estado)) << "ended by a signal or hung\n" << erros;
        EXPECT_EQ(WEXITSTATUS(estado), 5) << erros << saida;
        EXPECT_EQ(erros.find("shutdown"), std::string::npos) << erros;
        EXPECT_NE(saida.find("Atualiza\xC3\xA7\xC3\xA3o cancelada"), std::string::npos) << saida;
        EXPECT_EQ(fila(), 1u);
        EXPECT_EQ(noPortal(), portalAntes);
        EXPECT_EQ(erros.find(senha), std::string::npos);
    }
}

// An open that hangs for good: the second stop request ends the program at once.
TEST_F(SemJanelaTest, SecondStopEndsAHungOpen) {
    ServidorRetido retido;  // never answers
    teste::EscreveArquivo(
        programa.Pasta() / "grupo.txt",
        "ARQDAD=127.0.0.1/" + std::to_string(retido.Porta()) +
            ":/nada/VardelD.FDB\r\nARQPAR=" + programa.Parametros.Arquivo().string() + "\r\n");
    const pid_t pid = Inicia(programa, {"--run", "/W"});
    ASSERT_TRUE(retido.EsperaConexao());
    ::kill(pid, SIGTERM);
    // Two pending signals of the same number merge into one, so the pause lets the first be
    // delivered before the second is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(pid, SIGTERM);
    const int estado = Espera(pid, 10);
    ASSERT_NE(estado, -1) << "still running after the second request";
    // The second request must end the process by the signal itself, not through an exit code.
    ASSERT_TRUE(WIFSIGNALED(estado)) << WEXITSTATUS(estado);
    EXPECT_EQ(WTERMSIG(estado), SIGTERM);
    EXPECT_EQ(FilaRestante(), 1u);
}

}  // namespace
}  // namespace kv
