// The run journal of real runs against real databases: what each kind of run leaves in it, a
// run killed in the middle, a journal that cannot be written, and `--history`.
#include "shell/historico.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/arquivos.h"
#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using teste::LeArquivo;
using teste::ProgramaTeste;
using teste::RodaPrograma;
using T = OcorrenciaExecucao::Tipo;

// The kinds of the journal's lines, in order ("INICIO", "BANCO", "FIM" ...).
std::vector<std::string> Tipos(const std::string& texto) {
    std::vector<std::string> r;
    for (const auto& linha : Divide_Linhas(texto)) {
        // date and time, run id, kind, fields...
        const auto a = linha.find('\t');
        const auto b = linha.find('\t', a + 1);
        const auto c = linha.find('\t', b + 1);
        r.push_back(linha.substr(b + 1, c == std::string::npos ? c : c - b - 1));
    }
    return r;
}

// A bank queued in the payroll: one row for group "1".
void UmBanco(ProgramaTeste& p) {
    p.Dados.Executa({"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO')",
                     "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001')"});
}

// One program folder, one run of each kind in turn: the journal holds them all, in order.
TEST(DiarioExecucaoTest, EachKindOfRunLeavesItsLines) {
    struct Caso {
        const char* nome;
        std::function<void(ProgramaTeste&, Agente&)> prepara;
        std::function<void(ProgramaTeste&, Agente&)> desfaz;
        bool agendada;
        Desfecho desfecho;
        std::vector<std::string> tipos;
        int lidos, inc, alt, recusados;
        std::function<void(const ExecucaoRegistrada&, const ProgramaTeste&)> confere;
    };
    const auto nada = [](ProgramaTeste&, Agente&) {};
    const Caso casos[] = {
        {"a run that succeeds",
         nada,
         nada,
         true,
         Desfecho::OK,
         {"INICIO", "FIM"},
         1,
         1,
         0,
         0,
         [](const ExecucaoRegistrada& e, const ProgramaTeste&) {
             EXPECT_EQ(e.gatilho, Gatilho::Programacao);
             EXPECT_EQ(e.LinhasPorGrupo, (std::vector<std::pair<std::string, int>>{
                                             {"0", 0}, {"1", 1}, {"2", 0}, {"5", 0}, {"7", 0}}));
             EXPECT_TRUE(e.Falhas.empty());
         }},
        {"a portal that cannot be reached",
         [](ProgramaTeste& p, Agente&) {
             fs::rename(p.Portal.Arquivo(), p.Pasta() / "guardado.fdb");
         },
         [](ProgramaTeste& p, Agente&) {
             fs::rename(p.Pasta() / "guardado.fdb", p.Portal.Arquivo());
         },
         false,
         Desfecho::BancoIndisponivel,
         {"INICIO", "BANCO", "FIM"},
         0,
         0,
         0,
         0,
         [](const ExecucaoRegistrada& e, const ProgramaTeste& p) {
             EXPECT_EQ(e.gatilho, Gatilho::Operador);
             ASSERT_EQ(e.Falhas.size(), 1u);
             EXPECT_EQ(e.Falhas[0].tipo, T::Banco);
             EXPECT_EQ(e.Falhas[0].Banco, "VardelN");
             EXPECT_EQ(e.Falhas[0].Arquivo, p.Portal.Arquivo().string());
             EXPECT_FALSE(e.Falhas[0].Mensagem.empty());
             EXPECT_TRUE(e.LinhasPorGrupo.empty());
         }},
        {"a record the portal refuses",
         [](ProgramaTeste& p, Agente&) {
             p.Portal.Executa(
                 {"ALTER TABLE KVTBCO ADD CONSTRAINT CK_RECUSA CHECK (DESCRI <> 'RECUSADO')"});
             p.Dados.Executa({"UPDATE KVTBCO SET DESCRI = 'RECUSADO' WHERE CODBAN = '001'"});
         },
         [](ProgramaTeste& p, Agente&) {
             p.Portal.Executa({"ALTER TABLE KVTBCO DROP CONSTRAINT CK_RECUSA"});
         },
         false,
         Desfecho::Recusas,
         {"INICIO", "RECUSA", "FIM"},
         1,
         0,
         0,
         1,
         [](const ExecucaoRegistrada& e, const ProgramaTeste&) {
             ASSERT_EQ(e.Falhas.size(), 1u);
             EXPECT_EQ(e.Falhas[0].tipo, T::Recusa);
             EXPECT_EQ(e.Falhas[0].Tabela, "KVTBCO");
             EXPECT_EQ(e.Falhas[0].Chave, "CODBAN='001'");
             EXPECT_NE(e.Falhas[0].Mensagem.find("CK_RECUSA"), std::string::npos)
                 << e.Falhas[0].Mensagem;
         }},
        {"a cancelled run",
         [](ProgramaTeste&, Agente& a) {
             a.Export.Grupos.insert(a.Export.Grupos.begin(),
                                    {"C", [&a] { a.Atualizacao.BtCancelarClick(); }});
         },
         [](ProgramaTeste&, Agente& a) { a.Export.Grupos.erase(a.Export.Grupos.begin()); },
         false,
         Desfecho::Cancelada,
         {"INICIO", "FIM"},
         1,
         0,
         0,
         0,
         [](const ExecucaoRegistrada& e, const ProgramaTeste&) {
             // Every group still selected its rows, none handled one.
             EXPECT_EQ(e.LinhasPorGrupo.size(), 6u);
             EXPECT_EQ(e.Tratados, 0);
             EXPECT_EQ(utf8(ResumoExecucao(e)),
                       "Atualização cancelada (parcial) - 0 de 1 registros tratados, 1 não "
                       "tratados ficaram na fila, 0 Inc, 0 Alt");
         }},
        {"a run that updates",
         nada,
         nada,
         false,
         Desfecho::OK,
         {"INICIO", "FIM"},
         1,
         0,
         1,
         0,
         [](const ExecucaoRegistrada&, const ProgramaTeste&) {}},
        {"an error that ends the export (the queue itself fails)",
         [](ProgramaTeste& p, Agente&) { p.Dados.Executa({"DROP TABLE KVWNET"}); },
         nada,
         false,
         Desfecho::Erro,
         {"INICIO", "ERRO", "FIM"},
         0,
         0,
         0,
         0,
         [](const ExecucaoRegistrada& e, const ProgramaTeste&) {
             ASSERT_EQ(e.Falhas.size(), 1u);
             EXPECT_EQ(e.Falhas[0].tipo, T::Erro);
             EXPECT_NE(e.Falhas[0].Mensagem.find("KVWNET"), std::string::npos);
         }},
    };
    ProgramaTeste programa;
    UmBanco(programa);
    auto agente = programa.NovoAgente();
    const std::string pasta = programa.Pasta().string();
    std::vector<std::string> tipos;
    std::size_t n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        c.prepara(programa, *agente);
        agente->Atualizacao.Atualiza_NET(c.agendada);
        c.desfaz(programa, *agente);

        const std::string texto = LeArquivo(ArquivoHistorico(pasta));
        tipos.insert(tipos.end(), c.tipos.begin(), c.tipos.end());
        EXPECT_EQ(Tipos(texto), tipos) << texto;
        // Nothing of the connection files' password, whatever failed.
        EXPECT_EQ(texto.find(std::string(teste::BancoTeste::kSenha)), std::string::npos);
        const auto h = LeHistorico(pasta, 100);
        ASSERT_EQ(h.size(), ++n);
        const ExecucaoRegistrada& e = h.back();
        EXPECT_EQ(e.desfecho, c.desfecho);
        EXPECT_EQ(e.Inicio, programa.Relogio.Agora());
        EXPECT_EQ(e.Modo, "\\W");
        EXPECT_EQ(e.Lidos, c.lidos);
        EXPECT_EQ(e.Incluidos, c.inc);
        EXPECT_EQ(e.Alterados, c.alt);
        EXPECT_EQ(e.Recusados, c.recusados);
        c.confere(e, programa);
        // The payroll changes, so that the next run has something to write.
        if (n == 3)
            programa.Dados.Executa({"UPDATE KVTBCO SET DESCRI = 'OUTRO' WHERE CODBAN = '001'"});
    }
    // Each run's id is its own.
    const auto h = LeHistorico(pasta, 100);
    for (std::size_t i = 1; i < h.size(); ++i) EXPECT_NE(h[i].Id, h[i - 1].Id);
}

