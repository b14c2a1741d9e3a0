/*
 * Brings one history row of an employee from the payroll database to the portal, driven by tables
 * of constants instead of one routine per table. A TabelaHistorico names the target, its key
 * columns, its value columns, the source accessor and the function that positions it. Trata first
 * fixes the target and condition, then TrataRegistro deletes, skips or writes the row, in that
 * order. The keys come from the run state in ExportContext, which the statement builder in
 * Exportacao shares, so one table must be finished before the next is prepared. Leaves, vacations
 * and rescissions add steps of their own around this path.
 */
#include "mappings/funcionario_historico.h"

#include <span>
#include <string>

#include "db/kvdcad.h"
#include "db/kvdtab.h"

namespace kv {

namespace {

// A key column of the portal row and the run-state field that holds its value.
struct Chave {
    const char* Coluna;
    // Returns a reference into the run state, so the value is read when the statement is built and
    // follows whichever queue row is being handled.
    const std::string& (*Valor)(const ExportContext&);
};

// The explicit return type on these lambdas is needed: without it they would return a copy by
// value and no longer convert to the Valor pointer type.
constexpr Chave kCODEMP{"CODEMP",
                        [](const ExportContext& c) -> const std::string& { return c.CodEmp; }};
constexpr Chave kCODCAD{"CODCAD",
                        [](const ExportContext& c) -> const std::string& { return c.CodCad; }};
constexpr Chave kSEQUEN{"SEQUEN",
                        [](const ExportContext& c) -> const std::string& { return c.Sequen; }};
constexpr Chave kANOREF{"ANOREF",
                        [](const ExportContext& c) -> const std::string& { return c.AnoRef; }};
constexpr Chave kANOMES{"ANOMES",
                        [](const ExportContext& c) -> const std::string& { return c.AnoMes; }};
constexpr Chave kCODFOL{"CODFOL",
                        [](const ExportContext& c) -> const std::string& { return c.CodFol; }};
constexpr Chave kCODVER{"CODVER",
                        [](const ExportContext& c) -> const std::string& { return c.CodVer; }};

// The order here is the order of the condition and of the key columns of an insert. The names must
// also exist in the source table, as portal and source share the key.
constexpr Chave ChavesSequencia[] = {kCODEMP, kCODCAD, kSEQUEN};
constexpr Chave ChavesFerias[] = {kCODEMP, kCODCAD, kANOREF, kSEQUEN};
constexpr Chave ChavesPeriodo[] = {kCODEMP, kCODCAD, kANOMES, kCODFOL};
// The only key set with five columns: a period and payroll can hold several rows that differ by
// CODVER alone, so leaving it out would make them share one portal row.
constexpr Chave ChavesVerba[] = {kCODEMP, kCODCAD, kANOMES, kCODFOL, kCODVER};

// A portal column: the source field of the same name, another source field, or a value the
// mapping derives.
struct Coluna {
    const char* Portal;
    // MontaColunas tries Deriva first, then Origem, then Portal. {"DATINI"} reads and writes
    // DATINI; {"CODFUN", "CODCRG1"} reads CODCRG1 and writes CODFUN; an entry with Deriva ignores
    // the source field altogether.
    const char* Origem = nullptr;
    std::string (*Deriva)(Exportacao&) = nullptr;
};

// The position's CBO code from the company's position table in effect for the period; empty
// when the employee has no position or the table does not hold it.
std::string NumeroCBO(Exportacao& x) {
    ExportContext& ctx = x.ctx;
    std::string numcbo;
    // Reads the current row of kvcfun, so it gives the right position only after KVCFUN's Localiza
    // has found the record. TrataRegistro keeps that order.
    const std::string codcrg = x.KvmCad.kvcfun.Campo("CODCRG1");
    if (!codcrg.empty()) {
        // The company data is checked for this company and period before TabFuncao is read in the
        // lookup below; keep the two in this order.
        x.Checa_Dados_Empresa(ctx.CodEmp, ctx.AnoMes);
        std::string resultado;
        x.KvmTab.acessa_kvtcrg(13, ctx.TabFuncao, codcrg, resultado);
        // When the lookup fails, numcbo stays empty and NUMCBO is still passed to the statement
        // with that empty value, rather than the whole row being given up.
        if (resultado == "OK") numcbo = x.KvmTab.kvtcrg.Campo("NUMCBO");
    }
    return numcbo;
}

// Value columns only. The key columns are left out of these lists because TrataRegistro adds them
// itself, and just for a new row; repeating one here would put it in an insert twice.
constexpr Coluna ColunasEXP[] = {{"IDENTI"}, {"DATINI"}, {"DATFIN"}, {"QUADIA"},
                                 {"OBSERV"}, {"DATPRO"}, {"OBSPRO"}, {"QUAPRO"}};
constexpr Coluna ColunasAFA[] = {{"IDENTI"}, {"DATINI"}, {"DATFIN"}, {"DIAEMP"},
                                 {"CODSIT"}, {"MOTIVO"}, {"OBSERV"}};
constexpr Coluna ColunasAFA2[] = {
    {"TIPCAT"}, {"APOSEN"}, {"DIAACI"}, {"HORACI"}, {"ULTDIA"}, {"HOUAFA"}, {"LOCACI"},
    {"NUMINS"}, {"CIDADE"}, {"ESTADO"}, {"ESPECI"}, {"PARTES"}, {"AGENTE"}, {"DESCR1"},
    {"DESCR2"}, {"DESCR3"}, {"REGPOL"}, {"HOUOBT"}, {"DATOBT"}, {"HRSTRA"}, {"NOMTS1"},
    {"ENDTS1"}, {"BAITS1"}, {"CEPTS1"}, {"CIDTS1"}, {"ESTTS1"}, {"TELTS1"}, {"NOMTS2"},
    {"ENDTS2"}, {"BAITS2"}, {"CEPTS2"}, {"CIDTS2"}, {"ESTTS2"}, {"TELTS2"}, {"DATEMI"}};
constexpr Coluna ColunasFER[] = {
    {"INIAQU"}, {"FINAQU"}, {"DIAFER"}, {"DIAABO"}, {"DIAGOZ"}, {"DIALIC"}, {"INIGOZ"}, {"FINGOZ"},
    {"INIABO"}, {"FINABO"}, {"INILIC"}, {"FINLIC"}, {"DATAVI"}, {"SOLABO"}, {"DATPAG"}, {"PREINI"},
    {"PREFIN"}, {"VCTFER"}, {"NUMFAL"}, {"SITUAC"}, {"PERCAL"}, {"MEDHRS"}, {"VALHRS"}, {"MEDVAL"},
    {"PER13S"}, {"BASFER"}, {"BASABO"}, {"BASLIC"}, {"DOBRAR"}, {"ABONAF"}, {"TIPFER"}, {"TIPPRO"},
    {"NUMLOT"}, {"COLFOL"}, {"COLPER"}, {"COLREG"}, {"DATRET"}, {"NAOFER"}};
constexpr Coluna ColunasFUN[] = {
    {"IDENTI"}, {"CODFUN", "CODCRG1"}, {"DESFUN", "DESCRG1"}, {"NUMCBO", nullptr, NumeroCBO}};
// The salary type goes before the value here (the contract row orders them the other way).
constexpr Coluna ColunasSAL[] = {
    {"IDENTI"}, {"TIPSAL", "TIPSL1"}, {"VALSAL", "VALSL1"}, {"TIPAJU"}, {"DESAJU"}};
constexpr Coluna ColunasLOT[] = {{"IDENTI"}, {"CODDEP"}, {"CODSET"},
                                 {"CODSEC"}, {"CODCCU"}, {"CODTOM"}};
constexpr Coluna ColunasSIN[] = {{"NOMVER"}, {"VALVER"}, {"DATDES"}, {"CODSIN"}, {"CLASIN"}};
constexpr Coluna ColunasGPS[] = {{"CODREC"}, {"INSBAS"}, {"INSALQ"}, {"INSVAL"},
                                 {"CONBAS"}, {"CONVAL"}, {"TOTGPS"}};
constexpr Coluna ColunasRES[] = {
    {"DATDEM"}, {"CAUDEM"}, {"DATAVI"}, {"TIPAVI"}, {"TIPDIS"}, {"DATPAG"}, {"MAIREM"}, {"SALFGT"},
    {"CODSAQ"}, {"CODSEF"}, {"CODCGD"}, {"REMCGD"}, {"REMFER"}, {"REMFEV"}, {"REM13S"}, {"REMULT"},
    {"FGTANT"}, {"TOTDEV"}, {"VALDEP"}, {"LIQRES"}, {"INSACU"}, {"IRFACU"}, {"FGTACU"}, {"FOLBAS"},
    {"PERBAS"}, {"FGBQUI"}, {"FGVQUI"}, {"FGVANT"}, {"FGB13S"}, {"FGV13S"}, {"FGB13A"}, {"FGV13A"},
    {"FGBRES"}, {"FGVRES"}, {"FGBCTA"}, {"FGVCTA"}, {"FGBANT"}, {"FGBAVI"}, {"FGVAVI"}, {"ULTMCD"},
    {"ULTRCD"}, {"PENMCD"}, {"PENRCD"}, {"ANTMCD"}, {"ANTRCD"}, {"TIPRES"}, {"TIPPRO"}, {"NUMLOT"},
    {"REPVAG"}, {"DATHOM"}, {"FGTDIS"}, {"INDPEN"}, {"PERPEN"}, {"VALPEN"}, {"DEPBAN"}, {"QMSBHR"}};

// Makes the source record current in its accessor's dataset: the employee's rows first, then
// the record among them. "OK" when found.
using Localizador = std::string (*)(TKvmCad&, const ExportContext&);

// One history table: portal and source share the name and the key.
struct TabelaHistorico {
    const char* Tabela;
    std::span<const Chave> Chaves;
    std::span<const Coluna> Colunas;
    // Must be the same accessor that Localiza positions, because MontaColunas reads the values
    // from its current row without checking which record that is.
    Acesso TKvmCad::*Registro;
    Localizador Localiza;
};

constexpr TabelaHistorico KVCEXP{"KVCEXP", ChavesSequencia, ColunasEXP, &TKvmCad::kvcexp,
                                 [](TKvmCad& c, const ExportContext& x) {
                                     std::string r;
                                     // If the select yields sequences 1, 2 and 3 and 2 is queued,
                                     // this call stops at 1, the loop steps once to 2 and ends
                                     // with "OK". When the rows run out without a match, the
                                     // result is no longer "OK" and the caller writes nothing.
                                     c.acessa_KvcExp(52, x.CodEmp, x.CodCad, x.Sequen, r);
                                     // The select holds all the employee's contracts, whatever the
                                     // sequence asked for: walk to the queued one, or every
                                     // sequence would get the first contract's data.
                                     while (r == "OK" && c.kvcexp.Campo("SEQUEN") != x.Sequen.str())
                                         c.acessa_KvcExp(41, x.CodEmp, x.CodCad, x.Sequen, r);
                                     return r;
                                 }};
constexpr TabelaHistorico KVCAFA{"KVCAFA", ChavesSequencia, ColunasAFA, &TKvmCad::kvcafa,
                                 [](TKvmCad& c, const ExportContext& x) {
                                     std::string r;
                                     // The first call brings the employee's leaves, with no
                                     // sequence given, and the second looks for the queued one
                                     // among them. The first result is not tested: what is
                                     // returned is the state after the second call. The other
                                     // tables below follow the same two steps with their own keys.
                                     c.acessa_KvcAfa(52, x.CodEmp, x.CodCad, "", r);
                                     c.acessa_KvcAfa(13, x.CodEmp, x.CodCad, x.Sequen, r);
                                     return r;
                                 }};
constexpr TabelaHistorico KVCAFA2{"KVCAFA2", ChavesSequencia, ColunasAFA2, &TKvmCad::kvcafa2,
                                  [](TKvmCad& c, const ExportContext& x) {
                                      std::string r;
                                      c.acessa_KvcAfa2(52, x.CodEmp, x.CodCad, "", r);
                                      c.acessa_KvcAfa2(13, x.CodEmp, x.CodCad, x.Sequen, r);
                                      return r;
                                  }};
constexpr TabelaHistorico KVCFER{"KVCFER", ChavesFerias, ColunasFER, &TKvmCad::kvcfer,
                                 [](TKvmCad& c, const ExportContext& x) {
                                     std::string r;
                                     c.acessa_KvcFer(52, x.CodEmp, x.CodCad, "", "", r);
                                     // A vacation is identified by reference year and sequence
                                     // together, so both go into the lookup, just as both are in
                                     // ChavesFerias.
                                     c.acessa_KvcFer(13, x.CodEmp, x.CodCad, x.AnoRef, x.Sequen, r);
                                     return r;
                                 }};
constexpr TabelaHistorico KVCFUN{"KVCFUN", ChavesPeriodo, ColunasFUN, &TKvmCad::kvcfun,
                                 [](TKvmCad& c, const ExportContext& x) {
                                     std::string r;
                                     c.acessa_kvcFun(52, x.CodEmp, x.CodCad, "", "", r);
                                     c.acessa_kvcFun(13, x.CodEmp, x.CodCad, x.AnoMes, x.CodFol, r);
                                     return r;
                                 }};
constexpr TabelaHistorico KVCSAL{"KVCSAL", ChavesPeriodo, ColunasSAL, &TKvmCad::kvcsal,
                                 [](TKvmCad& c, const ExportContext& x) {
                                     std::string r;
                                     c.acessa_KvcSal(52, x.CodEmp, x.CodCad, "", "", r);
                                     c.acessa_KvcSal(13, x.CodEmp, x.CodCad, x.AnoMes, x.CodFol, r);
                                     return r;
                                 }};
constexpr TabelaHistorico KVCLOT{"KVCLOT", ChavesPeriodo, ColunasLOT, &TKvmCad::kvclot,
                                 [](TKvmCad& c, const ExportContext& x) {
                                     std::string r;
                                     c.acessa_KvcLot(52, x.CodEmp, x.CodCad, "", "", r);
                                     c.acessa_KvcLot(13, x.CodEmp, x.CodCad, x.AnoMes, x.CodFol, r);
                                     return r;
                                 }};
constexpr TabelaHistorico KVCSIN{
    "KVCSIN", ChavesVerba, ColunasSIN, &TKvmCad::kvcsin, [](TKvmCad& c, const ExportContext& x) {
        std::string r;
        c.acessa_KvcSin(52, x.CodEmp, x.CodCad, "", "", "", r);
        // Passes CodVer besides period and payroll, to match the five columns of ChavesVerba.
        c.acessa_KvcSin(13, x.CodEmp, x.CodCad, x.AnoMes, x.CodFol, x.CodVer, r);
        return r;
    }};
constexpr TabelaHistorico KVCGPS{"KVCGPS", ChavesPeriodo, ColunasGPS, &TKvmCad::kvcgps,
                                 [](TKvmCad& c, const ExportContext& x) {
                                     std::string r;
                                     c.acessa_KvcGPS(52, x.CodEmp, x.CodCad, "", "", r);
                                     c.acessa_KvcGPS(13, x.CodEmp, x.CodCad, x.AnoMes, x.CodFol, r);
                                     return r;
                                 }};
constexpr TabelaHistorico KVCRES{"KVCRES", ChavesPeriodo, ColunasRES, &TKvmCad::kvcres,
                                 [](TKvmCad& c, const ExportContext& x) {
                                     std::string r;
                                     c.acessa_KvcRes(52, x.CodEmp, x.CodCad, "", "", r);
                                     c.acessa_KvcRes(13, x.CodEmp, x.CodCad, x.AnoMes, x.CodFol, r);
                                     return r;
                                 }};

// The record's condition: every key column with its value, joined by " AND ".
std::string CondicaoDe(const TabelaHistorico& t, const ExportContext& ctx) {
    // For company 1, employee 25 and sequence 3, ChavesSequencia gives CODEMP='1' AND CODCAD='25'
    // AND SEQUEN='3'. The separator is added only once something is in the text, so none leads or
    // trails.
    std::string r;
    for (const Chave& k : t.Chaves) {
        if (!r.empty()) r += " AND ";
        r += std::string(k.Coluna) + "=" + "'" + Exportacao::Texto_Alfa(k.Valor(ctx)) + "'";
    }
    return r;
}

// Target, condition and fresh statement fragments for the table's row.
void Prepara(Exportacao& x, const TabelaHistorico& t) {
    // Has to run before the existence checks and the column building, which take no table or key
    // of their own and work on what is set here.
    x.Inicializa_Variaveis_NET(t.Tabela, CondicaoDe(t, x.ctx));
}

void MontaColunas(Exportacao& x, const TabelaHistorico& t) {
    // The member pointer selects the accessor inside KvmCad. Its row must already be the wanted
    // one, which both callers ensure by calling Localiza first.
    const Acesso& registro = x.KvmCad.*t.Registro;
    for (const Coluna& c : t.Colunas) {
        const std::string valor =
            c.Deriva ? c.Deriva(x) : registro.Campo(c.Origem ? c.Origem : c.Portal);
        x.Monta_CmdSQL2(valor, c.Portal);
    }
}

// Separates a row removed because its source is gone from one left untouched because the accessor
// did not find it. Trata_KVCAFA depends on that difference.
enum class Desfecho { Excluido, NaoLocalizado, Gravado };

// The source record gone: the portal row goes. Otherwise it is inserted or updated, unless
// the accessor does not find the record.
Desfecho TrataRegistro(Exportacao& x, const TabelaHistorico& t) {
    // Only this check leads to a delete. A record that exists but that Localiza cannot find leaves
    // the portal row as it is, so a failed lookup does not erase data.
    if (!x.Existe_Registro_VardelD()) {
        x.DELETE_NETtable();
        return Desfecho::Excluido;
    }
    if (t.Localiza(x.KvmCad, x.ctx) != "OK") return Desfecho::NaoLocalizado;
    // The keys are written just for a new row. For an existing one the condition from Prepara
    // already picks the row, and only the value columns are sent.
    if (x.Checa_registro_KvNet() == Exportacao::Modo::Inclusao)
        for (const Chave& k : t.Chaves) x.Monta_CmdSQL2(k.Valor(x.ctx), k.Coluna);
    MontaColunas(x, t);
    x.GRAVA_NETtable();
    return Desfecho::Gravado;
}

void Trata(Exportacao& x, const TabelaHistorico& t) {
    Prepara(x, t);
    TrataRegistro(x, t);
}

// Whether the portal row exists and holds exactly what the source record would write.
// Leaves nothing collected.
bool PortalEmDia(Exportacao& x, const TabelaHistorico& t) {
    Prepara(x, t);
    if (!x.Existe_Registro_VardelD()) return false;
    if (t.Localiza(x.KvmCad, x.ctx) != "OK") return false;
    // A row that would be inserted is by definition not up to date. The early returns all come
    // before MontaColunas, so no column has been collected when they are taken.
    if (x.Checa_registro_KvNet() != Exportacao::Modo::Alteracao) return false;
    MontaColunas(x, t);
    return x.DescartaAlteracao();
}

// The condition of a cancelled calculation's delete, keyed by the queue row's fourth and
// fifth codes.
std::string ExclusaoCancelada(const ExportContext& ctx, const char* coluna4, const char* coluna5) {
    using T = Exportacao;
    // Uses Codigo4 and Codigo5 instead of the named run-state fields. For a vacation with codes
    // 2023 and 1, the last two terms are ANOREF='2023' and SEQUEN='1'.
    return "CODEMP=" + std::string("'") + T::Texto_Alfa(ctx.CodEmp) + "'" + "  AND  CODCAD=" + "'" +
           T::Texto_Alfa(ctx.CodCad) + "'" + "  AND  " + coluna4 + "=" + "'" +
           T::Texto_Alfa(ctx.Codigo4) + "'" + "  AND  " + coluna5 + "=" + "'" +
           T::Texto_Alfa(ctx.Codigo5) + "'";
}

}  // namespace

FuncionarioHistorico::FuncionarioHistorico(Exportacao& exportacao)
    : x_(exportacao), ctx_(exportacao.ctx) {}

void FuncionarioHistorico::Trata_KVCEXP() {
    Trata(x_, KVCEXP);
}

void FuncionarioHistorico::Trata_KVCAFA() {
    // Calls the two steps of Trata separately because the outcome is needed. When the leave is not
    // found, the accident details are not touched either.
    Prepara(x_, KVCAFA);
    if (TrataRegistro(x_, KVCAFA) == Desfecho::NaoLocalizado) return;
    // The accident details share the leave's condition.
    x_.Inicializa_Variaveis_NET(KVCAFA2.Tabela, ctx_.CondicaoWhere);
    // Runs after a delete as well as after a write. The details have their own existence check, so
    // they are removed or updated on their own account.
    TrataRegistro(x_, KVCAFA2);
}

void FuncionarioHistorico::Trata_KVCFER() {
    if (ctx_.CalculoCancelado) {
        // Deleting and inserting again a row the portal already holds would keep the queue
        // row forever (every insert keeps it for one more run): leave such a row alone.
        if (PortalEmDia(x_, KVCFER)) return;
        x_.DELETE_NETtable_CODEMP_CODCAD_XXXXXX(KVCFER.Tabela,
                                                ExclusaoCancelada(ctx_, "ANOREF", "SEQUEN"));
    }
    // Reached after a cancelled calculation's delete too: if the vacation still exists in the
    // source, it is inserted again with its current data.
    Trata(x_, KVCFER);
}

void FuncionarioHistorico::Trata_KVCFUN() {
    Trata(x_, KVCFUN);
}

void FuncionarioHistorico::Trata_KVCSAL() {
    Trata(x_, KVCSAL);
}

void FuncionarioHistorico::Trata_KVCLOT() {
    Trata(x_, KVCLOT);
}

void FuncionarioHistorico::Trata_KVCSIN() {
    Trata(x_, KVCSIN);
}

void FuncionarioHistorico::Trata_KVCGPS() {
    Trata(x_, KVCGPS);
}

void FuncionarioHistorico::Trata_KVCRES() {
    // Unlike vacations, a cancelled rescission ends with the delete, and the source is not read
    // again.
    if (ctx_.CalculoCancelado) {
        x_.DELETE_NETtable_CODEMP_CODCAD_XXXXXX(KVCRES.Tabela,
                                                ExclusaoCancelada(ctx_, "ANOMES", "CODFOL"));
        return;
    }
    Trata(x_, KVCRES);
}

}  // namespace kv
