// kvnetw8 --run --dry-run: a whole run that writes nothing, and tells what the run would write.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/arquivos.h"
#include "support/programa_teste.h"

namespace kv {
namespace {

using teste::LeArquivo;
using teste::ProgramaTeste;
using teste::UltimaLinha;
using Texto = std::vector<std::string>;

using Saida = teste::SaidaCompleta;

// kvnetw8 with the environment assignments and arguments, on the program folder.
Saida Roda(const ProgramaTeste& p, const std::string& ambiente, const std::string& argumentos) {
    return teste::RodaKvnetw8(p.Pasta(), argumentos, p.Pasta(), ambiente);
}

// The lines of the per-table table ("  KVTBCO  2  1  0", "  Total ...") and the number of
// queue rows ("fila 25").
Texto Tabela(const std::string& texto) {
    Texto r;
    for (const auto& l : Divide_Linhas(texto)) {
        if (l.starts_with("  KV") || l.starts_with("  Total"))
            r.push_back(l);
        else if (l.starts_with("Linhas "))
            r.push_back("fila " + l.substr(l.rfind(' ') + 1));
    }
    return r;
}

// The statements of a trace, the commits and rollbacks left out.
Texto Comandos(const std::filesystem::path& rastro) {
    Texto r;
    for (const auto& l : Divide_Linhas(LeArquivo(rastro)))
        if (l != "COMMIT;" && l != "ROLLBACK;") r.push_back(l);
    return r;
}

// "INSERT", "UPDATE", "DELETE" statements of a trace by table, in the printed table's form.
Texto TabelaDoRastro(const Texto& comandos) {
    std::map<std::string, std::array<int, 3>> n;
    for (const auto& c : comandos) {
        std::istringstream in(c);
        std::string verbo, a, b;
        in >> verbo >> a >> b;
        if (verbo == "INSERT") ++n[b][0];
        if (verbo == "UPDATE") ++n[a][1];
        if (verbo == "DELETE") ++n[b][2];
    }
    Texto r;
    std::array<int, 3> total{};
    const auto linha = [](std::string nome, const std::array<int, 3>& v) {
        nome.resize(std::max<std::size_t>(nome.size(), 10), ' ');
        char numeros[64];
        std::snprintf(numeros, sizeof numeros, "%9d%9d%9d", v[0], v[1], v[2]);
        return "  " + nome + numeros;
    };
    for (const auto& [tabela, v] : n) {
        r.push_back(linha(tabela, v));
        for (int i = 0; i < 3; ++i) total[i] += v[i];
    }
    r.push_back(linha("Total", total));
    return r;
}

struct Retratos {
    Texto dados, parametros, portal;
    std::string ini;
    bool operator==(const Retratos&) const = default;
};

Retratos Retrata(const ProgramaTeste& p) {
    return {teste::Retrato(p.Dados), teste::Retrato(p.Parametros), teste::Retrato(p.Portal),
            LeArquivo(p.Pasta() / "KvNETw8.ini")};
}

TEST(SimulacaoTest, ADryRunOnTheDemoWritesNothingAndCountsWhatTheRunThenWrites) {
    ProgramaTeste p;
    p.CarregaDemonstracao();
    p.AtualizaEstruturaDoPortal();
    const Retratos antes = Retrata(p);
    const auto diario = p.Pasta() / "KvNETw8-historico.log";
    const bool diarioExistia = std::filesystem::exists(diario);
    const std::string diarioAntes = LeArquivo(diario);

    const auto rastroSimulado = p.Pasta() / "simulado.sql";
    const Saida simulada =
        Roda(p, "KVNETW8_RASTRO_SQL='" + rastroSimulado.string() + "'", "--run --dry-run /W");
    ASSERT_EQ(simulada.codigo, 0) << simulada.erros;
    EXPECT_NE(simulada.saida.find("Simulação: nada foi gravado no portal nem na fila."),
              std::string::npos)
        << simulada.saida;
    EXPECT_EQ(Retrata(p), antes) << "a row of a database or KvNETw8.ini changed";
    EXPECT_EQ(std::filesystem::exists(diario), diarioExistia);
    EXPECT_EQ(LeArquivo(diario), diarioAntes) << "a dry run is no run of the journal";
    const Texto simulados = Comandos(rastroSimulado);
    EXPECT_TRUE(LeArquivo(rastroSimulado).ends_with("\nROLLBACK;\n"));

    const auto rastro = p.Pasta() / "real.sql";
    const Saida real =
        Roda(p, "KVNETW8_CONTAGEM=1 KVNETW8_RASTRO_SQL='" + rastro.string() + "'", "--run /W");
    ASSERT_EQ(real.codigo, 0) << real.erros;
    EXPECT_EQ(UltimaLinha(real.saida),
              "Atualização OK - 144 Registros processados, 148 Inc, 1 Alt");
    EXPECT_EQ(UltimaLinha(simulada.saida), UltimaLinha(real.saida));
    EXPECT_NE(Retrata(p).portal, antes.portal);

    // The same statements in the same order, and the same counts, as the run printed them and
    // as its trace holds them.
    EXPECT_EQ(simulados, Comandos(rastro));
    const Texto tabela = Tabela(simulada.saida);
    ASSERT_GT(tabela.size(), 10u) << simulada.saida;
    EXPECT_EQ(tabela, Tabela(real.erros));
    Texto semFila(tabela.begin(), tabela.end() - 1);
    EXPECT_EQ(semFila, TabelaDoRastro(Comandos(rastro)));
    EXPECT_EQ(tabela.back(), "fila 25");
}

// On a portal this version must still upgrade, the dry run leaves it as it is (the upgrade's
// statements commit at once, so they cannot be rolled back) and says so; the dropped-in script
// is neither run nor renamed.
TEST(SimulacaoTest, ADryRunLeavesThePortalsOpeningUndoneAndSaysSo) {
    ProgramaTeste p;
    p.CarregaDemonstracao();
    std::filesystem::create_directories(p.Pasta() / "KvSQL");
    const auto script = p.Pasta() / "KvSQL" / "VardelN.SQL";
    teste::EscreveArquivo(script, "@VARDELN\r\nDELETE FROM KVTBCO\r\n@EXECUTE\r\n");
    const Retratos antes = Retrata(p);

    const Saida simulada = Roda(p, "", "--run --dry-run /W");
    EXPECT_EQ(Retrata(p), antes);
    EXPECT_TRUE(std::filesystem::exists(script));
    EXPECT_FALSE(std::filesystem::exists(p.Pasta() / "KvSQL" / "VardelN.OLD"));
    for (const char* aviso :
         {"Simulação: o script KvSQL/VardelN.SQL não foi executado nem renomeado",
          "Simulação: o registro de versão do portal (010107) não foi gravado",
          "coluna(s) do portal não foram criadas ou alargadas"})
        EXPECT_NE(simulada.erros.find(aviso), std::string::npos) << aviso << "\n" << simulada.erros;
    // Records that need the columns are refused in the preview: the exit code says so.
    EXPECT_EQ(simulada.codigo, 2) << simulada.erros;
}

TEST(SimulacaoTest, DryRunGoesOnlyWithRun) {
    ProgramaTeste p;
    for (const char* argumentos : {"--dry-run /W", "--service --dry-run /W"}) {
        const Saida s = Roda(p, "", argumentos);
        EXPECT_EQ(s.codigo, 3) << argumentos;
        EXPECT_NE(s.erros.find("--dry-run só vale com --run"), std::string::npos) << s.erros;
    }
}

}  // namespace
}  // namespace kv