class DiarioProgramaTest : public ::testing::Test {
  protected:
    void SetUp() override { UmBanco(programa); }
    std::string Pasta() const { return programa.Pasta().string(); }
    std::string Journal() const { return ArquivoHistorico(Pasta()); }
    // The lines `kvnetw8 <argumentos>` prints on stdout.
    std::vector<std::string> Linhas(const std::string& argumentos) {
        const auto r = RodaPrograma(programa, argumentos);
        EXPECT_EQ(r.codigo, 0) << r.erros;
        return Divide_Linhas(LeArquivo(programa.Pasta() / "stdout.txt"));
    }
    ProgramaTeste programa;
};

// Killed in the middle (SIGKILL, as a power cut would end it): the run has a start and no
// end; `--history` says it was interrupted, and the next start writes so into the journal.
TEST_F(DiarioProgramaTest, AKilledRunIsReportedInterruptedByTheNextStart) {
    teste::MataRunNosBancos(programa);
    if (HasFatalFailure()) return;

    EXPECT_EQ(Tipos(LeArquivo(Journal())), (std::vector<std::string>{"INICIO"}));
    auto linhas = Linhas("--history");
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_NE(linhas[0].find("--run        Interrompida"), std::string::npos) << linhas[0];

    programa.Dados.Executa({"DELETE FROM KVWNET"});
    const auto r = RodaPrograma(programa, "--run /W");
    EXPECT_EQ(r.codigo, 0) << r.erros;
    EXPECT_NE(r.erros.find("não terminou: foi interrompida"), std::string::npos) << r.erros;
    EXPECT_EQ(Tipos(LeArquivo(Journal())),
              (std::vector<std::string>{"INICIO", "INTERROMPIDA", "INICIO", "FIM"}));
    linhas = Linhas("--history");
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_NE(linhas[0].find("Interrompida"), std::string::npos) << linhas[0];
    EXPECT_NE(linhas[1].find("OK"), std::string::npos) << linhas[1];
}

