/*
 * Decides whether a payroll may be published and copies an employee's calculation totals, entries
 * and provisions to the portal. ChecaFolha leaves its answer in ctx_.FolhaPublicavel; the Trata
 * routines do not look at it, so the decision has to be applied by whoever calls them. Totals and
 * provisions are inserted or updated row by row, while entries are compared as a whole set and, if
 * anything differs, deleted and written again. All of them share the run state and the statement
 * builder, so each row's target and condition must be set before its columns are collected and its
 * statement is written.
 */
#include "mappings/funcionario_movimento.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <string_view>

#include "db/KVDNET.h"
#include "db/kvdcad.h"
#include "db/kvdmov.h"
#include "support/xxuger.h"

namespace kv {

namespace {

// Payrolls whose results are published as soon as they exist, header or not.
constexpr std::array<std::string_view, 5> FolhasSempreLiberadas{"31", "32", "33", "34", "41"};
// The header that covers the whole company; results split by service taker stay out.
constexpr std::string_view TodosTomadores = "0000";
// Entry types the portal shows: earnings, benefits, deductions and advances.
constexpr std::array<std::string_view, 4> TiposLancamento{"P", "V", "D", "A"};

constexpr const char* ValoresKVMBSS[] = {
    "INSBASSL", "INSCONSL", "INSVALSL", "INSALQSL", "INSBAS13", "INSCON13", "INSVAL13", "INSALQ13",
    "IRFTRISL", "IRFDEDSL", "IRFDEPSL", "IRFDFDSL", "IRFBASSL", "IRFVALSL", "IRFALQSL", "IRFABASL",
    "IRFPGTSL", "IRFTRIFR", "IRFDEDFR", "IRFDEPFR", "IRFDFDFR", "IRFBASFR", "IRFVALFR", "IRFALQFR",
    "IRFABAFR", "IRFPGTFR", "IRFTRI13", "IRFDED13", "IRFDEP13", "IRFDFD13", "IRFBAS13", "IRFVAL13",
    "IRFALQ13", "IRFABA13", "IRFPGT13", "FGTBASSL", "FGTVALSL", "FGTALQSL", "FGTBAS13", "FGTVAL13",
    "FGTALQ13", "SALFAM",   "SALMAT",   "TOTPRO",   "TOTVAN",   "TOTDES",   "TOTLIQ",   "SALHOR1",
    "SALDIA1",  "SALMES1",  "SALHOR2",  "SALDIA2",  "SALMES2",  "SALHOR3",  "SALDIA3",  "SALMES3",
    "NUMLOT",   "FGTRES",   "MAT13S",   "IRFQDPSL", "IRFQDPFR", "IRFQDP13", "BASSFA"};
// Adding or dropping a column stops the build until this number is changed too, which makes an
// accidental loss from the long list visible.
static_assert(std::size(ValoresKVMBSS) == 63);

constexpr const char* ChavesKVMBSS[] = {"ANOMES", "CODFOL", "CODTOM", "ANOFER", "SEQFER"};

// Entry keys after company and employee, then the entry's values.
constexpr const char* ChavesKVMFIN[] = {"ANOMES", "CODFOL", "CODTOM", "ANOFER", "SEQFER", "SEQUEN"};
// With company, employee and the six keys in front, an entry is a vector of 16 strings: 0 and 1
// the employee, 2 to 7 the keys, 8 to 15 these values. Building, comparing and writing all rely on
// that order. CODVER is a value here, so two entries with the same SEQUEN share a key even if
// their CODVER differs.
constexpr const char* ValoresKVMFIN[] = {"CODVER", "TIPVER", "BASCAL", "QUAVER",
                                         "TIPINF", "DESTIP", "PREVER", "VALVER"};

constexpr const char* ValoresKVMPRV[] = {
    "A13ANTVAL", "A13BXAVAL", "D13ANTVAL", "D13ANTEMP", "D13ANTACI", "D13ANTAPO", "D13ANTTER",
    "D13ANTPIS", "D13ANTFGT", "D13ANTCSC", "D13BXAVAL", "D13BXAEMP", "D13BXAACI", "D13BXAAPO",
    "D13BXATER", "D13BXAPIS", "D13BXAFGT", "D13BXACSC", "D13MESVAL", "D13MESEMP", "D13MESACI",
    "D13MESAPO", "D13MESTER", "D13MESPIS", "D13MESFGT", "D13MESCSC", "D13ESTVAL", "D13ESTEMP",
    "D13ESTACI", "D13ESTAPO", "D13ESTTER", "D13ESTPIS", "D13ESTFGT", "D13ESTCSC", "D13QUAMES",
    "D13BASCAL", "D13ATUVAL", "D13ATUEMP", "D13ATUACI", "D13ATUAPO", "D13ATUTER", "D13ATUPIS",
    "D13ATUFGT", "D13ATUCSC", "FRPANTVAL", "FRVANTVAL", "FERANTVAL", "FERANTEMP", "FERANTACI",
    "FERANTAPO", "FERANTTER", "FERANTPIS", "FERANTFGT", "FERANTCSC", "FERBXAVAL", "FERBXAEMP",
    "FERBXAACI", "FERBXAAPO", "FERBXATER", "FERBXAPIS", "FERBXAFGT", "FERBXACSC", "FERMESVAL",
    "FERMESEMP", "FERMESACI", "FERMESAPO", "FERMESTER", "FERMESPIS", "FERMESFGT", "FERMESCSC",
    "FERESTVAL", "FERESTEMP", "FERESTACI", "FERESTAPO", "FERESTTER", "FERESTPIS", "FERESTFGT",
    "FERESTCSC", "FRPQUAMES", "FRPBASCAL", "FRPATUVAL", "FRVQUAMES", "FRVBASCAL", "FRVATUVAL",
    "FERATUVAL", "FERATUEMP", "FERATUACI", "FERATUAPO", "FERATUTER", "FERATUPIS", "FERATUFGT",
    "FERATUCSC", "A13ANTFGT", "A13BXAFGT"};
static_assert(std::size(ValoresKVMPRV) == 94);

template <class Lista>
bool Contem(const Lista& lista, std::string_view valor) {
    // Compares the exact text, so a padded or differently written code does not match.
    return std::find(std::begin(lista), std::end(lista), valor) != std::end(lista);
}

// "CODEMP='e' AND CODCAD='c'" followed by " AND COL='v'" for each key of the row.
std::string CondicaoRegistro(const ExportContext& ctx, const Acesso& linha,
                             std::span<const char* const> chaves) {
    // Company and employee come from the run state, and the remaining keys from the current row of
    // `linha`, which therefore must be positioned before the call.
    std::string r = "CODEMP='" + Exportacao::Texto_Alfa(ctx.CodEmp) + "'" + " AND " +
                    "CODCAD=" + "'" + Exportacao::Texto_Alfa(ctx.CodCad) + "'";
    for (const char* c : chaves)
        r += std::string(" AND ") + c + "=" + "'" + Exportacao::Texto_Alfa(linha.Campo(c)) + "'";
    return r;
}

}  // namespace

FuncionarioMovimento::FuncionarioMovimento(Exportacao& exportacao)
    : x_(exportacao), ctx_(exportacao.ctx) {}

void FuncionarioMovimento::Checa_FolhaMovimento(const std::string& anomes,
                                                const std::string& codfol) {
    // The last argument admits the exception for an employee who is leaving; the company-wide
    // check below passes false, as no single employee's termination can speak for the company.
    ChecaFolha(anomes, codfol, true);
}

void FuncionarioMovimento::Checa_FolhaMovimentoEmpresa(const std::string& anomes,
                                                       const std::string& codfol) {
    ChecaFolha(anomes, codfol, false);
}

void FuncionarioMovimento::ChecaFolha(const std::string& anomes, const std::string& codfol,
                                      bool doFuncionario) {
    // Starts from false so that each early return below means "not publishable" and no answer from
    // an earlier payroll survives.
    ctx_.FolhaPublicavel = false;
    if (Contem(FolhasSempreLiberadas, codfol)) {
        ctx_.FolhaPublicavel = true;
        return;
    }
    // Comes after the payrolls that are always released, so those need not be in the configured
    // list.
    if (!Existe_Na_Lista(codfol, ctx_.FolhasExpWeb)) return;
    CarregaCabecalhos();
    std::string resultado;
    x_.KvmMov.acessa_kvmmst(13, ctx_.CodEmp, anomes, codfol, std::string(TodosTomadores),
                            resultado);
    // Without a company-wide header the payroll stays unpublished. This also holds for payroll 90
    // of a leaving employee, because that exception is tested further down.
    if (resultado != "OK") return;
    if (x_.KvmMov.kvmmst.Campo("FEXIND") == "F") {
        ctx_.FolhaPublicavel = true;
        return;
    }
    // The provisions of an employee who leaves are published in the month of leaving, before
    // the payroll closes.
    if (doFuncionario && codfol == "90" && DemitidoNoPeriodo(anomes)) ctx_.FolhaPublicavel = true;
}

// Selects the company's headers only when the dataset does not already hold them, since ChecaFolha
// may be called many times for the same company.
void FuncionarioMovimento::CarregaCabecalhos() {
    Acesso& mst = x_.KvmMov.kvmmst;
    const std::string& codemp = ctx_.CodEmp;
    bool carregado = mst.Active();
    if (carregado) {
        // A company without headers leaves the cursor empty: its select tells whose it is.
        carregado = mst.cursor.Vazio() ? mst.CommandText == acessos::Select_Filtrado(
                                                                mst.Membro(), {codemp, "", "", ""})
                                       : mst.Campo("CODEMP") == codemp;
    }
    // Suppose company 5 has no headers: the cursor is empty, but the command text equals the
    // select for 5, so a second check does not select again. A check for company 6 finds a
    // different text and loads.
    if (carregado) return;
    std::string resultado;
    x_.KvmMov.acessa_kvmmst(52, codemp, "", "", "", resultado);
}

bool FuncionarioMovimento::DemitidoNoPeriodo(const std::string& anomes) const {
    const Acesso& cad = x_.KvmCad.kvccad;
    // Only the register row of the employee being handled tells its termination date.
    if (!cad.Active() || cad.cursor.Vazio() || cad.Campo("CODEMP") != ctx_.CodEmp.str() ||
        cad.Campo("CODCAD") != ctx_.CodCad.str())
        return false;
    const std::string& datdem = cad.Campo("DATDEM");
    // The empty date is ruled out before the conversion. A termination on 17 May 2024 counts for
    // the May 2024 period and for no other month.
    return !Data_Vazia(datdem) && Data_AAAA_MM(datdem) == anomes;
}

// Names one calculation through the queue row's fourth and fifth codes, not through AnoMes and
// CodFol. The result covers every row of that period and payroll for the employee, whatever the
// taker, vacation or sequence.
std::string FuncionarioMovimento::CondicaoCalculo() const {
    auto q = [](const std::string& v) { return "'" + Exportacao::Texto_Alfa(v) + "'"; };
    return "CODEMP=" + q(ctx_.CodEmp) + "  AND  CODCAD=" + q(ctx_.CodCad) +
           "  AND  ANOMES=" + q(ctx_.Codigo4) + "  AND  CODFOL=" + q(ctx_.Codigo5);
}

void FuncionarioMovimento::Trata_KVMBSS() {
    if (ctx_.CalculoCancelado) {
        x_.DELETE_NETtable_CODEMP_CODCAD_XXXXXX("KVMBSS", CondicaoCalculo());
        return;
    }
    x_.Inicializa_Variaveis_NET("KVMBSS", {});
    TKvmMov& mov = x_.KvmMov;
    const Acesso& bss = mov.kvmbss;
    std::string resultado;
    mov.acessa_kvmbss(52, ctx_.CodEmp, ctx_.CodCad, ctx_.AnoMes, ctx_.CodFol, "", "", "",
                      resultado);
    // The loop ends on the cursor's Eof, not on `resultado`, so an empty selection simply writes
    // nothing.
    while (!bss.cursor.Eof()) {
        if (bss.Campo("CODTOM") == TodosTomadores) {
            // The condition is set anew for each row, because one payroll can have several results
            // that differ by ANOFER or SEQFER.
            x_.Inicializa_Variaveis_NET("KVMBSS", CondicaoRegistro(ctx_, bss, ChavesKVMBSS));
            if (x_.Checa_registro_KvNet() == Exportacao::Modo::Inclusao) {
                x_.Monta_CmdSQL2(ctx_.CodEmp, "CODEMP");
                x_.Monta_CmdSQL2(ctx_.CodCad, "CODCAD");
                for (const char* c : ChavesKVMBSS) x_.Monta_CmdSQL2(bss.Campo(c), c);
            }
            for (const char* c : ValoresKVMBSS) x_.Monta_CmdSQL2(bss.Campo(c), c);
            x_.GRAVA_NETtable();
        }
        // Stands outside the filter on purpose of progress: a row that is skipped must still move
        // the cursor, or the loop would never end.
        mov.acessa_kvmbss(41, ctx_.CodEmp, ctx_.CodCad, ctx_.AnoMes, ctx_.CodFol, "", "", "",
                          resultado);
    }
}

void FuncionarioMovimento::Trata_KVMFIN() {
    // Used to delete and to read the portal rows, while the payroll is read by AnoMes and CodFol.
    // The comparison makes sense only when both pairs name the same calculation.
    const std::string calculo = CondicaoCalculo();
    auto apagaCalculo = [&] { x_.DELETE_NETtable_CODEMP_CODCAD_XXXXXX("KVMFIN", calculo); };
    if (ctx_.CalculoCancelado) {
        apagaCalculo();
        return;
    }
    // Sets the target table before the comparison, because LancamentosDoPortal and the reports
    // take its name from ctx_.TabelaNet.
    x_.Inicializa_Variaveis_NET("KVMFIN", calculo);

    // The entries the portal must hold: every column text as the builder would write it.
    TKvmMov& mov = x_.KvmMov;
    const Acesso& fin = mov.kvmfin;
    std::vector<std::vector<std::string>> entradas;
    std::string resultado;
    mov.acessa_kvmfin(52, ctx_.CodEmp, ctx_.CodCad, ctx_.AnoMes, ctx_.CodFol, "", "", "", "", "",
                      resultado);
    while (!fin.cursor.Eof()) {
        if (Contem(TiposLancamento, fin.Campo("TIPVER")) && fin.Campo("CODTOM") == TodosTomadores) {
            // The same Texto_Alfa treatment is applied to each part, so the strings can be
            // compared with the portal's and later put between quotes as they are.
            std::vector<std::string> e{Exportacao::Texto_Alfa(ctx_.CodEmp),
                                       Exportacao::Texto_Alfa(ctx_.CodCad)};
            for (const char* c : ChavesKVMFIN) e.push_back(Exportacao::Texto_Alfa(fin.Campo(c)));
            for (const char* c : ValoresKVMFIN) e.push_back(Exportacao::Texto_Alfa(fin.Campo(c)));
            entradas.push_back(std::move(e));
        }
        mov.acessa_kvmfin(41, ctx_.CodEmp, ctx_.CodCad, ctx_.AnoMes, ctx_.CodFol, "", "", "", "",
                          "", resultado);
    }

    // Rewriting entries the portal already holds would keep the queue row forever and send
    // every calculation ever queued again at each run.
    std::sort(entradas.begin(), entradas.end());
    const auto portal = LancamentosDoPortal(calculo);
    // Both lists are sorted, so this compares content regardless of read order, repeated entries
    // included. Two empty lists are equal as well: nothing is deleted and nothing is reported.
    if (portal == entradas) {
        if (x_.Confere && !entradas.empty())
            x_.Confere->EmDia(ctx_.TabelaNet, calculo, entradas.size());
        return;
    }

    // The calculation is rewritten whole, as a run does; a check is told only what differs.
    Conferencia* const confere = x_.Confere;
    if (confere) ContaDiferencas(entradas, portal);
    // Puts the check object back when the function is left, even by an exception; otherwise later
    // tables would run without reporting.
    struct Devolve {
        Exportacao& x;
        Conferencia* c;
        ~Devolve() { x.Confere = c; }
    } devolve{x_, confere};
    // The differences have just been counted, so the delete and inserts below must not be reported
    // a second time.
    x_.Confere = nullptr;

    apagaCalculo();
    // The calculation's portal rows are gone: an entry is looked up there only when an earlier
    // one of the same calculation had the same key.
    std::set<std::vector<std::string>> gravadas;
    for (const auto& e : entradas) {
        std::string condicao = "CODEMP='" + e[0] + "'" + " AND " + "CODCAD=" + "'" + e[1] + "'";
        for (std::size_t i = 0; i < std::size(ChavesKVMFIN); ++i)
            condicao += std::string(" AND ") + ChavesKVMFIN[i] + "=" + "'" + e[2 + i] + "'";
        x_.Inicializa_Variaveis_NET("KVMFIN", condicao);
        // The first eight strings form the key. Trailing blanks are cut, so "10" and "10  " count
        // as one; for a string of blanks only, the search gives npos, adding 1 wraps to 0 and the
        // whole text is erased.
        std::vector<std::string> chave(e.begin(), e.begin() + 2 + std::size(ChavesKVMFIN));
        for (auto& k : chave) k.erase(k.find_last_not_of(' ') + 1);  // CHAR compares so
        // The first entry with a key skips the portal lookup. A second one with the same key looks
        // the row up, so it can update the row just written instead of inserting a duplicate.
        const Exportacao::Modo modo = gravadas.insert(std::move(chave)).second
                                          ? x_.Registro_Ausente_KvNet()
                                          : x_.Checa_registro_KvNet();
        std::size_t i = 0;
        if (modo == Exportacao::Modo::Inclusao) {
            x_.Monta_CmdSQL2(e[i++], "CODEMP");
            x_.Monta_CmdSQL2(e[i++], "CODCAD");
            for (const char* c : ChavesKVMFIN) x_.Monta_CmdSQL2(e[i++], c);
        } else {
            // Skips the eight leading strings, so that the values start at index 8 in both modes.
            i = 2 + std::size(ChavesKVMFIN);
        }
        for (const char* c : ValoresKVMFIN) x_.Monta_CmdSQL2(e[i++], c);
        x_.GRAVA_NETtable();
    }
}

// Reads the portal's side of the comparison, in the same column order as the payroll entries and
// sorted the same way. Changing the order on one side only would make every calculation look
// different and be rewritten at each run.
std::vector<std::vector<std::string>> FuncionarioMovimento::LancamentosDoPortal(
    const std::string& condicao) {
    Dataset& net = x_.KvmNet.kvtnet;
    net.Close();
    net.CommandText = "SELECT * FROM " + ctx_.TabelaNet + " WHERE " + condicao;
    net.Open();
    std::vector<std::vector<std::string>> portal;
    Cursor& c = net.cursor;
    for (c.First(); !c.Vazio() && !c.Eof(); c.Next()) {
        std::vector<std::string> e{c.Campo("CODEMP"), c.Campo("CODCAD")};
        for (const char* col : ChavesKVMFIN) e.push_back(c.Campo(col));
        for (const char* col : ValoresKVMFIN) e.push_back(c.Campo(col));
        portal.push_back(std::move(e));
    }
    std::sort(portal.begin(), portal.end());
    return portal;
}

// Expects both lists sorted, as set_difference requires, and x_.Confere set, which the caller
// checks. It only reports and writes nothing to the portal.
void FuncionarioMovimento::ContaDiferencas(std::vector<std::vector<std::string>> folha,
                                           const std::vector<std::vector<std::string>>& portal) {
    constexpr std::size_t colunasChave = 2 + std::size(ChavesKVMFIN);
    const auto chave = [](const std::vector<std::string>& e) {
        std::vector<std::string> k(e.begin(), e.begin() + colunasChave);
        for (auto& v : k) v.erase(v.find_last_not_of(' ') + 1);  // CHAR compares so
        return k;
    };
    const auto texto = [](const std::vector<std::string>& k) {
        std::string t = "CODEMP='" + k[0] + "' AND CODCAD='" + k[1] + "'";
        for (std::size_t i = 0; i < std::size(ChavesKVMFIN); ++i)
            t += std::string(" AND ") + ChavesKVMFIN[i] + "='" + k[2 + i] + "'";
        return t;
    };
    // Entries equal on both sides, then the others paired by key.
    std::vector<std::vector<std::string>> soFolha, soPortal;
    std::set_difference(folha.begin(), folha.end(), portal.begin(), portal.end(),
                        std::back_inserter(soFolha));
    std::set_difference(portal.begin(), portal.end(), folha.begin(), folha.end(),
                        std::back_inserter(soPortal));
    // With 10 payroll entries of which 3 have no exact twin on the portal, 7 are reported as up to
    // date. Duplicates are matched one for one.
    const std::size_t iguais = folha.size() - soFolha.size();
    if (iguais) x_.Confere->EmDia(ctx_.TabelaNet, "", iguais);
    // A multiset, because several differing rows may share a key and each must be paired
    // separately.
    std::multiset<std::vector<std::string>> chavesPortal;
    for (const auto& e : soPortal) chavesPortal.insert(chave(e));
    for (const auto& e : soFolha) {
        const auto k = chave(e);
        const auto it = chavesPortal.find(k);
        if (it == chavesPortal.end()) {
            x_.Confere->Inclusao(ctx_.TabelaNet, texto(k));
        } else {
            // Erasing by iterator removes one occurrence; erasing by key would remove all of them
            // and lose later pairs. With keys A and B left in the payroll and A and C on the
            // portal, A is a change, B an insertion and C, still here after the loop, a deletion.
            chavesPortal.erase(it);
            x_.Confere->Alteracao(ctx_.TabelaNet, texto(k));
        }
    }
    for (const auto& k : chavesPortal) x_.Confere->Exclusao(ctx_.TabelaNet, texto(k));
}

void FuncionarioMovimento::Trata_KVMPRV() {
    x_.Inicializa_Variaveis_NET(
        "KVMPRV", Exportacao::Condicao(
                      {{"CODEMP", ctx_.CodEmp}, {"CODCAD", ctx_.CodCad}, {"ANOMES", ctx_.AnoMes}}));
    TKvmMov& mov = x_.KvmMov;
    std::string resultado;
    mov.acessa_KvmPrv(52, ctx_.CodEmp, ctx_.CodCad, ctx_.AnoMes, resultado);
    // Provisions gone from the payroll leave the portal too: the queue row announced their
    // removal.
    if (resultado != "OK" || !x_.Existe_Registro_VardelD()) {
        // Either sign is enough: provisions not found by the accessor, or a source record reported
        // as gone. The second is asked only when the first call succeeded.
        x_.DELETE_NETtable();
        return;
    }
    if (x_.Checa_registro_KvNet() == Exportacao::Modo::Inclusao) {
        x_.Monta_CmdSQL2(ctx_.CodEmp, "CODEMP");
        x_.Monta_CmdSQL2(ctx_.CodCad, "CODCAD");
        x_.Monta_CmdSQL2(ctx_.AnoMes, "ANOMES");
    }
    // Reads the row positioned by the call above; nothing in between may move kvmprv.
    for (const char* c : ValoresKVMPRV) x_.Monta_CmdSQL2(mov.kvmprv.Campo(c), c);
    x_.GRAVA_NETtable();
}

// Typed-in entries and income statements are not published: their portal rows only leave
// with the whole employee.
void FuncionarioMovimento::Trata_KVMDIG() {}
void FuncionarioMovimento::Trata_KVMINF() {}

}  // namespace kv
