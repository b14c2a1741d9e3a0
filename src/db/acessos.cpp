/*
 * Answers numbered read operations on the payroll tables, driven by one compile-time table that
 * gives each member its keys, select texts and answer rules. Executa is the entry point: it checks
 * the key count and the operation, then 52 and 16 choose which rows are read, while locate and
 * navigation work on the rows the dataset is set to. The dataset therefore carries state between
 * calls, namely its select text and the cursor position. Answers go to result as "OK" or "99";
 * some members leave it untouched, so a caller must give it a value beforehand.
 */
#include "db/acessos.h"

#include <stdexcept>

#include "db/Kvddad.h"
#include "db/kvdcad.h"
#include "db/kvdmov.h"
#include "db/kvdtab.h"
#include "support/xxumsg.h"

namespace kv::acessos {

namespace {

using enum Membro;
using enum Omissao;

// Connectors as each member writes them.
constexpr std::string_view kWhere = " Where ";
// A connector has to bring its own blank on both sides, because clauses are appended without any:
// CODEMP='01' followed by this and CODCAD= gives "CODEMP='01' and   CODCAD=". The extra blanks
// mean nothing to SQL.
constexpr std::string_view kAnd = " and   ";

// Operation sets: a filtered select and navigation, and the same with a locate among the
// selected rows.
constexpr unsigned kSel = Op52 | Navega;
// Locate does not filter by itself. After a 52 it searches only the rows that select returned, so
// a key outside that filter is answered with "99" even when the table has it.
constexpr unsigned kSelLoc = Op52 | Op13 | Navega;

// clang-format off
constexpr Definicao kMembros[] = {
    // ---- TKvmCad: employee register ---------------------------------------------------------
    {.membro = KvcCad, .nome = "acessa_KvcCad", .dataset = "kvccad",
     .chaves = {"CODEMP", "CODCAD"}, .localiza = "CODEMP;CODCAD",
     .selectPadrao = "Select * from KVCCAD Order By CODEMP,CODCAD", .operacoes = kSel,
     .base = "Select * from KVCCAD", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, " And   ", "CODCAD="}},
     .ordem = " Order by CODEMP,CODCAD"},
    {.membro = KvcCad2, .nome = "acessa_KvcCad2", .dataset = "kvccad2",
     .chaves = {"CODEMP", "CODCAD", "ANOMES", "CODFOL"}, .localiza = "CODEMP;CODCAD;ANOMES;CODFOL",
     .selectPadrao = "Select * from KVCCAD2 Order By CODEMP,CODCAD,ANOMES,CODFOL",
     .operacoes = Op16 | Navega, .vigencia = Vigencia::FolhaOpcional,
     .selectVigencia = "Select * from KVCCAD2 Where (CODEMP=?) AND (CODCAD=?) Order By CODEMP,CODCAD,ANOMES,CODFOL"},
    {.membro = kvcFun, .nome = "acessa_kvcFun", .dataset = "kvcfun",
     .chaves = {"CODEMP", "CODCAD", "ANOMES", "CODFOL"}, .localiza = "CODEMP;CODCAD;ANOMES;CODFOL",
     .selectPadrao = "Select * from KVCFUN Order By CODEMP,CODCAD,ANOMES,CODFOL",
     .operacoes = kSelLoc | Op16, .base = "Select * from KVCFUN", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD,ANOMES,CODFOL", .vigencia = Vigencia::PulaFolha,
     .selectVigencia = "Select * from KVCFUN Where (CODEMP=?) AND (CODCAD=?) Order By CODEMP,CODCAD,ANOMES,CODFOL"},
    {.membro = KvcLot, .nome = "acessa_KvcLot", .dataset = "kvclot",
     .chaves = {"CODEMP", "CODCAD", "ANOMES", "CODFOL"}, .localiza = "CODEMP;CODCAD;ANOMES;CODFOL",
     .selectPadrao = "Select * from KVCLOT Order By CODEMP,CODCAD,ANOMES,CODFOL",
     .operacoes = kSelLoc | Op16, .base = "Select * from KVCLOT", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD,ANOMES,CODFOL", .vigencia = Vigencia::PulaFolha,
     .selectVigencia = "Select * from KVCLOT Where (CODEMP=?) AND (CODCAD=?) Order By CODEMP,CODCAD,ANOMES,CODFOL"},
    {.membro = KvcSal, .nome = "acessa_KvcSal", .dataset = "kvcsal",
     .chaves = {"CODEMP", "CODCAD", "ANOMES", "CODFOL"}, .localiza = "CODEMP;CODCAD;ANOMES;CODFOL",
     .selectPadrao = "Select * from KVCSAL Order By CODEMP,CODCAD,ANOMES,CODFOL",
     .operacoes = kSelLoc | Op16, .base = "Select * from KVCSAL", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD,ANOMES,CODFOL", .vigencia = Vigencia::PulaFolha,
     .selectVigencia = "Select * from KVCSAL Where (CODEMP=?) AND (CODCAD=?) Order By CODEMP,CODCAD,ANOMES,CODFOL"},
    {.membro = KvcDoc, .nome = "acessa_KvcDoc", .dataset = "kvcdoc",
     .chaves = {"CODEMP", "CODCAD"}, .localiza = "CODEMP;CODCAD",
     .selectPadrao = "Select * from KVCDOC Order By CODEMP,CODCAD", .operacoes = kSel,
     .base = "Select * from KVCDOC", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD", .mensagem = "- KvcDoc"},
    {.membro = KvcEnd, .nome = "acessa_KvcEnd", .dataset = "kvcend",
     .chaves = {"CODEMP", "CODCAD"}, .localiza = "CODEMP;CODCAD",
     .selectPadrao = "Select * from KVCEND Order By CODEMP,CODCAD", .operacoes = kSel,
     .base = "Select * from KVCEND", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD", .mensagem = "- KvcEnd"},
    {.membro = KvcNat, .nome = "acessa_KvcNat", .dataset = "kvcnat",
     .chaves = {"CODEMP", "CODCAD"}, .localiza = "CODEMP;CODCAD",
     .selectPadrao = "select * from KVCNAT", .operacoes = kSel,
     .base = "Select * from KVCNAT", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD", .mensagem = "- KvcNat"},
    {.membro = KvcCjg, .nome = "acessa_KvcCjg", .dataset = "kvccjg",
     .chaves = {"CODEMP", "CODCAD", "SEQUEN"}, .localiza = "CODEMP;CODCAD;SEQUEN",
     .selectPadrao = "Select * from KVCCJG Order By CODEMP,CODCAD,SEQUEN", .operacoes = kSel,
     .base = "Select * from KVCCJG", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}, {2, kAnd, "SEQUEN="}},
     .ordem = " Order By CODEMP,CODCAD,SEQUEN", .selecaoNaUltima = true,
     .mensagem = "- KvcCjg"},
    {.membro = KvcDep, .nome = "acessa_KvcDep", .dataset = "kvcdep",
     .chaves = {"CODEMP", "CODCAD", "SEQUEN"}, .localiza = "CODEMP;CODCAD;SEQUEN",
     .selectPadrao = "Select * from KVCDEP Order By CODEMP,CODCAD,SEQUEN", .operacoes = kSelLoc,
     .base = "Select * from KVCDEP", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, " AND   ", "CODCAD="}},
     .ordem = " Order by CODEMP,CODCAD,SEQUEN", .mensagem = "- KvcDep"},
    {.membro = KvcExp, .nome = "acessa_KvcExp", .dataset = "kvcexp",
     .chaves = {"CODEMP", "CODCAD", "SEQUEN"}, .localiza = "CODEMP;CODCAD;SEQUEN",
     .selectPadrao = "Select * from KVCEXP Order By CODEMP,CODCAD,SEQUEN", .operacoes = kSel,
     .base = "Select * from KVCEXP", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD,SEQUEN", .mensagem = "- KvcExp"},
    {.membro = KvcAfa, .nome = "acessa_KvcAfa", .dataset = "kvcafa",
     .chaves = {"CODEMP", "CODCAD", "SEQUEN"}, .localiza = "CODEMP;CODCAD;SEQUEN",
     .selectPadrao = "Select * from KVCAFA Order By CODEMP,CODCAD,SEQUEN", .operacoes = kSelLoc,
     .base = "Select * from KVCAFA", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD,SEQUEN", .mensagem = "- KvcAfa"},
    {.membro = KvcAfa2, .nome = "acessa_KvcAfa2", .dataset = "kvcafa2",
     .chaves = {"CODEMP", "CODCAD", "SEQUEN"}, .localiza = "CODEMP;CODCAD;SEQUEN",
     .selectPadrao = "Select * from KVCAFA2 Order By CODEMP,CODCAD,SEQUEN", .operacoes = kSelLoc,
     .base = "Select * from KVCAFA2", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD,SEQUEN", .mensagem = "- KvcAfa2"},
    {.membro = KvcFer, .nome = "acessa_KvcFer", .dataset = "kvcfer",
     .chaves = {"CODEMP", "CODCAD", "ANOREF", "SEQUEN"}, .localiza = "CODEMP;CODCAD;ANOREF;SEQUEN",
     .selectPadrao = "Select * from KVCFER Order By CODEMP,CODCAD, ANOREF, SEQUEN",
     .operacoes = kSelLoc, .base = "Select * from KVCFER", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}, {2, kAnd, "ANOREF=", VaziaOu0000},
                   {3, kAnd, "SEQUEN=", VaziaOu0000}},
     .ordem = " Order By CODEMP,CODCAD,ANOREF,SEQUEN", .mensagem = "- KvcFer"},
    {.membro = KvcSin, .nome = "acessa_KvcSin", .dataset = "kvcsin",
     .chaves = {"CODEMP", "CODCAD", "ANOMES", "CODFOL", "CODVER"},
     .localiza = "CODEMP;CODCAD;ANOMES;CODFOL;CODVER",
     .selectPadrao = "Select * from KVCSIN Order By CODEMP,CODCAD,ANOMES,CODFOL,CODVER",
     .operacoes = kSelLoc, .base = "Select * from KVCSIN", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD,ANOMES,CODFOL,CODVER"},
    {.membro = KvcRes, .nome = "acessa_KvcRes", .dataset = "kvcres",
     .chaves = {"CODEMP", "CODCAD", "ANOMES", "CODFOL"}, .localiza = "CODEMP;CODCAD;ANOMES;CODFOL",
     .selectPadrao = "Select * from KVCRES Order By CODEMP,CODCAD,ANOMES,CODFOL",
     .operacoes = kSelLoc, .base = "Select * from KVCRES", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}, {2, kAnd, "ANOMES="},
                   {3, kAnd, "CODFOL="}},
     .ordem = " Order By CODEMP,CODCAD,ANOMES,CODFOL", .mensagem = "- KvcRes"},
    {.membro = KvcGPS, .nome = "acessa_KvcGPS", .dataset = "kvcgps",
     .chaves = {"CODEMP", "CODCAD", "ANOMES", "CODFOL"}, .localiza = "CODEMP;CODCAD;ANOMES;CODFOL",
     .selectPadrao = "Select * from KVCGPS Order By CODEMP,CODCAD,ANOMES,CODFOL",
     .operacoes = kSelLoc, .base = "Select * from KVCGPS", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}},
     .ordem = " Order By CODEMP,CODCAD,ANOMES,CODFOL"},

    // ---- TKvmMov: monthly movements ---------------------------------------------------------
    // Movement members: 41 stops at EOF without answering, 43/44 never answer, 52 answers
    // "OK" whatever it found (KVMSFP and KVMPIS not even that).
    {.membro = kvmmst, .nome = "acessa_kvmmst", .dataset = "kvmmst",
     .chaves = {"CODEMP", "ANOMES", "CODFOL", "CODTOM"}, .localiza = "CODEMP;ANOMES;CODFOL;CODTOM",
     .selectPadrao = "Select * from KVMMST Order By CODEMP,ANOMES,CODFOL,CODTOM",
     .tipo = Tipo::Movimento, .operacoes = kSelLoc, .respostaExtremos = Resposta::Inalterada,
     .respostaSelecao = Resposta::SempreOK,
     // Running connector: " WHERE " opens, " AND " joins.
     .base = "Select * from KVMMST ", .abertura = " WHERE ",
     .clausulas = {{0, " AND ", "CODEMP="}, {1, " AND ", " ANOMES="}, {2, " AND ", " CODFOL="},
                   {3, " AND ", " CODTOM="}},
     .ordem = " Order By CODEMP,ANOMES,CODFOL,CODTOM", .fechaRestauraPadrao = true},
    {.membro = kvmfin, .nome = "acessa_kvmfin", .dataset = "kvmfin",
     .chaves = {"CODEMP", "CODCAD", "ANOMES", "CODFOL", "CODTOM", "ANOFER", "SEQFER", "SEQUEN",
                "CODVER"},
     .localiza = "CODVER", .localizaPercorrendo = true,
     .selectPadrao = "Select * from KVMFIN Order By CODEMP,CODCAD,CODTOM,ANOMES,CODFOL,SEQUEN",
     .tipo = Tipo::Movimento, .operacoes = kSelLoc, .respostaExtremos = Resposta::Inalterada,
     .respostaSelecao = Resposta::SempreOK,
     .base = "Select * From KVMFIN", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP=", Nunca}, {1, " And   ", "CODCAD="},
                   {2, " And   ", "ANOMES="}, {3, " And   ", "CODFOL="},
                   {4, " And   ", "CODTOM="}, {5, " And   ", "ANOFER=", VaziaOu0000},
                   {6, " And   ", "SEQFER=", VaziaOu00}},
     .ordem = " Order By CODEMP,CODCAD,ANOMES,CODFOL,CODTOM,ANOFER,SEQFER,CODVER,SEQUEN"},
    {.membro = kvmbss, .nome = "acessa_kvmbss", .dataset = "kvmbss",
     .chaves = {"CODEMP", "CODCAD", "ANOMES", "CODFOL", "CODTOM", "ANOFER", "SEQFER"},
     .localiza = "CODEMP;CODCAD;ANOMES;CODFOL;CODTOM;ANOFER;SEQFER",
     .selectPadrao = "Select * from KVMBSS", .tipo = Tipo::Movimento, .operacoes = kSel,
     .respostaExtremos = Resposta::Inalterada, .respostaSelecao = Resposta::SempreOK,
     .base = "Select * from KVMBSS", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP=", Nunca}, {1, " And   ", "CODCAD="},
                   {2, " And   ", "ANOMES="}, {3, " And   ", "CODFOL="},
                   {4, " And   ", "CODTOM="}, {5, " And   ", "ANOFER=", VaziaOu0000},
                   {6, " And   ", "SEQFER=", VaziaOu00}},
     .ordem = " Order By CODEMP,CODCAD,ANOMES,CODFOL,CODTOM,ANOFER"},
    {.membro = KvmPrv, .nome = "acessa_KvmPrv", .dataset = "kvmprv",
     .chaves = {"CODEMP", "CODCAD", "ANOMES"}, .localiza = "CODEMP;CODCAD;ANOMES",
     .selectPadrao = "Select * from KVMPRV Order By  CODEMP,CODCAD,ANOMES", .operacoes = kSel,
     .base = "Select * from KVMPRV", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}, {1, kAnd, "CODCAD="}, {2, kAnd, "ANOMES="}},
     .ordem = " Order By CODEMP,CODCAD,ANOMES", .mensagem = "- KvmPrv"},
    {.membro = kvmgps, .nome = "acessa_kvmgps", .dataset = "kvmgps",
     .chaves = {"CODEMP", "CODNIV", "ANOMES", "CODFOL", "CODTOM"},
     .localiza = "CODEMP;CODNIV;ANOMES;CODFOL;CODTOM",
     .selectPadrao = "Select * from KVMGPS Order By CODEMP,ANOMES,CODFOL,CODTOM",
     .tipo = Tipo::Movimento, .operacoes = kSel, .respostaExtremos = Resposta::Inalterada,
     .respostaSelecao = Resposta::SempreOK,
     // Running connector: " Where" opens, " AND" joins.
     .base = "Select * from KVMGPS", .abertura = " Where",
     .clausulas = {{0, " AND", " CODEMP="}, {1, " AND", " CODNIV="}, {2, " AND", " ANOMES="},
                   {3, " AND", " CODFOL="}, {4, " AND", " CODTOM="}},
     .ordem = " Order By CODEMP,CODNIV,ANOMES,CODFOL,CODTOM"},
    {.membro = kvmgps2, .nome = "acessa_kvmgps2", .dataset = "kvmgps2",
     .chaves = {"CODEMP", "CODNIV", "ANOMES", "CODFOL", "CODTOM"},
     .localiza = "CODEMP;CODNIV;ANOMES;CODFOL;CODTOM",
     .selectPadrao = "Select * from KVMGPS2 Order By CODEMP,ANOMES,CODFOL,CODTOM",
     .tipo = Tipo::Movimento, .operacoes = kSel, .respostaExtremos = Resposta::Inalterada,
     .respostaSelecao = Resposta::SempreOK,
     .base = "Select * from KVMGPS2", .abertura = " Where",
     .clausulas = {{0, " AND", " CODEMP="}, {1, " AND", " CODNIV="}, {2, " AND", " ANOMES="},
                   {3, " AND", " CODFOL="}, {4, " AND", " CODTOM="}},
     .ordem = " Order By CODEMP,CODNIV,ANOMES,CODFOL,CODTOM"},
    {.membro = kvmsfp, .nome = "acessa_kvmsfp", .dataset = "kvmsfp",
     .chaves = {"CODEMP", "CODNIV", "ANOMES", "CODFOL", "CODTOM"},
     .localiza = "CODEMP;CODNIV;ANOMES;CODFOL;CODTOM",
     .selectPadrao = "Select * from KVMSFP Order By CODEMP,ANOMES,CODFOL,CODTOM",
     .tipo = Tipo::Movimento, .operacoes = kSel, .respostaExtremos = Resposta::Inalterada,
     .respostaSelecao = Resposta::Inalterada,
     .base = "Select * from KVMSFP", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP=", Nunca}, {1, " And   ", "CODNIV="},
                   {2, " And   ", "ANOMES="}, {3, " And   ", "CODFOL="},
                   {4, " And   ", "CODTOM="}},
     .ordem = " Order By CODEMP,CODNIV,ANOMES,CODFOL,CODTOM"},
    {.membro = kvmpis, .nome = "acessa_kvmpis", .dataset = "kvmpis",
     .chaves = {"CODEMP", "CODNIV", "ANOMES", "CODFOL", "CODTOM"},
     .localiza = "CODEMP;CODNIV;ANOMES;CODFOL;CODTOM",
     .selectPadrao = "Select * from KVMPIS Order By CODEMP,ANOMES,CODFOL",
     .tipo = Tipo::Movimento, .operacoes = kSel, .respostaExtremos = Resposta::Inalterada,
     .respostaSelecao = Resposta::Inalterada,
     .base = "Select * from KVMPIS", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP=", Nunca}, {1, " And   ", "CODNIV="},
                   {2, " And   ", "ANOMES="}, {3, " And   ", "CODFOL="},
                   {4, " And   ", "CODTOM="}},
     .ordem = " Order By CODEMP,CODNIV,ANOMES,CODFOL,CODTOM"},

    // ---- TKvmTab: reference tables (43/44 always answer "OK") -------------------------------
    {.membro = kvtfol2, .nome = "acessa_kvtfol2", .dataset = "kvtfol2",
     .chaves = {"CODFOL", "MESREF"}, .localiza = "CODFOL;MESREF",
     .selectPadrao = "Select * from KVTFOL Order By CODFOL,MESREF", .operacoes = Op13 | Navega,
     .respostaExtremos = Resposta::SempreOK, .mensagem = " - KvtFol2", .padraoChave2 = "00"},
    {.membro = kvtfre, .nome = "acessa_kvtfre", .dataset = "kvtfre",
     .chaves = {"TABJOR", "CODFRE"}, .localiza = "TABJOR;CODFRE",
     .selectPadrao = "Select * from KVTFRE Order By TABJOR,CODFRE", .operacoes = Op13 | Navega,
     .respostaExtremos = Resposta::SempreOK, .mensagem = " - kvtfre"},
    {.membro = kvtcrg, .nome = "acessa_kvtcrg", .dataset = "kvtcrg",
     .chaves = {"TABCRG", "CODCRG"}, .localiza = "TABCRG;CODCRG",
     .selectPadrao = "Select * from KVTCRG Order By TABCRG,CODCRG", .operacoes = Op13 | Navega,
     .respostaExtremos = Resposta::SempreOK, .mensagem = " - kvtcrg"},
    {.membro = kvtemp, .nome = "acessa_kvtemp", .dataset = "kvtemp",
     .chaves = {"CODEMP"}, .localiza = "CODEMP",
     .selectPadrao = "Select * from KVTEMP Order By CODEMP", .operacoes = kSelLoc,
     .respostaExtremos = Resposta::SempreOK, .base = "Select * from KVTEMP", .abertura = kWhere,
     .clausulas = {{0, "", "CODEMP="}}, .ordem = " Order by CODEMP", .mensagem = " - KvtEmp"},
    {.membro = kvtemp2, .nome = "acessa_kvtemp2", .dataset = "kvtemp2",
     .chaves = {"CODEMP", "ANOMES"}, .localiza = "CODEMP;ANOMES",
     .selectPadrao = "Select * from KVTEMP2 Order By CODEMP,ANOMES", .operacoes = Op16 | Navega,
     .respostaExtremos = Resposta::SempreOK, .vigencia = Vigencia::DuasChaves,
     .selectVigencia = "Select * from KVTEMP2 Where CODEMP=? Order By CODEMP,ANOMES",
     .mensagem = " - KvtEmp2"},

    // ---- TKvmdad: code lists of the parameter database --------------------------------------
    {.membro = kvtpar, .nome = "acessa_kvtpar", .dataset = "kvtpar",
     .chaves = {"IDENTI", "CODIGO"}, .localiza = "IDENTI;CODIGO",
     .selectPadrao = "Select * from KVTPAR Order By IDENTI,CODIGO", .operacoes = kSelLoc,
     .respostaExtremos = Resposta::Inalterada, .respostaSelecao = Resposta::SempreOK,
     .base = "Select * from KVTPAR", .abertura = kWhere,
     .clausulas = {{0, "", "IDENTI=", Nunca}}, .ordem = " Order By IDENTI,CODIGO"},
};
// clang-format on

