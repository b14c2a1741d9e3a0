// Settings of this installation that must not live in the source or in KvNETw8.ini: the
// portal server prefix, the portal passwords and the default database login.
//
// Read from KvNETw8-segredos.ini in the program folder (Name=Value lines), then overridden by
// environment variables. The file should be readable by its owner only; a wider mode is
// reported in Avisos, and so is a connection parameter file (VardelD.INI ...) that holds a
// password. Nothing here is ever printed.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct AjustesLocais {
    static constexpr const char* NomeArquivo = "KvNETw8-segredos.ini";

    std::string ServidorNet;         // remote prefix: "host:/folder/" or "host/port:/folder/"
    std::string SenhaNetRemota;      // portal password, remote modes
    std::string SenhaNetLocal;       // portal password, local mode "\W"
    std::string Usuario = "SYSDBA";  // login used when a parameter file names none
    std::string Senha;
    std::vector<std::string> Avisos;  // Windows-1252

    // The connection parameter files, which may hold a database's Password=.
    static constexpr const char* ArquivosParametros[] = {"VardelD.INI", "VardelP.INI",
                                                         "VardelN.INI"};

    // Reads the file (absent is fine) and the environment.
    static AjustesLocais Carrega(const std::string& pastaPrograma);
};

}  // namespace kv
