// The run journal without a database: its lines read back as written, what the writer does
// with a journal that grows, that cannot be written, and with runs that never ended.
#include "shell/historico.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ExportContext.h"
#include "shell/atualizacao.h"
#include "shell/diario.h"
#include "shell/marca_execucao.h"
#include "support/arquivos.h"
#include "support/banco_teste.h"
#include "support/sistema_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using teste::EscreveArquivo;
using teste::LeArquivo;
using teste::PastaTemporaria;
using T = OcorrenciaExecucao::Tipo;

TEST(HistoricoLinhas, EveryKindOfLineReadsBackAsWritten) {
    ExecucaoRegistrada e;
    e.Id = "20250610-140509-77-1";
    e.Inicio = DataHora{2025, 6, 10, 14, 5, 9};
    e.gatilho = Gatilho::Servico;
    e.Modo = "\\W";
    const std::vector<OcorrenciaExecucao> falhas{
        {T::Banco,
         "VardelN",
         cp1252("/dados/portal ação.fdb"),
         {},
         {},
         "I/O error\nduring \"open\"\tcall"},
        {T::Recusa, "", {}, "KVTBCO", "CODBAN='0=1'", "string right truncation\r\nexpected 5"},
        {T::Erro, {}, {}, {}, {}, cp1252("Tabela KVTCAU não existe")},
    };
    const DataHora depois{2025, 6, 10, 14, 6, 0};
    std::string texto = LinhaInicio(e) + "\r\n";
    for (const auto& f : falhas) texto += LinhaOcorrencia(depois, e.Id, f) + "\r\n";
    texto +=
        LinhaAviso(depois, e.Id, cp1252("Não foi possível executar - ALTER\tTABLE X")) + "\r\n";
    ExecucaoRegistrada fim = e;
    fim.desfecho = Desfecho::Recusas;
    fim.Duracao = 3725;
    fim.Lidos = 12;
    fim.Tratados = 10;
    fim.Incluidos = 3;
    fim.Alterados = 4;
    fim.Recusados = 1;
    fim.LinhasPorGrupo = {{"0", 2}, {"1", 5}, {"2", 0}, {"5", 5}, {"7", 0}};
    texto += LinhaFim(depois, fim) + "\r\n";
    // One line per event: no value may break a line.
    EXPECT_EQ(Divide_Linhas(texto).size(), 6u) << texto;

    const auto lidas = InterpretaHistorico(texto);
    ASSERT_EQ(lidas.size(), 1u);
    const ExecucaoRegistrada& r = lidas[0];
    EXPECT_EQ(r.Id, e.Id);
    EXPECT_EQ(r.Inicio, e.Inicio);
    EXPECT_EQ(r.gatilho, Gatilho::Servico);
    EXPECT_EQ(r.Modo, "\\W");
    EXPECT_EQ(r.desfecho, Desfecho::Recusas);
    EXPECT_EQ(r.Duracao, 3725);
    EXPECT_EQ(r.Lidos, 12);
    EXPECT_EQ(r.Tratados, 10);
    EXPECT_EQ(r.Incluidos, 3);
    EXPECT_EQ(r.Alterados, 4);
    EXPECT_EQ(r.Recusados, 1);
    EXPECT_EQ(r.LinhasPorGrupo, fim.LinhasPorGrupo);
    ASSERT_EQ(r.Falhas.size(), 3u);
    EXPECT_EQ(r.Falhas[0].Arquivo, cp1252("/dados/portal ação.fdb"));
    // Control characters are kept in their visible form.
    EXPECT_EQ(r.Falhas[0].Mensagem, "I/O error\\x0Aduring \"open\"\\x09call");
    EXPECT_EQ(r.Falhas[1].Chave, "CODBAN='0=1'");
    EXPECT_EQ(r.Falhas[1].Mensagem, "string right truncation\\x0D\\x0Aexpected 5");
    EXPECT_EQ(r.Falhas[2], falhas[2]);
    EXPECT_EQ(r.Avisos,
              std::vector<std::string>{cp1252("Não foi possível executar - ALTER\\x09TABLE X")});
}

