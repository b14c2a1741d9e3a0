// Record comparison and the statement builder: which portal statement a record needs, and
// writing it.
#include <string_view>

#include "db/KVDNET.h"
#include "db/Kvddad.h"
#include "db/kvdtab.h"
#include "engine/exportacao.h"
#include "support/xxuger.h"

namespace kv {

namespace {

struct TabelaOrigem {
    std::string_view Portal;
    std::string_view Origem;
    // Portal column names rewritten into payroll ones, in this order.
    std::string_view De1, Para1, De2, Para2;
};

// Portal tables whose payroll table or key columns are named differently.
constexpr TabelaOrigem TabelasOrigem[] = {
    {"KVTDEP", "KVTDEP", "TABORG", "CODTAB", "CODDEP", "CODNIV"},
    {"KVTSET", "KVTSET", "TABORG", "CODTAB", "CODSET", "CODNIV"},
    {"KVTSEC", "KVTSEC", "TABORG", "CODTAB", "CODSEC", "CODNIV"},
    {"KVTCCU", "KVTCEN", "TABORG", "CODTAB", "CODCCU", "CODNIV"},
    {"KVTTOM", "KVTTOM", "TABTOM", "CODTAB", "CODTOM", "CODNIV"},
    {"KVTFRE", "KVTFRE", "TABFRE", "TABJOR", {}, {}},
};

void TrocaPrimeira(std::string& texto, std::string_view de, std::string_view para) {
    if (de.empty()) return;
    auto p = texto.find(de);
    if (p != std::string::npos) texto.replace(p, de.size(), para);
}

bool EhDatferDeFeriado(const ExportContext& ctx, const std::string& coluna) {
    return ctx.TabelaNet == "KVTFER" && coluna == "DATFER";
}

}  // namespace

std::string Exportacao::Texto_Alfa(const std::string& valor) {
    std::string r;
    r.reserve(valor.size());
    for (char c : valor)
        if (c != '\'') r += c;
    std::erase(r, '"');
    return r;
}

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
    Kvmdad.kvxtab.Close();
    std::string origem = ctx.TabelaNet;
    std::string condicao = ctx.CondicaoWhere;
    for (const auto& t : TabelasOrigem) {
        if (ctx.TabelaNet != t.Portal) continue;
        origem = t.Origem;
        if (!condicao.empty()) {
            TrocaPrimeira(condicao, t.De1, t.Para1);
            TrocaPrimeira(condicao, t.De2, t.Para2);
        }
    }
    Kvmdad.kvxtab.CommandText = "SELECT * FROM " + origem + " WHERE " + condicao;
    Kvmdad.kvxtab.Open();
    return !Kvmdad.kvxtab.cursor.Vazio();
}

void Exportacao::Checa_registro_KvNet() {
    ctx.ModoAlteracao = false;
    ctx.ModoInclusao = false;
    ctx.CmdSQL = "SELECT * FROM " + ctx.TabelaNet;
    if (!ctx.CondicaoWhere.empty()) ctx.CmdSQL += " WHERE " + ctx.CondicaoWhere;
    KvmNet.kvtnet.Close();
    KvmNet.kvtnet.CommandText = ctx.CmdSQL;
    KvmNet.kvtnet.Open();
    if (KvmNet.kvtnet.cursor.Vazio())
        ctx.ModoInclusao = true;
    else
        ctx.ModoAlteracao = true;
}

void Exportacao::Registro_Ausente_KvNet() {
    ctx.ModoAlteracao = false;
    ctx.ModoInclusao = true;
}

