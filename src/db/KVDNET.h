// TKvmNet: the portal side. Owns the portal (VardelN) connection, the portal record probe,
// the schema version record, and brings the portal schema up to what the export writes.
#pragma once

#include <string>

#include "db/Kvddad.h"
#include "db/kvsql.h"
#include "support/plataforma.h"

namespace kv {

// Why the portal did not open when its server cannot encrypt the wire the connection
// requires, and which setting lets it connect without.
std::string TextoSemCriptografia();

class TKvmNet : public AlvoScript {
  public:
    TKvmNet(Mensagens& mensagens, const AjustesLocais& ajustes);

    // Opens the portal with VardelN.INI, `arquivoNet` and `senhaNet`; when it opened, runs the
    // dropped-in script file, the version check and the column list. A statement of the
    // version check or of the column list that fails is raised (ErroBanco, its message
    // naming the statement): the portal is not in the shape the export needs. An open that
    // fails is not raised (SGDBVardelN stays closed, the reason in ErroVardelN). To a server
    // the wire must be encrypted unless VardelN.INI gives another WireCrypt.
    void ConectarVardelN(const LocalBanco& local, const std::string& senhaNet);
    void DesconectarVardelN();

    void ExecuteSQL(const std::string& comando) override;
    void VinculaPortal() override { SQLQuery = &SGDBVardelN; }
    void ExSQLVardelN(const std::string& comando);

    // Whether `tabela` has `coluna`; when it does, its declared size goes to TamanhoCampo.
    bool ExisteCampoNaTabela(const std::string& banco, const std::string& tabela,
                             const std::string& coluna, const std::string& chave);

    // Runs the script file, then renames it to .OLD; a file that cannot be read is raised
    // (ErroArquivo) and stays where it is for the next open.
    void ChecarScripts(const std::string& nomeArquivo);
    void ExecutarKvSQL(const std::string& nomeArquivo);
    void RenomearArqSQL(const std::string& nomeArquivo);
    void ChecaVersaoVardelN();
    void AtualizaVersaoVardelN();
    void ChecaCamposVardelN();

    void abre_kvtnet() { kvtnet.Open(); }
    void fecha_kvtnet() { kvtnet.Close(); }
    void abre_kvwbcoN() { kvwbcoN.Open(); }
    void fecha_kvwbcoN() { kvwbcoN.Close(); }
    void abre_kvtxxx() { kvtxxx.abre(); }
    void fecha_kvtxxx() { kvtxxx.fecha(); }
    void baixa_kvtnet() {}
    void baixa_kvwbcoN() {}
    void baixa_kvtxxx() {}

    Conexao SGDBVardelN;
    Dataset kvtnet{"kvtnet"};
    Dataset kvwbcoN{"kvwbcoN", "Select * from KVWBCO Order By IDENTI"};
    Dataset kvtxxx{"kvtxxx"};
    Conexao* SQLQuery = nullptr;

    int TamanhoCampo = 0;
    bool ScriptsHabilitados = false;
    // A dry run: the opening reads what it reads, but writes nothing (the script file is
    // neither run nor renamed, the version record and the columns are left as they are, since
    // what the opening writes is committed at once); what it would have done is told through
    // the messages.
    bool Simulacao = false;
    std::string ErroVardelN;  // why the last open failed (no password in it)

  private:
    std::string PastaScripts() const {
        return pastaPrograma_ + plataforma::kSeparador + "KvSQL" + plataforma::kSeparador;
    }

    Mensagens& mensagens_;
    const AjustesLocais& ajustes_;
    std::string pastaPrograma_;
};

}  // namespace kv
