// `kvnetw8 --status` over journals that real runs wrote: each kind of run gives its exit code and
// line, the age limits against a clock the test sets, the change queue of a real payroll
// database, and the command lines it refuses.
#include "shell/verificacao_estado.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using teste::LeArquivo;
using teste::ProgramaTeste;
using teste::RodaPrograma;

// `texto` as `padrao` gives it, where each "*" stands for any text.
bool Casa(std::string_view padrao, std::string_view texto) {
    const auto estrela = padrao.find('*');
    if (estrela == std::string_view::npos) return padrao == texto;
    if (texto.substr(0, estrela) != padrao.substr(0, estrela)) return false;
    padrao.remove_prefix(estrela + 1);
    texto.remove_prefix(estrela);
    for (std::size_t i = 0; i <= texto.size(); ++i)
        if (Casa(padrao, texto.substr(i))) return true;
    return false;
}

std::string Quando(const DataHora& d) {
    return d.DataCurta() + " " + d.HoraCompleta();
}

// A bank and its row in the change queue.
void UmBanco(ProgramaTeste& p) {
    p.Dados.Executa(
        {"UPDATE OR INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO') "
         "MATCHING (CODBAN)",
         "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001')"});
}

// A run killed in the middle; its rows leave the queue, so that later runs are short.
void RunMorta(ProgramaTeste& p) {
    teste::MataRunNosBancos(p);
    p.Dados.Executa({"DELETE FROM KVWNET"});
}

