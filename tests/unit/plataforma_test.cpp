// What the platform layer must give alike on every system the agent runs on (Linux, and
// Windows for the cross build's run under Wine): the program's files found in a folder named
// with accents, program folders without a trailing separator, and the owner-only check of
// the secrets file.
#include "support/plataforma.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/ExportContext.h"
#include "shell/atualizacao.h"
#include "shell/configuracao.h"
#include "shell/diario.h"
#include "shell/eventos_atualizacao.h"
#include "shell/historico.h"
#include "support/ajustes.h"
#include "support/arquivos.h"
#include "support/banco_teste.h"
#include "support/sistema_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using plataforma::Caminho;
using plataforma::kSeparador;
using plataforma::TextoDoCaminho;
using teste::PastaTemporaria;

// The payroll suite lives in folders such as "Integração Folha": the agent's texts of them
// are Windows-1252 bytes, and the files it names there must be the ones it writes and reads.
TEST(Plataforma, AProgramFolderNamedWithAccentsHoldsTheFilesTheAgentWritesThere) {
    const PastaTemporaria base("kvacentos");
    const std::string pasta =
        TextoDoCaminho(base.Caminho()) + kSeparador + cp1252("Integração Folha");
    ASSERT_TRUE(fs::create_directory(Caminho(pasta)));

    // The journal: its path, the lines written and read back, and no warning.
    EXPECT_EQ(ArquivoHistorico(pasta), pasta + kSeparador + "KvNETw8-historico.log");
    RelogioFixo relogio{DataHora{2025, 6, 10, 14, 5, 9}};
    EventosAtualizacao eventos;
    DiarioExecucoes diario{pasta, relogio};
    std::vector<std::string> avisos;
    diario.Aviso = [&avisos](const std::string& t) { avisos.push_back(utf8(t)); };
    eventos.Observa(&diario);
    eventos.Inicio(relogio.Agora(), false, "\\W");
    eventos.Fim(ResultadoAtualizacao::OK, {}, ExportContext{}, 0);
    eventos.DeixaDeObservar(&diario);
    EXPECT_TRUE(avisos.empty()) << (avisos.empty() ? "" : avisos.front());
    EXPECT_TRUE(fs::exists(Caminho(pasta) / "KvNETw8-historico.log"));
    EXPECT_EQ(LeHistorico(pasta, 10).size(), 1u);

    // The configuration file, replaced whole and read back.
    const std::string ini = Caminho_ArqIni(pasta);
    EXPECT_EQ(ini, pasta + kSeparador + "KvNETw8.ini");
    Grava_Arquivo(ini, "MIN=00:05\r\n", "");
    Grava_Arquivo(ini, "MIN=00:10\r\n", "");
    EXPECT_EQ(Le_Arquivo(ini, ""), "MIN=00:10\r\n");
    EXPECT_TRUE(fs::exists(Caminho(pasta) / "KvNETw8.ini"));
}

TEST(Plataforma, AProgramFolderIsAbsoluteAndNormalWithoutATrailingSeparator) {
    const PastaTemporaria base("kvpasta");
    const std::string b = TextoDoCaminho(base.Caminho());
    const std::string programa = b + kSeparador + "programa";
    ASSERT_TRUE(fs::create_directory(Caminho(programa)));
    const std::string raiz = TextoDoCaminho(base.Caminho().root_path());
    struct Caso {
        std::string dada, esperada;
    };
    const Caso casos[] = {
        {programa, programa},
        {programa + kSeparador, programa},
        {programa + kSeparador + "." + kSeparador, programa},
        {programa + kSeparador + ".." + kSeparador + "programa" + kSeparador, programa},
        // The root keeps its separator: it is the whole name.
        {raiz, raiz},
    };
    for (const auto& c : casos) EXPECT_EQ(plataforma::PastaAbsoluta(c.dada), c.esperada) << c.dada;
}

// A file that holds passwords and that other users may read earns one warning that names it
// and says how to restrict it; an owner-only one earns none. The passwords are read either way.
TEST(Plataforma, ASecretsFileOthersMayReadIsReported) {
    for (const bool outrosLeem : {false, true}) {
        const PastaTemporaria pasta("kvsegredos");
        const std::string texto = TextoDoCaminho(pasta.Caminho());
        const std::string arquivo = texto + kSeparador + AjustesLocais::NomeArquivo;
        teste::EscreveArquivoDoDono(Caminho(arquivo), "Usuario=AGENTE\r\n", outrosLeem);
        ASSERT_EQ(plataforma::AcessivelPorOutros(arquivo), outrosLeem) << arquivo;

        const AjustesLocais a = AjustesLocais::Carrega(texto);
        if (std::getenv("KVNETW8_USUARIO") == nullptr) {
            EXPECT_EQ(a.Usuario, "AGENTE");
        }
        if (!outrosLeem) {
            EXPECT_TRUE(a.Avisos.empty()) << utf8(a.Avisos.front());
            continue;
        }
        ASSERT_EQ(a.Avisos.size(), 1u);
        EXPECT_NE(a.Avisos[0].find(arquivo), std::string::npos) << utf8(a.Avisos[0]);
        EXPECT_NE(a.Avisos[0].find(cp1252("pode ser lido por outros usuários")), std::string::npos)
            << utf8(a.Avisos[0]);
        EXPECT_NE(a.Avisos[0].find(plataforma::ComoRestringirAoDono(arquivo)), std::string::npos)
            << utf8(a.Avisos[0]);
    }
}

// The service manager starts the program with this line: read back by the C runtime, each
// argument must be the one given, blanks, quotes and a folder's last backslash included.
TEST(Plataforma, TheServiceCommandLineReadsBackAsItsArguments) {
    struct Caso {
        std::vector<std::string> argumentos;
        const char* linha;
    } casos[] = {
        {{"--service", "\\W", "--folder", "C:\\KvNETw8"},
         R"("C:\Program Files\KvNETw8\kvnetw8.exe" --service \W --folder C:\KvNETw8)"},
        {{"--service", "--folder", "C:\\Program Files\\KvNETw8"},
         R"("C:\Program Files\KvNETw8\kvnetw8.exe" --service --folder "C:\Program Files\KvNETw8")"},
        {{"--folder", "D:\\Folha Vardel\\"},
         R"("C:\Program Files\KvNETw8\kvnetw8.exe" --folder "D:\Folha Vardel\\")"},
        {{"a\"b c", "x\\\"y", ""},
         R"("C:\Program Files\KvNETw8\kvnetw8.exe" "a\"b c" "x\\\"y" "")"},
    };
    for (const auto& c : casos) {
        plataforma::DescricaoServico s;
        s.Executavel = "C:\\Program Files\\KvNETw8\\kvnetw8.exe";
        s.Argumentos = c.argumentos;
        EXPECT_EQ(plataforma::LinhaDeComandoServico(s), c.linha);
    }
}

}  // namespace
}  // namespace kv
