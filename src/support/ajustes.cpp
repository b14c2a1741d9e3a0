/*
 * Builds the installation's settings in layers: the defaults of AjustesLocais, then the secrets
 * file, then the environment, each replacing what came before. One table ties a file key, a
 * variable and a member together, so both later layers run over the same entries. Carrega also
 * collects warnings about files with passwords that other users can reach; they name the path, not
 * the value.
 */
#include "support/ajustes.h"

#include <cstdlib>
#include <fstream>

#include "support/plataforma.h"
#include "support/texto.h"

namespace kv {

namespace {

// A new setting needs one row in the table below. Chave must be in upper case, because the file's
// key is raised to upper case before the comparison.
struct Ajuste {
    const char* Chave;     // name in the file (case-insensitive)
    const char* Ambiente;  // environment variable that overrides it
    std::string AjustesLocais::*Campo;
};

constexpr Ajuste Ajustes[] = {
    {"SERVIDORNET", "KVNETW8_SERVIDOR_NET", &AjustesLocais::ServidorNet},
    {"SENHANETREMOTA", "KVNETW8_SENHA_NET_REMOTA", &AjustesLocais::SenhaNetRemota},
    {"SENHANETLOCAL", "KVNETW8_SENHA_NET_LOCAL", &AjustesLocais::SenhaNetLocal},
    {"USUARIO", "KVNETW8_USUARIO", &AjustesLocais::Usuario},
    {"SENHA", "KVNETW8_SENHA", &AjustesLocais::Senha},
};

std::string AvisoSegredos(const std::string& caminho) {
    return cp1252("O arquivo ") + caminho +
           cp1252(" guarda senhas e pode ser lido por outros usuários; restrinja-o ao dono (") +
           plataforma::ComoRestringirAoDono(caminho) + ").";
}

// A "Password=" line with a value.
bool GuardaSenha(const std::string& caminho) {
    std::ifstream arquivo(plataforma::Caminho(caminho), std::ios::binary);
    std::string linha;
    while (std::getline(arquivo, linha)) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        const auto igual = linha.find('=');
        // "Password=" with nothing after it holds no secret and does not count.
        if (igual == std::string::npos || igual + 1 == linha.size()) continue;
        std::string nome = linha.substr(0, igual);
        // Blanks are dropped from the name, so "Password = x" is found too.
        std::erase_if(nome, [](char c) { return c == ' ' || c == '\t'; });
        if (maiusculas(nome) == "PASSWORD") return true;
    }
    return false;
}

}  // namespace

AjustesLocais AjustesLocais::Carrega(const std::string& pastaPrograma) {
    AjustesLocais a;
    const std::string caminho = pastaPrograma + plataforma::kSeparador + NomeArquivo;
    std::ifstream arquivo(plataforma::Caminho(caminho), std::ios::binary);
    if (arquivo) {
        // The secrets file is reported on its access alone, whatever it contains.
        if (plataforma::AcessivelPorOutros(caminho)) a.Avisos.push_back(AvisoSegredos(caminho));
        std::string linha;
        while (std::getline(arquivo, linha)) {
            if (!linha.empty() && linha.back() == '\r') linha.pop_back();
            auto igual = linha.find('=');
            if (igual == std::string::npos) continue;
            const std::string chave = maiusculas(linha.substr(0, igual));
            // The value is everything after the first "=", so "Senha=a=b" gives "a=b". Blanks
            // around the "=" are kept, and a key followed by one does not match.
            for (const auto& ajuste : Ajustes)
                if (chave == ajuste.Chave) a.*ajuste.Campo = linha.substr(igual + 1);
        }
    }
    for (const char* nome : ArquivosParametros) {
        const std::string ini = pastaPrograma + plataforma::kSeparador + nome;
        // The file is opened only when others can reach it; without a password in it there is
        // nothing to report.
        if (plataforma::AcessivelPorOutros(ini) && GuardaSenha(ini))
            a.Avisos.push_back(AvisoSegredos(ini));
    }
    // Must come after the file is read for the environment to win. An unset variable leaves the
    // value as it is.
    for (const auto& ajuste : Ajustes)
        if (const char* v = std::getenv(ajuste.Ambiente)) a.*ajuste.Campo = v;
    return a;
}

}  // namespace kv
