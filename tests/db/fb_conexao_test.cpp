#include "db/fb_conexao.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/banco_teste.h"

namespace kv {
namespace {

using teste::BancoTeste;
using teste::LeArquivo;

std::string Conta(Conexao& c, const std::string& tabela) {
    auto cur = c.Selecionar("SELECT COUNT(*) AS N FROM " + tabela);
    return cur.Campo("N");
}

void EsperaSemSenha(const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).find(BancoTeste::kSenha), std::string::npos) << e.what();
}

TEST(Conexao, BibliotecaClienteAusenteEhErroBanco) {
    BancoTeste banco;
    Conexao c(banco.Parametros(), "libfbclient-que-nao-existe.so.7");
    try {
        c.Abrir();
        FAIL() << "abriu sem biblioteca";
    } catch (const ErroBanco& e) {
        EXPECT_NE(std::string(e.what()).find("libfbclient-que-nao-existe.so.7"), std::string::npos);
        EsperaSemSenha(e);
    }
    EXPECT_FALSE(c.Aberta());
}

TEST(Conexao, BibliotecaQueNaoEhClienteFirebirdEhErroBanco) {
    BancoTeste banco;
    Conexao c(banco.Parametros(), "libc.so.6");
    EXPECT_THROW(c.Abrir(), ErroBanco);
    EXPECT_FALSE(c.Aberta());
}

TEST(Conexao, NomeDeDllDoWindowsUsaAPadraoDaPlataforma) {
    Conexao c;
    c.DefineBiblioteca("FBCLIENT.DLL");
    EXPECT_EQ(c.Biblioteca(), "libfbclient.so.2");
    c.DefineBiblioteca("/opt/fb/lib/libfbclient.so");
    EXPECT_EQ(c.Biblioteca(), "/opt/fb/lib/libfbclient.so");
}

TEST(Conexao, BancoInexistenteEhErroBancoSemASenha) {
    teste::PastaTemporaria pasta;
    BancoTeste banco;
    auto p = banco.Parametros();
    p.Define(param::Database, (pasta / "nao-existe.fdb").string());
    Conexao c(p);
    try {
        c.Abrir();
        FAIL() << "abriu banco inexistente";
    } catch (const ErroBanco& e) {
        EXPECT_NE(e.SqlCode(), 0);
        EXPECT_NE(std::string(e.what()).find("nao-existe.fdb"), std::string::npos) << e.what();
        EsperaSemSenha(e);
    }
    EXPECT_FALSE(c.Aberta());
}

// Parameters for a database on the test server that scripts/test.sh starts; empty without one.
std::optional<ParametrosConexao> NoServidor(const std::string& arquivo) {
    const auto servidor = teste::ServidorDeTeste();
    if (!servidor) return std::nullopt;
    auto p = ParametrosConexao::DoTexto(
        "User_Name=SYSDBA\r\nSQLDialect=1\r\nServerCharSet=\r\nRoleName=RoleName\r\n");
    p.Define(param::Password, servidor->senha);
    p.Define(param::Database, servidor->endereco + ":" + servidor->pasta + "/" + arquivo);
    return p;
}

TEST(ConexaoServidor, HostPortaCaminhoPassaPeloServidor) {
    auto p = NoServidor("kv_fb_conexao_" + std::to_string(::getpid()) + ".fdb");
    KV_EXIGE_SERVIDOR_DE_TESTE(p);
    Conexao::CriarBanco(*p);
    Conexao c(*p);
    c.Abrir();
    c.Executar(
        "CREATE TABLE KVWNET (CODGRU CHAR(2), SUBGRU CHAR(4), DT DATE, "
        "V NUMERIC(15,2), OBS BLOB SUB_TYPE 1)");
    for (int i = 0; i < 2; ++i) {
        c.Executar("INSERT INTO KVWNET VALUES (\"5\", \"FUN\", \"2024-03-05\", 7.5, 'obs')");
    }
    auto cur = c.Selecionar("SELECT * FROM KVWNET ORDER BY CODGRU");
    ASSERT_EQ(cur.RecordCount(), 2u);
    EXPECT_EQ(cur.Campo("DT"), "05/03/2024");
    EXPECT_EQ(cur.Campo("V"), "7,50");
    EXPECT_EQ(cur.Campo("OBS"), "obs");
    cur.Delete();
    EXPECT_EQ(Conta(c, "KVWNET"), "1");
    c.Executar("DROP TABLE KVWNET");
    c.Fechar();
}

