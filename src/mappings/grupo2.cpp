#include "mappings/grupo2.h"

#include <vector>

#include "db/kvdtab.h"
#include "support/xxuger.h"

namespace kv {

namespace {

using F = FonteColuna;

// ---- values composed alike for companies and chart units, from any record ----

// The street (after its kind, where the record has one) and the number: "RUA DAS FLORES, 10".
template <class Campo>
std::string Endereco(const Campo& campo, const std::string& tipo) {
    std::string v = tipo.empty() ? campo("ENDERE") : tipo + " " + campo("ENDERE");
    const std::string& numero = campo("NUMERO");
    if (!numero.empty()) v += ", " + numero;
    return v;
}

template <class Campo>
std::string CidadeEstado(const Campo& campo) {
    std::string v = campo("CIDADE");
    const std::string& estado = campo("ESTADO");
    if (!estado.empty()) v += "-" + estado;
    return v;
}

template <class Campo>
std::string Cep(const Campo& campo) {
    std::string v = campo("NUMCEP");
    const std::string& complemento = campo("CMPCEP");
    if (!complemento.empty()) v += "-" + complemento;
    return v;
}

// "(11) 5555-1234"; the area code alone keeps its parentheses and blank.
template <class Campo>
std::string Telefone(const Campo& campo) {
    std::string v;
    const std::string& ddd = campo("NUMDDD");
    if (!ddd.empty()) v += "(" + ddd + ") ";
    v += campo("TELEFO");
    return v;
}

// ---- chart units: the source row ----

struct DaOrigem {
    const Exportacao& x;
    const std::string& operator()(const char* coluna) const { return x.CampoVardelD(coluna); }
};

std::string EnderecoNivel(const Exportacao& x) {
    return Endereco(DaOrigem{x}, {});
}
std::string CidadeEstadoNivel(const Exportacao& x) {
    return CidadeEstado(DaOrigem{x});
}
std::string CepNivel(const Exportacao& x) {
    return Cep(DaOrigem{x});
}
std::string TelefoneNivel(const Exportacao& x) {
    return Telefone(DaOrigem{x});
}

constexpr ColunaMapa ColunasOrganograma[] = {
    {"NOMINT"},
    {"RAZSOC"},
    {"ENDERE", nullptr, F::Composta, EnderecoNivel},
    {"COMPLE"},
    {"BAIRRO"},
    {"CIDEST", nullptr, F::Composta, CidadeEstadoNivel},
    {"NUMCEP", nullptr, F::Composta, CepNivel},
    {"TELEFO", nullptr, F::Composta, TelefoneNivel},
    {"TIPINS"},
    {"NUMINS"},
    {"NUMCEI"},
    {"INSEST"},
    {"OUTINS"},
    {"MATRIZ"},
};

// ---- the chart levels, each declared once: the payroll keeps every level under CODTAB /
// CODNIV, which the portal names after the level, and cost centres in KVTCEN ----

constexpr ColunaMapa ChavesDEP[] = {{"TABORG", "CODTAB", F::Texto}, {"CODDEP", "CODNIV", F::Texto}};
constexpr ColunaMapa ChavesSET[] = {{"TABORG", "CODTAB", F::Texto}, {"CODSET", "CODNIV", F::Texto}};
constexpr ColunaMapa ChavesSEC[] = {{"TABORG", "CODTAB", F::Texto}, {"CODSEC", "CODNIV", F::Texto}};
constexpr ColunaMapa ChavesCCU[] = {{"TABORG", "CODTAB", F::Texto}, {"CODCCU", "CODNIV", F::Texto}};
constexpr ColunaMapa ChavesTOM[] = {{"TABTOM", "CODTAB", F::Texto}, {"CODTOM", "CODNIV", F::Texto}};

constexpr MapaTabela KVTDEP{"KVTDEP", "KVTDEP", ChavesDEP, ColunasOrganograma};
constexpr MapaTabela KVTSET{"KVTSET", "KVTSET", ChavesSET, ColunasOrganograma};
constexpr MapaTabela KVTSEC{"KVTSEC", "KVTSEC", ChavesSEC, ColunasOrganograma};
constexpr MapaTabela KVTCCU{"KVTCCU", "KVTCEN", ChavesCCU, ColunasOrganograma};
constexpr MapaTabela KVTTOM{"KVTTOM", "KVTTOM", ChavesTOM, ColunasOrganograma};

// ---- companies: the company record and its latest monthly record ----

struct DadosEmpresa {
    const Acesso& Empresa;
    const Acesso* Mensal;  // nullptr when the company has no monthly record
    const std::string& CodEmp;
    const std::string& PSSEMP;

