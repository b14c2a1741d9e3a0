// What a real run leaves where others may look: texts with control characters from the
// databases reach no output raw, the journal and the console carry no employee names or
// passwords, and the files it writes keep (or get) owner-only modes.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/arquivos.h"
#include "support/banco_teste.h"
#include "support/plataforma.h"
#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using teste::EscreveArquivo;
using teste::LeArquivo;
using teste::ProgramaTeste;

unsigned Modo(const fs::path& arquivo) {
    struct stat st {};
    return ::stat(arquivo.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

ino_t Inode(const fs::path& arquivo) {
    struct stat st {};
    return ::stat(arquivo.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The control characters of `texto` that are not in `permitidos`, in their visible form.
std::string Controles(const std::string& texto, const std::string& permitidos) {
    std::string r;
    for (char c : texto)
        if ((static_cast<unsigned char>(c) < 0x20 || c == 0x7F) &&
            permitidos.find(c) == std::string::npos)
            r += visivel(std::string(1, c));
    return r;
}

// A bank description that holds what a hostile record or trigger could put in a message: a
// line break and a forged journal line, an escape that retitles a terminal, one that erases
// its line, a delete. Firebird's message lines are joined by spaces, the line feed with them.
const char* const DescricaoHostil =
    "'A' || ASCII_CHAR(13) || ASCII_CHAR(10) || '15/03/2024' || ASCII_CHAR(9) || 'x' || "
    "ASCII_CHAR(9) || 'FIM' || ASCII_CHAR(27) || ']0;pwned' || ASCII_CHAR(7) || "
    "ASCII_CHAR(27) || '[2K' || ASCII_CHAR(127)";
const char* const DescricaoVisivel =
    "A\\x0D 15/03/2024\\x09x\\x09FIM\\x1B]0;pwned\\x07\\x1B[2K\\x7F";

TEST(Protecao, CaracteresDeControleChegamVisiveisATodaSaida) {
    ProgramaTeste programa;
    // Bank 237's description is refused by a portal trigger that repeats it in its message;
    // bank "9 ESC [2J" has a code that clears a terminal.
    programa.Dados.Executa(
        {std::string("INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('237', ") + DescricaoHostil + ")",
         "INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('9' || ASCII_CHAR(27) || '[2J', 'B')",
         teste::InsertFila("1", "BCO", {"237"}),
         "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '9' || "
         "ASCII_CHAR(27) || '[2J')"});
    programa.AtualizaEstruturaDoPortal();
    programa.Portal.Executa(
        {"CREATE EXCEPTION RECUSADO 'recusado'",
         "CREATE TRIGGER RECUSA_237 FOR KVTBCO BEFORE INSERT OR UPDATE AS "
         "BEGIN IF (NEW.CODBAN = '237') THEN EXCEPTION RECUSADO NEW.DESCRI; END"});

    const auto confere = teste::RodaKvnetw8(programa.Pasta(), "--verify /W", programa.Pasta());
    const auto run = teste::RodaKvnetw8(programa.Pasta(), "--run /W", programa.Pasta());
    const auto historico = teste::RodaKvnetw8(programa.Pasta(), "--history", programa.Pasta());
    ASSERT_EQ(run.codigo, 2) << run.saida << run.erros;
    const std::string diario = LeArquivo(programa.Pasta() / "KvNETw8-historico.log");

    struct Caso {
        const char* saida;
        std::string texto;
        std::string permitidos;  // the output's own separators
        std::string esperado;    // the hostile text, visible
    };
    const Caso casos[] = {
        {"--run stderr (the system's log under --service)", run.erros, "\n", DescricaoVisivel},
        {"--verify stdout, the key list", confere.saida, "\n", "CODBAN='9\\x1B[2J'"},
        {"the run journal", diario, "\t\r\n", DescricaoVisivel},
        {"--history", historico.saida + historico.erros, "\n", "x1B"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.saida);
        EXPECT_EQ(Controles(c.texto, c.permitidos), "") << c.texto;
        EXPECT_NE(c.texto.find(c.esperado), std::string::npos) << c.texto;
    }
    // The forged line stayed inside its message: every journal line is one of this run's.
    for (const auto& linha : Divide_Linhas(diario))
        EXPECT_FALSE(linha.starts_with("15/03/2024\tx")) << linha;
}

// Without a terminal, progress lines name records by their codes: stderr ends up in files and
// in the system's log, which keep it long after the run.
TEST(Protecao, ProgressoSemTerminalNaoTrazNomes) {
    ProgramaTeste programa;
    programa.CarregaDemonstracao();
    const auto nomes = teste::Linhas(programa.Dados, "SELECT NOMFUN FROM KVCCAD");
    ASSERT_FALSE(nomes.empty());
    const auto r = teste::RodaKvnetw8(programa.Pasta(), "--run /W", programa.Pasta());
    ASSERT_EQ(r.codigo, 0) << r.erros;
    EXPECT_NE(r.erros.find("  0001/"), std::string::npos) << "no progress at all:\n" << r.erros;
    for (const auto& nome : nomes)
        if (!nome.empty()) {
            EXPECT_EQ(r.erros.find(nome), std::string::npos) << nome;
        }
}

// The modes a run leaves: what the administrator restricted stays restricted, what the run
// creates or renames is owner-only, a parameter file with a password that others may read is
// reported, and a failed script statement shows no password.
TEST(Protecao, ModosDepoisDeUmaExecucao) {
    ProgramaTeste programa;
    const fs::path pasta = programa.Pasta();
    fs::permissions(pasta / "KvNETw8.ini", fs::perms::owner_read | fs::perms::owner_write);
    // A journal an older version left readable by everyone.
    EscreveArquivo(pasta / "KvNETw8-historico.log", "");
    fs::permissions(pasta / "KvNETw8-historico.log",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read);
    fs::permissions(pasta / "VardelD.INI", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(pasta / "KvSQL");
    EscreveArquivo(pasta / "KvSQL" / "VardelN.SQL",
                   "@VardelN\r\n"
                   "@E ALTER USER KV_NAO_EXISTE PASSWORD 'segredo123'\r\n"
                   "UPDATE TABELA_QUE_NAO_EXISTE SET SENHA = 'segredo456'\r\n"
                   "@E\r\n");
    fs::permissions(pasta / "KvSQL" / "VardelN.SQL",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

    const auto inodeIni = Inode(pasta / "KvNETw8.ini");
    const auto r = teste::RodaKvnetw8(pasta, "--run /W", pasta);
    ASSERT_EQ(r.codigo, 0) << r.erros;

    struct Caso {
        const char* arquivo;
        unsigned modo;
    };
    const Caso casos[] = {
        {"KvNETw8.ini", 0600},
        {"KvNETw8-historico.log", 0600},
        {"KvNETw8-historico.lock", 0600},
        {"KvSQL/VardelN.OLD", 0600},
    };
    for (const auto& c : casos) EXPECT_EQ(Modo(pasta / c.arquivo), c.modo) << c.arquivo;
    EXPECT_NE(Inode(pasta / "KvNETw8.ini"), inodeIni) << "the run did not rewrite KvNETw8.ini";

    const std::string tudo = r.erros + r.saida + LeArquivo(pasta / "KvNETw8-historico.log");
    for (const char* segredo : {"segredo123", "segredo456"})
        EXPECT_EQ(tudo.find(segredo), std::string::npos) << segredo << " in:\n" << tudo;
    EXPECT_NE(r.erros.find("PASSWORD '********'"), std::string::npos) << r.erros;
    // Reported as the secrets file is: VardelD.INI holds a password others may read.
    const std::string aviso = (pasta / "VardelD.INI").string() + " guarda senhas";
    EXPECT_NE(r.erros.find(aviso), std::string::npos) << r.erros;
    EXPECT_EQ(r.erros.find("VardelP.INI guarda senhas"), std::string::npos) << r.erros;
}

// The process holds the passwords in memory: no core dump may be written, whatever the system's
// limits allowed it (checked in a child, which may raise its soft limit first).
TEST(Protecao, SemDespejoDeMemoria) {
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        struct rlimit limite {};
        ::getrlimit(RLIMIT_CORE, &limite);
        limite.rlim_cur = limite.rlim_max;
        ::setrlimit(RLIMIT_CORE, &limite);
        plataforma::SemDespejoDeMemoria();
        struct rlimit depois {};
        ::getrlimit(RLIMIT_CORE, &depois);
        const bool ok = depois.rlim_cur == 0 && depois.rlim_max == 0 &&
                        ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
}

}  // namespace
}  // namespace kv