TEST(HistoricoLinhas, LinesItCannotReadAreLeftOut) {
    const std::string texto =
        "lixo sem tabulações\r\n"
        "10/06/2025 14:05:09\tx-2\tFIM\tresultado=OK\r\n"      // a run whose start is gone
        "10/06/2025 14:05\tx-1\tINICIO\tgatilho=operador\r\n"  // a broken date
        "10/06/2025 14:05:10\tx-1\tINICIO\tgatilho=programacao\tnovo=campo\tsemigual\r\n"
        "10/06/2025 14:05:11\tx-1\tOUTRO\tmensagem=linha de uma versão futura\r\n"
        "10/06/2025 14:05:12\tx-1\tFIM\tresultado=OK\tlidos=abc\tinc=2\tgrupos=1:2,x,5:y\r\n"
        "10/06/2025 14:05:13\tx-1\tINTERROMPIDA\r\n";  // an end line stands
    const auto lidas = InterpretaHistorico(texto);
    ASSERT_EQ(lidas.size(), 1u);
    EXPECT_EQ(lidas[0].Id, "x-1");
    EXPECT_EQ(lidas[0].gatilho, Gatilho::Programacao);
    EXPECT_EQ(lidas[0].desfecho, Desfecho::OK);
    EXPECT_EQ(lidas[0].Lidos, 0);
    EXPECT_EQ(lidas[0].Incluidos, 2);
    EXPECT_EQ(lidas[0].LinhasPorGrupo, (std::vector<std::pair<std::string, int>>{{"1", 2}}));
    EXPECT_TRUE(lidas[0].Falhas.empty());
}

TEST(HistoricoTextos, SummaryHasTheStatusLineWordsAndColours) {
    struct Caso {
        Desfecho d;
        int tratados;
        int recusados;
        const char* resumo;
        Cor cor;
        bool falhou;
    };
    const Caso casos[] = {
        {Desfecho::OK, 12, 0, "Atualização OK - 12 Registros processados, 3 Inc, 4 Alt",
         cores::VerdeEscuro, false},
        // Cancelled part-way: what it handled and what it left, never the colours of a run
        // that went well.
        {Desfecho::Cancelada, 5, 0,
         "Atualização cancelada (parcial) - 5 de 12 registros tratados, 7 não tratados ficaram "
         "na fila, 3 Inc, 4 Alt",
         cores::Preto, false},
        // A journal of an older version does not say what was handled.
        {Desfecho::Cancelada, -1, 0,
         "Atualização cancelada (parcial) - 12 registros selecionados, 3 Inc, 4 Alt", cores::Preto,
         false},
        {Desfecho::CanceladaAntes, 0, 0,
         "Atualização cancelada - 12 Registros processados, 3 Inc, 4 Alt", cores::Preto, false},
        {Desfecho::BancoIndisponivel, 0, 0,
         "Falha na última Atualização - 12 Registros processados, 3 Inc, 4 Alt", cores::Vermelho,
         true},
        {Desfecho::Erro, 3, 0,
         "Falha na última Atualização - 12 Registros processados, 3 Inc, 4 Alt", cores::Vermelho,
         true},
        {Desfecho::Recusas, 12, 2,
         "Falha na última Atualização - 12 Registros processados, 3 Inc, 4 Alt, 2 recusados",
         cores::Vermelho, true},
        {Desfecho::Interrompida, -1, 0, "Atualização interrompida", cores::Vermelho, true},
        {Desfecho::EmAndamento, -1, 0, "Atualização em andamento", cores::Preto, false},
        {Desfecho::PastaOcupada, -1, 0,
         "Atualização não iniciada: outra atualização em andamento nesta pasta", cores::Preto,
         false},
    };
    for (const auto& c : casos) {
        ExecucaoRegistrada e;
        e.desfecho = c.d;
        e.Lidos = 12;
        e.Tratados = c.tratados;
        e.Incluidos = 3;
        e.Alterados = 4;
        e.Recusados = c.recusados;
        EXPECT_EQ(utf8(ResumoExecucao(e)), c.resumo);
        EXPECT_EQ(CorExecucao(e), c.cor) << c.resumo;
        EXPECT_EQ(e.Falhou(), c.falhou) << c.resumo;
    }
}