    const std::string& operator()(const char* coluna) const { return Empresa.Campo(coluna); }
    std::string DoMes(const char* coluna) const {
        return Mensal ? Mensal->Campo(coluna) : std::string();
    }
};

std::string EnderecoEmpresa(const DadosEmpresa& e) {
    return Endereco(e, e("TIPLOG"));
}
std::string CidadeEstadoEmpresa(const DadosEmpresa& e) {
    return CidadeEstado(e);
}
std::string CepEmpresa(const DadosEmpresa& e) {
    return Cep(e);
}
std::string TelefoneEmpresa(const DadosEmpresa& e) {
    return Telefone(e);
}

// The company's own web password; otherwise what PSSEMP says: the digits of its tax number
// ("0") or of its CEI number ("1"), the other one, then the company code; any other code
// gives none.
std::string SenhaEmpresa(const DadosEmpresa& e) {
    const std::string& senha = e("SNHWEB");
    if (!senha.empty()) return senha;
    const bool ceiPrimeiro = e.PSSEMP == "1";
    if (e.PSSEMP != "0" && !ceiPrimeiro) return {};
    const std::string& numins = e("NUMINS");
    const std::string& numcei = e("NUMCEI");
    const std::string& primeiro = ceiPrimeiro ? numcei : numins;
    const std::string& segundo = ceiPrimeiro ? numins : numcei;
    if (!primeiro.empty()) return So_Numeros(primeiro);
    if (!segundo.empty()) return So_Numeros(segundo);
    return e.CodEmp;
}

enum class Registro : unsigned char { Empresa, Mensal, Composto };

struct ColunaEmpresa {
    const char* Portal;
    Registro De = Registro::Empresa;
    const char* Origem = nullptr;  // column of the record; nullptr: the portal's name
    std::string (*Compoe)(const DadosEmpresa&) = nullptr;
};

using R = Registro;

// Every column but the key, in the order they are written.
constexpr ColunaEmpresa ColunasEmpresa[] = {
    {"NOMINT"},
    {"RAZSOC"},
    {"ENDERE", R::Composto, nullptr, EnderecoEmpresa},
    {"COMPLE"},
    {"BAIRRO"},
    {"CIDEST", R::Composto, nullptr, CidadeEstadoEmpresa},
    {"NUMCEP", R::Composto, nullptr, CepEmpresa},
    {"TELEFO", R::Composto, nullptr, TelefoneEmpresa},
    {"TIPINS"},
    {"NUMINS"},
    {"NUMCEI"},
    {"INSEST"},
    {"OUTINS"},
    {"MATRIZ"},
    {"INSMUN"},
    {"RESNOM"},
    {"RESCPF", R::Empresa, "RESDO1"},
    {"REGLIV"},
    {"ARQLOG"},
    {"LOGALT"},
    {"LOGLAR"},
    {"EMPSIM", R::Mensal},
    {"MICEMP", R::Mensal},
    {"PEQPOR", R::Mensal},
    {"TABVER", R::Mensal},
    {"TABBEN", R::Mensal},
    {"TABORG", R::Mensal},
    {"TABTOM", R::Mensal},
    {"CUSTOS", R::Mensal},
    {"SFPEMP", R::Mensal},
    {"SFPREC", R::Mensal},
    {"SFPTPR", R::Mensal},
    {"SFPQUE", R::Mensal},
    {"GPSPGT", R::Mensal},
    {"GPSFPA", R::Mensal},
    {"GPSTER", R::Mensal},
    {"GPSACI", R::Mensal},
    {"GPSQUE", R::Mensal},
    {"TABCRG", R::Mensal, "TABFNC"},
    {"TABFRE", R::Mensal, "TABJOR"},
    {"TABFER", R::Mensal},
    {"SABUTE"},
    {"SENHA", R::Composto, nullptr, SenhaEmpresa},
};

// The company table: its columns come from two records (ColunasEmpresa), so only its key is
// declared here.
constexpr ColunaMapa ChavesEMP[] = {{"CODEMP"}};
constexpr MapaTabela KVTEMP{"KVTEMP", "KVTEMP", ChavesEMP, {}};

std::string ValorEmpresa(const ColunaEmpresa& c, const DadosEmpresa& e) {
    const char* origem = c.Origem ? c.Origem : c.Portal;
    switch (c.De) {
        case R::Empresa:
            return e(origem);
        case R::Mensal:
            return e.DoMes(origem);
        case R::Composto:
            break;
    }
    return c.Compoe(e);
}

// ---- the subgroups, in queue order ----

using V = Exportacao::VarianteSubgrupo;

using SubgrupoGrupo2 = Exportacao::SubgrupoTabela<Grupo2>;

constexpr SubgrupoGrupo2 Subgrupos[] = {
    {"EMP", "Empresas", 1, V::PorExcluiFila, &Grupo2::Trata_KVTEMP, KVTEMP},
    {"DEP", "Depto", 2, V::PorExcluiFila, &Grupo2::Trata_KVTDEP, KVTDEP},
    {"SET", "Setor", 2, V::PorExcluiFila, &Grupo2::Trata_KVTSET, KVTSET},
    {"SEC", "Seção", 2, V::PorExcluiFila, &Grupo2::Trata_KVTSEC, KVTSEC},
    {"CCU", "C Custo", 2, V::PorExcluiFila, &Grupo2::Trata_KVTCCU, KVTCCU},
    {"TOM", "Tomador", 2, V::PorExcluiFila, &Grupo2::Trata_KVTTOM, KVTTOM},
};

}  // namespace

std::vector<SubgrupoTabela> TabelasGrupo2() {
    std::vector<SubgrupoTabela> r;
    for (const auto& s : Subgrupos) r.push_back({s.Codigo, &s.Tabela});
    return r;
}

Grupo2::Grupo2(Exportacao& exportacao) : x_(exportacao), ctx_(exportacao.ctx) {
    std::vector<Exportacao::Subgrupo> despacho;
    for (const auto& s : Subgrupos)
        despacho.push_back(
            {s.Codigo, s.Titulo, s.Chaves, s.Variante, [this, t = s.Trata] { (this->*t)(); }});
    grupo_ = {"2",
              "Checando Organograma",
              "Atualizando Organograma",
              "Organograma",
              Exportacao::FaixaBarra::Seis,
              Exportacao::FaixaBarra::Linhas,
              std::move(despacho)};
}

void Grupo2::Verifica_Grupo2() {
    x_.Verifica_Grupo(grupo_);
}

void Grupo2::Verifica_se_trata_empresa() {
    ctx_.TrataEmpresa = true;
    if (x_.KvmTab.kvtemp.Campo("EXPWEB") == "N") ctx_.TrataEmpresa = false;
}

void Grupo2::Trata_KVTEMP() {
    const std::string c1 = ctx_.Codigo1;
    // Portal keys lose their quotes, so "00'01" would be looked up as company 0001 and never
    // found by its own code: the row would wait for ever. No company can be written under
    // such a code, so the row is dropped without touching the portal.
    if (Exportacao::PerdeAspas(c1)) return;
    x_.Inicializa_Variaveis_NET(KVTEMP.Tabela, CondicaoPortal(KVTEMP, {c1}));
    x_.MostraRegistro("CODEMP " + c1);
    ctx_.CodEmp = c1;
    if (!x_.Existe_Registro_VardelD(KVTEMP.Origem, CondicaoOrigem(KVTEMP, {c1}))) {
        x_.DELETE_NETtable();
        return;
    }

    TKvmTab& tab = x_.KvmTab;
    std::string resultado;
    tab.acessa_kvtemp(13, c1, resultado);
    // The record access searches the rows it loaded earlier in the run, and a company saved
    // since is not among them; its current row is then another company's. Nothing is taken
    // from it: the row waits for the next run, which reads the companies afresh.
    if (resultado != "OK" || tab.kvtemp.Campo("CODEMP") != x_.CampoVardelD("CODEMP")) {
        x_.AguardaProximaExecucao();
        return;
    }
    std::string resultadoMes;
    tab.acessa_kvtemp2(16, ctx_.CodEmp, "9999-99", resultadoMes);

    Verifica_se_trata_empresa();
    if (!ctx_.TrataEmpresa) return;

    const DadosEmpresa dados{tab.kvtemp, resultadoMes == "OK" ? &tab.kvtemp2 : nullptr, ctx_.CodEmp,
                             ctx_.PSSEMP};
    if (x_.Checa_registro_KvNet() == Exportacao::Modo::Inclusao)
        x_.Monta_CmdSQL2(dados("CODEMP"), "CODEMP");
    for (const auto& coluna : ColunasEmpresa)
        x_.Monta_CmdSQL2(ValorEmpresa(coluna, dados), coluna.Portal);
    x_.GRAVA_NETtable();
}

void Grupo2::Monta_Dados_Organograma() {
    x_.MontaColunas(ColunasOrganograma);
}

void Grupo2::TrataNivel(const MapaTabela& nivel) {
    const std::string c1 = ctx_.Codigo1, c2 = ctx_.Codigo2;
    x_.TrataTabela(nivel, {c1, c2}, std::string(nivel.Chaves[1].Portal) + " " + c1 + "/" + c2);
}

void Grupo2::Trata_KVTDEP() {
    TrataNivel(KVTDEP);
}
void Grupo2::Trata_KVTSET() {
    TrataNivel(KVTSET);
}
void Grupo2::Trata_KVTSEC() {
    TrataNivel(KVTSEC);
}
void Grupo2::Trata_KVTCCU() {
    TrataNivel(KVTCCU);
}
void Grupo2::Trata_KVTTOM() {
    TrataNivel(KVTTOM);
}

}  // namespace kv