constexpr bool TabelaEmOrdem() {
    // Def indexes the table directly with the enum value, so the number of entries and the place
    // of each one must match Membro. An entry too many or too few is caught here, before positions
    // are compared.
    if (std::size(kMembros) != kQuantidadeMembros) return false;
    for (std::size_t i = 0; i < std::size(kMembros); ++i) {
        // Two swapped entries would keep the count right yet hand one member's selects to the
        // other's dataset; this comparison finds them.
        if (static_cast<std::size_t>(kMembros[i].membro) != i) return false;
    }
    return true;
}
static_assert(TabelaEmOrdem(), "member table out of step with Membro");

// A member's clauses take keys it has, and 52 and 16 have their select texts.
constexpr bool TabelaCoerente() {
    for (const Definicao& d : kMembros) {
        const std::size_t n = d.QuantidadeChaves();
        for (const Clausula& c : d.clausulas) {
            // Slots without a column are unused and are skipped. For the others the sign is tested
            // before the cast, since a negative index would turn into a huge unsigned one. KvcCad
            // has two keys, so its clauses may name key 0 or 1, and 2 would stop the build.
            if (!c.coluna.empty() && (c.chave < 0 || static_cast<std::size_t>(c.chave) >= n))
                return false;
        }
        if ((d.operacoes & Op52) && d.base.empty()) return false;
        // Operation 16 needs both a search rule and a reload text. Executa sends every rule other
        // than DuasChaves to the employee search, so a member left at Nenhuma would be handled as
        // an employee table.
        if ((d.operacoes & Op16) && (d.vigencia == Vigencia::Nenhuma || d.selectVigencia.empty()))
            return false;
    }
    return true;
}
static_assert(TabelaCoerente(), "member table: clause keys or select texts missing");

