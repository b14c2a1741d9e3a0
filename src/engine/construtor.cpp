// Record comparison and the statement builder: which portal statement a record needs, and
// writing it.
#include "db/KVDNET.h"
#include "db/Kvddad.h"
#include "db/kvdtab.h"
#include "engine/exportacao.h"
#include "support/xxuger.h"

namespace kv {

// The builder puts values between apostrophes without escaping them, so a quote left inside would
// end the literal early: D'AVILA "B" becomes DAVILA B.
std::string Exportacao::Texto_Alfa(const std::string& valor) {
    std::string r;
    r.reserve(valor.size());
    for (char c : valor)
        if (c != '\'') r += c;
    std::erase(r, '"');
    return r;
}

// Reads the row that Existe_Registro_VardelD left open in kvxtab, so that call must come first.
const std::string& Exportacao::CampoVardelD(const std::string& coluna) const {
    return Kvmdad.kvxtab.Campo(coluna);
}

const std::string& Exportacao::CampoNet(const std::string& coluna) const {
    return KvmNet.kvtnet.Campo(coluna);
}

void Exportacao::MostraRegistro(const std::string& descricao) {
    ctx.DescricaoRegistro = descricao;
    painel.LbNome2.SetCaption(descricao);
}

bool Exportacao::Existe_Registro_VardelD() {
    return Existe_Registro_VardelD(ctx.TabelaNet, ctx.CondicaoWhere);
}

// The dataset stays open on the row found, because the column mappings read their values from it
// afterwards.
bool Exportacao::Existe_Registro_VardelD(const std::string& origem, const std::string& condicao) {
    Kvmdad.kvxtab.Close();
    Kvmdad.kvxtab.CommandText = "SELECT * FROM " + origem + " WHERE " + condicao;
    Kvmdad.kvxtab.Open();
    return !Kvmdad.kvxtab.cursor.Vazio();
}

// Besides choosing the mode, this leaves the portal row open in kvtnet, where AcrescentaColuna
// compares each new value with the old one. An empty condition reads the whole table, and one row
// in it is enough for Alteracao.
Exportacao::Modo Exportacao::Checa_registro_KvNet() {
    ctx.CmdSQL = "SELECT * FROM " + ctx.TabelaNet;
    if (!ctx.CondicaoWhere.empty()) ctx.CmdSQL += " WHERE " + ctx.CondicaoWhere;
    KvmNet.kvtnet.Close();
    KvmNet.kvtnet.CommandText = ctx.CmdSQL;
    KvmNet.kvtnet.Open();
    modo_ = KvmNet.kvtnet.cursor.Vazio() ? Modo::Inclusao : Modo::Alteracao;
    return *modo_;
}

// kvtnet keeps whatever it held before; that does no harm because insert mode never compares with
// CampoNet.
Exportacao::Modo Exportacao::Registro_Ausente_KvNet() {
    modo_ = Modo::Inclusao;
    return *modo_;
}

void Exportacao::Monta_CmdSQL(const std::string& coluna) {
    ValorCampo = Texto_Alfa(CampoVardelD(coluna));
    AcrescentaColuna(coluna, true);
}

void Exportacao::Monta_CmdSQL2(const std::string& valor, const std::string& coluna) {
    ValorCampo = Texto_Alfa(valor);
    AcrescentaColuna(coluna, true);
}

// Without a mode the column is dropped silently, so Checa_registro_KvNet or Registro_Ausente_KvNet
// has to run before the first column.
void Exportacao::AcrescentaColuna(const std::string& coluna, bool soSeMudou) {
    if (modo_ == Modo::Alteracao) {
        // The new value is already stripped of quotes but the portal's text is compared as it
        // stands. Skipping equal columns is what leaves ListaSet empty when nothing changed.
        if (soSeMudou && ValorCampo == CampoNet(coluna)) return;
        // The first separator carries the keyword: NOME then CARGO give " SET NOME='ANA',
        // CARGO='12'", and UPDATE_NETtable only puts the table name before it.
        ListaSet += SeparadorSet + coluna + "='" + ValorCampo + "'";
        SeparadorSet = ", ";
    } else if (modo_ == Modo::Inclusao) {
        // Names and values grow in step under one separator, which must change only after both
        // were added; otherwise the two lists would no longer pair up.
        ListaCampos += SeparadorInsert + coluna;
        ListaValores += SeparadorInsert + "'" + ValorCampo + "'";
        SeparadorInsert = ", ";
    }
}

// With no mode set nothing is sent. The fragments are emptied by the write but the mode stays
// until the next check or Inicializa_Variaveis_NET.
void Exportacao::GRAVA_NETtable() {
    if (modo_ == Modo::Alteracao)
        UPDATE_NETtable();
    else if (modo_ == Modo::Inclusao)
        INSERT_NETtable();
    painel.Janela.Repintar();
}

void Exportacao::UPDATE_NETtable() {
    if (!ctx.TabelaNet.empty() && !ListaSet.empty()) {
        ctx.CmdSQL = "UPDATE " + ctx.TabelaNet + " " + ListaSet;
        if (!ctx.CondicaoWhere.empty()) ctx.CmdSQL += " WHERE " + ctx.CondicaoWhere;
        // Held and sent with the group's other statements (Lote), or run at once. The
        // "COMMIT" sends nothing and commits nothing (fb/conexao.h): outside a run every
        // statement is committed already and only the trace keeps the line.
        if (!Lote.Executa(ctx.TabelaNet, ctx.CondicaoWhere, ctx.CmdSQL)) {
            KvmNet.ExSQLVardelN(ctx.CmdSQL);
            KvmNet.ExSQLVardelN("COMMIT");
        }
        // The condition serves as the record's key here, and the refusal handler takes the count
        // back under the same key.
        if (Confere) Confere->Alteracao(ctx.TabelaNet, ctx.CondicaoWhere);
        ++ctx.QtdeAlterados;
        painel.LbRegAlt.SetCaption(std::to_string(ctx.QtdeAlterados));
        // A write keeps the queue row for a later run under SaidaDaLinha::PorExcluiFila;
        // SaidaDaLinha::Sempre ignores this flag.
        ctx.ExcluiFila = false;
    } else if (Confere && modo_ == Modo::Alteracao && !ctx.TabelaNet.empty()) {
        // An update with an empty SET list means every column compared equal, so the row is told
        // as up to date and ExcluiFila stays as it was.
        Confere->EmDia(ctx.TabelaNet, ctx.CondicaoWhere);
    }
    ListaSet.clear();
    SeparadorSet = " SET ";
}

void Exportacao::INSERT_NETtable() {
    if (!ctx.TabelaNet.empty() && !ListaCampos.empty() && !ListaValores.empty()) {
        ctx.CmdSQL = "INSERT INTO " + ctx.TabelaNet + " (" + ListaCampos + ") Values " + " (" +
                     ListaValores + ") ";
        // Held or run at once, as an update.
        if (!Lote.Executa(ctx.TabelaNet, ctx.CondicaoWhere, ctx.CmdSQL)) {
            KvmNet.ExSQLVardelN(ctx.CmdSQL);
            KvmNet.ExSQLVardelN("COMMIT");
        }
        if (Confere) Confere->Inclusao(ctx.TabelaNet, ctx.CondicaoWhere);
        ++ctx.QtdeIncluidos;
        painel.LbRegInc.SetCaption(std::to_string(ctx.QtdeIncluidos));
        ctx.ExcluiFila = false;
    }
    ListaCampos.clear();
    ListaValores.clear();
    SeparadorInsert.clear();
}

// The answer is taken before the reset, which clears both the mode and the list it depends on. An
// insert being collected always answers false.
bool Exportacao::DescartaAlteracao() {
    const bool igual = modo_ == Modo::Alteracao && ListaSet.empty();
    Inicializa_Variaveis_NET();
    return igual;
}

// ExcluiFila is not cleared as it is by an insert or update, so a row whose only work is a delete
// can leave the queue. With an empty condition the statement covers the whole table, so the target
// must be named first.
void Exportacao::DELETE_NETtable() {
    ctx.CmdSQL = "DELETE FROM " + ctx.TabelaNet;
    if (!ctx.CondicaoWhere.empty()) ctx.CmdSQL += " WHERE " + ctx.CondicaoWhere;
    // Committed with the run's group of writes, never before the queue row that asked for
    // it is whole.
    ExcluiNoPortal(ctx.TabelaNet, ctx.CondicaoWhere, ctx.CmdSQL);
}

void Exportacao::DELETE_NETtable_CODEMP_CODCAD_XXXXXX(std::string_view tabela,
                                                      const std::string& condicao) {
    // Naming the target also drops any fragments still collected, and lets a refusal of this
    // delete name the right table and condition.
    Inicializa_Variaveis_NET(tabela, condicao);
    ctx.CmdSQL = "DELETE FROM " + ctx.TabelaNet + " WHERE " + condicao;
    ExcluiNoPortal(ctx.TabelaNet, condicao, ctx.CmdSQL);
}

void Exportacao::ExcluiNoPortal(const std::string& tabela, const std::string& condicao,
                                const std::string& comando) {
    if (Confere) {
        // The rows the delete will take, read in the run's transaction, so a pass that only
        // looks names exactly what a real one would remove.
        excluidas_.Vincula(KvmNet.SGDBVardelN, BancoPortal);
        excluidas_.Close();
        excluidas_.CommandText =
            "SELECT * FROM " + tabela + (condicao.empty() ? std::string() : " WHERE " + condicao);
        excluidas_.Open();
        Cursor& c = excluidas_.cursor;
        const auto chaves = Confere->ChavesPortal.find(tabela);
        for (c.First(); !c.Vazio() && !c.Eof(); c.Next()) {
            std::string chave;
            if (chaves == Confere->ChavesPortal.end()) {
                // Without known key columns every row taken is told under the delete's own
                // condition, so the count is right though the keys repeat.
                chave = condicao;
            } else {
                // Builds a key in the form Condicao uses: columns CODEMP and CODCAD give
                // "CODEMP='0001' AND CODCAD='0000012'".
                for (const auto& coluna : chaves->second) {
                    if (!chave.empty()) chave += " AND ";
                    chave += coluna + "='" + c.Campo(coluna) + "'";
                }
            }
            Confere->Exclusao(tabela, chave);
        }
        excluidas_.Close();
    }
    if (!Lote.Executa(tabela, condicao, comando)) KvmNet.ExSQLVardelN(comando);  // held (Lote)
}

void Exportacao::MontaColunas(std::span<const ColunaMapa> colunas) {
    for (const auto& c : colunas) {
        switch (c.Fonte) {
            case FonteColuna::Mesma:
                Monta_CmdSQL(c.Portal);
                break;
            case FonteColuna::Texto:
                Monta_CmdSQL2(CampoVardelD(c.Origem ? c.Origem : c.Portal), c.Portal);
                break;
            case FonteColuna::Composta:
                ValorCampo = c.Compoe(*this);
                // Passing ValorCampo as the value while the callee assigns to it works because
                // Texto_Alfa builds a new string before the assignment.
                Monta_CmdSQL2(ValorCampo, c.Portal);
                break;
            case FonteColuna::Data:
                // Always sent: the portal holds a date, the payroll's text never compares equal.
                ValorCampo = Data_AAAAMMDD(Texto_Alfa(CampoVardelD(ColunaOrigem(c))));
                AcrescentaColuna(c.Portal, false);
                break;
        }
    }
}

void Exportacao::TrataTabela(const MapaTabela& mapa, std::initializer_list<std::string> chave,
                             const std::string& descricao) {
    // The target is named before either database is read, so a refusal during the reads already
    // names this record.
    Inicializa_Variaveis_NET(mapa.Tabela, CondicaoPortal(mapa, chave));
    MostraRegistro(descricao);
    if (!Existe_Registro_VardelD(mapa.Origem, CondicaoOrigem(mapa, chave))) {
        DELETE_NETtable();
        return;
    }
    // Key columns are written only on insert; on update the WHERE has already matched them. The
    // check must come before MontaColunas, which needs both the mode and the portal row.
    if (Checa_registro_KvNet() == Modo::Inclusao) MontaColunas(mapa.Chaves);
    MontaColunas(mapa.Outras);
    GRAVA_NETtable();
}

// An empty list gives an empty text, which the builder takes as no WHERE at all.
std::string Exportacao::Condicao(std::initializer_list<std::pair<const char*, std::string>> pares) {
    std::string r;
    for (const auto& [coluna, valor] : pares) {
        if (!r.empty()) r += " AND ";
        r += std::string(coluna) + "='" + Texto_Alfa(valor) + "'";
    }
    return r;
}

// ---- company answers ----

bool Exportacao::ExportaDadosEmpresa(const std::string& codemp) {
    // Only the last company is remembered, which suffices while rows of one company follow each
    // other; going back to an earlier one reads again.
    if (ctx.EmpresaExpUltima == codemp) return ctx.EmpresaExpResultado;
    ctx.EmpresaExpUltima = codemp;
    std::string resultado;
    if (!KvmTab.kvtemp.Active()) KvmTab.acessa_kvtemp(52, "", resultado);
    KvmTab.acessa_kvtemp(13, codemp, resultado);
    // A company that is not found counts as not exported, the same as any EXPWEB other than "S".
    ctx.EmpresaExpResultado = resultado == "OK" && KvmTab.kvtemp.Campo("EXPWEB") == "S";
    return ctx.EmpresaExpResultado;
}

void Exportacao::Checa_Dados_Empresa(const std::string& codemp, const std::string& anomes) {
    // Both company and period must match, since the tables in effect may differ from one month to
    // another.
    if (ctx.EmpresaDadosUltima == codemp && ctx.AnoMesDadosUltimo == anomes) return;
    ctx.EmpresaDadosUltima = codemp;
    ctx.AnoMesDadosUltimo = anomes;
    std::string resultado;
    KvmTab.acessa_kvtemp2(16, codemp, anomes, resultado);
    if (resultado == "OK") {
        ctx.TabJornada = KvmTab.kvtemp2.Campo("TABJOR");
        ctx.TabFuncao = KvmTab.kvtemp2.Campo("TABFNC");
    } else {
        // Overwrites the previous company's codes, which would otherwise be used for this one.
        ctx.TabJornada = "0000";
        ctx.TabFuncao = "0000";
    }
}

// ---- change queue ----

void Exportacao::Seleciona_kvwnet(const std::string& grupo) {
    if (Fonte) {
        filaMemoria_.Fechar();
        // Adds up over the groups of a run; for a source that delivers in parts, only the first
        // part is counted here.
        ctx.QtdeLidos += static_cast<int>(Fonte->Seleciona(grupo, filaMemoria_));
        return;
    }
    Dataset& fila = Kvmdad.kvwnet;
    fila.Close();
    // The order keeps the rows of a subgroup together, as the group loop hands them over in blocks
    // of one subgroup.
    fila.CommandText = "SELECT * FROM KVWNET WHERE CODGRU='" + grupo + "'" + " " +
                       "ORDER BY CODGRU,SUBGRU,CODIG1,CODIG2,CODIG3,CODIG4,CODIG5";
    fila.Open();
    ctx.QtdeLidos += static_cast<int>(fila.cursor.RecordCount());
}

// Lets the loops work alike on both sources: callers go through this and need not know whether
// rows come from KVWNET or memory.
Cursor& Exportacao::Fila() {
    return Fonte ? filaMemoria_ : Kvmdad.kvwnet.cursor;
}

std::string Exportacao::SubgrupoAtual() {
    return Fila().Campo("SUBGRU");
}

}  // namespace kv
