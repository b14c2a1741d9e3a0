#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <vector>

#include "fb/conexao.h"
#include "fb/preparados.h"
#include "support/banco_teste.h"
#include "support/servidor_retido.h"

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

// A server (or one posing as the portal's) is offered only the logins it cannot turn into a
// crackable hash.
TEST(Conexao, LoginOfereceSoSrpAoServidor) {
    teste::OuvinteDeLogin ouvinte;
    BancoTeste banco;
    auto p = banco.Parametros();
    p.Define(param::UserName, "WEBPORTAL");
    p.Define(param::Database, "127.0.0.1/" + std::to_string(ouvinte.Porta()) + ":/x/portal.fdb");
    Conexao c(p);
    EXPECT_THROW(c.Abrir(), ErroBanco);
    const std::string pacote = ouvinte.Recebido();
    ASSERT_NE(pacote.find("WEBPORTAL"), std::string::npos) << "no connect packet came";
    EXPECT_NE(pacote.find("Srp256"), std::string::npos);
    for (const char* fraco : {"Legacy_Auth", "Win_Sspi"})
        EXPECT_EQ(pacote.find(fraco), std::string::npos) << fraco << " offered";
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

// What Firebird itself makes of a statement's text: isql-fb runs it on one copy of a database,
// the agent's layer on another, and each answer is an error or the rows a select gave.
struct Resposta {
    bool erro = false;
    std::vector<std::string> linhas;
    bool operator==(const Resposta&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Resposta& r) {
    if (r.erro) return o << "erro";
    o << "{";
    for (const auto& l : r.linhas) o << " [" << l << "]";
    return o << " }";
}

bool EhSelect(std::string_view sql) {
    return sql.size() >= 6 &&
           std::equal(sql.begin(), sql.begin() + 6, "SELECT", [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

// isql's list output ("NAME   value" lines, a blank line before each row) as rows of "v1|v2".
std::vector<std::string> LinhasDaListaDoIsql(const std::string& saida) {
    std::vector<std::string> linhas;
    std::string atual;
    bool aberta = false;
    std::size_t i = 0;
    while (i <= saida.size()) {
        std::size_t fim = saida.find('\n', i);
        if (fim == std::string::npos) fim = saida.size();
        std::string linha = saida.substr(i, fim - i);
        i = fim + 1;
        while (!linha.empty() && (linha.back() == ' ' || linha.back() == '\r')) linha.pop_back();
        if (linha.empty()) {
            if (aberta) linhas.push_back(atual);
            atual.clear();
            aberta = false;
            continue;
        }
        const std::size_t espaco = linha.find(' ');
        std::string valor;
        if (espaco != std::string::npos) {
            valor = linha.substr(linha.find_first_not_of(' ', espaco));
        }
        if (valor == "<null>") valor.clear();
        atual += (aberta ? "|" : "") + valor;
        aberta = true;
    }
    if (aberta) linhas.push_back(atual);
    return linhas;
}

Resposta PeloIsql(const std::filesystem::path& banco, int dialeto, const std::string& sql) {
    const auto pasta = banco.parent_path();
    teste::EscreveArquivo(pasta / "comando.sql", "SET LIST ON;\n" + sql + ";\nCOMMIT;\n");
    const std::string linha = "isql-fb -q -b -ch WIN1252 -sql_dialect " + std::to_string(dialeto) +
                              " -i '" + (pasta / "comando.sql").string() + "' '" + banco.string() +
                              "' >'" + (pasta / "saida.txt").string() + "' 2>'" +
                              (pasta / "erros.txt").string() + "'";
    const int status = std::system(linha.c_str());
    // -b: 1 after the first refused statement; anything else is no answer from Firebird.
    const int saida = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (saida != 0 && saida != 1) {
        ADD_FAILURE() << "isql-fb terminou com " << saida << ": " << LeArquivo(pasta / "erros.txt");
    }
    Resposta r;
    r.erro = saida != 0;
    if (!r.erro && EhSelect(sql)) r.linhas = LinhasDaListaDoIsql(LeArquivo(pasta / "saida.txt"));
    return r;
}

Resposta PeloAgente(Conexao& c, const std::string& sql) {
    Resposta r;
    try {
        if (!EhSelect(sql)) {
            c.Executar(sql);
            return r;
        }
        auto cur = c.Selecionar(sql);
        for (; !cur.Eof(); cur.Next()) {
            std::string l;
            for (std::size_t i = 0; i < cur.Colunas().size(); ++i)
                l += (i ? "|" : "") + cur.Valor(i);
            r.linhas.push_back(l);
        }
    } catch (const ErroBanco&) {
        r.erro = true;
    }
    return r;
}

// Runs the statements of `forma` in turn through the layer (one connection, so that they share
// its prepared forms) and through isql-fb, each on its own copy of `modelo`, whose table is R:
// every statement's answer and the rows of R left behind must agree.
void ComparaComIsql(const BancoTeste& modelo, const std::vector<std::string>& forma) {
    SCOPED_TRACE(forma.back().substr(0, 100));
    teste::PastaTemporaria pasta("kvforma");
    const auto copia = [&](const char* nome) {
        std::filesystem::copy_file(modelo.Arquivo(), pasta / nome);
        auto p = modelo.Parametros();
        p.Define(param::Database, (pasta / nome).string());
        return p;
    };
    const auto doAgente = copia("agente.fdb");
    const auto doIsql = copia("isql.fdb");
    std::vector<Resposta> peloAgente, peloIsql;
    {
        Conexao c(doAgente);
        c.Abrir();
        for (const auto& sql : forma) peloAgente.push_back(PeloAgente(c, sql));
    }
    for (const auto& sql : forma) {
        peloIsql.push_back(PeloIsql(pasta / "isql.fdb", modelo.Dialeto(), sql));
    }
    EXPECT_EQ(peloAgente, peloIsql);
    const auto linhas = [](const ParametrosConexao& p) {
        Conexao c(p);
        c.Abrir();
        return PeloAgente(c, "SELECT * FROM R ORDER BY C").linhas;
    };
    EXPECT_EQ(linhas(doAgente), linhas(doIsql));
}

// Statements that differ only in their quoted values share one prepared form with the values as
// parameters where a parameter means what the literal means. Each must give what its text
// gives: the cases are where a parameter could behave otherwise than a literal.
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

        // Shapes of statements, each run by isql-fb and by the layer.
        BancoTeste modelo(dialeto, "modelo.fdb");
        modelo.Executa({
            "CREATE TABLE R (C CHAR(4) NOT NULL, A INTEGER, N NUMERIC(9,2), V VARCHAR(200), "
            "B BLOB SUB_TYPE 1, D DATE, U VARCHAR(20) CHARACTER SET UTF8)",
            "INSERT INTO R VALUES ('0001', 10, 1.25, 'um', 'blob', '2025-05-01', 'u')",
            "INSERT INTO R VALUES ('0002', 3, NULL, 'dois', NULL, '2025-05-02', NULL)",
            "INSERT INTO R VALUES ('0003', NULL, 7, NULL, NULL, NULL, NULL)",
        });
        const std::string a150(150, 'a'), b40k(40000, 'b');
        const std::vector<std::vector<std::string>> formas = {
            // Values compared, listed or assigned whole: these travel as parameters.
            {"SELECT C FROM R WHERE C = '0001'"},
            {"SELECT C FROM R WHERE '0002' = C OR V <> 'um'"},
            {"SELECT C FROM R WHERE A = '3.4'"},
            {"SELECT C FROM R WHERE A < '3.4' OR A >= '9.5'"},
            {"SELECT C FROM R WHERE A IN ('3.4', '10') AND N <= '7'"},
            {"SELECT C FROM R WHERE D = '2025-05-02' OR N = '1.254'"},
            {"SELECT C FROM R WHERE A = (SELECT MAX(A) FROM R WHERE C <> '0001')"},
            {"SELECT C FROM R WHERE D = DATE '2025-05-02' OR V = _WIN1252 'um'"},
            {"UPDATE R SET V = 'novo', A = '2.6' WHERE C = '0002'"},
            {"INSERT INTO R (C, A, N, V, D) VALUES ('0004', '7.5', '1.255', 'sete', '2025-05-04')"},
            {"UPDATE OR INSERT INTO R (C, V) VALUES ('0001', 'x') MATCHING (C)"},
            {"DELETE FROM R WHERE C IN ('0001', '0003')"},
            // Arithmetic with quoted numbers.
            {"UPDATE R SET A = A * '1.5'"},
            {"UPDATE R SET A = '1.5' * A WHERE C = '0001'"},
            {"UPDATE R SET A = A + '2.6'"},
            {"UPDATE R SET A = A - '0.4' WHERE C = '0002'"},
            {"UPDATE R SET N = N / '3', A = -'5'"},
            {"SELECT C FROM R WHERE A * '1.5' = 15"},
            {"SELECT C FROM R WHERE A = 15 / '1.5'"},
            {"SELECT C FROM R WHERE A * 2 = '6.8' OR '20.4' = A * 2"},
            {"UPDATE R SET A = 0 WHERE A * 2 < '6.8'"},
            {"INSERT INTO R (C, A) VALUES ('0004', 2 * '1.5')"},
            // Concatenation.
            {"UPDATE R SET A = '1.5' || '0' WHERE C = '0001'"},
            {"SELECT C FROM R WHERE A = '1.' || '0'"},
            {"UPDATE R SET N = N || '1'"},
            {"INSERT INTO R (C, A) VALUES ('0004', '2' || '.5')"},
            {"UPDATE R SET V = 'x' || C || 'y' WHERE C || 'x' = '0001x'"},
            {"SELECT C || '-' || V AS X FROM R WHERE A || '.5' = '10.5'"},
            // Function arguments and the results of a CASE.
            {"UPDATE R SET V = COALESCE(A, '2.6')"},
            {"SELECT COALESCE(A, '2.6') AS X FROM R WHERE C = '0003'"},
            {"UPDATE R SET V = IIF(C = '0001', A, '2.6')"},
            {"UPDATE R SET V = CASE WHEN C = '0001' THEN A ELSE '2.6' END"},
            {"UPDATE R SET V = LPAD(V, 6, '*') WHERE SUBSTRING(V FROM '2' FOR '1') = 'm'"},
            {"SELECT C FROM R WHERE A BETWEEN '2.5' AND '3.4'"},
            // A literal left open, also where the text ends in an apostrophe.
            {"UPDATE R SET V = 'abc''"},
            {"UPDATE R SET V = 'abc'' WHERE C = '0001'"},
            {"UPDATE R SET V = '''"},
            // One form again and again on one connection: short values; a value too long for a
            // parameter, with one longer than the first; that longer one alone.
            {"INSERT INTO R (C, V, B) VALUES ('0005', 'a', 'b')",
             "INSERT INTO R (C, V, B) VALUES ('0006', '" + a150 + "', '" + b40k + "')",
             "INSERT INTO R (C, V, B) VALUES ('0007', '" + a150 + "', 'c')"},
            // Bytes of X'..' go into a column unconverted, also into one of another character
            // set, and also where the form had text before.
            {"UPDATE R SET U = 'x' WHERE C = '0001'", "UPDATE R SET U = X'C3A9' WHERE C = '0002'"},
            {"UPDATE R SET V = X'C3A9' WHERE C = '0002'"},
            {"SELECT C FROM R WHERE U = X'75'"},
        };
        for (const auto& forma : formas) ComparaComIsql(modelo, forma);
    }
}

// A VARCHAR value arrives with its length, which the server sets: a length over the column's
// declared size is refused, never read past the value into the rest of the row.
TEST(Conexao, TamanhoDeVarcharAlemDoDeclaradoEhRecusado) {
    BancoTeste banco;
    Conexao c = banco.Conecta();
    c.Executar("CREATE TABLE T (V VARCHAR(5), U VARCHAR(2) CHARACTER SET UTF8)");
    c.Executar("INSERT INTO T VALUES ('abcde', '\xC1\xE9')");
    auto cur = c.Selecionar("SELECT * FROM T");
    EXPECT_EQ(cur.Campo("V"), "abcde");  // the whole declared size
    EXPECT_EQ(cur.Campo("U"), "\xC1\xE9");

    const struct {
        std::uint16_t tamanho;
        bool aceito;
    } casos[] = {{0, true}, {7, true}, {8, true}, {9, false}, {0xFFFF, false}};
    for (const auto& caso : casos) {
        // The field of a column declared with 8 bytes, then more of the row.
        std::vector<unsigned char> linha(2 + 8 + 64, 'x');
        std::memcpy(linha.data(), &caso.tamanho, sizeof caso.tamanho);
        try {
            const auto v = detail::TextoVariavel(linha.data(), 8, "NOMFUN");
            EXPECT_TRUE(caso.aceito) << caso.tamanho;
            EXPECT_EQ(v, std::string(caso.tamanho, 'x'));
        } catch (const ErroBanco& e) {
            EXPECT_FALSE(caso.aceito) << caso.tamanho;
            EXPECT_NE(std::string(e.what()).find("NOMFUN"), std::string::npos) << e.what();
        }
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
    EXPECT_EQ(LeArquivo(arquivo),
              "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\nCOMMIT;\n");
    struct stat st {};
    ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The trace holds every statement: it never follows a link someone else planted, nor writes
// into a file others may read.
TEST(Conexao, RastroRecusaLinkEArquivoQueOutrosLeem) {
    namespace fs = std::filesystem;
    BancoTeste banco;
    teste::PastaTemporaria pasta;
    const auto alvo = pasta / "alvo.sql";
    struct Caso {
        const char* nome;
        std::function<void(const fs::path&)> prepara;
        bool aceito;
    };
    const Caso casos[] = {
        {"new file", [](const fs::path&) {}, true},
        {"owner-only file",
         [](const fs::path& a) {
             teste::EscreveArquivo(a, "");
             fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write);
         },
         true},
        {"file others may read",
         [](const fs::path& a) {
             teste::EscreveArquivo(a, "");
             fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
         },
         false},
        {"link to a file", [&](const fs::path& a) { fs::create_symlink(alvo, a); }, false},
        {"dangling link", [](const fs::path& a) { fs::create_symlink("/tmp/kv-nao-existe", a); },
         false},
        // Nobody reads it: opening it for writing must not wait for a reader.
        {"named pipe", [](const fs::path& a) { ASSERT_EQ(::mkfifo(a.c_str(), 0600), 0); }, false},
    };
    Conexao c = banco.Conecta();
    int n = 0;
    for (const auto& caso : casos) {
        const auto arquivo = pasta / ("rastro" + std::to_string(++n) + ".sql");
        fs::remove(alvo);
        caso.prepara(arquivo);
        bool aceito = true;
        try {
            c.DefineRastro(arquivo);
            c.Executar("EXECUTE BLOCK AS BEGIN END");
        } catch (const std::system_error&) {
            aceito = false;
        }
        c.DefineRastro({});
        EXPECT_EQ(aceito, caso.aceito) << caso.nome;
        EXPECT_FALSE(fs::exists(alvo)) << caso.nome << ": written through the link";
        struct stat st {};
        if (aceito && ::stat(arquivo.c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 0777, 0600u) << caso.nome;
        }
    }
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