void Exportacao::Monta_CmdSQL(const std::string& coluna) {
    ctx.ValorCampo = Texto_Alfa(CampoVardelD(coluna));
    const bool datfer = EhDatferDeFeriado(ctx, coluna);
    if (datfer) ctx.ValorCampo = Data_AAAAMMDD(ctx.ValorCampo);
    if (ctx.ModoAlteracao) {
        // The holiday date is always sent: the portal holds it as a date, the source as text.
        if (!datfer && ctx.ValorCampo == CampoNet(coluna)) return;
        ctx.ListaSet += ctx.SeparadorSet + coluna + "='" + ctx.ValorCampo + "'";
        ctx.SeparadorSet = ", ";
    } else if (ctx.ModoInclusao) {
        ctx.ListaCampos += ctx.SeparadorInsert + coluna;
        ctx.ListaValores += ctx.SeparadorInsert + "'" + ctx.ValorCampo + "'";
        ctx.SeparadorInsert = ", ";
    }
}

void Exportacao::Monta_CmdSQL2(const std::string& valor, const std::string& coluna) {
    ctx.ValorCampo = Texto_Alfa(valor);
    if (ctx.ModoAlteracao) {
        if (ctx.ValorCampo == CampoNet(coluna)) return;
        ctx.ListaSet += ctx.SeparadorSet + coluna + "='" + ctx.ValorCampo + "'";
        ctx.SeparadorSet = ", ";
    } else if (ctx.ModoInclusao) {
        ctx.ListaCampos += ctx.SeparadorInsert + coluna;
        ctx.ListaValores += ctx.SeparadorInsert + "'" + ctx.ValorCampo + "'";
        ctx.SeparadorInsert = ", ";
    }
}

void Exportacao::GRAVA_NETtable() {
    if (ctx.ModoAlteracao)
        UPDATE_NETtable();
    else if (ctx.ModoInclusao)
        INSERT_NETtable();
    painel.Janela.Repintar();
}

void Exportacao::UPDATE_NETtable() {
    if (!ctx.TabelaNet.empty() && !ctx.ListaSet.empty()) {
        ctx.CmdSQL = "UPDATE " + ctx.TabelaNet + " " + ctx.ListaSet;
        if (!ctx.CondicaoWhere.empty()) ctx.CmdSQL += " WHERE " + ctx.CondicaoWhere;
        // Held and sent with the group's other statements (Lote), or run at once.
        if (!Lote.Executa(ctx.TabelaNet, ctx.CondicaoWhere, ctx.CmdSQL)) {
            KvmNet.ExSQLVardelN(ctx.CmdSQL);
            KvmNet.ExSQLVardelN("COMMIT");
        }
        if (Confere) Confere->Alteracao(ctx.TabelaNet, ctx.CondicaoWhere);
        ++ctx.QtdeAlterados;
        painel.LbRegAlt.SetCaption(std::to_string(ctx.QtdeAlterados));
        ctx.ExcluiFila = false;
    } else if (Confere && ctx.ModoAlteracao && !ctx.TabelaNet.empty()) {
        Confere->EmDia(ctx.TabelaNet, ctx.CondicaoWhere);
    }
    ctx.ListaSet.clear();
    ctx.SeparadorSet = " SET ";
}

void Exportacao::INSERT_NETtable() {
    if (!ctx.TabelaNet.empty() && !ctx.ListaCampos.empty() && !ctx.ListaValores.empty()) {
        ctx.CmdSQL = "INSERT INTO " + ctx.TabelaNet + " (" + ctx.ListaCampos + ") Values " + " (" +
                     ctx.ListaValores + ") ";
        // Held and sent with the group's other statements (Lote), or run at once.
        if (!Lote.Executa(ctx.TabelaNet, ctx.CondicaoWhere, ctx.CmdSQL)) {
            KvmNet.ExSQLVardelN(ctx.CmdSQL);
            KvmNet.ExSQLVardelN("COMMIT");
        }
        if (Confere) Confere->Inclusao(ctx.TabelaNet, ctx.CondicaoWhere);
        ++ctx.QtdeIncluidos;
        painel.LbRegInc.SetCaption(std::to_string(ctx.QtdeIncluidos));
        ctx.ExcluiFila = false;
    }
    ctx.ListaCampos.clear();
    ctx.ListaValores.clear();
    ctx.SeparadorInsert.clear();
}

