// Where the portal is, by command-line mode, and the status lights of the three connections.
#include "shell/conexoes.h"

#include <gtest/gtest.h>

#include "shell/kvuini.h"
#include "support/banco_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::BancoTeste;
using teste::EscreveArquivo;

// Each test gets its own payroll database, built from the vardeld.sql schema, with the connection
// file and local settings beside it in the same folder. Localiza runs one lookup of the portal
// against that folder and returns what it decided, so the table tests only vary the mode, the
// KVWGER row and the settings file.
class LocalizaPortalTest : public ::testing::Test {
  protected:
    LocalizaPortalTest() : dados(1, "VardelD.FDB") {
        dados.ExecutaArquivo(teste::ArquivoSchema("vardeld.sql"));
        EscreveArquivo(dados.Pasta() / "VardelD.INI", dados.TextoArquivoParametros());
        // The two passwords differ on purpose: the password in the result tells whether the lookup
        // took the local or the remote branch. Tests that need another server rewrite this file.
        EscreveArquivo(dados.Pasta() / AjustesLocais::NomeArquivo,
                       "ServidorNet=srv:/web/\nSenhaNetRemota=Remota7\nSenhaNetLocal=Local5821\n");
    }

    // The answer is spread over three objects: the file name ends up in the window, the password
    // in the agent, and PSSEMP and PSSFUN in the export context.
    struct Resultado {
        std::string arquivoNet, senha, pssemp, pssfun;
    };
    // Builds a new window, context and agent per call, so only the database and the files in the
    // folder carry over between cases. An exception from Checa_Nome_ArqNet passes straight to the
    // caller, which the ARQNET test relies on.
    Resultado Localiza(const std::string& modo, const std::string& arqwor) {
        Tkvfini janela(relogio, mensagens, dados.Pasta().string(), modo);
        janela.ModoExecucao = modo;
        janela.PastaPrograma = dados.Pasta().string();
        janela.ArquivoDados = dados.Arquivo().string();
        janela.ArquivoNetLocal = arqwor;
        ExportContext contexto;
        ConexoesAgente conexoes(janela, contexto);
        conexoes.Checa_Nome_ArqNet();
        // The lookup opens the payroll database to read KVWGER and has to close it again before
        // returning.
        EXPECT_FALSE(conexoes.Kvmdad.SGDBVardelD.Aberta()) << "left the payroll database open";
        return {janela.ArquivoNet, conexoes.SenhaNet, contexto.PSSEMP, contexto.PSSFUN};
    }

    BancoTeste dados;
    RelogioFixo relogio{DataHora{2024, 3, 15, 10, 0, 0}};
    // Must stay declared before mensagens, whose initializer uses it; members are built in
    // declaration order.
    ApresentadorRoteiro roteiro;
    Mensagens mensagens{roteiro};
};

TEST_F(LocalizaPortalTest, ModesDecideFileServerAndPassword) {
    struct Caso {
        const char* nome;
        const char* sysnet1;  // INFORM1 of the SYSNET1 row, nullptr: no row
        const char* modo;
        const char* arqwor;
        Resultado esperado;
    };
    // "\W" and "/W" give the local file with its case kept, or vardeln.fdb when ARQWOR is empty.
    // The other modes here put ServidorNet before the lowercased name, so PortalX.FDB becomes
    // srv:/web/portalx.fdb. ARQNET wins when the row has it, otherwise ARQWOR is used.
    // PSSEMP=12345 comes back as 12, a missing value as 0, and the last value counts even without
    // its closing semicolon.
    const Caso casos[] = {
        {"local, no ARQWOR", nullptr, "\\W", "", {"vardeln.fdb", "Local5821", "0", "0"}},
        {"local with slash", nullptr, "/W", "Portal.FDB", {"Portal.FDB", "Local5821", "0", "0"}},
        {"remote file",
         nullptr,
         "\\I",
         "PortalX.FDB",
         {"srv:/web/portalx.fdb", "Remota7", "0", "0"}},
        {"no SYSNET1, ARQWOR",
         nullptr,
         "",
         "PortalY.FDB",
         {"srv:/web/portaly.fdb", "Remota7", "0", "0"}},
        {"no SYSNET1, nothing", nullptr, "", "", {"srv:/web/vardeln.fdb", "Remota7", "0", "0"}},
        {"SYSNET1 without final ;",
         "ARQNET=Portal.FDB;PSSEMP=1;PSSFUN=2",
         "qualquer",
         "",
         {"srv:/web/portal.fdb", "Remota7", "1", "2"}},
        {"SYSNET1 without ARQNET",
         "PSSEMP=12345;",
         "",
         "Outro.fdb",
         {"srv:/web/outro.fdb", "Remota7", "12", "0"}},
    };
    for (const auto& c : casos) {
        // The row of the previous case has to go, or the cases with a null sysnet1 would still
        // find one.
        dados.Executa({"DELETE FROM KVWGER"});
        if (c.sysnet1) {
            dados.Executa(
                {std::string("INSERT INTO KVWGER (IDENTI, INFORM1) VALUES ('SYSNET1', '") +
                 c.sysnet1 + "')"});
        }
        auto r = Localiza(c.modo, c.arqwor);
        EXPECT_EQ(r.arquivoNet, c.esperado.arquivoNet) << c.nome;
        EXPECT_EQ(r.senha, c.esperado.senha) << c.nome;
        EXPECT_EQ(r.pssemp, c.esperado.pssemp) << c.nome;
        EXPECT_EQ(r.pssfun, c.esperado.pssfun) << c.nome;
    }
}