// The outcome of each run as the end line says it, also from journals of other versions: one
// this version does not know is a failure (red), never a run that went well; a run that did
// not start (another one of the folder was going on) is no run at all for the tray and the
// window.
TEST(HistoricoLinhas, OutcomesReadFromTheJournal) {
    const std::string inicio = "10/06/2025 14:00:00\tA\tINICIO\tgatilho=programacao\r\n";
    const std::string fim = "10/06/2025 14:01:00\tA\tFIM\tduracao=60\tlidos=230432\t";
    struct Caso {
        const char* nome;
        std::string texto;
        Desfecho desfecho;
        int tratados;
        bool falhou, concluida;
        const char* lista;  // after the date and the trigger
    };
    const Caso casos[] = {
        {"ok", inicio + fim + "tratados=230432\tresultado=OK\r\n", Desfecho::OK, 230432, false,
         true, "OK                   230432 registros, 0 Inc, 0 Alt, 0 recusados, 00:01:00"},
        {"cancelada", inicio + fim + "tratados=23026\tinc=2\tresultado=CANCELADA\r\n",
         Desfecho::Cancelada, 23026, false, true,
         "Cancelada (parcial)  23026 de 230432 registros tratados, 207406 não tratados ficaram "
         "na fila, 2 Inc, 0 Alt, 0 recusados, 00:01:00"},
        {"cancelada, versao anterior", inicio + fim + "resultado=CANCELADA\r\n",
         Desfecho::Cancelada, -1, false, true,
         "Cancelada (parcial)  230432 registros selecionados, 0 Inc, 0 Alt, 0 recusados, "
         "00:01:00"},
        {"resultado desconhecido", inicio + fim + "tratados=9\tresultado=ADIADA\r\n",
         Desfecho::Erro, 9, true, true,
         "Erro                 230432 registros, 0 Inc, 0 Alt, 0 recusados, 00:01:00"},
        {"resultado vazio", inicio + fim + "resultado=\r\n", Desfecho::Erro, -1, true, true,
         "Erro                 230432 registros, 0 Inc, 0 Alt, 0 recusados, 00:01:00"},
        {"nao iniciada",
         "10/06/2025 14:00:00\tA\tOCUPADA\tgatilho=programacao\tmodo=\\W\tmotivo=outra\r\n",
         Desfecho::PastaOcupada, -1, false, false,
         "Não iniciada         outra atualização em andamento nesta pasta"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto lidas = InterpretaHistorico(c.texto);
        ASSERT_EQ(lidas.size(), 1u);
        const ExecucaoRegistrada& e = lidas[0];
        EXPECT_EQ(e.desfecho, c.desfecho);
        EXPECT_EQ(e.Tratados, c.tratados);
        EXPECT_EQ(e.Falhou(), c.falhou);
        EXPECT_EQ(e.Concluida(), c.concluida);
        EXPECT_EQ(CorExecucao(e), c.falhou                     ? cores::Vermelho
                                  : c.desfecho == Desfecho::OK ? cores::VerdeEscuro
                                                               : cores::Preto);
        EXPECT_EQ(utf8(LinhaListaHistorico(e)),
                  "10/06/2025 14:00:00  programação  " + std::string(c.lista));
    }
}

TEST(HistoricoTextos, OneListLinePerRun) {
    ExecucaoRegistrada e;
    e.Inicio = DataHora{2025, 6, 10, 14, 5, 9};
    e.gatilho = Gatilho::Run;
    e.desfecho = Desfecho::BancoIndisponivel;
    e.Duracao = 65;
    e.Falhas = {{T::Banco, "VardelN", "/p/VardelN.FDB", {}, {}, "I/O error"},
                {T::Banco, "VardelP", "/p/VardelP.FDB", {}, {}, "I/O error"}};
    EXPECT_EQ(utf8(LinhaListaHistorico(e)),
              "10/06/2025 14:05:09  --run        Banco indisponível   0 registros, 0 Inc, 0 Alt, "
              "0 recusados, 00:01:05  Não foi possível abrir o banco (VardelN) /p/VardelN.FDB: "
              "I/O error (+1)");
    e.desfecho = Desfecho::Interrompida;
    e.Falhas.clear();
    EXPECT_EQ(utf8(LinhaListaHistorico(e)), "10/06/2025 14:05:09  --run        Interrompida");
}

// The "Histórico" list of both windows: the counts only where the run wrote them, a
// cancelled run's part of what it selected.
TEST(HistoricoTextos, ListColumnsPerRun) {
    struct Caso {
        Desfecho desfecho;
        int tratados;
        std::array<const char*, ColunasHistorico> colunas;
    };
    const Caso casos[] = {
        {Desfecho::OK, -1, {"10/06/2025 14:05:09", "--run", "OK", "12", "3", "4", "1", "00:01:05"}},
        {Desfecho::Cancelada,
         5,
         {"10/06/2025 14:05:09", "--run", "Cancelada (parcial)", "5 de 12", "3", "4", "1",
          "00:01:05"}},
        {Desfecho::Interrompida,
         -1,
         {"10/06/2025 14:05:09", "--run", "Interrompida", "", "", "", "", ""}},
        {Desfecho::PastaOcupada,
         -1,
         {"10/06/2025 14:05:09", "--run", "Não iniciada", "", "", "", "", ""}},
    };
    for (const auto& c : casos) {
        ExecucaoRegistrada e;
        e.Inicio = DataHora{2025, 6, 10, 14, 5, 9};
        e.gatilho = Gatilho::Run;
        e.desfecho = c.desfecho;
        e.Lidos = 12;
        e.Tratados = c.tratados;
        e.Incluidos = 3;
        e.Alterados = 4;
        e.Recusados = 1;
        e.Duracao = 65;
        const auto colunas = ColunasListaHistorico(e);
        for (std::size_t i = 0; i < ColunasHistorico; ++i)
            EXPECT_EQ(utf8(colunas[i]), c.colunas[i]) << c.colunas[2] << ", coluna " << i;
        EXPECT_NE(DetalhesExecucao(e).find(ResumoExecucao(e)), std::string::npos);
    }
}

// The writer fed by the events of runs, with no database behind them.
class DiarioTest : public ::testing::Test {
  protected:
    DiarioTest() {
        eventos.Observa(&diario);
        diario.Aviso = [this](const std::string& t) { avisos.push_back(utf8(t)); };
    }
    ~DiarioTest() override { eventos.DeixaDeObservar(&diario); }

    // One whole run that ends with `resultado`.
    void Roda(ResultadoAtualizacao resultado = ResultadoAtualizacao::OK, int lidos = 7) {
        eventos.Inicio(relogio.Agora(), false, "\\W");
        ExportContext ctx;
        ctx.QtdeLidos = lidos;
        eventos.Grupo("1", lidos);
        eventos.Fim(resultado, {}, ctx, 0);
        relogio.Ajusta(relogio.Agora().MaisDias(1));
    }
    std::string Arquivo() const { return ArquivoHistorico(pasta.Caminho().string()); }
    std::vector<ExecucaoRegistrada> Historico() const {
        return LeHistorico(pasta.Caminho().string(), 1000);
    }

    PastaTemporaria pasta{"kvdiario"};
    RelogioFixo relogio{DataHora{2025, 6, 10, 14, 5, 9}};
    EventosAtualizacao eventos;
    DiarioExecucoes diario{pasta.Caminho().string(), relogio};
    std::vector<std::string> avisos;
};

TEST_F(DiarioTest, EachProgramNamesItsTrigger) {
    struct Caso {
        OrigemAtualizacao origem;
        bool agendada;
        Gatilho esperado;
        const char* texto;
    };
    const Caso casos[] = {
        {OrigemAtualizacao::Janela, true, Gatilho::Programacao, "programação"},
        {OrigemAtualizacao::Janela, false, Gatilho::Operador, "operador"},
        {OrigemAtualizacao::Run, false, Gatilho::Run, "--run"},
        {OrigemAtualizacao::Servico, true, Gatilho::Servico, "--service"},
        {OrigemAtualizacao::Resync, false, Gatilho::Resync, "--resync"},
    };
    for (const auto& c : casos) {
        eventos.DefineOrigem(c.origem);
        eventos.Inicio(relogio.Agora(), c.agendada, "/I");
        eventos.Fim(ResultadoAtualizacao::OK, {}, ExportContext{}, 0);
    }
    const auto h = Historico();
    ASSERT_EQ(h.size(), std::size(casos));
    for (std::size_t i = 0; i < h.size(); ++i) {
        EXPECT_EQ(h[i].gatilho, casos[i].esperado) << i;
        EXPECT_EQ(utf8(TextoGatilho(h[i].gatilho)), casos[i].texto);
        EXPECT_EQ(h[i].Modo, "/I");
    }
    // Every run has an identifier of its own, even within one second.
    EXPECT_NE(h[0].Id, h[1].Id);
    EXPECT_TRUE(avisos.empty());
}

TEST_F(DiarioTest, RotatesBySizeAndKeepsAFewFiles) {
    diario.TamanhoMaximo = 400;
    diario.ArquivosGuardados = 2;
    for (int i = 1; i <= 12; ++i) Roda(ResultadoAtualizacao::OK, i);
    const std::string base = pasta.Caminho().string();
    EXPECT_TRUE(fs::exists(ArquivoHistoricoRodado(base, 1)));
    EXPECT_TRUE(fs::exists(ArquivoHistoricoRodado(base, 2)));
    EXPECT_FALSE(fs::exists(ArquivoHistoricoRodado(base, 3)));
    // Rotated only at a start: a file holds whole runs and is never much larger than the limit.
    for (const auto& a :
         {Arquivo(), ArquivoHistoricoRodado(base, 1), ArquivoHistoricoRodado(base, 2)})
        EXPECT_LT(fs::file_size(a), 400u + 400u) << a;

    // What is kept reads as one journal: the newest runs, in order, the last one last.
    const auto h = Historico();
    ASSERT_GE(h.size(), 3u);
    EXPECT_LT(h.size(), 12u);
    for (std::size_t i = 0; i < h.size(); ++i) {
        EXPECT_EQ(h[i].Lidos, static_cast<int>(12 - h.size() + 1 + i));
        EXPECT_EQ(h[i].desfecho, Desfecho::OK);
    }
    EXPECT_EQ(LeHistorico(base, 2).back().Lidos, 12);
    EXPECT_EQ(LeHistorico(base, 2).size(), 2u);
    EXPECT_TRUE(avisos.empty());
}

// A journal that cannot be written: the runs go on, and one warning says so.
TEST_F(DiarioTest, AJournalThatCannotBeWrittenWarnsOnce) {
    struct Caso {
        const char* nome;
        std::function<void(const std::string& arquivo)> prepara;
    };
    std::vector<Caso> casos{
        {"a folder in its place", [](const std::string& a) { fs::create_directory(a); }},
    };
    if (const auto cheio = teste::DispositivoCheio())
        casos.push_back(
            {"a full disk", [cheio](const std::string& a) { fs::create_symlink(*cheio, a); }});
    if (!teste::PermissoesNaoValem())
        casos.push_back({"a read-only file", [](const std::string& a) {
                             EscreveArquivo(a, "");
                             fs::permissions(a, fs::perms::owner_read);
                         }});
    for (const auto& c : casos) {
        std::error_code e;
        fs::remove_all(Arquivo(), e);
        Roda();  // written: the failure that follows is a new one
        fs::remove_all(Arquivo(), e);
        c.prepara(Arquivo());
        avisos.clear();
        Roda();
        Roda(ResultadoAtualizacao::Falha);
        Roda();
        ASSERT_EQ(avisos.size(), 1u) << c.nome;
        EXPECT_NE(avisos[0].find("Não foi possível gravar o histórico de atualizações"),
                  std::string::npos)
            << avisos[0];
        EXPECT_NE(avisos[0].find(Arquivo()), std::string::npos) << avisos[0];
        fs::remove_all(Arquivo(), e);
    }
    // Writable again: the journal goes on, and a new failure is told again.
    avisos.clear();
    Roda();
    EXPECT_EQ(Historico().size(), 1u);
    EXPECT_TRUE(avisos.empty());
    fs::remove(Arquivo());
    fs::create_directory(Arquivo());
    Roda();
    EXPECT_EQ(avisos.size(), 1u);
}

TEST_F(DiarioTest, ARunThatNeverEndedIsReportedInterruptedByTheNextStart) {
    // A run killed after its start line: nobody holds it any more.
    EscreveArquivo(Arquivo(),
                   "09/06/2025 10:00:00\t20250609-100000-1-1\tINICIO\tgatilho=--run\r\n");
    auto h = Historico();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].desfecho, Desfecho::Interrompida);
    EXPECT_EQ(LeArquivo(Arquivo()).find("INTERROMPIDA"), std::string::npos);

    Roda();
    const std::string texto = LeArquivo(Arquivo());
    EXPECT_NE(texto.find("\t20250609-100000-1-1\tINTERROMPIDA"), std::string::npos) << texto;
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_NE(avisos[0].find("09/06/2025 10:00:00"), std::string::npos) << avisos[0];
    EXPECT_NE(avisos[0].find("interrompida"), std::string::npos) << avisos[0];
    h = Historico();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].desfecho, Desfecho::Interrompida);
    EXPECT_EQ(h[1].desfecho, Desfecho::OK);

    // Reported once: the next start finds it reported.
    Roda();
    EXPECT_EQ(avisos.size(), 1u);
}