constexpr const char* kOK = "OK";
// The answer for "not found" or "no more rows". Callers compare these texts, so they are part of
// the contract and not just display values.
constexpr const char* k99 = "99";

// Decides whether a key is left out of the filter, which widens the select to all values of that
// column. For KvcFer an ANOREF of "0000" counts as not given, just like an empty one; under Vazia
// the same "0000" would be searched for literally. Nunca keeps the clause even for an empty key,
// so the select then asks for rows whose column equals ''.
bool Omite(Omissao o, std::string_view v) {
    switch (o) {
        case Vazia:
            return v.empty();
        case VaziaOu0000:
            return v.empty() || v == "0000";
        case VaziaOu00:
            return v.empty() || v == "00";
        case Nunca:
            return false;
    }
    // Reached only by a value outside the enum; the clause is then kept, so the filter does not
    // silently become wider.
    return false;
}

bool Folha34ou35(std::string_view codfol) {
    // Compared as exact text: "034" or "34 " would not count as one of the two codes.
    return codfol == "34" || codfol == "35";
}

// Closes the cursor, sets the new select and reads it.
void Recarrega(Dataset& ds, std::string sql) {
    ds.Close();
    ds.CommandText = std::move(sql);
    ds.abre();
}

// The op 16 reload select: each '?' of the text becomes the next key as a literal.
std::string SelectVigencia(const Definicao& d, const std::vector<std::string>& k) {
    std::string s;
    std::size_t proxima = 0;
    for (const char c : d.selectVigencia) {
        if (c == '?') {
            // Keys are taken from the left, one per '?', and those left over are ignored: the
            // employee texts have two marks and receive four keys, so only CODEMP and CODCAD are
            // used. Keys "01" and "000123" give "(CODEMP='01') AND (CODCAD='000123')". A '?'
            // inside a key is not replaced again because the loop reads only the original text.
            // More marks than keys makes at() throw.
            s += Literal(k.at(proxima++));
        } else {
            s += c;
        }
    }
    return s;
}

