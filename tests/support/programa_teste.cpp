/*
 * Builds a program folder over three test databases, runs the agent on it either inside the test
 * process or as a separate program, and reads back what the run left. ProgramaTeste owns the
 * databases and the folder, and writes the files that tie them together, so an agent or a child
 * process pointed at the folder works on the same data. GrupoTeste keeps one agent per test and,
 * once that agent has run, has Diferencas compare portal and payroll through a second, simulated
 * run. Rows must be queued before a run, since the run is what carries them to the portal.
 */
#include "support/programa_teste.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "engine/conferencia.h"
#include "mappings/passagem_completa.h"
#include "support/arquivos.h"
#include "support/texto.h"

namespace kv::teste {

// The databases and the folder are members, so they exist before this body runs. KvNETw8.ini names
// grupo.txt, and grupo.txt names the payroll and parameter databases: the file names here and in
// ArquivoIni have to agree.
ProgramaTeste::ProgramaTeste() {
    Dados.ExecutaArquivo(ArquivoSchema("vardeld.sql"));
    Parametros.ExecutaArquivo(ArquivoSchema("vardelp.sql"));
    Portal.ExecutaArquivo(ArquivoSchema("vardeln.sql"));
    EscreveArquivo(Pasta() / "VardelD.INI", Dados.TextoArquivoParametros());
    EscreveArquivo(Pasta() / "VardelP.INI", Parametros.TextoArquivoParametros());
    EscreveArquivo(Pasta() / "VardelN.INI", Portal.TextoArquivoParametros());
    EscreveArquivo(Pasta() / "grupo.txt", "ARQDAD=" + Dados.Arquivo().string() + "\r\nARQPAR=" +
                                              Parametros.Arquivo().string() + "\r\n");
    EscreveArquivo(Pasta() / "KvNETw8.ini", ArquivoIni());
}

// Only the portal path stands here directly, in ARQWOR; the other two databases are reached
// through the group file that IDEGRU names.
std::string ProgramaTeste::ArquivoIni() const {
    return "IDEGRU=" + (Pasta() / "grupo.txt").string() +
           "\r\nARQDLL=\r\nARQWOR=" + Portal.Arquivo().string() + "\r\nMIN=00:05\r\n";
}

// Activation happens inside this call, so whatever an agent must find when it activates has to be
// in the folder and the databases before it.
std::unique_ptr<Agente> ProgramaTeste::NovoAgente() {
    auto agente = std::make_unique<Agente>(Relogio, Msg, Pasta().string(), "\\W");
    agente->Janela.FormActivate();
    return agente;
}

void ProgramaTeste::CarregaDemonstracao() {
    // The samples folder is a sibling of the schema folder: /p/schema leads to /p/samples/demo.
    // KV_SCHEMA_DIR must not end in a slash, or parent_path() would give the schema folder itself.
    const auto pasta = std::filesystem::path(KV_SCHEMA_DIR).parent_path() / "samples" / "demo";
    // The samples are UTF-8, loaded by isql-fb with -ch UTF8 into WIN1252 databases.
    const auto carrega = [&](const BancoTeste& banco, const char* arquivo) {
        banco.ExecutaScript(cp1252(LeArquivo(pasta / arquivo)));
    };
    for (const char* arquivo : {"referencia.sql", "empresas.sql", "fila.sql"})
        carrega(Dados, arquivo);
    carrega(Parametros, "vardelp.sql");
    carrega(Portal, "vardeln.sql");
}

// Only the queue is emptied between cases. Source and portal rows of earlier cases stay, so each
// SELECT must single out its own row.
void ConfereColunas(ProgramaTeste& programa, std::span<const CasoColunas> casos) {
    for (const CasoColunas& caso : casos) {
        SCOPED_TRACE(caso.tabela);
        programa.Dados.Executa({"DELETE FROM KVWNET"});
        for (const auto& sql : caso.fonte) {
            // "P:UPDATE X" runs as "UPDATE X" on the parameter database; substr(2) drops the two
            // marker characters.
            if (sql.starts_with("P:"))
                programa.Parametros.Executa({sql.substr(2)});
            else
                programa.Dados.Executa({sql});
        }
        // `fila` must hold at least CODGRU and SUBGRU, since begin() + 2 is taken before at()
        // checks the size. {"1", "BCO", "001"} leaves {"001"} as the codes.
        std::vector<std::string> codigos(caso.fila.begin() + 2, caso.fila.end());
        programa.Dados.Executa({InsertFila(caso.fila.at(0), caso.fila.at(1), codigos)});
        auto agente = programa.NovoAgente();
        agente->Atualizacao.Atualiza_NET();
        // Refused records are gathered for the failure message, turned into UTF-8 as the error
        // text is.
        std::string recusas;
        for (const auto& f : agente->Export.Falhas) recusas += utf8(f.Descricao()) + "\n";
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK)
            << utf8(agente->Atualizacao.Erro()) << recusas;
        // Comparing with a list of one makes a missing row fail as well as a second one.
        EXPECT_EQ(Linhas(programa.Portal, caso.portal), std::vector<std::string>{caso.esperado});
    }
}

