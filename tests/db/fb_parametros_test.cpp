/*
 * Checks how ParametrosConexao turns "name=value" lines, from a text or a file, into an ordered
 * list that is searched without regard to case. Values can be replaced or added afterwards, and
 * the list can be written back as text with the password hidden. A file that can't be read raises
 * an error that carries its path.
 */
#include <gtest/gtest.h>

#include "fb/conexao.h"
#include "fb/parametros.h"
#include "support/banco_teste.h"

namespace kv {
namespace {

TEST(ParametrosConexao, LeLinhasCrlfComNomesSemDistinguirCaixa) {
    // The leading bytes are a UTF-8 byte order mark; left in place, they would become part of the
    // first name. Six lines give five items because the one without '=' is dropped.
    const auto p = ParametrosConexao::DoTexto(
        "\xEF\xBB\xBFUser_Name=SYSDBA\r\n"
        "Password= com brancos \r\n"
        "linha sem igual\r\n"
        " DataBase =srv/3051:/dados/x.fdb\n"
        "Interbase TransIsolation=ReadCommited\r\n"
        "RoleName=\r\n");
    EXPECT_EQ(p.Valor("user_name"), "SYSDBA");
    EXPECT_EQ(p.Valor(param::Password), " com brancos ");  // a password is kept as written
    EXPECT_EQ(p.Valor(param::Database), "srv/3051:/dados/x.fdb");
    EXPECT_EQ(p.Valor(param::TransIsolation), "ReadCommited");
    // Tem tells an empty parameter from an absent one.
    EXPECT_TRUE(p.Tem(param::RoleName));
    EXPECT_EQ(p.Valor(param::RoleName), "");
    EXPECT_FALSE(p.Tem("linha sem igual"));
    EXPECT_EQ(p.Itens().size(), 5u);
}

TEST(ParametrosConexao, DefineSubstituiOuAcrescenta) {
    auto p = ParametrosConexao::DoTexto("Database=antigo\r\nSQLDialect=1\r\n");
    p.Define("DATABASE", "novo.fdb");
    p.Define(param::Password, "x");
    EXPECT_EQ(p.Valor(param::Database), "novo.fdb");
    ASSERT_EQ(p.Itens().size(), 3u);
    // Replacing keeps the position and the spelling of the name first read, so the list grows from
    // 2 to 3 and not to 4.
    EXPECT_EQ(p.Itens()[0].nome, "Database");
    EXPECT_EQ(p.Itens()[2].nome, "Password");
}

TEST(ParametrosConexao, ParaTextoEscondeSenhas) {
    auto p = ParametrosConexao::DoTexto("User_Name=SYSDBA\r\nPassword=Segredo123\r\n");
    const std::string t = p.ParaTexto();
    EXPECT_EQ(t.find("Segredo123"), std::string::npos);
    // The other parameters must survive, or an empty text would pass.
    EXPECT_NE(t.find("User_Name=SYSDBA"), std::string::npos);
}

TEST(ParametrosConexao, ArquivoLidoInteiro) {
    teste::PastaTemporaria pasta;
    teste::EscreveArquivo(pasta / "VardelD.INI", "SQLDialect=1\r\nUser_Name=U\r\n");
    const auto p = ParametrosConexao::DoArquivo(pasta / "VardelD.INI");
    EXPECT_EQ(p.Valor(param::SQLDialect), "1");
    EXPECT_EQ(p.Valor(param::UserName), "U");
}

TEST(ParametrosConexao, ArquivoAusenteEhErroQueNomeiaOArquivo) {
    teste::PastaTemporaria pasta;
    const auto arquivo = pasta / "VardelP.INI";
    try {
        ParametrosConexao::DoArquivo(arquivo);
        FAIL() << "sem erro para arquivo ausente";
    } catch (const ErroArquivoParametros& e) {
        // The path is available both as a value and inside the message.
        EXPECT_EQ(e.Arquivo(), arquivo);
        EXPECT_NE(std::string(e.what()).find(arquivo.string()), std::string::npos);
    }
    // A folder of that name is no parameter file either.
    std::filesystem::create_directory(arquivo);
    EXPECT_THROW(ParametrosConexao::DoArquivo(arquivo), ErroArquivoParametros);
}

}  // namespace
}  // namespace kv
