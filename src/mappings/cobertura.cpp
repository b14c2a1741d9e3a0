#include "mappings/cobertura.h"

#include <algorithm>
#include <map>
#include <vector>

#include "mappings/grupo0.h"

namespace kv {

namespace {

using L = LadoCobertura;

// Employee rows: company, registration, record kind, then the record's own key.
#define FUN(kind) "CODEMP", "CODCAD", "=" kind

constexpr Cobertura Tabela[] = {
    // group 1: payroll reference tables
    {"1", "FOL", L::Folha, "KVTFOL", {"CODFOL", "=00"}, "MESREF='00'"},
    {"1", "FOL", L::Portal, "KVTFOL", {"CODFOL", "=00"}},
    {"1", "FER", L::Folha, "KVTFER", {"TABFER", "DATFER"}},
    {"1", "FER", L::Portal, "KVTFER", {"TABFER", "DATFER"}},
    {"1", "BCO", L::Folha, "KVTBCO", {"CODBAN"}},
    {"1", "BCO", L::Portal, "KVTBCO", {"CODBAN"}},
    {"1", "AGE", L::Folha, "KVTAGE", {"CODBAN", "CODAGE"}},
    {"1", "AGE", L::Portal, "KVTAGE", {"CODBAN", "CODAGE"}},
    {"1", "CAU", L::Folha, "KVTCAU", {"CODCAU"}},
    {"1", "CAU", L::Portal, "KVTCAU", {"CODCAU"}},
    {"1", "CRG", L::Folha, "KVTCRG", {"TABCRG", "CODCRG"}},
    {"1", "CRG", L::Portal, "KVTCRG", {"TABCRG", "CODCRG"}},
    {"1", "FRE", L::Folha, "KVTFRE", {"TABJOR", "CODFRE"}},
    {"1", "FRE", L::Portal, "KVTFRE", {"TABFRE", "CODFRE"}},
    {"1", "SIN", L::Folha, "KVTSIN", {"CODSIN"}},
    {"1", "SIN", L::Portal, "KVTSIN", {"CODSIN"}},
    {"1", "CLA", L::Folha, "KVTSIN2", {"CODSIN", "CLASSE"}},
    {"1", "CLA", L::Portal, "KVTSIN2", {"CODSIN", "CLASSE"}},
    {"1", "VER", L::Folha, "KVTVER", {"TABVER", "CODVER"}},
    {"1", "VER", L::Portal, "KVTVER", {"TABVER", "CODVER"}},
    {"1", "ESC", L::Constante, "KVTESC", {}},
    // group 2: companies and the five chart levels (the payroll keeps every level under
    // CODTAB / CODNIV)
    {"2", "EMP", L::Folha, "KVTEMP", {"CODEMP"}},
    {"2", "EMP", L::Portal, "KVTEMP", {"CODEMP"}},
    {"2", "DEP", L::Folha, "KVTDEP", {"CODTAB", "CODNIV"}},
    {"2", "DEP", L::Portal, "KVTDEP", {"TABORG", "CODDEP"}},
    {"2", "SET", L::Folha, "KVTSET", {"CODTAB", "CODNIV"}},
    {"2", "SET", L::Portal, "KVTSET", {"TABORG", "CODSET"}},
    {"2", "SEC", L::Folha, "KVTSEC", {"CODTAB", "CODNIV"}},
    {"2", "SEC", L::Portal, "KVTSEC", {"TABORG", "CODSEC"}},
    {"2", "CCU", L::Folha, "KVTCEN", {"CODTAB", "CODNIV"}},
    {"2", "CCU", L::Portal, "KVTCCU", {"TABORG", "CODCCU"}},
    {"2", "TOM", L::Folha, "KVTTOM", {"CODTAB", "CODNIV"}},
    {"2", "TOM", L::Portal, "KVTTOM", {"TABTOM", "CODTOM"}},
    // group 5: every record kind of every employee. Kind 3050 stands for the employee itself:
    // its mapping writes the spouse row whether or not there is one, and an employee gone from
    // the payroll is removed from the portal by whichever of its rows comes first.
    // The contract row of every period at which the contract, the function, the salary or
    // the placement changed: the contract row shows what is in effect for its period.
    {"5", "FUN", L::Folha, "KVCCAD2", {FUN("3010"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Folha, "KVCFUN", {FUN("3010"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Folha, "KVCSAL", {FUN("3010"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Folha, "KVCLOT", {FUN("3010"), "ANOMES", "CODFOL"}},
    // The portal's contract rows of other periods (a run writes one for any period a queue
    // row names): the portal row does not keep its payroll, and any ordinary one reads the
    // contract in effect for the period alike.
    {"5", "FUN", L::Portal, "KVCCAD2", {FUN("3010"), "ANOMES", "=01"}, nullptr, nullptr, 5},
    // An employee with no contract row anywhere: his register row (and its contract row) as a
    // run would write them for this month.
    {"5", "FUN", L::Folha, "KVCCAD", {FUN("3010"), MesCorrente, "=01"}, nullptr, nullptr, 4},
    {"5", "FUN", L::Folha, "KVCDOC", {FUN("3020")}},
    {"5", "FUN", L::Portal, "KVCDOC", {FUN("3020")}},
    {"5", "FUN", L::Folha, "KVCNAT", {FUN("3030")}},
    {"5", "FUN", L::Portal, "KVCNAT", {FUN("3030")}},
    {"5", "FUN", L::Folha, "KVCEND", {FUN("3040")}},
    {"5", "FUN", L::Portal, "KVCEND", {FUN("3040")}},
    {"5", "FUN", L::Folha, "KVCCAD", {FUN("3050")}},
    {"5", "FUN", L::Portal, "KVCCAD", {FUN("3050")}},
    {"5", "FUN", L::Portal, "KVCCAD2", {FUN("3050")}},
    {"5", "FUN", L::Portal, "KVCCNJ", {FUN("3050")}},
    {"5", "FUN", L::Portal, "KVMDIG", {FUN("3050")}},
    {"5", "FUN", L::Portal, "KVMMED", {FUN("3050")}},
    {"5", "FUN", L::Portal, "KVMINF", {FUN("3050")}},
    {"5", "FUN", L::Folha, "KVCDEP", {FUN("3060"), "SEQUEN"}},
    {"5", "FUN", L::Portal, "KVCDEP", {FUN("3060"), "SEQUEN"}},
    {"5", "FUN", L::Folha, "KVCEXP", {FUN("3070"), "SEQUEN"}},
    {"5", "FUN", L::Portal, "KVCEXP", {FUN("3070"), "SEQUEN"}},
    {"5", "FUN", L::Folha, "KVCAFA", {FUN("3080"), "SEQUEN"}},
    {"5", "FUN", L::Folha, "KVCAFA2", {FUN("3080"), "SEQUEN"}},
    {"5", "FUN", L::Portal, "KVCAFA", {FUN("3080"), "SEQUEN"}},
    {"5", "FUN", L::Portal, "KVCAFA2", {FUN("3080"), "SEQUEN"}},
    {"5", "FUN", L::Folha, "KVCFER", {FUN("3090"), "ANOREF", "SEQUEN"}},
    {"5", "FUN", L::Portal, "KVCFER", {FUN("3090"), "ANOREF", "SEQUEN"}},
    {"5", "FUN", L::Folha, "KVCFUN", {FUN("3100"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Portal, "KVCFUN", {FUN("3100"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Folha, "KVCSAL", {FUN("3110"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Portal, "KVCSAL", {FUN("3110"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Folha, "KVCLOT", {FUN("3120"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Portal, "KVCLOT", {FUN("3120"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Folha, "KVCSIN", {FUN("3130"), "ANOMES", "CODFOL", "CODVER"}},
    {"5", "FUN", L::Portal, "KVCSIN", {FUN("3130"), "ANOMES", "CODFOL", "CODVER"}},
    {"5", "FUN", L::Folha, "KVCGPS", {FUN("3140"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Portal, "KVCGPS", {FUN("3140"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Folha, "KVCRES", {FUN("3150"), "ANOMES", "CODFOL"}},
    {"5", "FUN", L::Portal, "KVCRES", {FUN("3150"), "ANOMES", "CODFOL"}},
    // results per period and payroll
    {"5", "FUN", L::Folha, "KVMBSS", {FUN("4010"), "ANOMES", "CODFOL"}, nullptr, "ANOMES"},
    {"5", "FUN", L::Folha, "KVMFIN", {FUN("4010"), "ANOMES", "CODFOL"}, nullptr, "ANOMES"},
    // A calculation the payroll no longer has is a cancelled one: both its tables go.
    {"5",
     "FUN",
     L::Portal,
     "KVMBSS",
     {FUN("4010"), "ANOMES", "CODFOL", "=CNC"},
     nullptr,
     "ANOMES",
     6},
    {"5",
     "FUN",
     L::Portal,
     "KVMFIN",
     {FUN("4010"), "ANOMES", "CODFOL", "=CNC"},
     nullptr,
     "ANOMES",
     6},
    {"5", "FUN", L::Folha, "KVMPRV", {FUN("4080"), "ANOMES", "=90"}, nullptr, "ANOMES"},
    {"5", "FUN", L::Portal, "KVMPRV", {FUN("4080"), "ANOMES", "=90"}, nullptr, "ANOMES"},
    // group 7: each movement of a company, per period
    {"7", "MVE", L::Folha, "KVMGPS", {"CODEMP", "ANOMES", nullptr, "=5010"}, nullptr, "ANOMES"},
    {"7", "MVE", L::Portal, "KVMGPS", {"CODEMP", "ANOMES", nullptr, "=5010"}, nullptr, "ANOMES"},
    {"7", "MVE", L::Folha, "KVMGPS2", {"CODEMP", "ANOMES", nullptr, "=5020"}, nullptr, "ANOMES"},
    {"7", "MVE", L::Portal, "KVMGPS2", {"CODEMP", "ANOMES", nullptr, "=5020"}, nullptr, "ANOMES"},
    {"7", "MVE", L::Folha, "KVMSFP", {"CODEMP", "ANOMES", nullptr, "=5030"}, nullptr, "ANOMES"},
    {"7", "MVE", L::Portal, "KVMSFP", {"CODEMP", "ANOMES", nullptr, "=5030"}, nullptr, "ANOMES"},
    {"7", "MVE", L::Folha, "KVMPIS", {"CODEMP", "ANOMES", nullptr, "=5040"}, nullptr, "ANOMES"},
    {"7", "MVE", L::Portal, "KVMPIS", {"CODEMP", "ANOMES", nullptr, "=5040"}, nullptr, "ANOMES"},
};

#undef FUN

// Strings that the group-0 entries point into, built once from the code lists.
struct Grupo0Montado {
    std::vector<std::string> Textos;  // "=TABSEX", "IDENTI='TABSEX'" ...
    std::vector<Cobertura> Entradas;
    Grupo0Montado() {
        const auto listas = ListasDeCodigos();
        Textos.reserve(listas.size() * 2);
        for (const auto& l : listas) {
            Textos.push_back(std::string("=") + l.Identi);
            const char* identi = Textos.back().c_str();
            Textos.push_back(std::string("IDENTI='") + l.Identi + "'");
            const char* filtro = Textos.back().c_str();
            Entradas.push_back({"0", "PAR", L::Parametros, "KVTPAR", {identi, "CODIGO"}, filtro});
            Entradas.push_back({"0", "PAR", L::Portal, l.Tabela, {identi, "CODIGO"}});
        }
    }
};

const Grupo0Montado& MontaGrupo0() {
    static const Grupo0Montado g;
    return g;
}

// Portal tables that only the removal of an employee touches.
constexpr const char* SoComFuncionario[] = {"KVMDIG", "KVMMED", "KVMINF"};

std::map<std::string, std::vector<std::string>> MontaTabelasPortal() {
    std::map<std::string, std::vector<std::string>> r;
    const auto junta = [&r](const Cobertura& c) {
        if (c.Lado != L::Portal && c.Lado != L::Constante) return;
        auto& v = r[c.Grupo];
        if (std::find(v.begin(), v.end(), c.Tabela) == v.end()) v.push_back(c.Tabela);
    };
    for (const auto& c : MontaGrupo0().Entradas) junta(c);
    for (const auto& c : Tabela) junta(c);
    for (const char* t : SoComFuncionario)
        if (std::find(r["5"].begin(), r["5"].end(), t) == r["5"].end()) r["5"].push_back(t);
    return r;
}

}  // namespace

std::span<const Cobertura> TabelaCobertura() {
    return Tabela;
}

std::span<const Cobertura> CoberturaGrupo0() {
    return MontaGrupo0().Entradas;
}

std::span<const std::string> TabelasPortalDoGrupo(const std::string& grupo) {
    static const auto tabelas = MontaTabelasPortal();
    const auto it = tabelas.find(grupo);
    if (it == tabelas.end()) return {};
    return it->second;
}

}  // namespace kv
