#include "mappings/grupo1.h"

#include <array>

#include "db/Kvddad.h"
#include "support/informacoes.h"
#include "support/xxuger.h"

namespace kv {

namespace {

using F = FonteColuna;

std::string EnderecoAgencia(const Exportacao& x) {
    std::string v = x.CampoVardelD("ENDERE");
    const std::string& numero = x.CampoVardelD("NUMERO");
    if (!numero.empty()) v += ", " + numero;
    return v;
}

std::string CidadeEstado(const Exportacao& x) {
    std::string v = x.CampoVardelD("CIDADE");
    const std::string& estado = x.CampoVardelD("ESTADO");
    if (!estado.empty()) v += "-" + estado;
    return v;
}

constexpr ColunaMapa ChavesFOL[] = {{"CODFOL"}};
constexpr ColunaMapa OutrasFOL[] = {{"DESCRI"}, {"LIBWEB"}};
constexpr ColunaMapa ChavesFER[] = {{"TABFER"}, {"DATFER"}};
constexpr ColunaMapa OutrasFER[] = {{"DESFER"}};
constexpr ColunaMapa ChavesBCO[] = {{"CODBAN"}};
constexpr ColunaMapa OutrasBCO[] = {{"DESCRI"}};
constexpr ColunaMapa ChavesAGE[] = {{"CODBAN"}, {"CODAGE"}};
constexpr ColunaMapa OutrasAGE[] = {{"DESCRI"},
                                    {"ENDERE", nullptr, F::Composta, EnderecoAgencia},
                                    {"BAIRRO"},
                                    {"CIDEST", nullptr, F::Composta, CidadeEstado}};
constexpr ColunaMapa ChavesCAU[] = {{"CODCAU"}};
constexpr ColunaMapa OutrasCAU[] = {{"DESCRI"}, {"TIPCAU"}};
constexpr ColunaMapa ChavesCRG[] = {{"TABCRG", nullptr, F::Texto}, {"CODCRG", nullptr, F::Texto}};
constexpr ColunaMapa OutrasCRG[] = {
    {"DESCRI", nullptr, F::Texto}, {"ABREVI", nullptr, F::Texto}, {"NUMCBO", nullptr, F::Texto}};
constexpr ColunaMapa ChavesFRE[] = {{"TABFRE", "TABJOR", F::Texto}, {"CODFRE", nullptr, F::Texto}};
constexpr ColunaMapa OutrasFRE[] = {{"DESCRI", nullptr, F::Texto}, {"DESHR1", nullptr, F::Texto},
                                    {"DESHR2", nullptr, F::Texto}, {"TOTDIA", nullptr, F::Texto},
                                    {"TOTSEM", nullptr, F::Texto}, {"TOTMES", nullptr, F::Texto}};
constexpr ColunaMapa ChavesSIN[] = {{"CODSIN"}};
constexpr ColunaMapa OutrasSIN[] = {{"DESCRI", "RAZSOC", F::Texto}};
constexpr ColunaMapa ChavesSIN2[] = {{"CODSIN"}, {"CLASSE"}};
constexpr ColunaMapa OutrasSIN2[] = {{"DESCRI"}};
constexpr ColunaMapa ChavesVER[] = {{"TABVER", nullptr, F::Texto}, {"CODVER", nullptr, F::Texto}};
constexpr ColunaMapa OutrasVER[] = {
    {"NOMVER", nullptr, F::Texto}, {"MOSTRA", "LIBWEB", F::Texto}, {"GRURCT", nullptr, F::Texto}};

constexpr MapaTabela KVTFOL{"KVTFOL", ChavesFOL, OutrasFOL};
constexpr MapaTabela KVTFER{"KVTFER", ChavesFER, OutrasFER};
constexpr MapaTabela KVTBCO{"KVTBCO", ChavesBCO, OutrasBCO};
constexpr MapaTabela KVTAGE{"KVTAGE", ChavesAGE, OutrasAGE};
constexpr MapaTabela KVTCAU{"KVTCAU", ChavesCAU, OutrasCAU};
constexpr MapaTabela KVTCRG{"KVTCRG", ChavesCRG, OutrasCRG};
constexpr MapaTabela KVTFRE{"KVTFRE", ChavesFRE, OutrasFRE};
constexpr MapaTabela KVTSIN{"KVTSIN", ChavesSIN, OutrasSIN};
constexpr MapaTabela KVTSIN2{"KVTSIN2", ChavesSIN2, OutrasSIN2};
constexpr MapaTabela KVTVER{"KVTVER", ChavesVER, OutrasVER};

}  // namespace

Grupo1::Grupo1(Exportacao& exportacao) : x_(exportacao), ctx_(exportacao.ctx) {
    using V = Exportacao::VarianteSubgrupo;
    auto rotina = [this](void (Grupo1::*trata)()) { return [this, trata] { (this->*trata)(); }; };
    grupo_ = {"1",
              "Checando Parametros",
              "Atualizando Parametros",
              "Parametros",
              Exportacao::FaixaBarra::Linhas,
              Exportacao::FaixaBarra::Cem,
              {
                  {"FOL", "Folhas", 2, V::PorExcluiFila, rotina(&Grupo1::Trata_KVTFOL)},
                  {"FER", "Feriados", 2, V::PorExcluiFila, rotina(&Grupo1::Trata_KVTFER)},
                  {"BCO", "Bancos", 1, V::PorExcluiFila, rotina(&Grupo1::Trata_KVTBCO)},
                  {"AGE", "Agencias", 2, V::PorExcluiFila, rotina(&Grupo1::Trata_KVTAGE)},
                  {"CAU", "Causas Rescisões", 1, V::PorExcluiFila, rotina(&Grupo1::Trata_KVTCAU)},
                  {"CRG", "Cargos", 2, V::SempreExclui, rotina(&Grupo1::Trata_KVTCRG)},
                  {"FRE", "Frequencias", 2, V::SempreExclui, rotina(&Grupo1::Trata_KVTFRE)},
                  {"SIN", "Sindicatos", 1, V::PorExcluiFila, rotina(&Grupo1::Trata_KVTSIN)},
                  {"CLA", "Classes Sindicais", 2, V::PorExcluiFila, rotina(&Grupo1::Trata_KVTSIN2)},
                  {"VER", "Verbas", 2, V::SoCodigo0000, rotina(&Grupo1::Trata_KVTVER)},
                  {"ESC", "Dados Cliente", 0, V::UmaLinha, rotina(&Grupo1::Trata_KVTESC)},
              }};
}

void Grupo1::Verifica_Grupo1() {
    x_.Verifica_Grupo(grupo_);
}

void Grupo1::Trata_KVTFOL() {
    const std::string c1 = ctx_.Codigo1;
    x_.Inicializa_Variaveis_NET(KVTFOL.Tabela,
                                Exportacao::Condicao({{"CODFOL", c1}, {"MESREF", "00"}}));
    x_.MostraRegistro("CODFOL " + c1);
    if (ctx_.Codigo2 != "00") return;
    if (!x_.Existe_Registro_VardelD()) {
        x_.DELETE_NETtable();
        return;
    }
    // The portal keeps one row per payroll, without the month.
    x_.Inicializa_Variaveis_NET(KVTFOL.Tabela, Exportacao::Condicao({{"CODFOL", c1}}));
    if (x_.Checa_registro_KvNet() == Exportacao::Modo::Inclusao) x_.MontaColunas(KVTFOL.Chaves);
    x_.MontaColunas(KVTFOL.Outras);
    x_.GRAVA_NETtable();
}

void Grupo1::Trata_KVTFER() {
    const std::string c1 = ctx_.Codigo1, c2 = ctx_.Codigo2;
    if (Data_Vazia(c2)) return;
    x_.TrataTabela(KVTFER, Exportacao::Condicao({{"TABFER", c1}, {"DATFER", Data_AAAAMMDD(c2)}}),
                   "TABFER " + c1 + " / " + "DATFER " + c2);
}

void Grupo1::Trata_KVTBCO() {
    x_.TrataTabela(KVTBCO, Exportacao::Condicao({{"CODBAN", ctx_.Codigo1}}),
                   "CODBAN " + ctx_.Codigo1);
}

void Grupo1::Trata_KVTAGE() {
    x_.TrataTabela(KVTAGE,
                   Exportacao::Condicao({{"CODBAN", ctx_.Codigo1}, {"CODAGE", ctx_.Codigo2}}),
                   "CODAGE " + ctx_.Codigo1 + "/" + ctx_.Codigo2);
}

void Grupo1::Trata_KVTCAU() {
    x_.TrataTabela(KVTCAU, Exportacao::Condicao({{"CODCAU", ctx_.Codigo1}}),
                   "CODCAU " + ctx_.Codigo1);
}

void Grupo1::Trata_KVTCRG() {
    x_.TrataTabela(KVTCRG,
                   Exportacao::Condicao({{"TABCRG", ctx_.Codigo1}, {"CODCRG", ctx_.Codigo2}}),
                   "TABCRG " + ctx_.Codigo1 + " / " + "CODCRG " + ctx_.Codigo2);
}

void Grupo1::Trata_KVTFRE() {
    x_.TrataTabela(KVTFRE,
                   Exportacao::Condicao({{"TABFRE", ctx_.Codigo1}, {"CODFRE", ctx_.Codigo2}}),
                   "TABFRE " + ctx_.Codigo1 + " / " + "CODFRE " + ctx_.Codigo2);
}

void Grupo1::Trata_KVTSIN() {
    x_.TrataTabela(KVTSIN, Exportacao::Condicao({{"CODSIN", ctx_.Codigo1}}),
                   "CODSIN " + ctx_.Codigo1);
}

void Grupo1::Trata_KVTSIN2() {
    x_.TrataTabela(KVTSIN2,
                   Exportacao::Condicao({{"CODSIN", ctx_.Codigo1}, {"CLASSE", ctx_.Codigo2}}),
                   "CLASSE " + ctx_.Codigo1 + "/" + ctx_.Codigo2);
}

void Grupo1::Trata_KVTVER() {
    x_.Inicializa_Variaveis_NET(
        KVTVER.Tabela, Exportacao::Condicao({{"TABVER", ctx_.Codigo1}, {"CODVER", ctx_.Codigo2}}));
    x_.MostraRegistro("CODVER " + ctx_.Codigo1 + "/" + ctx_.Codigo2);
    // A pay item gone from the payroll, or one the portal does not show, is removed from the
    // portal only when it is there.
    auto removeSeHouver = [this] {
        if (x_.Checa_registro_KvNet() == Exportacao::Modo::Alteracao) x_.DELETE_NETtable();
    };
    if (!x_.Existe_Registro_VardelD()) return removeSeHouver();
    static constexpr std::array<const char*, 4> TiposExportados{"P", "V", "D", "A"};
    const std::string& tipo = x_.CampoVardelD("TIPVER");
    bool exporta = x_.CampoVardelD("LIBWEB") == "S";
    for (const char* t : TiposExportados) exporta = exporta || tipo == t;
    if (!exporta) return removeSeHouver();
    if (x_.Checa_registro_KvNet() == Exportacao::Modo::Inclusao) x_.MontaColunas(KVTVER.Chaves);
    x_.MontaColunas(KVTVER.Outras);
    x_.GRAVA_NETtable();
}

void Grupo1::Trata_KVTESC() {
    x_.Inicializa_Variaveis_NET("KVTESC", {});
    x_.MostraRegistro({});
    x_.Checa_registro_KvNet();
    TKvmdad& dad = x_.Kvmdad;
    dad.abre_kvwgerG();
    auto inform = [&dad](const char* identi) {
        return dad.kvwgerG.cursor.Locate("IDENTI", {identi}) ? dad.kvwgerG.Campo("INFORM1")
                                                             : std::string();
    };
    x_.Monta_CmdSQL2(ler_inform(inform("SYSCLI1"), "NOMCLI"), "NOMESC");
    x_.Monta_CmdSQL2(inform("SYSEMA1"), "EMAIL1");
    x_.Monta_CmdSQL2(inform("SYSEMA2"), "EMAIL2");
    x_.Monta_CmdSQL2(inform("SYSEMA3"), "EMAIL3");
    dad.fecha_kvwgerG();
    x_.GRAVA_NETtable();
}

}  // namespace kv