// Reloads the owner's rows unless the cursor holds them already: its current row is the
// owner's, or it came empty from this very select (an owner without rows is read once too).
void CarregaDono(const Definicao& d, Dataset& ds, const std::vector<std::string>& k,
                 std::size_t colunasDono) {
    std::string sql = SelectVigencia(d, k);
    if (ds.Active()) {
        const Cursor& c = ds.cursor;
        bool mesmo;
        if (c.Vazio()) {
            // An empty cursor has no row that could tell whose it is, so the select text decides.
            // Without this case an owner with no rows would be read from the database again on
            // every call.
            mesmo = ds.CommandText == sql;
        } else {
            mesmo = true;
            // The leading keys identify the owner: two for employee tables (CODEMP, CODCAD), one
            // for the company table (CODEMP). Only the current row is looked at, so the cursor may
            // also hold other owners, for instance after the standard select; the searches below
            // therefore check that they stay with the right one.
            for (std::size_t i = 0; i < colunasDono; ++i)
                mesmo = mesmo && c.Campo(d.chaves[i]) == k[i];
        }
        if (mesmo) return;
    }
    Recarrega(ds, std::move(sql));
    ds.cursor.First();
}

// Employee tables, one version per employee, period and payroll.
void VigenciaFuncionario(const Definicao& d, Dataset& ds, const std::vector<std::string>& k,
                         std::string& result) {
    // Picks the version in force: the wanted period if there is one, otherwise the one before it,
    // otherwise the employee's earliest. With versions 202301 and 202306, a request for 202304
    // lands on 202306 and steps back to 202301, while 202212 ends on 202301 although that is later
    // than the period asked for.
    CarregaDono(d, ds, k, 2);
    Cursor& c = ds.cursor;
    const std::string& CODCAD = k[1];
    const std::string& ANOMES = k[2];
    const std::string& CODFOL = k[3];
    auto cad = [&c]() -> const std::string& { return c.Campo("CODCAD"); };
    auto mes = [&c]() -> const std::string& { return c.Campo("ANOMES"); };
    auto fol = [&c]() -> const std::string& { return c.Campo("CODFOL"); };

    const bool opcional = d.vigencia == Vigencia::FolhaOpcional;
    // The row in hand already answers: nothing to search.
    if (!c.Vazio() && cad() == CODCAD && mes() == ANOMES &&
        ((opcional && CODFOL.empty()) || fol() == CODFOL)) {
        result = kOK;
        return;
    }
    c.FindNearest({"CODEMP", "CODCAD", "ANOMES", "CODFOL"}, k);
    if (opcional) {
        if (cad() > CODCAD) {
            // The search ran past the employee, so the row before is the candidate for his last
            // version. If it is not his either, the final test answers "99".
            c.Prior();
        } else if (mes() > ANOMES) {
            c.Prior();
            if (cad() < CODCAD) {
                // The step back left the employee, meaning that he has no earlier version; going
                // forward again returns to his first one.
                c.Next();
            } else if (!CODFOL.empty() && fol() > CODFOL) {
                // Within the earlier period the payroll may still be too high. With rows
                // 202303/"11", 202303/"20" and 202306/"11", a request for 202304/"11" steps back
                // to 202303/"20" and from there to 202303/"11". Just one such step is made. An
                // empty CODFOL skips it and accepts whichever payroll comes last.
                c.Prior();
                if (cad() < CODCAD) c.Next();
            }
        }
    } else {
        // Payrolls 34 and 35 are passed over when stepping back for another payroll, but not when
        // one of them is itself requested. With rows 202311/"11", 202311/"34" and 202401/"11", a
        // request for 202312/"11" steps back to "34" and on to 202311/"11"; a request for
        // 202312/"34" stays on 202311/"34". A landing inside the wanted period makes no step back,
        // so nothing is passed over there.
        const bool especial = Folha34ou35(CODFOL);
        if (cad() > CODCAD) {
            c.Prior();
            if (!especial) Pula_Folha(c, CODCAD);
        } else if (mes() > ANOMES) {
            c.Prior();
            if (!especial) {
                // Pula_Folha goes forward again by itself when the step back reached an earlier
                // employee; the special payrolls do not call it and need their own test below.
                Pula_Folha(c, CODCAD);
            } else if (cad() < CODCAD) {
                c.Next();
            }
        }
    }
    // The answer says only that the row belongs to the employee, not that its period or payroll is
    // the one requested. Callers that need an exact match have to compare ANOMES and CODFOL
    // themselves.
    result = !c.Vazio() && cad() == CODCAD ? kOK : k99;
}

