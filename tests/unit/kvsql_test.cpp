// The script file runner: which statements run, which are reported, what is discarded.
#include "db/kvsql.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/texto.h"
#include "support/xxumsg.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Records the statements; those listed in `falham` throw like a refused statement.
struct AlvoGravador : AlvoScript {
    void VinculaPortal() override { ++vinculos; }
    void ExecuteSQL(const std::string& c) override {
        // The throw comes before the push, so executados holds the accepted statements in order
        // and none of the refused ones. The match is on the whole text, line breaks included.
        if (falham.count(c)) throw std::runtime_error("refused");
        executados.push_back(c);
    }
    int vinculos = 0;
    std::set<std::string> falham;
    std::vector<std::string> executados;
};

class ScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name in the folder name keeps the tests of one run out of each other's files.
        pasta = fs::temp_directory_path() /
                ("kvsql-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(pasta);
    }
    void TearDown() override { fs::remove_all(pasta); }

    // Binary mode keeps the \r\n of a script as written. The temporary stream closes at the end of
    // its statement, so the file is complete when the path is returned. A second call with the
    // same name replaces the content.
    std::string Escreve(const std::string& conteudo, const std::string& nome = "VardelN.SQL") {
        auto p = pasta / nome;
        std::ofstream(p, std::ios::binary) << conteudo;
        return p.string();
    }
    // Returns a copy of what alvo has recorded since it was last cleared, not just the statements
    // of this run.
    std::vector<std::string> Roda(const std::string& conteudo, bool habilitados = true) {
        ExecutarKvSQL(Escreve(conteudo), habilitados, alvo, mensagens);
        return alvo.executados;
    }

    fs::path pasta;
    AlvoGravador alvo;
    ApresentadorRoteiro roteiro;
    Mensagens mensagens{roteiro};
};

TEST_F(ScriptTest, StatementsRunOnlyAfterTargetAndExecuteDirective) {
    struct Caso {
        const char* nome;
        const char* script;
        bool habilitados;
        std::vector<std::string> esperados;
    };
    // Directives are expected to work in either letter case, as @VARDELN and @e show. In the
    // multi-line case the \r and the blank line disappear and the two remaining lines are joined
    // by \n, giving "UPDATE T\nSET A=1".
    const Caso casos[] = {
        {"collected lines",
         "@VardelN\nCREATE TABLE X (A INTEGER)\n@E\n",
         true,
         {"CREATE TABLE X (A INTEGER)"}},
        {"statement on the directive line",
         "@VardelN\nCREATE TABLE X (A INTEGER)\n@E\n@E DROP TABLE Y\n",
         true,
         {"CREATE TABLE X (A INTEGER)", "DROP TABLE Y"}},
        {"multi-line statement, comments and blanks skipped",
         "* comment\n@VARDELN\r\nUPDATE T\r\n\r\nSET A=1\r\n@EXECUTA\r\n",
         true,
         {"UPDATE T\nSET A=1"}},
        {"no target directive", "CREATE TABLE X (A INTEGER)\n@E\n@E DROP TABLE Y\n", true, {}},
        {"scripts not enabled", "@VardelN\nCREATE TABLE X (A INTEGER)\n@E\n", false, {}},
        {"trailing statement without execute", "@VardelN\nA\n@E\nB\n", true, {"A"}},
        {"lone @ and unknown directives ignored", "@\n@VardelN\n@XYZ\nA\n@\n@e\n", true, {"A"}},
        {"execute directive without space runs nothing", "@VardelN\n@EXEC\n", true, {}},
        {"lines before the target are still collected", "A\n@VardelN\n@E\n", true, {"A"}},
    };
    for (const auto& c : casos) {
        // The cases share one target; without this, a case would also see the statements of those
        // before it.
        alvo.executados.clear();
        EXPECT_EQ(Roda(c.script, c.habilitados), c.esperados) << c.nome;
    }
    // Statements that are left out, for want of a target or because scripts are not enabled, are
    // dropped without a message.
    EXPECT_TRUE(roteiro.Exibidas.empty());
}

TEST_F(ScriptTest, FailingStatementIsReportedAndTheRunnerGoesOn) {
    const std::string longa(80, 'X');
    // The second entry needs the \n because the runner joins collected lines with it before
    // executing them.
    alvo.falham = {"DROP TABLE Y", longa + "\nMORE"};
    auto feitos = Roda("@VardelN\n@E DROP TABLE Y\n" + longa +
                       "\nMORE\n@E\nCREATE TABLE Z (A INTEGER)\n@E\n");
    EXPECT_EQ(feitos, std::vector<std::string>{"CREATE TABLE Z (A INTEGER)"});
    ASSERT_EQ(roteiro.Exibidas.size(), 2u);
    // In cp1252 the accented letters take one byte each, so this prefix is 26 bytes long.
    const std::string prefixo = cp1252("Não foi possível executar#");
    EXPECT_EQ(roteiro.Exibidas[0].Texto, prefixo + "DROP TABLE Y");
    // The collected form shows its first line, the whole message cut to 76 bytes.
    EXPECT_EQ(roteiro.Exibidas[1].Texto, (prefixo + longa.substr(0, 50)).substr(0, 76));
    // 26 bytes of prefix leave room for 50 of the 80 X, and MORE does not appear.
    EXPECT_EQ(roteiro.Exibidas[1].Texto.size(), 76u);
}

TEST_F(ScriptTest, RenameReplacesAnExistingOldFile) {
    // The target name is already taken, so the rename has to overwrite it; reading "new" back
    // below proves that the old content went.
    Escreve("old", "VardelN.OLD");
    auto caminho = Escreve("new");
    RenomearArqSQL(caminho);
    EXPECT_FALSE(fs::exists(caminho));
    std::ifstream velho(pasta / "VardelN.OLD");
    std::string conteudo;
    std::getline(velho, conteudo);
    EXPECT_EQ(conteudo, "new");
}

TEST_F(ScriptTest, MissingFileDoesNothing) {
    // Running is enabled here, so the empty result comes from the absent file alone.
    ExecutarKvSQL((pasta / "nada.SQL").string(), true, alvo, mensagens);
    EXPECT_TRUE(alvo.executados.empty());
    RenomearArqSQL((pasta / "nada.SQL").string());  // must not throw
}

}  // namespace
}  // namespace kv
