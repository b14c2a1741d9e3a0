// TKvmdad: the payroll side. Owns the payroll data (VardelD) and parameter (VardelP)
// connections, the change queue, the parameter texts, the code lists and the probe datasets.
#pragma once

#include <string>

#include "db/dataset.h"
#include "support/ajustes.h"

namespace kv {

class Mensagens;

// The three databases as errors, reports and the run journal name them.
inline constexpr const char* BancoDados = "VardelD";       // payroll data
inline constexpr const char* BancoParametros = "VardelP";  // payroll parameters
inline constexpr const char* BancoPortal = "VardelN";      // the portal
// The database for an operator ("banco de dados da folha (VardelD)" ...), Windows-1252; an
// unknown code as it is.
std::string NomeBanco(const std::string& codigo);

// Where a connection's files are: the program folder (parameter files), the client library
// named by ARQDLL (empty: the built-in one) and the database itself.
struct LocalBanco {
    std::string PastaPrograma;
    std::string BibliotecaCliente;
    std::string Arquivo;
};

// Loads `pasta`/`arquivoIni` into the connection, the way every open does: the whole list is
// replaced; Database is set by the caller. Logins missing from the file come from `ajustes`.
void CarregaParametros(Conexao& conexao, const std::string& pasta, const std::string& arquivoIni,
                       const AjustesLocais& ajustes);

// Opens, keeping the reason of a failure instead of raising it (the caller shows it on the
// light). A missing parameter file is raised before, by CarregaParametros.
bool TentaAbrir(Conexao& conexao, std::string& ultimoErro);

class TKvmdad {
  public:
    TKvmdad(Mensagens& mensagens, const AjustesLocais& ajustes);

    void ConectarVardelD(const LocalBanco& local);
    void ConectarVardelP(const LocalBanco& local);
    void DesconectarVardelD();
    void DesconectarVardelP();

    // Runs one statement that returns no rows on the connection SQLQuery is bound to.
    void ExecuteSQL(const std::string& comando);
    void ExSQLVardelD(const std::string& comando);

    void abre_kvwnet() { kvwnet.Open(); }
    void fecha_kvwnet() { kvwnet.Close(); }
    void abre_kvwgerG() { kvwgerG.abre(); }
    void fecha_kvwgerG() { kvwgerG.fecha(); }
    void abre_kvtpar() { kvtpar.abre(); }
    void fecha_kvtpar() { kvtpar.fecha(); }
    // Deletes and posts reach the database at once, so nothing is ever pending.
    void baixa_kvwnet() {}
    void baixa_kvwgerG() {}
    void baixa_kvtpar() {}

    // The code lists of the parameter database by operation code (see acessos.h): 52 reads
    // one list (IDENTI), 13 finds a code in it; after "OK" read kvtpar.cursor.
    void acessa_kvtpar(short op, const std::string& IDENTI, const std::string& CODIGO,
                       std::string& result);

    Conexao SGDBVardelD;
    Conexao SGDBVardelP;

    Dataset kvwnet{"kvwnet", "Select * From KVWNET Order By  CODGRU,SUBGRU,CODIG1,CODIG2,CODIG3"};
    Dataset kvwgerG{"kvwgerG", "Select * From KVWGER Order By IDENTI"};
    Dataset kvtpar{"kvtpar", "Select * from KVTPAR Order By IDENTI,CODIGO"};
    Dataset kvxtab{"kvxtab"};
    Dataset kvtxxx{"kvtxxx"};
    Conexao* SQLQuery = nullptr;

    // Why the last open of each connection failed (no password in it).
    std::string ErroVardelD, ErroVardelP;

  private:
    Mensagens& mensagens_;
    const AjustesLocais& ajustes_;
};

}  // namespace kv