TEST(ConexaoServidor, SenhaErradaEhErroBancoSemSenhaNaMensagem) {
    auto p = NoServidor("qualquer.fdb");
    KV_EXIGE_SERVIDOR_DE_TESTE(p);
    const std::string certa = p->Valor(param::Password);
    p->Define(param::Password, BancoTeste::kSenha);
    Conexao c(*p);
    try {
        c.Abrir();
        FAIL() << "abriu com senha errada";
    } catch (const ErroBanco& e) {
        EsperaSemSenha(e);
        EXPECT_EQ(std::string(e.what()).find(certa), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("password"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c.Aberta());
}

TEST(Conexao, DialetoInvalidoEhErroBanco) {
    BancoTeste banco;
    auto p = banco.Parametros();
    p.Define(param::SQLDialect, "9");
    Conexao c(p);
    EXPECT_THROW(c.Abrir(), ErroBanco);
}

TEST(Conexao, ErroDoFirebirdTrazMensagemSqlcodeESqlstate) {
    BancoTeste banco;
    Conexao c = banco.Conecta();
    try {
        c.Executar("INSERT INTO TABELA_QUE_NAO_HA VALUES (1)");
        FAIL();
    } catch (const ErroBanco& e) {
        EXPECT_EQ(e.SqlCode(), -204);
        EXPECT_EQ(e.SqlState(), "42S02");
        EXPECT_NE(std::string(e.what()).find("TABELA_QUE_NAO_HA"), std::string::npos);
    }
    try {
        c.Selecionar("SELEC * FROM RDB$DATABASE");
        FAIL();
    } catch (const ErroBanco& e) {
        EXPECT_EQ(e.SqlCode(), -104);
    }
    EXPECT_TRUE(c.Aberta());  // a refused statement leaves the connection usable
    EXPECT_EQ(Conta(c, "RDB$DATABASE"), "1");
}

TEST(Conexao, FechadaRecusaComandos) {
    BancoTeste banco;
    Conexao c = banco.Conecta();
    c.Fechar();
    EXPECT_FALSE(c.Aberta());
    EXPECT_THROW(c.Executar("CREATE TABLE T (A INTEGER)"), ErroBanco);
    EXPECT_THROW(c.Selecionar("SELECT * FROM RDB$DATABASE"), ErroBanco);
    c.Fechar();  // twice is harmless
    c.Abrir();   // and it opens again with the same list
    EXPECT_EQ(Conta(c, "RDB$DATABASE"), "1");
}

TEST(Conexao, CadaComandoEhDuravelAoRetornar) {
    BancoTeste banco;
    Conexao escreve = banco.Conecta();
    Conexao le = banco.Conecta();
    escreve.Executar("CREATE TABLE T (A INTEGER)");
    escreve.Executar("INSERT INTO T VALUES (1)");
    // Another attachment sees it at once: it was committed.
    EXPECT_EQ(Conta(le, "T"), "1");
    // A ROLLBACK has nothing to take back.
    escreve.Executar("ROLLBACK");
    EXPECT_EQ(Conta(le, "T"), "1");
    // Closing without any commit loses nothing either.
    escreve.Fechar();
    EXPECT_EQ(Conta(le, "T"), "1");
}

TEST(Conexao, ComandoCommitEhAceitoSemEfeito) {
    BancoTeste banco;
    Conexao c = banco.Conecta();
    c.Executar("CREATE TABLE T (A INTEGER)");
    for (const char* commit :
         {"COMMIT", "commit", " Commit Work ", "COMMIT;", "COMMIT RETAIN", "\r\nCOMMIT\r\n"}) {
        c.Executar("INSERT INTO T VALUES (1)");
        EXPECT_NO_THROW(c.Executar(commit)) << commit;
    }
    EXPECT_EQ(Conta(c, "T"), "6");
    Conexao outra = banco.Conecta();
    EXPECT_EQ(Conta(outra, "T"), "6");
    EXPECT_NO_THROW(c.Executar(""));
    EXPECT_NO_THROW(c.Executar("  \r\n"));
}

TEST(Conexao, DdlPodeSerUsadaPeloComandoSeguinte) {
    BancoTeste banco;
    Conexao c = banco.Conecta();
    c.Executar("CREATE TABLE T (A INTEGER)");
    c.Executar("INSERT INTO T (A) VALUES (1)");
    // The table was read before the ALTER: the next select must still see the new column.
    auto antes = c.Selecionar("SELECT * FROM T");
    ASSERT_EQ(antes.Colunas().size(), 1u);
    c.Executar("ALTER TABLE T ADD B VARCHAR(10)");
    c.Executar("UPDATE T SET B = 'novo'");
    auto depois = c.Selecionar("SELECT * FROM T");
    ASSERT_TRUE(depois.TemCampo("B"));
    EXPECT_EQ(depois.Campo("B"), "novo");
    c.Executar("ALTER TABLE T ALTER B TYPE VARCHAR(40)");
    auto largo = c.Selecionar("SELECT * FROM T WHERE B = '}'");
    EXPECT_EQ(largo.Colunas()[1].tamanho, 40);
    EXPECT_EQ(largo.RecordCount(), 0u);
    c.Executar("DROP TABLE T");
    EXPECT_THROW(c.Selecionar("SELECT * FROM T"), ErroBanco);
}

// A connection keeps its prepared statements until it closes (at the end of every run): another
// program may add a column meanwhile, and drops a table it used once the run is over.
TEST(Conexao, OutraConexaoMudaTabelaQueEstaLeuEApagaDepoisQueElaFecha) {
    BancoTeste banco;
    Conexao le = banco.Conecta();
    auto semEspera = banco.Parametros();
    semEspera.Define(param::WaitOnLocks, "False");
    Conexao ddl(semEspera);
    ddl.Abrir();
    ddl.Executar("CREATE TABLE T (A INTEGER)");
    ddl.Executar("INSERT INTO T VALUES (1)");
    const std::string select = "SELECT * FROM T WHERE A = '1'";
    EXPECT_EQ(le.Selecionar(select).RecordCount(), 1u);
    EXPECT_NO_THROW(ddl.Executar("ALTER TABLE T ADD B VARCHAR(10)"));
    EXPECT_THROW(ddl.Executar("DROP TABLE T"), ErroBanco);
    le.Fechar();
    le.Abrir();
    EXPECT_EQ(le.Selecionar(select).Colunas().size(), 2u);
    le.Fechar();
    EXPECT_NO_THROW(ddl.Executar("DROP TABLE T"));
}

// Statements that differ only in their quoted values share one prepared form with the values as
// parameters. Each must give what its text gives: the cases are where a parameter behaves
// otherwise than a literal.
TEST(Conexao, ValoresEntreAspasDaoOMesmoResultadoQueOTexto) {
    for (const int dialeto : {1, 3}) {
        SCOPED_TRACE(dialeto);
        BancoTeste banco(dialeto);
        Conexao c = banco.Conecta();
        c.Executar(
            "CREATE TABLE T (C CHAR(4), V VARCHAR(300), U VARCHAR(20) CHARACTER SET UTF8, "
            "D DATE, N INTEGER)");
        const std::string acao = "A\xC7\xC3O";  // Windows-1252, stored as UTF-8
        const std::string longo(250, 'x');
        c.Executar("INSERT INTO T (C, V, U, D, N) VALUES ('0001', 'O''Brien; --', '" + acao +
                   "', '2025-05-01', '7')");
        c.Executar("INSERT INTO T (C, V, U, D, N) VALUES ('0002', '" + longo +
                   "', 'b', '2025-05-02', '8')");
        // A value longer than its column: refused as the text is, nothing written.
        EXPECT_THROW(c.Executar("INSERT INTO T (C, V, U, D, N) VALUES ('00003', 'v', 'u', "
                                "'2025-05-03', '9')"),
                     ErroBanco);
        c.Executar("UPDATE T SET N = '70' WHERE C = '0001' AND '1' = '1'");

        const struct {
            std::string select;
            std::vector<std::string> linhas;
        } casos[] = {
            {"SELECT C, V, N FROM T WHERE C = '0001'", {"0001|O'Brien; --|70"}},
            {"SELECT C FROM T WHERE V = '" + longo + "'", {"0002"}},
            {"SELECT C FROM T WHERE C = '00001'", {}},  // longer than CHAR(4): no row, no error
            {"SELECT C, U FROM T WHERE U = '" + acao + "'", {"0001|" + acao}},
            {"SELECT 'X' AS K, C FROM T WHERE N = '8'", {"X|0002"}},
            {"SELECT C FROM T WHERE D = '2025-05-02'", {"0002"}},
            {"SELECT COUNT(*) AS Q FROM T WHERE C IN ('0001', '0002', '0003')", {"2"}},
        };
        // Twice: the second time every form is already prepared.
        for (int vez = 0; vez < 2; ++vez) {
            for (const auto& caso : casos) {
                EXPECT_EQ(teste::Linhas(banco, caso.select), caso.linhas) << caso.select;
                auto cur = c.Selecionar(caso.select);
                std::vector<std::string> linhas;
                for (; !cur.Eof(); cur.Next()) {
                    std::string l;
                    for (std::size_t i = 0; i < cur.Colunas().size(); ++i) {
                        l += (i ? "|" : "") + cur.Valor(i);
                    }
                    linhas.push_back(l);
                }
                EXPECT_EQ(linhas, caso.linhas) << caso.select;
            }
        }
        // A change of the table's columns is seen by the same connection at once.
        c.Executar("ALTER TABLE T ADD E VARCHAR(5)");
        EXPECT_EQ(c.Selecionar("SELECT * FROM T WHERE C = '0001'").Colunas().size(), 6u);
    }
}

TEST(Conexao, Dialeto1AceitaLiteraisEntreAspasDuplasEDatas) {
    BancoTeste banco(1);
    Conexao c = banco.Conecta();
    EXPECT_EQ(c.Dialeto(), 1);
    c.Executar("CREATE TABLE T (NOME VARCHAR(20), DT DATE, VALOR NUMERIC(15,2))");
    c.Executar("INSERT INTO T VALUES (\"Jo\xE3o\", \"05.03.2024\", 1234.5)");
    c.Executar("INSERT INTO T VALUES ('Ana', '2024-12-31 08:09:10', -0.5)");
    auto cur = c.Selecionar("SELECT * FROM T ORDER BY NOME");
    EXPECT_EQ(cur.Campo("NOME"), "Ana");
    EXPECT_EQ(cur.Campo("DT"), "31/12/2024 08:09:10");  // a dialect-1 DATE keeps its time
    EXPECT_EQ(cur.Campo("VALOR"), "-0,50");
    cur.Next();
    EXPECT_EQ(cur.Campo("NOME"), "Jo\xE3o");
    EXPECT_EQ(cur.Campo("DT"), "05/03/2024");
    EXPECT_EQ(cur.Campo("VALOR"), "1234,50");
}

TEST(Conexao, Dialeto3TomaAspasDuplasPorIdentificador) {
    BancoTeste banco(3);
    Conexao c = banco.Conecta();
    c.Executar("CREATE TABLE T (NOME VARCHAR(20))");
    EXPECT_THROW(c.Executar("INSERT INTO T VALUES (\"abc\")"), ErroBanco);
}

TEST(Conexao, ContaSelectsEComandosEnviados) {
    BancoTeste banco;
    Conexao c = banco.Conecta();
    c.Executar("CREATE TABLE T (A INTEGER)");
    c.Executar("INSERT INTO T VALUES (1)");
    c.Executar("COMMIT");  // nothing is sent for it
    c.Selecionar("SELECT * FROM T");
    EXPECT_EQ(c.Contador().comandos, 2u);
    EXPECT_EQ(c.Contador().selects, 1u);
    auto cur = c.Selecionar("SELECT * FROM T");
    cur.Delete();
    EXPECT_EQ(c.Contador().comandos, 3u);
    EXPECT_EQ(c.Contador().selects, 2u);
    c.ZeraContador();
    EXPECT_EQ(c.Contador().comandos, 0u);
    EXPECT_EQ(c.Contador().selects, 0u);
}

TEST(Conexao, RastroGuardaSoOsComandosExecutados) {
    BancoTeste banco;
    teste::PastaTemporaria pasta;
    const auto arquivo = pasta / "rastro.sql";
    Conexao c = banco.Conecta();
    c.DefineRastro(arquivo);
    c.Executar("CREATE TABLE T (A INTEGER)");
    c.Selecionar("SELECT * FROM T");
    c.Executar("INSERT INTO T VALUES (1);");
    c.Executar("COMMIT");
    c.DefineRastro({});
    c.Executar("INSERT INTO T VALUES (2)");
    EXPECT_EQ(LeArquivo(arquivo), "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\nCOMMIT;\n");
    struct stat st {};
    ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Conexao, RastroEscondeValoresDeColunasDeSenha) {
    BancoTeste banco;
    teste::PastaTemporaria pasta;
    const auto arquivo = pasta / "rastro.sql";
    Conexao c = banco.Conecta();
    c.Executar("CREATE TABLE KVCCAD (CODEMP CHAR(4), SENHA VARCHAR(20), NOMFUN VARCHAR(20))");
    c.DefineRastro(arquivo);
    const char* comandos[] = {
        "INSERT INTO KVCCAD (CODEMP, SENHA, NOMFUN) Values  ('0001', 'segredoA', 'Ana') ",
        "INSERT INTO KVCCAD (CODEMP,NOMFUN,SENHA) VALUES ('0002','Bia','segredo''B')",
        "UPDATE KVCCAD  SET NOMFUN='Carla', SENHA='segredoC' WHERE CODEMP='0001'",
        "UPDATE KVCCAD SET senha = 'segredoD' WHERE SENHA='segredoE'",
    };
    for (const char* s : comandos) c.Executar(s);
    const std::string rastro = LeArquivo(arquivo);
    for (const char* segredo : {"segredoA", "segredo''B", "segredoC", "segredoD", "segredoE"}) {
        EXPECT_EQ(rastro.find(segredo), std::string::npos) << segredo << " em " << rastro;
    }
    for (const char* visivel : {"'0001'", "'Ana'", "'Bia'", "'Carla'", "WHERE CODEMP='0001'"}) {
        EXPECT_NE(rastro.find(visivel), std::string::npos) << visivel << " falta em " << rastro;
    }
    // The database got the real values.
    auto cur = c.Selecionar("SELECT SENHA FROM KVCCAD WHERE CODEMP = '0002'");
    EXPECT_EQ(cur.Campo("SENHA"), "segredo'B");
}

TEST(Conexao, ParametrosDoArquivoAbremOBanco) {
    // The shape the connection modules use: the list from the file, then Database.
    BancoTeste banco(1);
    teste::PastaTemporaria pasta;
    teste::EscreveArquivo(pasta / "VardelD.INI", banco.TextoArquivoParametros());
    Conexao c;
    c.Parametros() = ParametrosConexao::DoArquivo(pasta / "VardelD.INI");
    c.Parametros().Define("DataBase", banco.Arquivo().string());
    c.Abrir();
    EXPECT_EQ(c.Dialeto(), 1);
    auto cur = c.Selecionar("SELECT MON$SQL_DIALECT AS D FROM MON$DATABASE");
    EXPECT_EQ(cur.Campo("D"), "1");
    auto cs = c.Selecionar("SELECT TRIM(RDB$CHARACTER_SET_NAME) AS CS FROM RDB$DATABASE");
    EXPECT_EQ(cs.Campo("CS"), "WIN1252");
}

TEST(Conexao, IsolamentoInstantaneoVeCadaNovoSelect) {
    // With snapshot isolation every select runs in a transaction of its own, so it still sees
    // what other connections committed before it.
    BancoTeste banco;
    auto p = banco.Parametros();
    p.Define(param::TransIsolation, "RepeatableRead");
    p.Define(param::WaitOnLocks, "False");
    Conexao le(p);
    le.Abrir();
    Conexao escreve = banco.Conecta();
    escreve.Executar("CREATE TABLE T (A INTEGER)");
    EXPECT_EQ(Conta(le, "T"), "0");
    escreve.Executar("INSERT INTO T VALUES (1)");
    EXPECT_EQ(Conta(le, "T"), "1");
}

TEST(Conexao, SeparaScriptsComoOIsql) {
    const auto comandos = teste::SeparaComandosSql(
        "SET SQL DIALECT 1;\n"
        "-- comentario; com ponto e virgula\n"
        "CREATE TABLE T (A VARCHAR(10)); /* outro; */\n"
        "INSERT INTO T VALUES ('a;b');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES ('x'); END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n"
        "SET GENERATOR G TO 5");
    ASSERT_EQ(comandos.size(), 5u);
    EXPECT_EQ(comandos[0], "CREATE TABLE T (A VARCHAR(10))");
    EXPECT_EQ(comandos[1], "INSERT INTO T VALUES ('a;b')");
    EXPECT_EQ(comandos[2], "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES ('x'); END");
    EXPECT_EQ(comandos[3], "COMMIT");
    EXPECT_EQ(comandos[4], "SET GENERATOR G TO 5");

    BancoTeste banco(1);
    banco.ExecutaScript(
        "CREATE TABLE T (A VARCHAR(10));\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES ('x'); END^\n"
        "SET TERM ; ^\n"
        "EXECUTE PROCEDURE P;\n"
        "INSERT INTO T VALUES (\"a;b\");\n");
    Conexao c = banco.Conecta();
    EXPECT_EQ(Conta(c, "T"), "2");
}

}  // namespace
}  // namespace kv
