// The portal's wire: encrypted unless its connection file says otherwise. A server that cannot
// encrypt (the second private server of scripts/firebird-server.sh, "WireCrypt = Disabled")
// leaves the portal closed with a reason that names the setting; the setting lets it connect.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "shell/conexoes.h"
#include "shell/kvuini.h"
#include "support/banco_teste.h"
#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::EscreveArquivo;

// An unset variable reads as empty, since building a std::string from a null pointer is undefined.
std::string Variavel(const char* nome) {
    const char* v = std::getenv(nome);
    return v ? v : "";
}

// The server without wire encryption, started beside the normal one.
std::optional<teste::ServidorTeste> ServidorSemCriptografia() {
    teste::ServidorTeste s{Variavel("KV_TEST_SERVER_NOCRYPT"),
                           Variavel("KV_TEST_SERVER_NOCRYPT_PASSWORD"),
                           Variavel("KV_TEST_SERVER_NOCRYPT_DIR")};
    // Address, password and folder are needed together; with one of them empty the server counts
    // as absent, and SetUp then fails the test.
    if (s.endereco.empty() || s.senha.empty() || s.pasta.empty()) return std::nullopt;
    return s;
}

// Holds the same portal database on two servers, one that encrypts and one that cannot, so a case
// differs only in its server and in the lines added to VardelN.INI.
class CriptografiaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto servidor = teste::ServidorDeTeste();
        // Has to come before the dereference of servidor below, which may be empty.
        KV_EXIGE_SERVIDOR_DE_TESTE(servidor);
        const auto simples = ServidorSemCriptografia();
        ASSERT_TRUE(simples) << "no server without wire encryption (KV_TEST_SERVER_NOCRYPT): "
                                "scripts/firebird-server.sh kv_server_nocrypt_start must start one";
        normal_ = *servidor;
        simples_ = *simples;
        // Process id and test name keep runs that share a server from using the same file. The
        // name is lowercased because the agent lowercases a remote portal's file name, as in
        // cripto4321_<test>.fdb for process 4321.
        nome_ =
            minusculas("cripto" + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".fdb");
        for (const auto* s : {&normal_, &simples_}) teste::CriaPortalNoServidor(*s, nome_);
    }

    // The two wire fields stay empty when the portal did not open; the table uses empty strings
    // for those cases.
    struct Resultado {
        bool aberta = false;
        Cor luz;
        std::string dica;
        std::string cifrada;     // WIRE_ENCRYPTED of the open connection
        std::string comprimida;  // WIRE_COMPRESSED
    };

    // Opens the portal in mode "\I" on `s` with `linhas` added to VardelN.INI.
    Resultado Abre(const teste::ServidorTeste& s, const std::string& linhas) {
        // The file is written whole each time, so a setting from an earlier case cannot linger.
        EscreveArquivo(pasta_.Caminho() / "VardelN.INI",
                       "User_Name=SYSDBA\r\nSQLDialect=3\r\nServerCharSet=WIN1252\r\n" + linhas);
        Resultado r;
        teste::AbrePortalRemoto(
            pasta_.Caminho(), relogio_, mensagens_, s.endereco + ":" + s.pasta + "/", s.senha,
            nome_, [&r](Tkvfini& janela, ConexoesAgente& conexoes) {
                r.aberta = conexoes.KvmNet.SGDBVardelN.Aberta();
                // Light and hint are copied before the early return because a portal that stayed
                // closed is judged by them alone.
                r.luz = janela.StVardelN.Color();
                r.dica = janela.StVardelN.Dica();
                if (!r.aberta) return;
                // Asks the server how this very connection is running, so the test checks what was
                // negotiated and not merely what was configured. RDB$DATABASE has a single row,
                // hence one answer.
                Cursor c = conexoes.KvmNet.SGDBVardelN.Selecionar(
                    "SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') AS C, "
                    "RDB$GET_CONTEXT('SYSTEM', 'WIRE_COMPRESSED') AS Z FROM RDB$DATABASE");
                r.cifrada = c.Campo("C");
                r.comprimida = c.Campo("Z");
            });
        return r;
    }

    teste::ServidorTeste normal_, simples_;
    std::string nome_;
    teste::PastaTemporaria pasta_;
    RelogioFixo relogio_{DataHora{2024, 3, 15, 10, 0, 0}};
    ApresentadorRoteiro roteiro_;
    Mensagens mensagens_{roteiro_};
};

