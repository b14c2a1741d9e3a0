/*
 * Opens the portal database and brings its tables level with what the program writes to them.
 * Connecting follows a fixed order: load the parameter file, lay the database path and password
 * over it, open, run a waiting script file, check the version record, then check the column list.
 * A failed open ends the sequence and is kept as text in ErroVardelN, while a failed statement in
 * the later checks is thrown. Statements go out through the shared SQLQuery pointer, and
 * TamanhoCampo carries a column's size from the probe to the column check. With Simulacao on, the
 * writing steps are replaced by messages.
 */
#include "db/KVDNET.h"

#include <filesystem>

#include "support/texto.h"
#include "support/xxumsg.h"

namespace kv {

namespace {

// Runs `f`; a database error comes back naming the statement the portal refused.
template <class F>
void NoComando(const std::string& comando, F&& f) {
    try {
        f();
    } catch (const ErroBanco& e) {
        // A new exception is built because only the text changes; the SQL code, the state and the
        // database code are carried over, so callers can still tell errors apart by them.
        throw ErroBanco(comando + ": " + e.what(), e.SqlCode(), e.SqlState(), e.Codigo());
    }
}

}  // namespace

std::string TextoSemCriptografia() {
    return cp1252(
        "O servidor do portal não aceita conexão criptografada, e os dados da folha não são "
        "enviados abertos pela rede. Para conectar sem criptografia, ponha WireCrypt=Enabled "
        "no arquivo VardelN.INI da pasta do programa");
}

TKvmNet::TKvmNet(Mensagens& mensagens, const AjustesLocais& ajustes)
    : mensagens_(mensagens), ajustes_(ajustes) {
    for (Dataset* d : {&kvtnet, &kvwbcoN, &kvtxxx}) d->Vincula(SGDBVardelN, BancoPortal);
    SQLQuery = &SGDBVardelN;
}

void TKvmNet::ConectarVardelN(const LocalBanco& local, const std::string& senhaNet) {
    if (SGDBVardelN.Aberta()) {
        mensagens_.Mostra_Mensagem(cp1252("VardelN.FDB já Conectado"), "S");
        SGDBVardelN.Fechar();
    }
    pastaPrograma_ = local.PastaPrograma;
    SGDBVardelN.DefineBiblioteca(local.BibliotecaCliente);
    CarregaParametros(SGDBVardelN, local.PastaPrograma, "VardelN.INI", ajustes_);
    // Path and password are set after the load because CarregaParametros replaces the whole
    // parameter list; set before it, they would be lost.
    SGDBVardelN.Parametros().Define(param::Database, local.Arquivo);
    SGDBVardelN.Parametros().Define(param::Password, senhaNet);
    // The portal's connection carries the payroll (salaries, documents), often across the
    // internet: never in plain text unless its file says so.
    if (SGDBVardelN.Parametros().Valor(param::WireCrypt).find_first_not_of(" \t") ==
        std::string::npos) {
        // Blank means unset here: an empty or all-space value becomes "Required", while "Enabled"
        // from the file is kept as written.
        SGDBVardelN.Parametros().Define(param::WireCrypt, "Required");
    }
    ErroVardelN.clear();
    try {
        SGDBVardelN.Abrir();
    } catch (const ErroBanco& e) {
        ErroVardelN = e.CriptografiaRecusada() ? TextoSemCriptografia() : std::string(e.what());
        SGDBVardelN.Fechar();
        // Leaving here keeps the script, the version check and the column check from running on a
        // connection that did not open.
        return;
    }

    ScriptsHabilitados = true;
    ChecarScripts("VardelN.SQL");
    ScriptsHabilitados = false;
    ChecaVersaoVardelN();
    ChecaCamposVardelN();
}

void TKvmNet::DesconectarVardelN() {
    SGDBVardelN.Fechar();
}

void TKvmNet::ExecuteSQL(const std::string& comando) {
    if (comando.empty()) return;
    if (!SQLQuery) throw ErroBanco(cp1252("Comando sem conexão: ") + comando);
    try {
        SQLQuery->Executar(comando);
    } catch (ErroBanco& e) {
        // Caught by non-const reference so that the database name is put on the very exception
        // that the bare throw passes on.
        e.DefineBanco(BancoPortal);
        throw;
    }
}

void TKvmNet::ExSQLVardelN(const std::string& comando) {
    SQLQuery = &SGDBVardelN;
    ExecuteSQL(comando);
}

bool TKvmNet::ExisteCampoNaTabela(const std::string& banco, const std::string& tabela,
                                  const std::string& coluna, const std::string& chave) {
    if (maiusculas(banco) == "VARDELN") kvtxxx.Vincula(SGDBVardelN, BancoPortal);
    kvtxxx.Close();
    kvtxxx.CommandText = "Select * from " + maiusculas(tabela);
    // A key that matches no row: only the column list comes back.
    if (!chave.empty()) kvtxxx.CommandText += " WHERE " + chave + "='}'";
    NoComando(kvtxxx.CommandText, [this] { kvtxxx.Open(); });
    bool achou = false;
    const std::string procurada = maiusculas(coluna);
    for (const auto& c : kvtxxx.cursor.Colunas()) {
        if (maiusculas(c.nome) == procurada) {
            // Written only on a match: after a false answer TamanhoCampo still holds the size of
            // an earlier column, so read it only when the answer is true.
            TamanhoCampo = c.tamanho;
            achou = true;
            break;
        }
    }
    kvtxxx.Close();
    return achou;
}

void TKvmNet::ChecarScripts(const std::string& nomeArquivo) {
    if (!std::filesystem::exists(PastaScripts() + nomeArquivo)) return;
    if (Simulacao) {
        mensagens_.Mostra_Mensagem(cp1252("Simulação: o script KvSQL/") + nomeArquivo +
                                       cp1252(" não foi executado nem renomeado"),
                                   "S");
        return;
    }
    ExecutarKvSQL(nomeArquivo);
    RenomearArqSQL(nomeArquivo);
}

void TKvmNet::ExecutarKvSQL(const std::string& nomeArquivo) {
    kv::ExecutarKvSQL(PastaScripts() + nomeArquivo, ScriptsHabilitados, *this, mensagens_);
}

void TKvmNet::RenomearArqSQL(const std::string& nomeArquivo) {
    kv::RenomearArqSQL(PastaScripts() + nomeArquivo);
}

void TKvmNet::ChecaVersaoVardelN() {
    const auto abre = [this] { NoComando(kvwbcoN.CommandText, [this] { abre_kvwbcoN(); }); };
    const auto executa = [this](const std::string& comando) {
        NoComando(comando, [&] { ExSQLVardelN(comando); });
    };
    abre();
    if (!kvwbcoN.cursor.Locate("IDENTI", {"VERSAO"})) {
        if (Simulacao) {
            // A new version record holds the current version: nothing else to upgrade.
            mensagens_.Mostra_Mensagem(cp1252("Simulação: o registro de versão do portal (") +
                                           VersaoVardelN + cp1252(") não foi gravado"),
                                       "S");
            fecha_kvwbcoN();
            return;
        }
        executa(std::string("INSERT INTO KVWBCO (IDENTI, DADOS1) VALUES ('VERSAO', '") +
                VersaoVardelN + "')");
        abre();
        kvwbcoN.cursor.Locate("IDENTI", {"VERSAO"});
    }
    const std::string versao = corta(kvwbcoN.cursor.Campo("DADOS1"), 20);
    // Versions are compared as text, character by character, so their text order has to follow
    // their age: "09" sorts before "10", but "9" does not. A portal whose version is equal or
    // higher matches neither branch and is left as it is.
    if (versao < VersaoVardelN && Simulacao) {
        mensagens_.Mostra_Mensagem(cp1252("Simulação: a versão do portal (") + versao +
                                       cp1252(") não foi atualizada para ") + VersaoVardelN,
                                   "S");
    } else if (versao < VersaoVardelN) {
        ScriptsHabilitados = true;
        AtualizaVersaoVardelN();
        ScriptsHabilitados = false;
        // The new version is recorded only after AtualizaVersaoVardelN has returned; if that step
        // throws, the old version stays and the upgrade is tried again at the next open.
        executa(std::string("UPDATE KVWBCO SET DADOS1='") + VersaoVardelN +
                "' WHERE IDENTI='VERSAO'");
        mensagens_.Mostra_Mensagem(
            "VardelN.FDB Versao " + versao + " atualizado #para " + VersaoVardelN, "S");
    }
    fecha_kvwbcoN();
}

void TKvmNet::AtualizaVersaoVardelN() {
    SQLQuery = &SGDBVardelN;
}

void TKvmNet::ChecaCamposVardelN() {
    SQLQuery = &SGDBVardelN;
    int naoFeitas = 0;
    for (const auto& checagem : ChecagensCamposVardelN) {
        const bool existe =
            ExisteCampoNaTabela("VARDELN", checagem.Tabela, checagem.Campo, checagem.Chave);
        // A minimum of 0 marks a column to create, so its commands run when it is missing. Any
        // other minimum marks a column to widen: with minimum 60, a declared size of 40 runs the
        // commands and 60 does not. A missing column is not widened, and testing existe first also
        // keeps a stale TamanhoCampo out of the decision.
        const bool aplica =
            checagem.TamanhoMinimo == 0 ? !existe : existe && TamanhoCampo < checagem.TamanhoMinimo;
        if (!aplica) continue;
        if (Simulacao) {
            ++naoFeitas;
            continue;
        }
        for (const char* comando : checagem.Comandos)
            if (comando) NoComando(comando, [&] { ExecuteSQL(comando); });
    }
    if (naoFeitas > 0)
        mensagens_.Mostra_Mensagem(
            cp1252("Simulação: ") + std::to_string(naoFeitas) +
                cp1252(" coluna(s) do portal não foram criadas ou alargadas#os registros que "
                       "dependem delas podem ser recusados nesta simulação"),
            "S");
}

}  // namespace kv