// `kvnetw8 --run /W` on the program folder as the user nobody. Root may write any file, so a
// file is read-only only to another user: for that run the program's folders and databases are
// opened up to nobody (with a Firebird lock folder of its own) and the folders above them made
// passable; their modes come back afterwards.
teste::SaidaPrograma RodaComoOutroUsuario(const ProgramaTeste& p) {
    std::vector<std::pair<fs::path, fs::perms>> modos;
    const auto passavel = [&](fs::path d) {
        for (; d.has_relative_path(); d = d.parent_path()) {
            const auto m = fs::status(d).permissions();
            if ((m & fs::perms::others_exec) != fs::perms::none) continue;
            modos.emplace_back(d, m);
            fs::permissions(d, fs::perms::others_exec, fs::perm_options::add);
        }
    };
    const auto todos = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    const auto leEscreve = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read |
                           fs::perms::others_write;
    for (const teste::BancoTeste* b : {&p.Dados, &p.Parametros, &p.Portal}) {
        fs::permissions(b->Pasta(), todos);
        fs::permissions(b->Arquivo(), leEscreve);
        passavel(b->Pasta());
    }
    fs::permissions(p.Pasta(), todos);
    passavel(p.Pasta());
    // The folder's files are written owner-only: the other user must read them.
    for (const auto& f : fs::directory_iterator(p.Pasta()))
        if (f.is_regular_file())
            fs::permissions(f.path(), fs::perms::group_read | fs::perms::others_read,
                            fs::perm_options::add);
    const fs::path trava = p.Pasta() / "trava-firebird";
    fs::create_directories(trava);
    fs::permissions(trava, todos);

    const fs::path saida = p.Pasta() / "stdout.txt", erros = p.Pasta() / "stderr.txt";
    // Under the sanitizers the leak checker's suppressions file is root's: this one run goes
    // without the leak check.
    const std::string comando =
        "setpriv --reuid=65534 --regid=65534 --clear-groups env -u LSAN_OPTIONS "
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" FIREBIRD_LOCK='" +
        trava.string() + "' '" + KV_BINARY + "' --run /W --folder '" + p.Pasta().string() + "' >'" +
        saida.string() + "' 2>'" + erros.string() + "'";
    const int estado = std::system(comando.c_str());
    for (auto it = modos.rbegin(); it != modos.rend(); ++it) fs::permissions(it->first, it->second);
    const auto linhas = Divide_Linhas(LeArquivo(saida));
    return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1,
            linhas.empty() ? std::string() : linhas.back(), LeArquivo(erros)};
}