void Exportacao::DELETE_NETtable() {
    ctx.CmdSQL = "DELETE FROM " + ctx.TabelaNet;
    if (!ctx.CondicaoWhere.empty()) ctx.CmdSQL += " WHERE " + ctx.CondicaoWhere;
    // No COMMIT of its own: the delete is committed with the run's current group of writes,
    // before the queue row that asked for it leaves the queue.
    ExcluiNoPortal(ctx.TabelaNet, ctx.CondicaoWhere, ctx.CmdSQL);
}

void Exportacao::DELETE_NETtable_CODEMP_CODCAD_XXXXXX() {
    const std::size_t onde = ctx.CmdSQL.find(" WHERE ");
    ExcluiNoPortal(ctx.TabelaNet,
                   onde == std::string::npos ? std::string() : ctx.CmdSQL.substr(onde + 7),
                   ctx.CmdSQL);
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
                chave = condicao;
            } else {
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
                ctx.ValorCampo = c.Compoe(*this);
                Monta_CmdSQL2(ctx.ValorCampo, c.Portal);
                break;
        }
    }
}

void Exportacao::TrataTabela(const MapaTabela& mapa, const std::string& condicao,
                             const std::string& descricao) {
    Inicializa_Variaveis_NET();
    ctx.TabelaNet = mapa.Tabela;
    ctx.CondicaoWhere = condicao;
    MostraRegistro(descricao);
    if (!Existe_Registro_VardelD()) {
        DELETE_NETtable();
        return;
    }
    Checa_registro_KvNet();
    if (ctx.ModoInclusao) MontaColunas(mapa.Chaves);
    MontaColunas(mapa.Outras);
    GRAVA_NETtable();
}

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
    if (ctx.EmpresaExpUltima == codemp) return ctx.EmpresaExpResultado;
    ctx.EmpresaExpUltima = codemp;
    std::string resultado;
    if (!KvmTab.kvtemp.Active()) KvmTab.acessa_kvtemp(52, "", resultado);
    KvmTab.acessa_kvtemp(13, codemp, resultado);
    ctx.EmpresaExpResultado = resultado == "OK" && KvmTab.kvtemp.Campo("EXPWEB") == "S";
    return ctx.EmpresaExpResultado;
}

void Exportacao::Checa_Dados_Empresa(const std::string& codemp, const std::string& anomes) {
    if (ctx.EmpresaDadosUltima == codemp && ctx.AnoMesDadosUltimo == anomes) return;
    ctx.EmpresaDadosUltima = codemp;
    ctx.AnoMesDadosUltimo = anomes;
    std::string resultado;
    KvmTab.acessa_kvtemp2(16, codemp, anomes, resultado);
    if (resultado == "OK") {
        ctx.TabJornada = KvmTab.kvtemp2.Campo("TABJOR");
        ctx.TabFuncao = KvmTab.kvtemp2.Campo("TABFNC");
    } else {
        ctx.TabJornada = "0000";
        ctx.TabFuncao = "0000";
    }
}

// ---- change queue ----

void Exportacao::Seleciona_kvwnet(const std::string& grupo) {
    if (Fonte) {
        filaMemoria_.Fechar();
        ctx.QtdeLidos += static_cast<int>(Fonte->Seleciona(grupo, filaMemoria_));
        return;
    }
    Dataset& fila = Kvmdad.kvwnet;
    fila.Close();
    fila.CommandText = "SELECT * FROM KVWNET WHERE CODGRU='" + grupo + "'" + " " +
                       "ORDER BY CODGRU,SUBGRU,CODIG1,CODIG2,CODIG3,CODIG4,CODIG5";
    fila.Open();
    ctx.QtdeLidos += static_cast<int>(fila.cursor.RecordCount());
}

Cursor& Exportacao::Fila() {
    return Fonte ? filaMemoria_ : Kvmdad.kvwnet.cursor;
}

std::string Exportacao::SubgrupoAtual() {
    return Fila().Campo("SUBGRU");
}

}  // namespace kv
