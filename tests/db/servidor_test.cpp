// The portal through a real Firebird server on 127.0.0.1 (started by scripts/test.sh): the
// remote mode builds its connection string from ServidorNet and opens with the remote
// password; a server that is down, or a wrong password, gives a yellow light and a reason
// without the password.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "shell/conexoes.h"
#include "shell/kvuini.h"
#include "support/banco_teste.h"
#include "support/programa_teste.h"
#include "support/servidor_retido.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::EscreveArquivo;

class ServidorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto servidor = teste::ServidorDeTeste();
        KV_EXIGE_SERVIDOR_DE_TESTE(servidor);
        servidor_ = servidor->endereco;
        senha_ = servidor->senha;
        const std::string& pasta = servidor->pasta;
        // Lower case: the remote mode lower-cases the file name.
        const std::string nome =
            minusculas("portal" + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".fdb");
        prefixo_ = servidor_ + ":" + pasta + "/";
        teste::CriaPortalNoServidor(*servidor, nome);
        arquivo_ = nome;
        // The parameter file carries a wrong password: the agent sets the portal's own.
        EscreveArquivo(
            pasta_.Caminho() / "VardelN.INI",
            "User_Name=SYSDBA\r\nPassword=nao-e-esta\r\nSQLDialect=3\r\nServerCharSet=WIN1252\r\n");
    }

    // Opens the portal in mode "\I" with the given prefix and remote password.
    struct Resultado {
        std::string arquivoNet;
        Cor luz;
        std::string dica;
        bool aberta;
    };
    Resultado Abre(const std::string& servidorNet, const std::string& senhaRemota) {
        Resultado r{};
        teste::AbrePortalRemoto(pasta_.Caminho(), relogio_, mensagens_, servidorNet, senhaRemota,
                                arquivo_, [&r](Tkvfini& janela, ConexoesAgente& conexoes) {
                                    r = {janela.ArquivoNet, janela.StVardelN.Color(),
                                         janela.StVardelN.Dica(),
                                         conexoes.KvmNet.SGDBVardelN.Aberta()};
                                });
        return r;
    }

    std::string servidor_, senha_, prefixo_, arquivo_;
    teste::PastaTemporaria pasta_;
    RelogioFixo relogio_{DataHora{2024, 3, 15, 10, 0, 0}};
    ApresentadorRoteiro roteiro_;
    Mensagens mensagens_{roteiro_};
};

TEST_F(ServidorTest, RemoteModeOpensThroughTheServerWithTheRemotePassword) {
    auto r = Abre(prefixo_, senha_);
    EXPECT_EQ(r.arquivoNet, prefixo_ + arquivo_);
    EXPECT_TRUE(r.aberta) << "[" << utf8(r.dica) << "]";
    EXPECT_EQ(r.luz, cores::Verde);
}

TEST_F(ServidorTest, WrongPasswordAndServerDownGiveAYellowLightWithoutThePassword) {
    struct Caso {
        const char* nome;
        std::string prefixo;
        std::string senha;
    };
    const Caso casos[] = {
        {"wrong password", prefixo_, "Senha-Trocada-713"},
        // Nothing listens on port 1.
        {"server down", "127.0.0.1/1:" + prefixo_.substr(prefixo_.find(':') + 1), senha_},
    };
    for (const auto& c : casos) {
        auto r = Abre(c.prefixo, c.senha);
        EXPECT_FALSE(r.aberta) << c.nome;
        EXPECT_EQ(r.luz, cores::Amarelo) << c.nome;
        EXPECT_FALSE(r.dica.empty()) << c.nome;
        EXPECT_EQ(r.dica.find(c.senha), std::string::npos) << c.nome;
        EXPECT_EQ(r.dica.find(senha_), std::string::npos) << c.nome;
    }
}

// A server that accepts and then gives no answer (frozen, or a connection dropped on the way
// without a word): the open, or the call in progress, ends with an error after the
// connection's ServerTimeout instead of waiting for ever, and the error names the database.
TEST_F(ServidorTest, AServerThatStopsAnsweringEndsTheCallAfterItsTimeout) {
    const int porta = std::stoi(servidor_.substr(servidor_.find('/') + 1));
    struct Caso {
        const char* nome;
        bool abre;  // the open is answered, then the server goes silent
    };
    for (const Caso c : {Caso{"the open", false}, Caso{"a statement", true}}) {
        SCOPED_TRACE(c.nome);
        teste::ServidorRetido retido(porta);
        if (c.abre) retido.Libera();
        ParametrosConexao p;
        const std::string banco = "127.0.0.1/" + std::to_string(retido.Porta()) + ":" +
                                  prefixo_.substr(prefixo_.find(':') + 1) + arquivo_;
        p.Define(param::Database, banco);
        p.Define(param::UserName, "SYSDBA");
        p.Define(param::Password, senha_);
        p.Define(param::SQLDialect, "3");
        p.Define(param::ServerCharSet, "WIN1252");
        p.Define(param::ServerTimeout, "2");
        Conexao con(p);
        if (!c.abre) {
            EXPECT_THROW(con.Abrir(), ErroBanco);
            continue;
        }
        con.Abrir();
        con.IniciaTransacaoUnica();
        con.Executar("INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'UM')");
        retido.Congela();
        // The call waits on another thread; meanwhile the connection tells since when.
        std::atomic<bool> terminou = false;
        std::string erro;
        bool perdida = false;
        std::thread chamada([&] {
            try {
                con.Executar("INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('002', 'DOIS')");
                con.ConfirmaTransacao();
                erro = "the server answered";
            } catch (const ErroBanco& e) {
                erro = e.what();
                perdida = e.ConexaoPerdida();
            }
            terminou = true;
        });
        std::optional<std::chrono::steady_clock::time_point> desde;
        while (!terminou && !desde) {
            desde = con.ChamadaDesde();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        chamada.join();
        EXPECT_TRUE(desde.has_value());
        EXPECT_FALSE(con.ChamadaDesde().has_value());
        EXPECT_TRUE(perdida) << erro;
        EXPECT_NE(erro.find("Sem resposta do servidor em 2 s (" + banco), std::string::npos)
            << erro;
        con.Fechar();
        // Nothing of the open transaction was committed.
        Conexao direto(p);
        direto.Parametros().Define(param::Database, prefixo_ + arquivo_);
        direto.Abrir();
        EXPECT_TRUE(direto.Selecionar("SELECT * FROM KVTBCO").Vazio());
    }
}

}  // namespace
}  // namespace kv
