#include "support/programa_teste.h"

namespace kv::teste {

ProgramaTeste::ProgramaTeste() {
    Dados.ExecutaArquivo(ArquivoSchema("vardeld.sql"));
    Parametros.ExecutaArquivo(ArquivoSchema("vardelp.sql"));
    Portal.ExecutaArquivo(ArquivoSchema("vardeln.sql"));
    EscreveArquivo(Pasta() / "VardelD.INI", Dados.TextoArquivoParametros());
    EscreveArquivo(Pasta() / "VardelP.INI", Parametros.TextoArquivoParametros());
    EscreveArquivo(Pasta() / "VardelN.INI", Portal.TextoArquivoParametros());
    EscreveArquivo(Pasta() / "grupo.txt", "ARQDAD=" + Dados.Arquivo().string() +
                                              "\r\nARQPAR=" + Parametros.Arquivo().string() +
                                              "\r\n");
    EscreveArquivo(Pasta() / "KvNETw8.ini", ArquivoIni());
}

std::string ProgramaTeste::ArquivoIni() const {
    return "IDEGRU=" + (Pasta() / "grupo.txt").string() + "\r\nARQDLL=\r\nARQWOR=" +
           Portal.Arquivo().string() + "\r\nMIN=00:05\r\n";
}

std::unique_ptr<Agente> ProgramaTeste::NovoAgente() {
    auto agente = std::make_unique<Agente>(Relogio, Msg, Pasta().string(), "\\W");
    agente->Janela.FormActivate();
    return agente;
}

}  // namespace kv::teste
