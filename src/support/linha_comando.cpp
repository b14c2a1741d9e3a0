// The command line of a Windows service, built the same on every system so that it can be
// checked anywhere.
#include "support/plataforma.h"

namespace kv::plataforma {

namespace {

// One argument as the C runtime's parser reads it back: quoted when it holds a blank or a
// quote (or is empty), a quote escaped, and the backslashes before a quote (the closing one
// included) doubled. Elsewhere a backslash stands for itself: "C:\Program Files\" would
// otherwise swallow its closing quote.
std::string Argumento(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string r = "\"";
    std::size_t barras = 0;
    for (const char c : a) {
        if (c == '\\') {
            ++barras;
            continue;
        }
        r.append(c == '"' ? barras * 2 + 1 : barras, '\\');
        barras = 0;
        r += c;
    }
    r.append(barras * 2, '\\');
    return r + "\"";
}

}  // namespace

std::string LinhaDeComandoServico(const DescricaoServico& servico) {
    // The program's own path is read up to the closing quote, with no escapes.
    std::string linha = "\"" + servico.Executavel + "\"";
    for (const auto& a : servico.Argumentos) linha += " " + Argumento(a);
    return linha;
}

}  // namespace kv::plataforma
