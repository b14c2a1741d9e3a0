// The data modules, and the three database connections as the window sees them: open and close with
// their status lights, and where the portal database is and which password it takes.
#pragma once

#include <string>
#include <string_view>

#include "db/KVDNET.h"
#include "db/Kvddad.h"
#include "db/kvdcad.h"
#include "db/kvdmov.h"
#include "db/kvdtab.h"
#include "engine/ExportContext.h"
#include "support/ajustes.h"

namespace kv {

class Tkvfini;

class ConexoesAgente {
  public:
    // PSSEMP and PSSFUN are written into `contexto`, where the export reads them. The data
    // modules show their messages through `mensagens` (the window's by default).
    ConexoesAgente(Tkvfini& janela, ExportContext& contexto);
    ConexoesAgente(Tkvfini& janela, ExportContext& contexto, Mensagens& mensagens);

    // Open the connection and set its light: green when it opened, else yellow with the
    // reason as the light's tooltip and ConexoesOK := false.
    void Abrir_VardelD();
    void Abrir_VardelP();
    void Abrir_VardelN();
    // Close it if open; light red.
    void Fechar_VardelD();
    void Fechar_VardelP();
    void Fechar_VardelN();

    // Finds the portal database (ArquivoNet), its password and the PSSEMP/PSSFUN codes,
    // according to the command-line mode.
    void Checa_Nome_ArqNet();

    // Mode "\W" or "/W": the portal database is local.
    static bool ModoLocal(const std::string& modo);
    static bool ModoRemotoArquivo(const std::string& modo);  // "\I" or "/I"
    // A file name alone: no server, folder or way up (':', '/', '\\', "..").
    static bool NomeSimplesDeArquivo(std::string_view nome);

    // Ends a run's use of the record accessors: the next run reads the payroll afresh.
    void FechaCursores();

    AjustesLocais Ajustes;
    // The data modules: connections, datasets and the record accessors.
    TKvmdad Kvmdad;
    TKvmNet KvmNet;
    TKvmCad KvmCad;
    TKvmMov KvmMov;
    TKvmTab KvmTab;

    std::string SenhaNet;

  private:
    LocalBanco Local(const std::string& arquivo) const;
    void RecarregaAjustes();

    Tkvfini& janela_;
    ExportContext& contexto_;
    Mensagens& mensagens_;
    bool avisosMostrados_ = false;
};

}  // namespace kv