// One program folder, one run of each kind in turn; after each, `kvnetw8 --status` as a
// monitoring system runs it (the runs' clock is the computer's, as the check's is).
TEST(VerificacaoEstadoTest, EachKindOfRunGivesItsCodeAndLine) {
    ProgramaTeste programa;
    programa.Relogio.Ajusta(RelogioSistema().Agora());
    const std::string t = Quando(programa.Relogio.Agora());
    const std::string portal = programa.Portal.Arquivo().string();
    auto agente = programa.NovoAgente();
    const auto nada = [](ProgramaTeste&, Agente&) {};
    const auto roda = [](ProgramaTeste&, Agente& a) { a.Atualizacao.Atualiza_NET(); };
    teste::SaidaPrograma durante{-1, {}, {}};
    struct Caso {
        const char* nome;
        std::function<void(ProgramaTeste&, Agente&)> prepara, run, desfaz;
        int codigo;
        std::string linha;  // "*": any text
    };
    const Caso casos[] = {
        {"no run yet", nada, nada, nada, 3,
         "KVNETW8 DESCONHECIDO - nenhum histórico de atualizações em " +
             (programa.Pasta() / "KvNETw8-historico.log").string()},
        // The first run of all, asked while it goes on: nothing to tell yet.
        {"the first run, in progress",
         [&durante](ProgramaTeste& p, Agente& a) {
             UmBanco(p);
             a.Export.Grupos.insert(a.Export.Grupos.begin(),
                                    {"status", [&] { durante = RodaPrograma(p, "--status"); }});
         },
         roda, [](ProgramaTeste&, Agente& a) { a.Export.Grupos.erase(a.Export.Grupos.begin()); }, 3,
         "KVNETW8 DESCONHECIDO - nenhuma atualização terminada registrada; atualização em "
         "andamento desde " +
             t},
        {"the first run, ended well", nada, nada, nada, 0,
         "KVNETW8 OK - última atualização " + t +
             ": Atualização OK - 1 Registros processados, 1 Inc, 0 Alt; última OK " + t +
             " | idade=*s;;86400 registros=1 inc=1 alt=0 recusados=0"},
        // Asked while the next run goes on: said so, the state is the last run's.
        {"a run in progress",
         [&durante](ProgramaTeste& p, Agente& a) {
             a.Export.Grupos.insert(a.Export.Grupos.begin(),
                                    {"status", [&] { durante = RodaPrograma(p, "--status"); }});
         },
         roda,
         [](ProgramaTeste& p, Agente& a) {
             a.Export.Grupos.erase(a.Export.Grupos.begin());
             p.Dados.Executa({"DELETE FROM KVWNET"});
         },
         0,
         "KVNETW8 OK - última atualização " + t +
             ": Atualização OK - 1 Registros processados, 1 Inc, 0 Alt; última OK " + t +
             "; atualização em andamento desde " + t +
             " | idade=*s;;86400 registros=1 inc=1 alt=0 recusados=0"},
        {"a record the portal refuses",
         [](ProgramaTeste& p, Agente&) {
             UmBanco(p);
             p.Portal.Executa(
                 {"ALTER TABLE KVTBCO ADD CONSTRAINT CK_RECUSA CHECK (DESCRI <> 'RECUSADO')"});
             p.Dados.Executa({"UPDATE KVTBCO SET DESCRI = 'RECUSADO' WHERE CODBAN = '001'"});
         },
         roda,
         [](ProgramaTeste& p, Agente&) {
             p.Portal.Executa({"ALTER TABLE KVTBCO DROP CONSTRAINT CK_RECUSA"});
             p.Dados.Executa({"DELETE FROM KVWNET"});
         },
         1,
         "KVNETW8 ALERTA - última atualização " + t +
             ": Falha na última Atualização - 1 Registros processados, 0 Inc, 0 Alt, 1 recusados: "
             "Registro recusado (VardelN): KVTBCO CODBAN='001': *CK_RECUSA*; última OK " +
             t + " | idade=*s;;86400 registros=1 inc=0 alt=0 recusados=1"},
        {"a portal moved away",
         [](ProgramaTeste& p, Agente&) {
             fs::rename(p.Portal.Arquivo(), p.Pasta() / "guardado.fdb");
         },
         roda,
         [](ProgramaTeste& p, Agente&) {
             fs::rename(p.Pasta() / "guardado.fdb", p.Portal.Arquivo());
         },
         2,
         "KVNETW8 CRÍTICO - última atualização " + t +
             ": Falha na última Atualização - 0 Registros processados, 0 Inc, 0 Alt: Não foi "
             "possível abrir o banco (VardelN) " +
             portal + ": *; última OK " + t +
             " | idade=*s;;86400 registros=0 inc=0 alt=0 recusados=0"},
        // Neither a failure nor a run that went well: the state goes by the age.
        {"a cancelled run",
         [](ProgramaTeste& p, Agente& a) {
             UmBanco(p);
             a.Export.Grupos.insert(a.Export.Grupos.begin(),
                                    {"C", [&a] { a.Atualizacao.BtCancelarClick(); }});
         },
         roda,
         [](ProgramaTeste& p, Agente& a) {
             a.Export.Grupos.erase(a.Export.Grupos.begin());
             p.Dados.Executa({"DELETE FROM KVWNET"});
         },
         0,
         "KVNETW8 OK - última atualização " + t +
             ": Atualização cancelada (parcial) - 0 de 1 registros tratados, 1 não tratados "
             "ficaram na fila, 0 Inc, 0 Alt; última OK " +
             t + " | idade=*s;;86400 registros=1 inc=0 alt=0 recusados=0"},
        {"a run killed in the middle", nada, [](ProgramaTeste& p, Agente&) { RunMorta(p); }, nada,
         2,
         "KVNETW8 CRÍTICO - última atualização *: Atualização interrompida; última OK " + t +
             " | idade=*s;;86400 registros=0 inc=0 alt=0 recusados=0"},
        {"an error that ends the export",
         [](ProgramaTeste& p, Agente&) { p.Dados.Executa({"DROP TABLE KVWNET"}); }, roda, nada, 2,
         "KVNETW8 CRÍTICO - última atualização " + t +
             ": Falha na última Atualização - 0 Registros processados, 0 Inc, 0 Alt: A "
             "atualização foi interrompida por um erro: *KVWNET*; última OK " +
             t + " | idade=*s;;86400 registros=0 inc=0 alt=0 recusados=0"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        c.prepara(programa, *agente);
        c.run(programa, *agente);
        c.desfaz(programa, *agente);
        const auto r = durante.codigo >= 0 ? durante : RodaPrograma(programa, "--status");
        durante.codigo = -1;
        EXPECT_EQ(r.codigo, c.codigo) << r.ultimaLinha << "\n" << r.erros;
        EXPECT_TRUE(Casa(c.linha, r.ultimaLinha)) << r.ultimaLinha;
        EXPECT_EQ(LeArquivo(programa.Pasta() / "stdout.txt").find(teste::BancoTeste::kSenha),
                  std::string::npos);
    }
}

// The age of the last run that went well against the limits, at moments before and after it.
TEST(VerificacaoEstadoTest, TheAgeLimitsGoByTheClock) {
    ProgramaTeste programa;
    UmBanco(programa);
    const DataHora t = programa.Relogio.Agora();  // 15/03/2024 10:00:00
    programa.NovoAgente()->Atualizacao.Atualiza_NET();
    const auto mais = [&t](long long segundos) {
        DataHora d = t.MaisDias(static_cast<int>(segundos / 86400));
        segundos %= 86400;
        d.Hora += static_cast<int>(segundos / 3600);
        d.Minuto += static_cast<int>(segundos / 60 % 60);
        d.Segundo += static_cast<int>(segundos % 60);
        return d;
    };
    struct Caso {
        const char* nome;
        DataHora agora;
        std::optional<long long> alerta, critico;  // seconds
        int codigo;
        std::string inicio;  // of the line
        std::string medida;  // the age's measurement
    };
    const std::string ok = "KVNETW8 OK - última atualização 15/03/2024 10:00:00";
    const Caso casos[] = {
        {"just after it", mais(60), 3600, 7200, 0, ok, "idade=60s;3600;7200"},
        {"at the warning limit", mais(3600), 3600, 7200, 0, ok, "idade=3600s;3600;7200"},
        {"past the warning limit", mais(3601), 3600, 7200, 1,
         "KVNETW8 ALERTA - nenhuma atualização OK há 1 h (limite de alerta 1 h); última "
         "atualização 15/03/2024 10:00:00",
         "idade=3601s;3600;7200"},
        {"past the critical limit", mais(7260), 3600, 7200, 2,
         "KVNETW8 CRÍTICO - nenhuma atualização OK há 2 h 1 min (limite crítico 2 h); última",
         "idade=7260s;3600;7200"},
        // No timetable: a day.
        {"within the default limit", mais(86400), std::nullopt, std::nullopt, 0, ok,
         "idade=86400s;;86400"},
        {"past the default limit", mais(3 * 86400 + 7200), std::nullopt, std::nullopt, 2,
         "KVNETW8 CRÍTICO - nenhuma atualização OK há 3 dias e 2 h (limite crítico 24 h)",
         "idade=266400s;;86400"},
        // The computer's clock set back behind the run: not older than now.
        {"a clock behind the run", DataHora{2024, 3, 14, 9, 0, 0}, 3600, 7200, 0, ok,
         "idade=0s;3600;7200"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const RelogioFixo relogio(c.agora);
        const auto r =
            VerificaEstado(programa.Pasta().string(), relogio, {c.alerta, c.critico, false});
        const std::string linha = utf8(r.Linha);
        EXPECT_EQ(r.Codigo(), c.codigo) << linha;
        EXPECT_EQ(linha.rfind(c.inicio, 0), 0u) << linha;
        EXPECT_NE(linha.find(" | " + c.medida + " registros=1 inc=1 "), std::string::npos) << linha;
    }

    // Working days 08:00 to 18:00 every two hours: the longest gap, Friday 20:00 to Monday
    // 08:00, is 60 h; twice that is the default.
    std::string ini = programa.ArquivoIni();
    for (const char* dia : {"SEG", "TER", "QUA", "QUI", "SEX"})
        ini += std::string(dia) + "=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n";
    for (const char* dia : {"SAB", "DOM"})
        ini += std::string(dia) + "=NAO das  as  a cada  hrs\r\n";
    teste::EscreveArquivo(programa.Pasta() / "KvNETw8.ini", ini);
    for (const auto& [dias, codigo] : {std::pair{4, 0}, std::pair{6, 2}}) {
        const RelogioFixo relogio(t.MaisDias(dias));
        const auto r = VerificaEstado(programa.Pasta().string(), relogio, {});
        EXPECT_EQ(r.Codigo(), codigo) << utf8(r.Linha);
        EXPECT_NE(r.Linha.find(";;432000 "), std::string::npos) << utf8(r.Linha);
    }

    // Two failed runs later, each start rotating the journal: the run that went well is in the
    // second rotated file, and still found.
    fs::rename(programa.Portal.Arquivo(), programa.Pasta() / "guardado.fdb");
    auto agente = programa.NovoAgente();
    agente->Diario.TamanhoMaximo = 1;
    for (int hora : {11, 12}) {
        programa.Relogio.Ajusta(DataHora{2024, 3, 15, hora, 0, 0});
        agente->Atualizacao.Atualiza_NET();
    }
    ASSERT_TRUE(fs::exists(ArquivoHistoricoRodado(programa.Pasta().string(), 2)));
    const RelogioFixo relogio(DataHora{2024, 3, 15, 13, 0, 0});
    const auto r = VerificaEstado(programa.Pasta().string(), relogio, {});
    const std::string linha = utf8(r.Linha);
    EXPECT_EQ(r.Codigo(), 2) << linha;
    EXPECT_TRUE(
        Casa("KVNETW8 CRÍTICO - última atualização 15/03/2024 12:00:00: Falha na última "
             "Atualização - *; última OK 15/03/2024 10:00:00 | idade=10800s;;432000 *",
             linha))
        << linha;
}

// --queue counts the rows of the real payroll database's change queue, and says UNKNOWN, with
// what it could not do and no password, when it cannot open it.
TEST(VerificacaoEstadoTest, TheQueueIsCountedInThePayrollDatabase) {
    ProgramaTeste programa;
    UmBanco(programa);
    ASSERT_EQ(RodaPrograma(programa, "--run /W").codigo, 0);
    programa.Dados.Executa({"DELETE FROM KVWNET"});
    for (int i = 0; i < 3; ++i) UmBanco(programa);

    auto r = RodaPrograma(programa, "--status --queue");
    EXPECT_EQ(r.codigo, 0) << r.erros;
    EXPECT_TRUE(
        Casa("KVNETW8 OK - última atualização *: Atualização OK - 1 Registros processados, "
             "1 Inc, 0 Alt; última OK *; 3 registros na fila | idade=*s;;86400 registros=1 "
             "inc=1 alt=0 recusados=0 fila=3",
             r.ultimaLinha))
        << r.ultimaLinha;
    // Read only: the rows are all still there.
    EXPECT_EQ(programa.Dados.Conecta().Selecionar("SELECT * FROM KVWNET").RecordCount(), 3u);

    fs::rename(programa.Dados.Arquivo(), programa.Pasta() / "guardado.fdb");
    r = RodaPrograma(programa, "--status --queue");
    EXPECT_EQ(r.codigo, 3) << r.erros;
    EXPECT_TRUE(
        Casa("KVNETW8 DESCONHECIDO - última atualização *: Atualização OK - *; última OK "
             "*; não foi possível contar a fila: *" +
                 programa.Dados.Arquivo().string() +
                 "* | idade=*s;;86400 registros=1 inc=1 alt=0 recusados=0",
             r.ultimaLinha))
        << r.ultimaLinha;
    const std::string tudo = LeArquivo(programa.Pasta() / "stdout.txt") + r.erros;
    EXPECT_EQ(tudo.find(teste::BancoTeste::kSenha), std::string::npos) << tudo;
}

// A journal that cannot be read tells nothing: UNKNOWN, not an old state.
TEST(VerificacaoEstadoTest, AJournalThatCannotBeReadIsUnknown) {
    const teste::PastaTemporaria pasta;
    fs::create_directory(pasta / "KvNETw8-historico.log");
    const auto r = teste::RodaKvnetw8(pasta.Caminho(), "--status", pasta.Caminho());
    EXPECT_EQ(r.codigo, 3) << r.erros;
    EXPECT_EQ(r.saida, "KVNETW8 DESCONHECIDO - o histórico de atualizações não é um arquivo: " +
                           (pasta / "KvNETw8-historico.log").string() + "\n");
}

// What a monitoring system must not be left to guess: exit 3, the reason on stdout, the usage
// on stderr.
TEST(VerificacaoEstadoTest, WrongOptionsAreUnknown) {
    const teste::PastaTemporaria pasta;
    const char* casos[] = {
        "--status --status",
        "--status --warning",
        "--status --warning 0",
        "--status --warning 10m",
        "--status --critical -5",
        "--status --critical 60 --critical 120",
        "--status --queue --queue",
        "--status --run",
        "--history --status",
        "--queue",
        "--warning 30",
        "--status --folder /tmp",
        "--status --dry-run",
    };
    for (const char* argumentos : casos) {
        SCOPED_TRACE(argumentos);
        const auto r = teste::RodaKvnetw8(pasta.Caminho(), argumentos, pasta.Caminho());
        EXPECT_EQ(r.codigo, 3);
        EXPECT_NE(r.erros.find("Uso:"), std::string::npos) << r.erros;
        if (std::string_view(argumentos).find("--status") != std::string_view::npos) {
            EXPECT_EQ(r.saida.rfind("KVNETW8 DESCONHECIDO - ", 0), 0u) << r.saida;
        }
    }
    const auto r = teste::RodaKvnetw8(pasta / "nao-existe", "--status", pasta.Caminho());
    EXPECT_EQ(r.codigo, 3);
    EXPECT_EQ(r.saida, "KVNETW8 DESCONHECIDO - a pasta do programa não existe: " +
                           (pasta / "nao-existe").string() + "\n");
}

}  // namespace
}  // namespace kv
