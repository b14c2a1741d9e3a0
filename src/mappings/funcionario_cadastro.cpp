/*
 * Copies an employee's registration data from the payroll to the portal, with one Trata_ method
 * per record kind. A method names the portal row with Prepara, reads the source row through KvmCad
 * and hands it to Grava with a table of columns, which says whether each value is copied, composed
 * or looked up. All of them work on the same Exportacao, and Prepara replaces the table and keys
 * of the row before, so each Grava needs its own Prepara first. The lookups also read through
 * KvmCad, and Horario counts on a contract row read earlier.
 */
#include "mappings/funcionario_cadastro.h"

#include "db/kvdcad.h"
#include "db/kvdtab.h"
#include "support/texto.h"
#include "support/xxuger.h"

namespace kv {

// One entry of a column table. Grava tries Consulta first, then Deriva, and copies a source field
// only when both are null, so an entry sets at most one of the two. For example, {"CODFRE",
// "CODFRQ"} copies the source field CODFRQ into the portal column CODFRE.
struct FuncionarioCadastro::Coluna {
    const char* Portal;
    const char* Origem = nullptr;  // the source field; nullptr: the one of the same name
    // A value composed from the source row.
    std::string (*Deriva)(const Acesso& fonte) = nullptr;
    // A lookup that adds its column(s) itself, in their order.
    void (*Consulta)(Exportacao& x) = nullptr;
};

namespace {

using Coluna = FuncionarioCadastro::Coluna;

constexpr std::size_t kLarguraDESHOR = 255;

// `texto`, followed by `separador` and `extra` when `extra` is not empty.
std::string ComExtra(std::string texto, std::string_view separador, const std::string& extra) {
    if (!extra.empty()) texto += std::string(separador) + extra;
    return texto;
}

std::string CidadeEstado(const Acesso& f) {
    // "SANTOS" and "SP" give "SANTOS-SP"; with no state the city stands alone, without the hyphen.
    return ComExtra(f.Campo("CIDADE"), "-", f.Campo("ESTADO"));
}

std::string Cep(const Acesso& f) {
    return ComExtra(f.Campo("NUMCEP"), "-", f.Campo("CMPCEP"));
}

std::string Endereco(const Acesso& f) {
    const std::string& tiplog = f.Campo("TIPLOG");
    // The space belongs to TIPLOG, so a street without one does not start with a blank: "RUA",
    // "DAS FLORES" and "12" give "RUA DAS FLORES, 12".
    std::string v = tiplog.empty() ? f.Campo("LOGRAD") : tiplog + " " + f.Campo("LOGRAD");
    return ComExtra(std::move(v), ", ", f.Campo("NUMERO"));
}

// "(DDD) number", either part left out when empty.
std::string Telefone(const std::string& ddd, const std::string& numero) {
    return (ddd.empty() ? std::string() : "(" + ddd + ") ") + numero;
}
std::string TelefoneFixo(const Acesso& f) {
    return Telefone(f.Campo("NUMDDD"), f.Campo("TELEFO"));
}
std::string Celular(const Acesso& f) {
    return Telefone(f.Campo("DDDCEL"), f.Campo("NUMCEL"));
}

// Any code above "0" marks the dependant for that benefit.
std::string SimNao(const std::string& codigo) {
    // This compares text, not numbers: an empty code and "0" give "N", while "1" and "01" give
    // "S".
    return codigo > "0" ? "S" : "N";
}
std::string SalarioFamilia(const Acesso& f) {
    return SimNao(f.Campo("TIPOSF"));
}
std::string ImpostoRenda(const Acesso& f) {
    return SimNao(f.Campo("TIPOIR"));
}

// The employee's first portal password, by the payroll suite's settings: PSSFUN "0" takes the
// CPF, else PSSEMP "1" takes the PIS; the other number and then the registration stand in
// when a number is missing. Other settings leave the password empty.
std::string SenhaInicial(const ExportContext& c, const std::string& cpf, const std::string& pis) {
    // Takes the first number that is not empty, by way of So_Numeros; the registration is returned
    // just as it stands in the context.
    auto primeiro = [&c](const std::string& a, const std::string& b) -> std::string {
        if (!a.empty()) return So_Numeros(a);
        if (!b.empty()) return So_Numeros(b);
        return c.CodCad;
    };
    if (c.PSSFUN == "0") return primeiro(cpf, pis);
    if (c.PSSEMP == "1") return primeiro(pis, cpf);
    return {};
}

// Written once, when the portal row is created: later changes are the employee's own.
void Senha(Exportacao& x) {
    ExportContext& c = x.ctx;
    // Grava settles insertion or update before it walks the columns, so the mode is known by now.
    // In an update SENHA is not added at all, which is different from adding it empty.
    if (!x.EmInclusao()) return;
    std::string resultado;
    x.KvmCad.acessa_KvcDoc(52, c.CodEmp, c.CodCad, resultado);
    const Acesso& doc = x.KvmCad.kvcdoc;
    x.Monta_CmdSQL2(SenhaInicial(c, doc.Campo("NUMCPF"), doc.Campo("NUMPIS")), "SENHA");
}

std::string DescricaoHorario(const std::string& linha1, const std::string& linha2) {
    // An empty first line is skipped rather than joined, so the text does not begin with the
    // separating space. The cut comes last and applies to the joined text.
    std::string v = linha1.empty() ? linha2 : ComExtra(linha1, " ", linha2);
    return corta(v, kLarguraDESHOR);
}

void Horario(Exportacao& x) {
    ExportContext& c = x.ctx;
    std::string horario;
    std::string resultado;
    // CODFRQ comes from the contract row that Trata_KVCCAD leaves in kvccad2. Without that earlier
    // read the schedule would be looked up with the code of whatever row was there.
    x.KvmTab.acessa_kvtfre(13, c.TabJornada, x.KvmCad.kvccad2.Campo("CODFRQ"), resultado);
    if (resultado == "OK")
        horario =
            DescricaoHorario(x.KvmTab.kvtfre.Campo("DESHR1"), x.KvmTab.kvtfre.Campo("DESHR2"));
    x.Monta_CmdSQL2(horario, "DESHOR");
}

// CODFUN and NUMCBO: the position in effect and its occupation code.
void Funcao(Exportacao& x) {
    ExportContext& c = x.ctx;
    std::string codfun, numcbo, resultado;
    x.KvmCad.acessa_kvcFun(16, c.CodEmp, c.CodCad, c.AnoMes, c.CodFol, resultado);
    if (resultado == "OK") {
        codfun = x.KvmCad.kvcfun.Campo("CODCRG1");
        // Cleared so that the "OK" of the first lookup cannot pass for the result of the second. A
        // position missing from the table of positions still fills CODFUN and leaves only NUMCBO
        // empty.
        resultado.clear();
        x.KvmTab.acessa_kvtcrg(13, c.TabFuncao, codfun, resultado);
        if (resultado == "OK") numcbo = x.KvmTab.kvtcrg.Campo("NUMCBO");
    }
    x.Monta_CmdSQL2(codfun, "CODFUN");
    x.Monta_CmdSQL2(numcbo, "NUMCBO");
}

// VALSAL and TIPSAL: the salary in effect, zero when there is none.
void Salario(Exportacao& x) {
    ExportContext& c = x.ctx;
    std::string resultado;
    x.KvmCad.acessa_KvcSal(16, c.CodEmp, c.CodCad, c.AnoMes, c.CodFol, resultado);
    const bool achou = resultado == "OK";
    x.Monta_CmdSQL2(achou ? x.KvmCad.kvcsal.Campo("VALSL1") : "0,00", "VALSAL");
    x.Monta_CmdSQL2(achou ? x.KvmCad.kvcsal.Campo("TIPSL1") : "0", "TIPSAL");
}

// The five columns of the organisational placement in effect.
void Lotacao(Exportacao& x) {
    // The names are the same in the source and in the portal, so one list serves for reading and
    // for writing. With no placement all five are still added, as empty text.
    static constexpr const char* Colunas[] = {"CODDEP", "CODSET", "CODSEC", "CODCCU", "CODTOM"};
    ExportContext& c = x.ctx;
    std::string resultado;
    x.KvmCad.acessa_KvcLot(16, c.CodEmp, c.CodCad, c.AnoMes, c.CodFol, resultado);
    const bool achou = resultado == "OK";
    for (const char* coluna : Colunas)
        x.Monta_CmdSQL2(achou ? x.KvmCad.kvclot.Campo(coluna) : std::string(), coluna);
}

constexpr Coluna ColunasKVCCAD[] = {
    {"NOMFUN"},
    {"NOMCOM"},
    {"DATNAS"},
    {"CODSEX"},
    {"CODINS"},
    {"ESTCIV"},
    {"DATADM"},
    {"DATTRF"},
    {"DATOPC"},
    {"DATCON"},
    {"TIPADM"},
    {"RELEMP"},
    {"DEFFIS"},
    {"CODRAC"},
    {"BANLIQ"},
    {"AGELIQ"},
    {"TIPCON"},
    {"TIPPAG"},
    {"CONLIQ"},
    {"ANORES"},
    {"MESRES"},
    {"FOLRES"},
    {"DATDEM"},
    {"CAUDEM"},
    {"TIPAVI"},
    {"DATAVI"},
    {"DIAAVI"},
    {"VCTAVI"},
    {"TFEEMP"},
    {"TFECAD"},
    {"TFEDAT"},
    {"TFSEMP"},
    {"TFSCAD"},
    {"TFSDAT"},
    {"SALFGT"},
    {"REGJOR"},
    {.Portal = "SENHA", .Consulta = Senha},
};
// 36 copied columns plus SENHA. Adding or removing an entry means changing this count too.
static_assert(std::size(ColunasKVCCAD) == 36 + 1);

// Grava does not read the Portal text of an entry with a Consulta; the function adds its own
// columns, so these 17 entries produce 23. The key columns are left out because Grava adds them
// itself on insertion.
constexpr Coluna ColunasKVCCAD2[] = {
    {"CODVIN"},
    {"CODCAT"},
    {"PERPAG"},
    {"TURTRA"},
    {"CODSIN"},
    {"CLASIN"},
    {"CODGPS"},
    {"TIPPAG"},
    {"CATSFP"},
    {"CODFRE", "CODFRQ"},
    {.Portal = "DESHOR", .Consulta = Horario},
    {"HORDIA"},
    {"HORSEM"},
    {"HORMES"},
    {.Portal = "CODFUN, NUMCBO", .Consulta = Funcao},
    {.Portal = "VALSAL, TIPSAL", .Consulta = Salario},
    {.Portal = "CODDEP, CODSET, CODSEC, CODCCU, CODTOM", .Consulta = Lotacao},
};

constexpr Coluna ColunasKVCDOC[] = {
    {"NUMCAR"}, {"SERCAR"}, {"ESTCAR"}, {"VIACAR"}, {"DATCAR"}, {"NUMPIS"}, {"NUMCPF"},
    {"NUMIDE"}, {"ORGIDE"}, {"DATIDE"}, {"NUMLIV"}, {"NUMFOL"}, {"NUMTIT"}, {"ZONTIT"},
    {"SECTIT"}, {"SMLCER"}, {"SMLSER"}, {"SMLCAT"}, {"CARHAB"}, {"CATHAB"}, {"DATHAB"},
    {"TIPSAN"}, {"NUMNIT"}, {"NFICHA"}, {"NUMCVT"},
};
static_assert(std::size(ColunasKVCDOC) == 25);

constexpr Coluna ColunasKVCNAT[] = {
    {"CODNAC"},
    {"OBSERV"},
    {.Portal = "CIDEST", .Deriva = CidadeEstado},
    {.Portal = "NUMCEP", .Deriva = Cep},
    {"NOMMAE"},
    {"NOMPAI"},
};

// NUMCEP, TELEFO and NUMCEL also exist as source fields, but a plain entry would send only the
// main part: the portal columns hold the CMPCEP suffix or the area code as well.
constexpr Coluna ColunasKVCEND[] = {
    {.Portal = "ENDERE", .Deriva = Endereco},
    {"COMPLE"},
    {"BAIRRO"},
    {.Portal = "CIDEST", .Deriva = CidadeEstado},
    {.Portal = "NUMCEP", .Deriva = Cep},
    {.Portal = "TELEFO", .Deriva = TelefoneFixo},
    {.Portal = "NUMCEL", .Deriva = Celular},
    {"E_MAIL"},
    {"OBSERV"},
};

constexpr Coluna ColunasKVCCNJ[] = {
    {"DATCAS"}, {"NOMCON"}, {"DATNAS"}, {"CODSEX"}, {"NUMCPF"}, {"DEPIRF"},
};

// TIPOSF and TIPOIR keep the names of their source fields but carry "S" or "N"; plain entries
// would send the raw codes.
constexpr Coluna ColunasKVCDEP[] = {
    {"NOMDEP"},           {"CODSEX"}, {"DATNAS"},
    {"DEPVIN", "CODVIN"}, {"LOCNAS"}, {.Portal = "TIPOSF", .Deriva = SalarioFamilia},
    {"DATENT"},           {"DTBXSF"}, {.Portal = "TIPOIR", .Deriva = ImpostoRenda},
    {"DTBXIR"},           {"CARTOR"}, {"NUMREG"},
    {"NUMLIV"},           {"NUMFOL"}, {"OBSERV"},
    {"NUMCPF"},
};

}  // namespace

FuncionarioCadastro::FuncionarioCadastro(Exportacao& exportacao)
    : x_(exportacao), ctx_(exportacao.ctx) {}

// The same pairs build the condition and are kept in chaves_, so the row that is searched for and
// the row that Grava may insert have the same key.
void FuncionarioCadastro::Prepara(const char* tabela, std::initializer_list<Chave> chaves) {
    chaves_.assign(chaves);
    x_.Inicializa_Variaveis_NET(tabela, Exportacao::Condicao(chaves));
}

void FuncionarioCadastro::Grava(const Acesso& fonte, std::span<const Coluna> colunas) {
    // An existing row is already named by the condition, so the key columns are added only for a
    // new one.
    if (x_.Checa_registro_KvNet() == Exportacao::Modo::Inclusao)
        for (const auto& [coluna, valor] : chaves_) x_.Monta_CmdSQL2(valor, coluna);
    for (const Coluna& c : colunas) {
        if (c.Consulta) {
            c.Consulta(x_);
        } else if (c.Deriva) {
            x_.Monta_CmdSQL2(c.Deriva(fonte), c.Portal);
        } else {
            x_.Monta_CmdSQL2(fonte.Campo(c.Origem ? c.Origem : c.Portal), c.Portal);
        }
    }
    x_.GRAVA_NETtable();
}

// Writes two portal rows, the employee's register and then the contract of the period. The
// contract is read before either, and the second Grava uses it both for the copied columns and,
// through Horario, for the schedule.
void FuncionarioCadastro::Trata_KVCCAD() {
    x_.Checa_Dados_Empresa(ctx_.CodEmp, ctx_.AnoMes);
    // The contract in effect for the period and payroll; without one its columns stay empty.
    std::string resultado;
    x_.KvmCad.acessa_KvcCad2(16, ctx_.CodEmp, ctx_.CodCad, ctx_.AnoMes, ctx_.CodFol, resultado);

    // The employee's record is the one the dispatch found.
    Prepara("KVCCAD", {{"CODEMP", ctx_.CodEmp}, {"CODCAD", ctx_.CodCad}});
    Grava(x_.KvmCad.kvccad, ColunasKVCCAD);

    // CODFOL helps to choose the contract but is not part of this key, so two payrolls of the same
    // period write to the same portal row.
    Prepara("KVCCAD2", {{"CODEMP", ctx_.CodEmp}, {"CODCAD", ctx_.CodCad}, {"ANOMES", ctx_.AnoMes}});
    Grava(x_.KvmCad.kvccad2, ColunasKVCCAD2);
}

void FuncionarioCadastro::Trata_KVCDOC() {
    Prepara("KVCDOC", {{"CODEMP", ctx_.CodEmp}, {"CODCAD", ctx_.CodCad}});
    std::string resultado;
    x_.KvmCad.acessa_KvcDoc(52, ctx_.CodEmp, ctx_.CodCad, resultado);
    // Without a source row nothing reaches Grava, so empty values do not overwrite the portal row.
    // Trata_KVCNAT and Trata_KVCEND keep the same rule.
    if (resultado != "OK") return;
    Grava(x_.KvmCad.kvcdoc, ColunasKVCDOC);
}

void FuncionarioCadastro::Trata_KVCNAT() {
    Prepara("KVCNAT", {{"CODEMP", ctx_.CodEmp}, {"CODCAD", ctx_.CodCad}});
    std::string resultado;
    x_.KvmCad.acessa_KvcNat(52, ctx_.CodEmp, ctx_.CodCad, resultado);
    if (resultado != "OK") return;
    Grava(x_.KvmCad.kvcnat, ColunasKVCNAT);
}

void FuncionarioCadastro::Trata_KVCEND() {
    Prepara("KVCEND", {{"CODEMP", ctx_.CodEmp}, {"CODCAD", ctx_.CodCad}});
    std::string resultado;
    x_.KvmCad.acessa_KvcEnd(52, ctx_.CodEmp, ctx_.CodCad, resultado);
    if (resultado != "OK") return;
    Grava(x_.KvmCad.kvcend, ColunasKVCEND);
}

void FuncionarioCadastro::Trata_KVCCNJ() {
    Prepara("KVCCNJ", {{"CODEMP", ctx_.CodEmp}, {"CODCAD", ctx_.CodCad}});
    // The last spouse record; an employee without one gets a row of empty columns.
    std::string resultado;
    x_.KvmCad.acessa_KvcCjg(52, ctx_.CodEmp, ctx_.CodCad, "", resultado);
    x_.KvmCad.acessa_KvcCjg(44, ctx_.CodEmp, ctx_.CodCad, "", resultado);
    // resultado is not tested here, unlike in the methods above: an early return would leave an
    // employee with no spouse without his row.
    Grava(x_.KvmCad.kvccjg, ColunasKVCCNJ);
}

// Handles a single dependant, the one that Sequen names. Prepara has to come before the existence
// test, because DELETE_NETtable needs the table and condition it sets.
void FuncionarioCadastro::Trata_KVCDEP() {
    Prepara("KVCDEP", {{"CODEMP", ctx_.CodEmp}, {"CODCAD", ctx_.CodCad}, {"SEQUEN", ctx_.Sequen}});
    // A dependant removed in the payroll leaves the portal too.
    if (!x_.Existe_Registro_VardelD()) {
        x_.DELETE_NETtable();
        return;
    }
    std::string resultado;
    x_.KvmCad.acessa_KvcDep(52, ctx_.CodEmp, ctx_.CodCad, ctx_.Sequen, resultado);
    // Only the second read decides whether the row is written, so the result of the first must not
    // linger.
    resultado.clear();
    x_.KvmCad.acessa_KvcDep(13, ctx_.CodEmp, ctx_.CodCad, ctx_.Sequen, resultado);
    if (resultado != "OK") return;
    Grava(x_.KvmCad.kvcdep, ColunasKVCDEP);
}

}  // namespace kv