// Another process with a run going on (a service and the window on one folder): its run is
// not taken for an interrupted one.
TEST_F(DiarioTest, ARunGoingOnElsewhereIsNotInterrupted) {
    const std::string outra = "20250610-140000-999999-1";
    EscreveArquivo(Arquivo(), "10/06/2025 14:00:00\t" + outra + "\tINICIO\tgatilho=--service\r\n");
    MarcaExecucao marca;
    ASSERT_TRUE(marca.Marca(TravaHistorico(pasta.Caminho().string()), outra));

    // This process's own run is going on too, while it runs.
    eventos.Inicio(relogio.Agora(), true, "");
    auto h = Historico();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].desfecho, Desfecho::EmAndamento);
    EXPECT_EQ(h[1].desfecho, Desfecho::EmAndamento);
    eventos.Fim(ResultadoAtualizacao::OK, {}, ExportContext{}, 0);
    EXPECT_EQ(LeArquivo(Arquivo()).find("INTERROMPIDA"), std::string::npos);
    EXPECT_TRUE(avisos.empty());
    h = Historico();
    EXPECT_EQ(h[0].desfecho, Desfecho::EmAndamento);
    EXPECT_EQ(h[1].desfecho, Desfecho::OK);

    // That process ends without its end line.
    marca.Libera();
    EXPECT_EQ(Historico()[0].desfecho, Desfecho::Interrompida);
}

