// The monitoring check's pieces that need no database: the critical age the timetable gives, and
// a journal's text made safe for the one line a monitoring system reads.
#include "shell/verificacao_estado.h"

#include <gtest/gtest.h>

#include "support/texto.h"

namespace kv {
namespace {

TEST(VerificacaoEstadoTest, TheTimetableGivesTwiceItsLongestGap) {
    const std::string diaUtil = "SIM das 08:00 as 18:00 a cada 02:00 hrs";
    const std::string semHora = "NAO das  as  a cada  hrs";
    struct Caso {
        const char* nome;
        std::vector<std::string> dias;  // Monday first
        long long segundos;
    };
    const Caso casos[] = {
        {"no timetable at all", {}, 24 * 3600},
        {"no day with a from-time", std::vector<std::string>(7, semHora), 24 * 3600},
        // 06:00 .. 23:00 every hour: 23:00 to 06:00 is the longest gap.
        {"every day, every hour",
         std::vector<std::string>(7, "SIM das 06:00 as 22:00 a cada 01:00 hrs"), 2 * 7 * 3600},
        // 08:00 .. 20:00 (the time after the last one is still started), Friday 20:00 to
        // Monday 08:00.
        {"working days only",
         {diaUtil, diaUtil, diaUtil, diaUtil, diaUtil, semHora, semHora},
         2 * 60 * 3600},
        {"one day a week",
         {semHora, semHora, "SIM das 03:00 as 03:00 a cada 00:00 hrs", semHora, semHora, semHora,
          semHora},
         2 * 7 * 24 * 3600},
        // No interval: once a day; a sum past midnight ends the day.
        {"no interval", std::vector<std::string>(7, "SIM das 08:00 as 18:00 a cada 00:00 hrs"),
         2 * 24 * 3600},
        {"a step past midnight",
         std::vector<std::string>(7, "SIM das 22:00 as 23:59 a cada 03:00 hrs"), 2 * 24 * 3600},
        // A day whose from-time is no time starts no run: Monday to Wednesday at 08:00 only.
        {"a time that is no time of day",
         {"SIM das 08:00 as 08:00 a cada 00:00 hrs", "SIM das 08:00 as 08:00 a cada 00:00 hrs",
          "SIM das 08:00 as 08:00 a cada 00:00 hrs", "SIM das 25:00 as 26:00 a cada 01:00 hrs",
          semHora, semHora, semHora},
         2 * 5 * 24 * 3600},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(LimiteCriticoDaProgramacao(c.dias), c.segundos);
    }
}

// A failure line taken from the journal keeps to one line and does not start the measurements
// early, whatever the database's message held.
TEST(VerificacaoEstadoTest, AFailureLineIsCleanedForTheMonitoringLine) {
    const std::string texto =
        "15/03/2024 10:00:00\tr1\tINICIO\tgatilho=--run\tmodo=\\W\r\n"
        "15/03/2024 10:00:01\tr1\tERRO\tmensagem=coluna A|B \x1b[31mdesconhecida\x07\r\n"
        "15/03/2024 10:00:02\tr1\tFIM\tresultado=ERRO\tduracao=2\tlidos=4\ttratados=1\tinc=1"
        "\talt=0\trecusados=0\tgrupos=\r\n";
    const auto r = AvaliaExecucoes(InterpretaHistorico(texto), DataHora{2024, 3, 15, 12, 0, 0},
                                   std::nullopt, 3600, std::nullopt);
    EXPECT_EQ(r.Codigo(), 2);
    EXPECT_EQ(utf8(r.Linha),
              "KVNETW8 CRÍTICO - nenhuma atualização OK registrada desde 15/03/2024 10:00:00 (2 "
              "h, limite crítico 1 h); última atualização 15/03/2024 10:00:00: Falha na última "
              "Atualização - 4 "
              "Registros processados, 1 Inc, 0 Alt: A atualização foi interrompida por um erro: "
              "coluna A/B \\x1B[31mdesconhecida\\x07 | idade=U;;3600 "
              "registros=4 inc=1 alt=0 recusados=0");
}

}  // namespace
}  // namespace kv
