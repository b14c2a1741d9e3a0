// The command line of the program, run as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Saida {
    int codigo = -1;
    std::string texto;  // stdout and stderr
};

Saida Executa(const std::string& argumentos) {
    Saida s;
    const std::string comando = std::string("'") + KV_BINARY + "' " + argumentos + " 2>&1";
    FILE* p = popen(comando.c_str(), "r");
    if (p == nullptr) return s;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) s.texto += buf.data();
    const int estado = pclose(p);
    s.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return s;
}

TEST(LinhaComando, AjudaVersaoEErrosDeUso) {
    ASSERT_TRUE(std::filesystem::exists(KV_BINARY)) << "build the kvnetw8 target first";
    struct Caso {
        const char* argumentos;
        int codigo;
        const char* procurado;
    };
    const Caso casos[] = {
        {"--version", 0, "kvnetw8 25.06.10"},
        {"--help", 0, "--folder PASTA"},
        {"--help", 0, "/W e /I valem como \\W e \\I"},
        {"--opcao-que-nao-existe", 3, "--opcao-que-nao-existe"},
        {"--folder", 3, "--folder"},
        {"/W --folder /caminho/que/nao/existe", 3, "/caminho/que/nao/existe"},
        // Shortcuts of the program this one replaces may carry more words after the mode:
        // ignored with a warning, the mode stands (here the missing folder ends it).
        {"\\\\W \\\\I --folder /caminho/que/nao/existe", 3, "ignorado(s): \\I\n"},
        {"/W extra outra --folder /caminho/que/nao/existe", 3, "ignorado(s): extra outra\n"},
        {"-W --folder /caminho/que/nao/existe", 3, "/caminho/que/nao/existe"},
        {"--run -W --opcao-que-nao-existe", 3, "--opcao-que-nao-existe"},
    };
    for (const auto& c : casos) {
        const Saida s = Executa(c.argumentos);
        EXPECT_EQ(s.codigo, c.codigo) << c.argumentos << "\n" << s.texto;
        EXPECT_NE(s.texto.find(c.procurado), std::string::npos) << c.argumentos << "\n" << s.texto;
    }
}

}  // namespace
