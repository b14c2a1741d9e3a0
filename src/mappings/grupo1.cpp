/*
 * Copies the payroll's reference tables to the portal, one queue row at a time. Each table is
 * declared once as a map of key and other columns, and the subgroup list ties a queue code to its
 * map and its routine. Verifica_Grupo1 starts the shared group loop, which calls the routine with
 * the row's keys in Codigo1 and Codigo2. Plain tables go straight to TrataTabela; KVTFOL, KVTVER
 * and KVTESC have rules of their own and do the steps themselves: set the condition, check the
 * portal row, add the columns, write.
 */
#include "mappings/grupo1.h"

#include <array>
#include <vector>

#include "db/Kvddad.h"
#include "support/informacoes.h"
#include "support/xxuger.h"

namespace kv {

namespace {

using F = FonteColuna;

// Reads the source row in hand, so that row must have been found first. The comma comes only with
// a number: "RUA A" and "10" give "RUA A, 10", and no number gives "RUA A".
std::string EnderecoAgencia(const Exportacao& x) {
    std::string v = x.CampoVardelD("ENDERE");
    const std::string& numero = x.CampoVardelD("NUMERO");
    if (!numero.empty()) v += ", " + numero;
    return v;
}

// "SANTOS" and "SP" give "SANTOS-SP"; without a state the city stands alone, with no dash.
std::string CidadeEstado(const Exportacao& x) {
    std::string v = x.CampoVardelD("CIDADE");
    const std::string& estado = x.CampoVardelD("ESTADO");
    if (!estado.empty()) v += "-" + estado;
    return v;
}

// ---- the tables, each declared once ----

constexpr ColunaMapa ChavesFOL[] = {{"CODFOL"}};
constexpr ColunaMapa OutrasFOL[] = {{"DESCRI"}, {"LIBWEB"}};
// The payroll keeps a row per month (MESREF); the portal shows the definition, month "00".
constexpr MapaTabela KVTFOL{"KVTFOL", "KVTFOL", ChavesFOL, OutrasFOL, "MESREF", "00"};

// The date is part of the key, so the same table can hold many holidays. Trata_KVTFER supplies it
// already converted by Data_AAAAMMDD.
constexpr ColunaMapa ChavesFER[] = {{"TABFER"}, {"DATFER", nullptr, F::Data}};
constexpr ColunaMapa OutrasFER[] = {{"DESFER"}};
constexpr MapaTabela KVTFER{"KVTFER", "KVTFER", ChavesFER, OutrasFER};

constexpr ColunaMapa ChavesBCO[] = {{"CODBAN"}};
constexpr ColunaMapa OutrasBCO[] = {{"DESCRI"}};
constexpr MapaTabela KVTBCO{"KVTBCO", "KVTBCO", ChavesBCO, OutrasBCO};

constexpr ColunaMapa ChavesAGE[] = {{"CODBAN"}, {"CODAGE"}};
// ENDERE and CIDEST are composed by the functions above, each from two source columns, so they
// name no source column here.
constexpr ColunaMapa OutrasAGE[] = {{"DESCRI"},
                                    {"ENDERE", nullptr, F::Composta, EnderecoAgencia},
                                    {"BAIRRO"},
                                    {"CIDEST", nullptr, F::Composta, CidadeEstado}};
constexpr MapaTabela KVTAGE{"KVTAGE", "KVTAGE", ChavesAGE, OutrasAGE};

constexpr ColunaMapa ChavesCAU[] = {{"CODCAU"}};
constexpr ColunaMapa OutrasCAU[] = {{"DESCRI"}, {"TIPCAU"}};
constexpr MapaTabela KVTCAU{"KVTCAU", "KVTCAU", ChavesCAU, OutrasCAU};

constexpr ColunaMapa ChavesCRG[] = {{"TABCRG", nullptr, F::Texto}, {"CODCRG", nullptr, F::Texto}};
constexpr ColunaMapa OutrasCRG[] = {
    {"DESCRI", nullptr, F::Texto}, {"ABREVI", nullptr, F::Texto}, {"NUMCBO", nullptr, F::Texto}};
constexpr MapaTabela KVTCRG{"KVTCRG", "KVTCRG", ChavesCRG, OutrasCRG};

// The payroll names the scheme's table TABJOR.
constexpr ColunaMapa ChavesFRE[] = {{"TABFRE", "TABJOR", F::Texto}, {"CODFRE", nullptr, F::Texto}};
constexpr ColunaMapa OutrasFRE[] = {{"DESCRI", nullptr, F::Texto}, {"DESHR1", nullptr, F::Texto},
                                    {"DESHR2", nullptr, F::Texto}, {"TOTDIA", nullptr, F::Texto},
                                    {"TOTSEM", nullptr, F::Texto}, {"TOTMES", nullptr, F::Texto}};
constexpr MapaTabela KVTFRE{"KVTFRE", "KVTFRE", ChavesFRE, OutrasFRE};

constexpr ColunaMapa ChavesSIN[] = {{"CODSIN"}};
// The portal's description of a union is its RAZSOC in the payroll.
constexpr ColunaMapa OutrasSIN[] = {{"DESCRI", "RAZSOC", F::Texto}};
constexpr MapaTabela KVTSIN{"KVTSIN", "KVTSIN", ChavesSIN, OutrasSIN};

constexpr ColunaMapa ChavesSIN2[] = {{"CODSIN"}, {"CLASSE"}};
constexpr ColunaMapa OutrasSIN2[] = {{"DESCRI"}};
constexpr MapaTabela KVTSIN2{"KVTSIN2", "KVTSIN2", ChavesSIN2, OutrasSIN2};

constexpr ColunaMapa ChavesVER[] = {{"TABVER", nullptr, F::Texto}, {"CODVER", nullptr, F::Texto}};
// MOSTRA receives the payroll's LIBWEB, the same flag that Trata_KVTVER tests when it decides
// whether to export the item.
constexpr ColunaMapa OutrasVER[] = {
    {"NOMVER", nullptr, F::Texto}, {"MOSTRA", "LIBWEB", F::Texto}, {"GRURCT", nullptr, F::Texto}};
constexpr MapaTabela KVTVER{"KVTVER", "KVTVER", ChavesVER, OutrasVER};

// The client's identification: one row, from the parameter records (Trata_KVTESC).
constexpr MapaTabela KVTESC{"KVTESC", nullptr, {}, {}};

// ---- the subgroups, in queue order ----

using V = Exportacao::VarianteSubgrupo;

using SubgrupoGrupo1 = Exportacao::SubgrupoTabela<Grupo1>;

// The number is how many queue codes identify a row, which need not match the keys of the map: FOL
// counts 2 because its rows also carry a month, though the portal key is CODFOL alone.
constexpr SubgrupoGrupo1 Subgrupos[] = {
    {"FOL", "Folhas", 2, V::PorExcluiFila, &Grupo1::Trata_KVTFOL, KVTFOL},
    {"FER", "Feriados", 2, V::PorExcluiFila, &Grupo1::Trata_KVTFER, KVTFER},
    {"BCO", "Bancos", 1, V::PorExcluiFila, &Grupo1::Trata_KVTBCO, KVTBCO},
    {"AGE", "Agencias", 2, V::PorExcluiFila, &Grupo1::Trata_KVTAGE, KVTAGE},
    {"CAU", "Causas Rescisões", 1, V::PorExcluiFila, &Grupo1::Trata_KVTCAU, KVTCAU},
    {"CRG", "Cargos", 2, V::SempreExclui, &Grupo1::Trata_KVTCRG, KVTCRG},
    {"FRE", "Frequencias", 2, V::SempreExclui, &Grupo1::Trata_KVTFRE, KVTFRE},
    {"SIN", "Sindicatos", 1, V::PorExcluiFila, &Grupo1::Trata_KVTSIN, KVTSIN},
    {"CLA", "Classes Sindicais", 2, V::PorExcluiFila, &Grupo1::Trata_KVTSIN2, KVTSIN2},
    {"VER", "Verbas", 2, V::SoCodigo0000, &Grupo1::Trata_KVTVER, KVTVER},
    {"ESC", "Dados Cliente", 0, V::UmaLinha, &Grupo1::Trata_KVTESC, KVTESC},
};

}  // namespace

// The pointers stay valid because they lead into the static table. The loop must go by reference:
// a copy of the element would be gone after each turn.
std::vector<SubgrupoTabela> TabelasGrupo1() {
    std::vector<SubgrupoTabela> r;
    for (const auto& s : Subgrupos) r.push_back({s.Codigo, &s.Tabela});
    return r;
}

Grupo1::Grupo1(Exportacao& exportacao) : x_(exportacao), ctx_(exportacao.ctx) {
    std::vector<Exportacao::Subgrupo> despacho;
    // Each closure copies the member pointer but keeps `this`, so the object must stay at the
    // address where it was built for as long as grupo_ is used.
    for (const auto& s : Subgrupos)
        despacho.push_back(
            {s.Codigo, s.Titulo, s.Chaves, s.Variante, [this, t = s.Trata] { (this->*t)(); }});
    grupo_ = {"1",
              "Checando Parametros",
              "Atualizando Parametros",
              "Parametros",
              Exportacao::FaixaBarra::Linhas,
              Exportacao::FaixaBarra::Cem,
              std::move(despacho)};
}

void Grupo1::Verifica_Grupo1() {
    x_.Verifica_Grupo(grupo_);
}

void Grupo1::Trata_KVTFOL() {
    const std::string c1 = ctx_.Codigo1;
    x_.Inicializa_Variaveis_NET(KVTFOL.Tabela, CondicaoOrigem(KVTFOL, {c1}));
    x_.MostraRegistro("CODFOL " + c1);
    // Only the row for month "00" goes on. A row for month "05", for example, ends here, and the
    // portal keeps the definition it has.
    if (ctx_.Codigo2 != KVTFOL.ValorFixo) return;
    // A definition gone from the payroll goes from the portal by the payroll's condition,
    // which the portal's MESREF answers alike.
    if (!x_.Existe_Registro_VardelD(KVTFOL.Origem, ctx_.CondicaoWhere)) {
        x_.DELETE_NETtable();
        return;
    }
    // The portal keeps one row per payroll, without the month.
    x_.Inicializa_Variaveis_NET(KVTFOL.Tabela, CondicaoPortal(KVTFOL, {c1}));
    // CODFOL is added for a new row only; when the row exists, the condition already selects it
    // and just the other columns are set.
    if (x_.Checa_registro_KvNet() == Exportacao::Modo::Inclusao) x_.MontaColunas(KVTFOL.Chaves);
    x_.MontaColunas(KVTFOL.Outras);
    x_.GRAVA_NETtable();
}

void Grupo1::Trata_KVTFER() {
    const std::string c1 = ctx_.Codigo1, c2 = ctx_.Codigo2;
    // Without a date the key is incomplete, so the row ends before anything is looked up or
    // written.
    if (Data_Vazia(c2)) return;
    x_.TrataTabela(KVTFER, {c1, Data_AAAAMMDD(c2)}, "TABFER " + c1 + " / " + "DATFER " + c2);
}

void Grupo1::Trata_KVTBCO() {
    x_.TrataTabela(KVTBCO, {ctx_.Codigo1}, "CODBAN " + ctx_.Codigo1);
}

void Grupo1::Trata_KVTAGE() {
    // The values are matched to the key columns by position, so they must follow ChavesAGE: bank
    // first, then branch. Swapped, they would still compile but look for another row. The same
    // holds for the other tables with two keys.
    x_.TrataTabela(KVTAGE, {ctx_.Codigo1, ctx_.Codigo2},
                   "CODAGE " + ctx_.Codigo1 + "/" + ctx_.Codigo2);
}

void Grupo1::Trata_KVTCAU() {
    x_.TrataTabela(KVTCAU, {ctx_.Codigo1}, "CODCAU " + ctx_.Codigo1);
}

void Grupo1::Trata_KVTCRG() {
    x_.TrataTabela(KVTCRG, {ctx_.Codigo1, ctx_.Codigo2},
                   "TABCRG " + ctx_.Codigo1 + " / " + "CODCRG " + ctx_.Codigo2);
}

void Grupo1::Trata_KVTFRE() {
    x_.TrataTabela(KVTFRE, {ctx_.Codigo1, ctx_.Codigo2},
                   "TABFRE " + ctx_.Codigo1 + " / " + "CODFRE " + ctx_.Codigo2);
}

void Grupo1::Trata_KVTSIN() {
    x_.TrataTabela(KVTSIN, {ctx_.Codigo1}, "CODSIN " + ctx_.Codigo1);
}

void Grupo1::Trata_KVTSIN2() {
    x_.TrataTabela(KVTSIN2, {ctx_.Codigo1, ctx_.Codigo2},
                   "CLASSE " + ctx_.Codigo1 + "/" + ctx_.Codigo2);
}

// Does not use TrataTabela because a pay item found in the payroll may still have to leave the
// portal. The portal condition is set first, as the removal and the write both depend on it.
void Grupo1::Trata_KVTVER() {
    x_.Inicializa_Variaveis_NET(KVTVER.Tabela,
                                CondicaoPortal(KVTVER, {ctx_.Codigo1, ctx_.Codigo2}));
    x_.MostraRegistro("CODVER " + ctx_.Codigo1 + "/" + ctx_.Codigo2);
    // A pay item gone from the payroll, or one the portal does not show, is removed from the
    // portal only when it is there.
    auto removeSeHouver = [this] {
        if (x_.Checa_registro_KvNet() == Exportacao::Modo::Alteracao) x_.DELETE_NETtable();
    };
    if (!x_.Existe_Registro_VardelD(KVTVER.Origem,
                                    CondicaoOrigem(KVTVER, {ctx_.Codigo1, ctx_.Codigo2})))
        return removeSeHouver();
    static constexpr std::array<const char*, 4> TiposExportados{"P", "V", "D", "A"};
    const std::string& tipo = x_.CampoVardelD("TIPVER");
    // The item is exported when LIBWEB is "S" or when its type is one of the four listed. With
    // LIBWEB "N", type "P" is still written, with MOSTRA "N", while a type outside the list is
    // removed. These fields come from the source row that the existence test above has just found.
    bool exporta = x_.CampoVardelD("LIBWEB") == "S";
    for (const char* t : TiposExportados) exporta = exporta || tipo == t;
    if (!exporta) return removeSeHouver();
    if (x_.Checa_registro_KvNet() == Exportacao::Modo::Inclusao) x_.MontaColunas(KVTVER.Chaves);
    x_.MontaColunas(KVTVER.Outras);
    x_.GRAVA_NETtable();
}

void Grupo1::Trata_KVTESC() {
    // The table holds a single row, so no condition is needed.
    x_.Inicializa_Variaveis_NET(KVTESC.Tabela, {});
    x_.MostraRegistro({});
    // The answer is not used: the table has no key column to add for a new row.
    x_.Checa_registro_KvNet();
    TKvmdad& dad = x_.Kvmdad;
    dad.abre_kvwgerG();
    // Returns a copy, so a value is not changed when the next call moves the cursor. An identifier
    // that is not found gives an empty text, which is then written to its column. Usable only
    // while kvwgerG is open.
    auto inform = [&dad](const char* identi) {
        return dad.kvwgerG.cursor.Locate("IDENTI", {identi}) ? dad.kvwgerG.Campo("INFORM1")
                                                             : std::string();
    };
    // The client's name is one item, NOMCLI, inside the INFORM1 text, so ler_inform extracts it;
    // the e-mail columns take INFORM1 whole.
    x_.Monta_CmdSQL2(ler_inform(inform("SYSCLI1"), "NOMCLI"), "NOMESC");
    x_.Monta_CmdSQL2(inform("SYSEMA1"), "EMAIL1");
    x_.Monta_CmdSQL2(inform("SYSEMA2"), "EMAIL2");
    x_.Monta_CmdSQL2(inform("SYSEMA3"), "EMAIL3");
    // Closed only after the last value has been read, and before the write, which no longer needs
    // the parameters.
    dad.fecha_kvwgerG();
    x_.GRAVA_NETtable();
}

}  // namespace kv