TEST_F(CriptografiaTest, ThePortalsWireIsEncryptedUnlessItsFileRelaxesIt) {
    struct Caso {
        const char* nome;
        bool semCriptografia;  // the server cannot encrypt
        std::string linhas;    // added to VardelN.INI
        bool abre;
        const char* cifrada;
        const char* comprimida;
    };
    // With no setting the agent behaves as with Required: the server that cannot encrypt is
    // refused. Enabled takes encryption where it is offered, giving TRUE on one server and FALSE
    // on the other. Compression is off by default and independent of encryption, as the last case
    // shows. The lowercase "enabled" and "true" check that case does not matter.
    const Caso casos[] = {
        {"default, server that encrypts", false, "", true, "TRUE", "FALSE"},
        {"default, server that cannot", true, "", false, "", ""},
        {"Required, server that cannot", true, "WireCrypt=Required\r\n", false, "", ""},
        {"Enabled, server that cannot", true, "WireCrypt=enabled\r\n", true, "FALSE", "FALSE"},
        {"Disabled, server that cannot", true, "WireCrypt=Disabled\r\n", true, "FALSE", "FALSE"},
        {"Enabled, server that encrypts", false, "WireCrypt=Enabled\r\n", true, "TRUE", "FALSE"},
        {"compressed", false, "WireCompression=True\r\n", true, "TRUE", "TRUE"},
        {"compressed, not encrypted", true, "WireCrypt=Disabled\r\nWireCompression=true\r\n", true,
         "FALSE", "TRUE"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto& servidor = c.semCriptografia ? simples_ : normal_;
        const Resultado r = Abre(servidor, c.linhas);
        // Fatal, because the checks below only make sense once the outcome is the expected one.
        // The hint is converted to UTF-8 to be readable in the test output.
        ASSERT_EQ(r.aberta, c.abre) << utf8(r.dica);
        if (c.abre) {
            EXPECT_EQ(r.luz, cores::Verde);
            EXPECT_EQ(r.cifrada, c.cifrada);
            EXPECT_EQ(r.comprimida, c.comprimida);
        } else {
            EXPECT_EQ(r.luz, cores::Amarelo);
            // The whole text must match, so another failure, such as a wrong password, cannot pass
            // for the missing encryption.
            EXPECT_EQ(r.dica, TextoSemCriptografia());
            EXPECT_EQ(r.dica.find(servidor.senha), std::string::npos);
        }
    }
}

// Uses the server that encrypts, where the default settings connect, so the refusal can only come
// from the value.
TEST_F(CriptografiaTest, AValueTheAgentDoesNotKnowLeavesThePortalClosedSayingWhich) {
    for (const char* linha : {"WireCrypt=Sim\r\n", "WireCompression=talvez\r\n"}) {
        SCOPED_TRACE(linha);
        const Resultado r = Abre(normal_, linha);
        EXPECT_FALSE(r.aberta);
        EXPECT_EQ(r.luz, cores::Amarelo);
        // Keeps the text before "=": for "WireCrypt=Sim" that is its first 9 characters, and the
        // hint must then contain "WireCrypt inválido" in code page 1252.
        const std::string nome(linha, std::string_view(linha).find('='));
        EXPECT_NE(r.dica.find(nome + cp1252(" inválido")), std::string::npos) << utf8(r.dica);
    }
}

// An embedded database has no wire: the settings of a remote portal change nothing there.
TEST(CriptografiaEmbutida, TheWireSettingsLeaveAnEmbeddedDatabaseAlone) {
    // The database is created first and the wire settings are added afterwards, so they are in
    // force only for the connection under test. Required would refuse an unencrypted server, yet
    // this opening must succeed.
    teste::PastaTemporaria pasta;
    ParametrosConexao p;
    p.Define(param::Database, (pasta.Caminho() / "local.fdb").string());
    p.Define(param::UserName, "SYSDBA");
    p.Define(param::SQLDialect, "3");
    Conexao::CriarBanco(p);
    p.Define(param::WireCrypt, "Required");
    p.Define(param::WireCompression, "True");
    Conexao c(p);
    ASSERT_NO_THROW(c.Abrir());
    // A real query shows that the connection works, beyond opening without an error; RDB$DATABASE
    // has one row, so the count is 1.
    Cursor r = c.Selecionar("SELECT COUNT(*) AS N FROM RDB$DATABASE");
    EXPECT_EQ(r.Campo("N"), "1");
}

}  // namespace
}  // namespace kv