// Company table, one version per company and period.
void VigenciaEmpresa(const Definicao& d, Dataset& ds, const std::vector<std::string>& k,
                     std::string& result) {
    // The same search as for employees with one owner column and no payroll: the wanted period,
    // else the one before, else the company's first. For versions 202301 and 202306, period 202304
    // gives 202301 and period 202201 gives 202301 too.
    CarregaDono(d, ds, k, 1);
    Cursor& c = ds.cursor;
    const std::string& CODEMP = k[0];
    const std::string& ANOMES = k[1];
    auto emp = [&c]() -> const std::string& { return c.Campo("CODEMP"); };
    auto mes = [&c]() -> const std::string& { return c.Campo("ANOMES"); };

    if (!c.Vazio() && emp() == CODEMP && mes() == ANOMES) {
        result = kOK;
        return;
    }
    c.FindNearest({"CODEMP", "ANOMES"}, k);
    if (emp() > CODEMP) {
        c.Prior();
    } else if (mes() > ANOMES) {
        c.Prior();
        // The row before belongs to an earlier company, so the first version of the wanted one,
        // just left, is taken back.
        if (emp() < CODEMP) c.Next();
    }
    result = !c.Vazio() && emp() == CODEMP ? kOK : k99;
}

void Localiza(const Definicao& d, Dataset& ds, const std::vector<std::string>& k,
              std::string& result) {
    Cursor& c = ds.cursor;
    // Key of each column of the locate list, by name.
    auto chaveDe = [&](std::string_view coluna) -> const std::string& {
        for (std::size_t i = 0; i < k.size(); ++i)
            if (d.chaves[i] == coluna) return k[i];
        // A name in the locate list that is not among the member's keys is a mistake in the table.
        // The compile-time checks do not cover the locate list, so it shows up here, on the first
        // locate of that member.
        throw std::logic_error(std::string(d.nome) + ": " + std::string(coluna) + " is no key");
    };
    bool achou = false;
    if (d.localizaPercorrendo) {
        // Only the key named in the locate list takes part: for kvmfin that is CODVER, and the
        // other eight keys are ignored. They had their effect in the preceding 52, whose rows are
        // walked from the first one until the value matches.
        const std::string& valor = chaveDe(d.localiza);
        c.First();
        while (!c.Eof()) {
            if (c.Campo(d.localiza) == valor) {
                achou = true;
                break;
            }
            c.Next();
        }
    } else {
        std::vector<std::string> colunas, valores;
        std::string_view lista = d.localiza;
        while (!lista.empty()) {
            const std::size_t p = lista.find(';');
            // Splits the list at each semicolon and keeps names and values in step:
            // "IDENTI;CODIGO" gives two columns and the two keys of the same names. For the last
            // name there is no semicolon, and substr with npos takes the rest.
            colunas.emplace_back(lista.substr(0, p));
            valores.push_back(chaveDe(colunas.back()));
            // The npos test ends the loop: npos + 1 wraps round to 0, and substr(0) would give
            // back the same last name for ever.
            lista = p == std::string_view::npos ? std::string_view{} : lista.substr(p + 1);
        }
        achou = c.Locate(colunas, valores);
    }
    result = achou ? kOK : k99;
}

