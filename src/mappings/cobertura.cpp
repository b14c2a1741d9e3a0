#include "mappings/cobertura.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <vector>

#include "mappings/grupo0.h"
#include "mappings/grupo1.h"
#include "mappings/grupo2.h"
#include "mappings/grupo7.h"

namespace kv {

namespace {

using L = LadoCobertura;

// Employee rows: company, registration, record kind, then the record's own key.
#define FUN(kind) "CODEMP", "CODCAD", "=" kind

// Group "5". Groups "1", "2" and "7" are derived from their tables' declarations.
constexpr Cobertura Tabela[] = {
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
};

#undef FUN

// The entries built at start-up, and the texts they point into. A deque never moves what it
// holds when it grows, so the pointers stay valid as more texts are added.
struct Montagem {
    std::deque<std::string> Textos;
    std::vector<Cobertura> Grupo0;
    std::vector<Cobertura> Tabelas;  // groups "1", "2", "5" (the table above) and "7"

    const char* Guarda(std::string texto) { return Textos.emplace_back(std::move(texto)).c_str(); }

    // A declared table: its payroll side enumerated by the payroll key (and the fixed
    // column, as a constant code and a filter), its portal side by the portal key.
    void Deriva(const char* grupo, const SubgrupoTabela& s) {
        const MapaTabela& m = *s.Tabela;
        if (!m.Origem) {
            Tabelas.push_back({grupo, s.Subgrupo, L::Constante, m.Tabela, {}});
            return;
        }
        std::array<const char*, 6> folha{}, portal{};
        std::size_t n = 0;
        for (const ColunaMapa& c : m.Chaves) {
            folha.at(n) = ColunaOrigem(c);
            portal.at(n) = c.Portal;
            ++n;
        }
        const char* filtro = nullptr;
        if (m.ColunaFixa) {
            folha.at(n) = portal.at(n) = Guarda(std::string("=") + m.ValorFixo);
            filtro = Guarda(std::string(m.ColunaFixa) + "='" + m.ValorFixo + "'");
        }
        Tabelas.push_back({grupo, s.Subgrupo, L::Folha, m.Origem, folha, filtro});
        Tabelas.push_back({grupo, s.Subgrupo, L::Portal, m.Tabela, portal});
    }

    Montagem() {
        for (const auto& l : ListasDeCodigos()) {
            const char* identi = Guarda(std::string("=") + l.Identi);
            const char* filtro = Guarda(std::string("IDENTI='") + l.Identi + "'");
            Grupo0.push_back({"0", "PAR", L::Parametros, "KVTPAR", {identi, "CODIGO"}, filtro});
            Grupo0.push_back({"0", "PAR", L::Portal, l.Tabela, {identi, "CODIGO"}});
        }
        for (const auto& s : TabelasGrupo1()) Deriva("1", s);
        for (const auto& s : TabelasGrupo2()) Deriva("2", s);
        Tabelas.insert(Tabelas.end(), std::begin(Tabela), std::end(Tabela));
        // Each movement of a company, per period.
        for (const auto& m : MovimentosGrupo7()) {
            const char* codigo = Guarda("=" + std::string(m.Codigo));
            for (const L lado : {L::Folha, L::Portal})
                Tabelas.push_back({"7",
                                   "MVE",
                                   lado,
                                   m.Tabela,
                                   {ColunaEmpresa, "ANOMES", nullptr, codigo},
                                   nullptr,
                                   "ANOMES"});
        }
    }
};

const Montagem& Montada() {
    static const Montagem m;
    return m;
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
    for (const auto& c : Montada().Grupo0) junta(c);
    for (const auto& c : Montada().Tabelas) junta(c);
    for (const char* t : SoComFuncionario)
        if (std::find(r["5"].begin(), r["5"].end(), t) == r["5"].end()) r["5"].push_back(t);
    return r;
}

}  // namespace

std::span<const Cobertura> TabelaCobertura() {
    return Montada().Tabelas;
}

std::span<const Cobertura> CoberturaGrupo0() {
    return Montada().Grupo0;
}

std::span<const std::string> TabelasPortalDoGrupo(const std::string& grupo) {
    static const auto tabelas = MontaTabelasPortal();
    const auto it = tabelas.find(grupo);
    if (it == tabelas.end()) return {};
    return it->second;
}

}  // namespace kv