// ARQNET comes from the payroll: with a portal server set, it may name a file there and
// nothing else, or the portal's login would go where a payroll value says. Without one,
// ARQNET names the server too.
TEST_F(LocalizaPortalTest, ArqnetIsAFileNameWhenTheServerIsSet) {
    struct Caso {
        const char* arqnet;
        const char* servidor;  // ServidorNet
        const char* esperado;  // ArquivoNet; nullptr: the run fails
    };
    // A colon, a slash, a backslash or a bare ".." makes the lookup fail, while letters, digits,
    // "_", "-" and "." pass and are lowercased. In the last case ServidorNet is empty, so ARQNET
    // is taken whole, server and path included.
    const Caso casos[] = {
        {"Portal.FDB", "srv:/web/", "srv:/web/portal.fdb"},
        {"portal_2024-01.fdb", "srv:/web/", "srv:/web/portal_2024-01.fdb"},
        {"127.0.0.1/3099:/evil/x.fdb", "srv:/web/", nullptr},
        {"outro:portal.fdb", "srv:/web/", nullptr},
        {"sub/portal.fdb", "srv:/web/", nullptr},
        {"..\\portal.fdb", "srv:/web/", nullptr},
        {"/tmp/portal.fdb", "srv:/web/", nullptr},
        {"..", "srv:/web/", nullptr},
        {"outro/3050:/dados/portal.fdb", "", "outro/3050:/dados/portal.fdb"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.arqnet);
        // Replaces the fixture's settings. The local password can be left out because an empty
        // mode takes the remote branch.
        EscreveArquivo(dados.Pasta() / AjustesLocais::NomeArquivo,
                       std::string("ServidorNet=") + c.servidor + "\nSenhaNetRemota=Remota7\n");
        dados.Executa({"DELETE FROM KVWGER",
                       std::string("INSERT INTO KVWGER (IDENTI, INFORM1) VALUES ('SYSNET1', "
                                   "'ARQNET=") +
                           c.arqnet + ";')"});
        // An accepted value is checked and the loop moves on; the null cases fall through to the
        // block that expects an exception.
        if (c.esperado) {
            EXPECT_EQ(Localiza("", "").arquivoNet, c.esperado);
            continue;
        }
        try {
            Localiza("", "");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // The message must name both the setting and the refused value, so that whoever reads
            // it can find the row to correct.
            const std::string m = e.what();
            EXPECT_NE(m.find("ARQNET"), std::string::npos) << m;
            EXPECT_NE(m.find(c.arqnet), std::string::npos) << m;
        }
    }
}

// VardelD.INI is sound and the folder exists, so the missing database file is the one thing that
// can fail here.
TEST_F(LocalizaPortalTest, UnreachablePayrollDatabaseIsAnErrorAndAYellowLight) {
    Tkvfini janela(relogio, mensagens, dados.Pasta().string(), "");
    janela.PastaPrograma = dados.Pasta().string();
    janela.ArquivoDados = (dados.Pasta() / "nao-existe.fdb").string();
    ExportContext contexto;
    ConexoesAgente conexoes(janela, contexto);
    EXPECT_THROW(conexoes.Checa_Nome_ArqNet(), std::runtime_error);
    EXPECT_EQ(janela.StVardelD.Color(), cores::Amarelo);
    EXPECT_FALSE(janela.StVardelD.Dica().empty());
    // The connection file holds the password, and the hint is shown on screen, so the error text
    // must not carry it along.
    EXPECT_EQ(janela.StVardelD.Dica().find(BancoTeste::kSenha), std::string::npos);
}

// Follows the lights through green for open, yellow for a failed opening and red for closed.
TEST_F(LocalizaPortalTest, LightsFollowOpenFailAndClose) {
    Tkvfini janela(relogio, mensagens, dados.Pasta().string(), "\\W");
    janela.PastaPrograma = dados.Pasta().string();
    janela.ArquivoDados = dados.Arquivo().string();
    janela.ArquivoParametros = (dados.Pasta() / "falta.fdb").string();
    // The fixture only writes VardelD.INI. With this file in place, the opening of VardelP fails
    // on its missing database and not on missing settings.
    EscreveArquivo(dados.Pasta() / "VardelP.INI", dados.TextoArquivoParametros());
    ExportContext contexto;
    ConexoesAgente conexoes(janela, contexto);
    // Set by hand to show who changes it: a successful opening leaves it true and a failed one
    // clears it.
    janela.ConexoesOK = true;
    conexoes.Abrir_VardelD();
    EXPECT_EQ(janela.StVardelD.Color(), cores::Verde);
    EXPECT_TRUE(janela.ConexoesOK);
    // Unlike Checa_Nome_ArqNet, a failure here does not throw; it shows only in the light and in
    // ConexoesOK.
    conexoes.Abrir_VardelP();
    EXPECT_EQ(janela.StVardelP.Color(), cores::Amarelo);
    EXPECT_FALSE(janela.ConexoesOK);
    conexoes.Fechar_VardelD();
    // VardelP never opened, yet closing it still turns its light from yellow to red.
    conexoes.Fechar_VardelP();
    EXPECT_EQ(janela.StVardelD.Color(), cores::Vermelho);
    EXPECT_EQ(janela.StVardelP.Color(), cores::Vermelho);
    EXPECT_FALSE(conexoes.Kvmdad.SGDBVardelD.Aberta());
}

}  // namespace
}  // namespace kv