TEST_F(DiarioProgramaTest, AJournalThatCannotBeWrittenDoesNotStopARun) {
    struct Caso {
        const char* nome;
        std::function<void(const std::string&)> prepara;
        bool outroUsuario;  // as root: run by another user, for whom the file is read-only
    };
    const Caso casos[] = {
        {"a read-only file",
         [](const std::string& a) {
             teste::EscreveArquivo(a, "");
             fs::permissions(
                 a, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         ::geteuid() == 0},
        {"a folder in its place", [](const std::string& a) { fs::create_directory(a); }, false},
        {"a full disk", [](const std::string& a) { fs::create_symlink("/dev/full", a); }, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::error_code e;
        fs::remove_all(Journal(), e);
        c.prepara(Journal());
        programa.Dados.Executa(
            {"INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001')"});
        const auto r =
            c.outroUsuario ? RodaComoOutroUsuario(programa) : RodaPrograma(programa, "--run /W");
        EXPECT_EQ(r.codigo, 0) << r.erros;
        EXPECT_EQ(r.ultimaLinha.rfind("Atualização OK - ", 0), 0u) << r.ultimaLinha;
        const std::string aviso = "Não foi possível gravar o histórico de atualizações";
        const auto primeiro = r.erros.find(aviso);
        EXPECT_NE(primeiro, std::string::npos) << r.erros;
        EXPECT_EQ(r.erros.find(aviso, primeiro + 1), std::string::npos) << r.erros;
        if (fs::is_regular_file(Journal())) {
            EXPECT_EQ(LeArquivo(Journal()), "");
        }
        fs::remove_all(Journal(), e);
    }
}

// Cancelled part-way through a long queue: the journal's end line counts the rows the run
// handled beside the rows its groups selected, and `--history` says what was left for the next
// run, as the queue itself shows.
TEST_F(DiarioProgramaTest, ACancelledRunCountsTheRowsItHandled) {
    programa.Dados.Executa(
        {"DELETE FROM KVWNET",
         "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 50) DO BEGIN "
         "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001'); I = I + 1; "
         "END END"});
    auto agente = programa.NovoAgente();
    // "Cancelar" while the tenth row is handled: the loop stops after it.
    struct NoDecimo : ObservadorJanela {
        Agente& a;
        explicit NoDecimo(Agente& agente) : a(agente) {}
        void ControleAlterado(const EstadoControle& e) override {
            if (e.Nome == "LbQuant2" && e.Texto == "10") a.Atualizacao.BtCancelarClick();
        }
    } noDecimo(*agente);
    agente->Janela.Observa(&noDecimo);
    agente->Atualizacao.Atualiza_NET();
    agente->Janela.DeixaDeObservar(&noDecimo);

    const std::string fim = Divide_Linhas(LeArquivo(Journal())).back();
    EXPECT_NE(fim.find("\tresultado=CANCELADA\t"), std::string::npos) << fim;
    EXPECT_NE(fim.find("\tlidos=50\ttratados=10\t"), std::string::npos) << fim;
    // The first row wrote the bank and stays for the run that finds it in step; the next nine
    // left the queue; forty were never handled.
    EXPECT_EQ(programa.Dados.Conecta().Selecionar("SELECT * FROM KVWNET").RecordCount(), 41u);
    const auto linhas = Linhas("--history");
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_NE(linhas[0].find("  operador     Cancelada (parcial)  10 de 50 registros tratados, 40 "
                             "não tratados ficaram na fila, 1 Inc, 0 Alt, 0 recusados, 00:00:0"),
              std::string::npos)
        << linhas[0];
}

// Two processes on one program folder (the window and a service, two `--run`): while one run
// goes on, a run of the other process does not start. It says so on its console and in the
// journal, with a line of its own that is neither a run nor a failure, reads and writes no
// database (embedded, it could not even open them), and exits 6; once the first run has ended,
// the next one runs.
TEST_F(DiarioProgramaTest, TwoProcessesOnOneFolderRunOneAtATime) {
    auto agente = programa.NovoAgente();
    teste::SaidaPrograma outra{-1, {}, {}};
    agente->Export.Grupos.insert(agente->Export.Grupos.begin(),
                                 {"outra", [&] { outra = RodaPrograma(programa, "--run /W"); }});
    agente->Atualizacao.Atualiza_NET();
    agente->Export.Grupos.erase(agente->Export.Grupos.begin());

    EXPECT_EQ(outra.codigo, 6) << outra.erros;
    EXPECT_EQ(outra.ultimaLinha,
              "Atualização não iniciada: outra atualização em andamento nesta pasta");
    EXPECT_EQ(outra.erros.find("VardelD"), std::string::npos) << outra.erros;
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK);
    EXPECT_EQ(agente->Contexto.QtdeIncluidos, 1);
    // This run's start, the other's line, this run's end.
    EXPECT_EQ(Tipos(LeArquivo(Journal())), (std::vector<std::string>{"INICIO", "OCUPADA", "FIM"}));
    auto linhas = Linhas("--history");
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_NE(linhas[1].find("  --run        Não iniciada         outra atualização em "
                             "andamento nesta pasta"),
              std::string::npos)
        << linhas[1];

    const auto depois = RodaPrograma(programa, "--run /W");
    EXPECT_EQ(depois.codigo, 0) << depois.erros;
    EXPECT_EQ(depois.ultimaLinha, "Atualização OK - 1 Registros processados, 0 Inc, 0 Alt");
}

TEST_F(DiarioProgramaTest, HistoryPrintsWhatTheJournalHolds) {
    // Nothing yet: nothing on stdout, a word on stderr.
    auto r = RodaPrograma(programa, "--history");
    EXPECT_EQ(r.codigo, 0);
    EXPECT_EQ(LeArquivo(programa.Pasta() / "stdout.txt"), "");
    EXPECT_NE(r.erros.find("Nenhuma atualização registrada"), std::string::npos) << r.erros;

    r = RodaPrograma(programa, "--run /W");
    ASSERT_EQ(r.codigo, 0) << r.erros;
    fs::rename(programa.Portal.Arquivo(), programa.Pasta() / "guardado.fdb");
    r = RodaPrograma(programa, "--run /W");
    ASSERT_EQ(r.codigo, 1) << r.erros;

    auto linhas = Linhas("--history");
    ASSERT_EQ(linhas.size(), 2u);
    // Newest last.
    EXPECT_NE(linhas[0].find("  --run        OK                   1 registros, 1 Inc, 0 Alt, "
                             "0 recusados, 00:00:0"),
              std::string::npos)
        << linhas[0];
    EXPECT_NE(linhas[1].find("  --run        Banco indisponível   0 registros, 0 Inc, 0 Alt, "
                             "0 recusados"),
              std::string::npos)
        << linhas[1];
    EXPECT_NE(linhas[1].find("Não foi possível abrir o banco (VardelN) " +
                             programa.Portal.Arquivo().string() + ": "),
              std::string::npos)
        << linhas[1];
    EXPECT_EQ(Linhas("--history 1"), std::vector<std::string>{linhas[1]});
    EXPECT_EQ(Linhas("--history 2"), linhas);
    EXPECT_EQ(RodaPrograma(programa, "--history 0").codigo, 3);
}

}  // namespace
}  // namespace kv