// A run that did not start (another run of the folder was going on) is one line of its own:
// no start, no end, never taken for an interrupted run by the next start.
TEST_F(DiarioTest, ARunThatDidNotStartIsOneLine) {
    eventos.NaoIniciada(relogio.Agora(), true, "\\W");
    EXPECT_EQ(Divide_Linhas(LeArquivo(Arquivo())).size(), 1u);
    Roda();
    const auto h = Historico();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].desfecho, Desfecho::PastaOcupada);
    EXPECT_EQ(h[0].gatilho, Gatilho::Programacao);
    EXPECT_EQ(h[0].Modo, "\\W");
    EXPECT_EQ(h[1].desfecho, Desfecho::OK);
    EXPECT_EQ(LeArquivo(Arquivo()).find("INTERROMPIDA"), std::string::npos);
    EXPECT_TRUE(avisos.empty());
}

// One run per program folder, whoever holds the lock (here two holders in one process, as a
// second process would be): the runs' own marks never take its byte, and a lock file that
// cannot be used at all stops no run.
TEST(TravaPasta, OneRunPerFolder) {
    PastaTemporaria pasta{"kvtrava"};
    const std::string p = pasta.Caminho().string();
    TravaPasta a, b;
    EXPECT_FALSE(TravaPasta::Tomada(p));
    ASSERT_TRUE(a.Toma(p));
    EXPECT_TRUE(TravaPasta::Tomada(p));
    EXPECT_FALSE(b.Toma(p));
    MarcaExecucao marca;
    for (const char* id : {"20250610-140000-1-1", "20250610-140000-2-1", ""})
        EXPECT_TRUE(marca.Marca(TravaHistorico(p), id)) << id;
    EXPECT_FALSE(b.Toma(p));
    a.Solta();
    EXPECT_FALSE(TravaPasta::Tomada(p));
    EXPECT_TRUE(b.Toma(p));
    b.Solta();

    PastaTemporaria outra{"kvtrava"};
    fs::create_directory(TravaHistorico(outra.Caminho().string()));
    EXPECT_TRUE(a.Toma(outra.Caminho().string()));
}

}  // namespace
}  // namespace kv
