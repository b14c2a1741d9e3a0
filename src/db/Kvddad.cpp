/*
 * Opens the two payroll databases, data and parameters, and runs statements on them. Each connect
 * loads the parameter file first, sets the database path over it and then goes through TentaAbrir,
 * which turns a database error into text that the caller finds in ErroVardelD or ErroVardelP.
 * CarregaParametros fills in missing logins. ExecuteSQL follows whatever connection SQLQuery
 * points to, so that pointer must be set before the call.
 */
#include "db/Kvddad.h"

#include "db/acessos.h"
#include "support/plataforma.h"
#include "support/texto.h"
#include "support/xxumsg.h"

namespace kv {

std::string NomeBanco(const std::string& codigo) {
    struct Nome {
        const char* Codigo;
        const char* Texto;  // UTF-8 source text
    };
    static constexpr Nome Nomes[] = {{BancoDados, "banco de dados da folha (VardelD)"},
                                     {BancoParametros, "banco de parâmetros da folha (VardelP)"},
                                     {BancoPortal, "portal (VardelN)"}};
    for (const auto& n : Nomes)
        if (codigo == n.Codigo) return cp1252(n.Texto);
    return codigo;
}

void CarregaParametros(Conexao& conexao, const std::string& pasta, const std::string& arquivoIni,
                       const AjustesLocais& ajustes) {
    auto lista = ParametrosConexao::DoArquivo(pasta + plataforma::kSeparador + arquivoIni);
    if (lista.Valor(param::UserName).empty()) lista.Define(param::UserName, ajustes.Usuario);
    // An empty local password is not defined at all, so the list then goes on without one from
    // here.
    if (lista.Valor(param::Password).empty() && !ajustes.Senha.empty())
        lista.Define(param::Password, ajustes.Senha);
    // Moved in as the last step: if reading the file throws, the connection still has its former
    // list.
    conexao.Parametros() = std::move(lista);
}

bool TentaAbrir(Conexao& conexao, std::string& ultimoErro) {
    ultimoErro.clear();
    try {
        conexao.Abrir();
        return true;
    } catch (const ErroBanco& e) {
        // The text is copied before the connection is closed below. Only ErroBanco is held back;
        // other exceptions pass through to the caller.
        ultimoErro = e.what();
    }
    conexao.Fechar();
    return false;
}

TKvmdad::TKvmdad(Mensagens& mensagens, const AjustesLocais& ajustes)
    : mensagens_(mensagens), ajustes_(ajustes) {
    for (Dataset* d : {&kvwnet, &kvwgerG, &kvxtab, &kvtxxx}) d->Vincula(SGDBVardelD, BancoDados);
    kvtpar.Vincula(SGDBVardelP, BancoParametros);
}

void TKvmdad::ConectarVardelD(const LocalBanco& local) {
    SGDBVardelD.Fechar();
    SGDBVardelD.DefineBiblioteca(local.BibliotecaCliente);
    CarregaParametros(SGDBVardelD, local.PastaPrograma, "VardelD.INI", ajustes_);
    SGDBVardelD.Parametros().Define(param::Database, local.Arquivo);
    TentaAbrir(SGDBVardelD, ErroVardelD);
}

void TKvmdad::ConectarVardelP(const LocalBanco& local) {
    if (SGDBVardelP.Aberta()) {
        mensagens_.Mostra_Mensagem(cp1252("VardelP.FDB já Conectado"), "S");
        SGDBVardelP.Fechar();
    }
    SGDBVardelP.DefineBiblioteca(local.BibliotecaCliente);
    CarregaParametros(SGDBVardelP, local.PastaPrograma, "VardelP.INI", ajustes_);
    SGDBVardelP.Parametros().Define(param::Database, local.Arquivo);
    TentaAbrir(SGDBVardelP, ErroVardelP);
}

void TKvmdad::DesconectarVardelD() {
    SGDBVardelD.Fechar();
}
void TKvmdad::DesconectarVardelP() {
    SGDBVardelP.Fechar();
}

void TKvmdad::ExecuteSQL(const std::string& comando) {
    if (comando.empty()) return;
    if (!SQLQuery) throw ErroBanco(cp1252("Comando sem conexão: ") + comando);
    try {
        SQLQuery->Executar(comando);
    } catch (ErroBanco& e) {
        // The database is told by comparing pointers: anything but the parameter connection is
        // reported as payroll data.
        e.DefineBanco(SQLQuery == &SGDBVardelP ? BancoParametros : BancoDados);
        throw;
    }
}

void TKvmdad::ExSQLVardelD(const std::string& comando) {
    // The binding outlasts the call, so later ExecuteSQL calls also go to the payroll data until
    // SQLQuery is set again.
    SQLQuery = &SGDBVardelD;
    ExecuteSQL(comando);
}

void TKvmdad::acessa_kvtpar(short op, const std::string& IDENTI, const std::string& CODIGO,
                            std::string& result) {
    // The keys must stand in the order of the member's key list, IDENTI then CODIGO, since they
    // are matched by position.
    acessos::Executa(acessos::Membro::kvtpar, kvtpar, mensagens_, op, {IDENTI, CODIGO}, result);
}

}  // namespace kv