void Responde(Resposta r, const Cursor& c, std::string& result) {
    switch (r) {
        case Resposta::SeHaLinhas:
            result = c.Vazio() ? k99 : kOK;
            break;
        case Resposta::SempreOK:
            result = kOK;
            break;
        case Resposta::Inalterada:
            // The text the caller passed in stays, even one left from an earlier call. Operation
            // 52 on kvmsfp and kvmpis behaves this way, so emptiness has to be read from the
            // cursor.
            break;
    }
}

}  // namespace

const Definicao& Def(Membro m) {
    // No range check is needed for the named members, since the static_assert above proves that
    // each one has its entry at this position.
    return kMembros[static_cast<std::size_t>(m)];
}

std::string Literal(std::string_view valor) {
    std::string s = "'";
    for (const char c : valor) {
        // Doubling the quote keeps it inside the literal: D'AGUA becomes 'D''AGUA'. Key values
        // reach the select text only through this function, so new clauses must use it as well. An
        // empty value gives ''.
        if (c == '\'') s += '\'';
        s += c;
    }
    s += '\'';
    return s;
}

std::string Select_Filtrado(Membro m, const std::vector<std::string>& chaves) {
    const Definicao& d = Def(m);
    std::string s(d.base);
    bool algum = false;
    for (const Clausula& c : d.clausulas) {
        // The first slot without a column ends the list, so clauses must be filled from the front
        // without gaps.
        if (c.coluna.empty()) break;
        const std::string& valor = chaves.at(static_cast<std::size_t>(c.chave));
        // Keys "01", "000123", "0000" and "" on KvcFer leave two clauses: "Where CODEMP='01' and
        // CODCAD='000123'", followed by the order. The last two keys are dropped, which selects
        // every ANOREF and SEQUEN of that employee.
        if (Omite(c.omite, valor)) continue;
        // A clause that comes first opens the WHERE part even when keys before it were left
        // out, so the text stays valid SQL.
        s += algum ? c.ligacao : d.abertura;
        s += c.coluna;
        s += Literal(valor);
        algum = true;
    }
    // The order is added even when no clause was kept. An empty CODEMP on kvtemp gives "Select *
    // from KVTEMP Order by CODEMP", which reads the whole table.
    s += d.ordem;
    return s;
}