void ProgramaTeste::AtualizaEstruturaDoPortal() {
    auto agente = NovoAgente();
    agente->Conexoes.Abrir_VardelN();
    agente->Conexoes.Fechar_VardelN();
}

// The check is an ordinary run with its source and its observers exchanged, so it goes through the
// same export code as the runs it judges.
std::vector<std::string> Diferencas(ProgramaTeste& programa, const std::string& grupo) {
    auto agente = programa.NovoAgente();
    agente->Atualizacao.DefineSimulacao(true);
    // Both observers are taken off before the run, so that its events reach neither Diario nor
    // EventosSistema.
    agente->Atualizacao.Eventos.DeixaDeObservar(&agente->Diario);
    agente->Atualizacao.Eventos.DeixaDeObservar(&agente->EventosSistema);
    Conferencia conferencia;
    PassagemCompleta passagem(agente->Export, "", &conferencia);
    const DataHora agora = programa.Relogio.Agora();
    // Year and month with two digits for the month: the fixed clock gives "2024-03", seven
    // characters and the terminator.
    char mes[16];
    std::snprintf(mes, sizeof mes, "%04d-%02d", agora.Ano, agora.Mes);
    passagem.MesDaPassagem = mes;
    // Export gets pointers to two locals, so the run has to finish within this function. All three
    // fields must be set before Atualiza_NET.
    agente->Export.Fonte = &passagem;
    agente->Export.Confere = &conferencia;
    agente->Export.SoGrupo = grupo;
    agente->Atualizacao.Atualiza_NET();
    // A record the portal refuses is no difference the check can count: it is named apart.
    const auto resultado = agente->Atualizacao.Resultado();
    // A run with refusals still counts as a check carried out, because each refusal becomes a line
    // of the result below.
    EXPECT_TRUE(resultado == ResultadoAtualizacao::OK || resultado == ResultadoAtualizacao::Recusas)
        << utf8(agente->Atualizacao.Erro());
    // A cancelled run may have compared only part of the tables, and its short list would pass for
    // a good one.
    EXPECT_FALSE(agente->Contexto.Cancelado);

    std::vector<std::string> r;
    for (const auto& f : agente->Export.Falhas) r.push_back(f.Tabela + " recusada " + f.Condicao);
    for (const auto& [tabela, t] : conferencia.Tabelas()) {
        // The counter can exceed the listed keys: with n = 5 and three keys come three lines and
        // then "(e mais 2)". The test n > size also keeps the unsigned subtraction from wrapping.
        const auto tipo = [&](const char* nome, const std::vector<std::string>& chaves,
                              std::uint64_t n) {
            for (const auto& k : chaves) r.push_back(tabela + " " + nome + " " + k);
            if (n > chaves.size())
                r.push_back(tabela + " " + nome + " (e mais " + std::to_string(n - chaves.size()) +
                            ")");
        };
        tipo("incluir", t.ChavesIncluir, t.Incluir);
        tipo("alterar", t.ChavesAlterar, t.Alterar);
        tipo("excluir", t.ChavesExcluir, t.Excluir);
    }
    // Sorting frees the result from the order of the tables and kinds; TearDown sorts its expected
    // list to match.
    std::sort(r.begin(), r.end());
    return r;
}

// GrupoConferido is declared before grupo_ and so initialised first: it copies `grupo` before the
// move empties it.
GrupoTeste::GrupoTeste(std::string grupo, std::string colunasFila)
    : GrupoConferido(grupo), grupo_(std::move(grupo)), colunasFila_(std::move(colunasFila)) {}

// A derived fixture that needs rows at activation inserts them in its own SetUp and then calls
// this one.
void GrupoTeste::SetUp() {
    agente = programa.NovoAgente();
}

void GrupoTeste::TearDown() {
    // A test stopped part-way, or one that never ran the agent, left no state of its own.
    if (HasFatalFailure() || !rodou_) return;
    std::sort(DiferencasEsperadas.begin(), DiferencasEsperadas.end());
    EXPECT_EQ(Diferencas(programa, GrupoConferido), DiferencasEsperadas)
        << "the portal after the runs against the payroll";
}

// The row takes the group given at construction. A test that changes GrupoConferido widens or
// narrows only the final check.
void GrupoTeste::Fila(std::string_view subgrupo, const std::vector<std::string>& codigos) {
    programa.Dados.Executa({InsertFila(grupo_, subgrupo, codigos)});
}

// Marks the test as having run the agent, which turns on the check in TearDown. The outcome is
// tested with EXPECT, so the counts are returned even when it differs.
Gravados GrupoTeste::Roda(ResultadoAtualizacao esperado) {
    rodou_ = true;
    agente->Atualizacao.Atualiza_NET();
    EXPECT_EQ(agente->Atualizacao.Resultado(), esperado) << utf8(agente->Atualizacao.Erro());
    return {agente->Contexto.QtdeIncluidos, agente->Contexto.QtdeAlterados};
}

// Ordering by the very columns shown makes the list independent of the order of insertion.
std::vector<std::string> GrupoTeste::FilaRestante() const {
    return Linhas(programa.Dados,
                  "SELECT " + colunasFila_ + " FROM KVWNET ORDER BY " + colunasFila_);
}

std::vector<std::string> GrupoTeste::Portal(const std::string& sql) const {
    return Linhas(programa.Portal, sql);
}

// Rastro() reads back this same file name.
void GrupoTeste::Rastreia() {
    agente->Conexoes.KvmNet.SGDBVardelN.DefineRastro(programa.Pasta() / "rastro.sql");
}

std::string GrupoTeste::Rastro() const {
    return LeArquivo(programa.Pasta() / "rastro.sql");
}

namespace {

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty text, as the
// iterator is at its end at once.
std::string LeTudo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

// The paths go to the shell in single quotes and must not contain one. `ambiente` and `argumentos`
// go in unquoted, so the shell splits and expands them.
SaidaCompleta RodaKvnetw8(const std::filesystem::path& pasta, const std::string& argumentos,
                          const std::filesystem::path& arquivos, const std::string& ambiente) {
    const auto saida = arquivos / "stdout.txt";
    const auto erros = arquivos / "stderr.txt";
    const std::string comando = ambiente + " '" + KV_BINARY + "' " + argumentos + " --folder '" +
                                pasta.string() + "' >'" + saida.string() + "' 2>'" +
                                erros.string() + "'";
    const int estado = std::system(comando.c_str());
    // std::system gives a wait status and not the exit code: on Linux exit code 3 comes back as
    // 768, which WEXITSTATUS turns into 3 again.
    return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, LeTudo(saida), LeTudo(erros)};
}

// Trailing empty lines are dropped first: "a\nb\n\n" gives "b". A line of spaces counts as text.
std::string UltimaLinha(std::string_view texto) {
    auto linhas = Divide_Linhas(texto);
    while (!linhas.empty() && linhas.back().empty()) linhas.pop_back();
    return linhas.empty() ? std::string() : linhas.back();
}

// The output files land in the program folder itself, and the next call overwrites them.
SaidaPrograma RodaPrograma(const ProgramaTeste& programa, const std::string& argumentos) {
    SaidaCompleta s = RodaKvnetw8(programa.Pasta(), argumentos, programa.Pasta());
    return {s.codigo, UltimaLinha(s.saida), std::move(s.erros)};
}

void MataRunNosBancos(ProgramaTeste& programa) {
    // One block inserts all the rows on the server, without 5,000 statements from the client.
    programa.Dados.Executa(
        {"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
         "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001'); I = I + 1; "
         "END END"});
    const auto erros = programa.Pasta() / "morta-erros.txt";
    const pid_t pid = ::fork();
    // Must come before the kill: with pid -1 it would signal every process this user may signal.
    ASSERT_GE(pid, 0);
    // The child only redirects its output and becomes the program. Should execl fail, _exit ends
    // it without running the exit handlers copied from the test process.
    if (pid == 0) {
        std::freopen(erros.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        ::execl(KV_BINARY, KV_BINARY, "--run", "/W", "--folder", programa.Pasta().c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Looks for "Bancos" in the child's stderr every 20 ms, for about 12 s at most (600 x 20 ms).
    // The kill follows in either case.
    for (int i = 0; i < 600 && LeArquivo(erros).find("Bancos") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid, SIGKILL);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    // A run that ended by itself stays a zombie until waitpid, so kill succeeds on it too; only
    // the wait status tells the two apart.
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the run ended before it was killed";
}

void AbrePortalRemoto(const std::filesystem::path& pasta, Relogio& relogio, Mensagens& mensagens,
                      const std::string& servidorNet, const std::string& senhaRemota,
                      const std::string& arquivoNet,
                      const std::function<void(Tkvfini&, ConexoesAgente&)>& olha) {
    EscreveArquivo(pasta / AjustesLocais::NomeArquivo,
                   "ServidorNet=" + servidorNet + "\nSenhaNetRemota=" + senhaRemota + "\n");
    // The file holds a password, so only its owner may read it.
    std::filesystem::permissions(
        pasta / AjustesLocais::NomeArquivo,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // FormActivate is not called here, so the fields the opening needs are set by hand before
    // Abrir_VardelN.
    Tkvfini janela(relogio, mensagens, pasta.string(), "\\I");
    janela.PastaPrograma = pasta.string();
    janela.ModoExecucao = "\\I";
    janela.ArquivoNetLocal = arquivoNet;
    ExportContext contexto;
    ConexoesAgente conexoes(janela, contexto);
    conexoes.Checa_Nome_ArqNet();
    janela.ConexoesOK = true;
    conexoes.Abrir_VardelN();
    // Both arguments are locals of this function: `olha` must not keep references to them.
    olha(janela, conexoes);
    conexoes.Fechar_VardelN();
}

}  // namespace kv::teste