void Pula_Folha(Cursor& c, std::string_view CODCAD) {
    while (!c.Bof()) {
        // The walk back must not run into another employee's rows, so the owner is tested before
        // the payroll on each step.
        if (c.Campo("CODCAD") != CODCAD) break;
        if (!Folha34ou35(c.Campo("CODFOL"))) break;
        c.Prior();
    }
    if (c.Bof()) {
        c.Next();
    } else if (c.Campo("CODCAD") < CODCAD) {
        // The walk left the employee without finding another payroll, so it returns to his first
        // row, which may itself be a 34 or 35. A caller whose own step back had already left the
        // employee is brought back by the same line.
        c.Next();
    }
}

void Executa(Membro m, Dataset& ds, Mensagens& mensagens, short op,
             std::initializer_list<std::string_view> chaves, std::string& result) {
    const Definicao& d = Def(m);
    if (chaves.size() != d.QuantidadeChaves()) {
        // Keys are matched by position, so a wrong count would shift them onto other columns. It
        // is a mistake in the calling code and is thrown before the dataset is touched.
        throw std::logic_error(std::string(d.nome) + ": wrong number of keys");
    }
    if (!d.Atende(op)) {
        // An operation the member does not serve leaves result and cursor as they were. Members
        // with a text also report it: operation 13 on KvcDoc shows "13- KvcDoc". Those without one
        // ignore the call silently.
        if (!d.mensagem.empty())
            mensagens.Mostra_Mensagem(std::to_string(op) + std::string(d.mensagem));
        return;
    }
    std::vector<std::string> k(chaves.begin(), chaves.end());
    // Applied before any search, so that an empty second key and the default find the same row: an
    // empty MESREF on kvtfol2 is looked up as "00".
    if (!d.padraoChave2.empty() && k.size() > 1 && k[1].empty()) k[1] = d.padraoChave2;

    // Nothing is ever pending on these cursors (the agent only reads), so "cancel pending"
    // has nothing to do.
    switch (op) {
        case kSeleciona: {
            // Operation 52 always reads again, even for the same keys, so it also serves to
            // refresh the rows.
            Recarrega(ds, Select_Filtrado(m, k));
            // KvcCjg is ordered by SEQUEN within the employee, so when no SEQUEN is given the
            // cursor ends on the highest one.
            if (d.selecaoNaUltima) {
                ds.cursor.Last();
            } else {
                ds.cursor.First();
            }
            Responde(d.respostaSelecao, ds.cursor, result);
            return;
        }
        case kVigente:
            // The key vector differs by rule: two keys for the company table and four for the
            // employee tables. The employee search reads k[3], so a two-key member must not reach
            // it.
            if (d.vigencia == Vigencia::DuasChaves) {
                VigenciaEmpresa(d, ds, k, result);
            } else {
                VigenciaFuncionario(d, ds, k, result);
            }
            return;
        default:
            break;
    }

    // The remaining operations do not set a select of their own. They use the text left by the
    // last 52 or 16, or the standard one when neither has run.
    ds.abre();
    Cursor& c = ds.cursor;
    switch (op) {
        case kLocaliza:
            Localiza(d, ds, k, result);
            break;
        case kProximo:
            if (d.tipo == Tipo::Movimento) {
                if (c.Eof()) return;
                c.Next();
                // Answered without looking where the step ended, so "OK" may come with the cursor
                // already at its end. Loops over movement members must test Eof rather than the
                // answer.
                result = kOK;
            } else {
                c.Next();
                // Here the step that passes the last row is the one answered with "99", so a loop
                // can run on the answer alone.
                result = c.Eof() ? k99 : kOK;
            }
            break;
        case kPrimeiro:
        case kUltimo:
            // Only members that report whether there are rows stop here on an empty cursor. For
            // the others the move is made anyway and their fixed rule gives the answer, so the
            // reference tables say "OK" even when empty.
            if (d.respostaExtremos == Resposta::SeHaLinhas && c.Vazio()) {
                result = k99;
                return;
            }
            if (op == kPrimeiro) {
                c.First();
            } else {
                c.Last();
            }
            Responde(d.respostaExtremos, c, result);
            break;
        default:
            break;
    }
}

void Fecha(Membro m, Dataset& ds) {
    ds.Close();
    // Among the members only kvmmst asks for this. The others keep their last select, so opening
    // them again after Fecha reads the same filtered rows.
    if (Def(m).fechaRestauraPadrao) ds.CommandText = ds.SqlPadrao();
}

// Unlike Fecha, restores the standard select whatever the member's setting, so a filter from
// earlier work cannot carry over into the next open.
void Reinicia(Dataset& ds) {
    ds.Close();
    ds.CommandText = ds.SqlPadrao();
}

}  // namespace kv::acessos

namespace kv {

void Fecha_Cursores_Acessos(TKvmCad& cad, TKvmMov& mov, TKvmTab& tab, TKvmdad& dad) {
    cad.fecha_arquivos();
    mov.Fecha_Arquivos();
    tab.fecha_arquivos();
    // Of the datasets in TKvmdad only kvtpar is served by operation codes, so only it is reset
    // here; the change queue and the probe datasets stay as they are.
    acessos::Reinicia(dad.kvtpar);
}

}  // namespace kv
