#include "mappings/grupo5.h"

#include <string_view>

#include "db/KVDNET.h"
#include "db/kvdcad.h"
#include "support/texto.h"
#include "support/xxuger.h"

namespace kv {

namespace {

// The key fields a record kind takes from its queue row, and the checks they must pass.
enum CampoChave : unsigned {
    AnoMesDe4 = 1u << 0,     // AnoMes := CODIG4
    CodFolDe5 = 1u << 1,     // CodFol := CODIG5
    SequenDe4 = 1u << 2,     // Sequen := CODIG4
    SequenDe5 = 1u << 3,     // Sequen := CODIG5
    AnoRefDe4 = 1u << 4,     // AnoRef := CODIG4
    CodVerDe6 = 1u << 5,     // CodVer := CODIG6
    Cancelamento = 1u << 6,  // CalculoCancelado := CODIG6 is "CNC"
};
enum TesteChave : unsigned {
    Periodo = 1u << 0,
    Folha = 1u << 1,
    Sequencia = 1u << 2,
    Verba = 1u << 3,
    Ano = 1u << 4,
    Nao33ou36 = 1u << 5,  // rescissions of payrolls 33 and 36 are not published
};

constexpr unsigned PeriodoFolha = AnoMesDe4 | CodFolDe5;
constexpr unsigned TestesPeriodoFolha = Periodo | Folha;

}  // namespace

struct Grupo5::TipoRegistro {
    std::string_view Codigo;  // CODIG3
    void (Grupo5::*Rotina)();
    const char* Titulo;  // LbNome2 (UTF-8 source text)
    unsigned Chaves;
    unsigned Testes;
    void (*Acao)(Grupo5&);  // nullptr: nothing is exported
};

constexpr Grupo5::TipoRegistro Grupo5::Tipos[19] = {
    {"3010", &Grupo5::Trata_CAD_CAD, "Cadastro", PeriodoFolha, TestesPeriodoFolha,
     [](Grupo5& g) { g.Cadastro.Trata_KVCCAD(); }},
    {"3020", &Grupo5::Trata_CAD_DOC, "Documentos", 0, 0,
     [](Grupo5& g) { g.Cadastro.Trata_KVCDOC(); }},
    {"3030", &Grupo5::Trata_CAD_NAT, "Naturalidade", 0, 0,
     [](Grupo5& g) { g.Cadastro.Trata_KVCNAT(); }},
    {"3040", &Grupo5::Trata_CAD_END, "Endereço", 0, 0,
     [](Grupo5& g) { g.Cadastro.Trata_KVCEND(); }},
    {"3050", &Grupo5::Trata_CAD_CNJ, "Conjuge", 0, 0, [](Grupo5& g) { g.Cadastro.Trata_KVCCNJ(); }},
    {"3060", &Grupo5::Trata_CAD_DEP, "Dependentes", SequenDe4, Sequencia,
     [](Grupo5& g) { g.Cadastro.Trata_KVCDEP(); }},
    {"3070", &Grupo5::Trata_CAD_EXP, "Experiência", SequenDe4, Sequencia,
     [](Grupo5& g) { g.Historico.Trata_KVCEXP(); }},
    {"3080", &Grupo5::Trata_CAD_AFA, "Afastamento", SequenDe4, Sequencia,
     [](Grupo5& g) { g.Historico.Trata_KVCAFA(); }},
    {"3090", &Grupo5::Trata_CAD_FER, "Ferias", Cancelamento | AnoRefDe4 | SequenDe5,
     Ano | Sequencia, [](Grupo5& g) { g.Historico.Trata_KVCFER(); }},
    {"3100", &Grupo5::Trata_CAD_FUN, "Funções", PeriodoFolha, TestesPeriodoFolha,
     [](Grupo5& g) { g.Historico.Trata_KVCFUN(); }},
    {"3110", &Grupo5::Trata_CAD_SAL, "Salarios", PeriodoFolha, TestesPeriodoFolha,
     [](Grupo5& g) { g.Historico.Trata_KVCSAL(); }},
    {"3120", &Grupo5::Trata_CAD_LOT, "Lotação", PeriodoFolha, TestesPeriodoFolha,
     [](Grupo5& g) { g.Historico.Trata_KVCLOT(); }},
    {"3130", &Grupo5::Trata_CAD_SIN, "Sindical", PeriodoFolha | CodVerDe6,
     TestesPeriodoFolha | Verba, [](Grupo5& g) { g.Historico.Trata_KVCSIN(); }},
    {"3140", &Grupo5::Trata_CAD_GPSi, "GPSi", PeriodoFolha, TestesPeriodoFolha,
     [](Grupo5& g) { g.Historico.Trata_KVCGPS(); }},
    {"3150", &Grupo5::Trata_CAD_RES, "Rescisão", Cancelamento | PeriodoFolha,
     Nao33ou36 | TestesPeriodoFolha, [](Grupo5& g) { g.Historico.Trata_KVCRES(); }},
    {"4010", &Grupo5::Trata_CAD_CLX, "Calculo", Cancelamento | PeriodoFolha, TestesPeriodoFolha,
     [](Grupo5& g) { g.Calculo(); }},
    {"4040", &Grupo5::Trata_CAD_MED, "Medias", 0, 0, nullptr},
    {"4080", &Grupo5::Trata_CAD_PRV, "Provisão", AnoMesDe4, Periodo,
     [](Grupo5& g) { g.Provisao(); }},
    {"4090", &Grupo5::Trata_CAD_INF, "Informe", 0, 0,
     [](Grupo5& g) { g.Movimento.Trata_KVMINF(); }},
};

namespace {

consteval const Grupo5::TipoRegistro& Tipo(std::string_view codigo) {
    for (const auto& t : Grupo5::Tipos)
        if (t.Codigo == codigo) return t;
    throw "record kind missing from the table";
}

// Portal tables that hold rows of an employee, in the order they are emptied.
constexpr const char* TabelasFuncionario[] = {
    "KVCCAD",  "KVCCAD2", "KVCDOC", "KVCEND", "KVCNAT", "KVCCNJ", "KVCDEP", "KVCAFA",
    "KVCAFA2", "KVCEXP",  "KVCFER", "KVCFUN", "KVCSAL", "KVCLOT", "KVCGPS", "KVCSIN",
    "KVCRES",  "KVMDIG",  "KVMBSS", "KVMFIN", "KVMMED", "KVMINF", "KVMPRV",
};

void DefineChaves(unsigned chaves, ExportContext& c) {
    if (chaves & Cancelamento) c.CalculoCancelado = c.Codigo6 == "CNC";
    if (chaves & AnoMesDe4) c.AnoMes = c.Codigo4;
    if (chaves & CodFolDe5) c.CodFol = c.Codigo5;
    if (chaves & AnoRefDe4) c.AnoRef = c.Codigo4;
    if (chaves & SequenDe4) c.Sequen = c.Codigo4;
    if (chaves & SequenDe5) c.Sequen = c.Codigo5;
    if (chaves & CodVerDe6) c.CodVer = c.Codigo6;
}

bool PassaTestes(unsigned testes, const ExportContext& c) {
    if ((testes & Nao33ou36) && (c.Codigo5 == "33" || c.Codigo5 == "36")) return false;
    if ((testes & Periodo) && !Eh_Periodo(c.AnoMes.str())) return false;
    if ((testes & Folha) && !Eh_Folha(c.CodFol.str())) return false;
    if ((testes & Sequencia) && !Eh_Sequen(c.Sequen.str())) return false;
    if ((testes & Verba) && !Eh_Verba(c.CodVer.str())) return false;
    if ((testes & Ano) && !Eh_Ano(c.AnoRef.str())) return false;
    return true;
}

}  // namespace

Grupo5::Grupo5(Exportacao& exportacao)
    : Cadastro(exportacao),
      Historico(exportacao),
      Movimento(exportacao),
      x_(exportacao),
      ctx_(exportacao.ctx),
      grupo_{"5",
             "Checando Cadastro",
             "Atualizando Cadastro",
             "Cadastro",
             Exportacao::FaixaBarra::Linhas,
             Exportacao::FaixaBarra::Cem,
             {}} {}

void Grupo5::AvancaProgresso() {
    x_.painel.BrPerc1.SetPosition(x_.painel.BrPerc1.Position() + 1);
    x_.Soma_Quant1();
}

bool Grupo5::MesmoFuncionario() {
    // A row of another subgroup that sorts right after the employee's rows is not the
    // employee's: the group loop discards it.
    Cursor& fila = x_.Fila();
    return fila.Campo("SUBGRU") == "FUN" && fila.Campo("CODIG1") == ctx_.CodEmp &&
           fila.Campo("CODIG2") == ctx_.CodCad;
}

void Grupo5::Verifica_Grupo5() {
    if (!x_.IniciaGrupo(grupo_, false)) return;
    Cursor& fila = x_.Fila();
    // Cancelling stops before the next employee: the rows of the one in hand are finished.
    while (!ctx_.Cancelado && !fila.Eof()) {
        const std::string codig1 = fila.Campo("CODIG1");
        const std::string codig2 = fila.Campo("CODIG2");
        if (x_.SubgrupoAtual() != "FUN") {
            AvancaProgresso();
            x_.ExcluiDaFila();
        } else if (codig1.size() > ctx_.CodEmp.Limite || codig2.size() > ctx_.CodCad.Limite ||
                   Exportacao::PerdeAspas(codig1) || Exportacao::PerdeAspas(codig2)) {
            // Company codes hold 4 characters and registrations 7, and portal keys lose their
            // quotes: cut short or unquoted, such a code could name another employee (the
            // payroll look-up would miss "1'23" and the removal would hit "123"), so the row is
            // dropped without touching the portal.
            AvancaProgresso();
            x_.ExcluiDaFila();
        } else {
            ctx_.Codigo1 = codig1;
            ctx_.Codigo2 = codig2;
            ctx_.Codigo3 = fila.Campo("CODIG3");
            ctx_.CodEmp = ctx_.Codigo1;
            ctx_.CodCad = ctx_.Codigo2;
            if (!x_.ExportaDadosEmpresa(ctx_.CodEmp)) {
                AvancaProgresso();
                x_.ExcluiDaFila();
            } else {
                std::string resultado;
                x_.KvmCad.acessa_KvcCad(52, ctx_.CodEmp, ctx_.CodCad, resultado);
                if (resultado != "OK") {
                    // Gone from the payroll: so it goes from the portal, whatever its rows say.
                    // The first row carries the removal; should the portal refuse it, every
                    // row waits for a run that can remove the employee.
                    AvancaProgresso();
                    const bool removido = x_.TrataLinha([this] { Excluir_Funcionario_NET(); },
                                                        Exportacao::SaidaDaLinha::Sempre);
                    while (!fila.Eof() && MesmoFuncionario()) {
                        AvancaProgresso();
                        if (removido)
                            x_.ExcluiDaFila();
                        else
                            x_.MantemNaFila();
                    }
                } else {
                    ctx_.NomFun = x_.KvmCad.kvccad.Campo("NOMFUN");
                    x_.painel.LbNome1.SetCaption(ctx_.CodEmp + "/" + ctx_.CodCad + " " +
                                                 ctx_.NomFun);
                    while (!fila.Eof() && MesmoFuncionario()) {
                        AvancaProgresso();
                        // A record the portal refuses keeps its row; the next rows go on.
                        x_.TrataLinha([this] { Trata_FUN(); });
                    }
                }
            }
        }
        x_.painel.Janela.Repintar();
    }
    x_.painel.BrPerc1.SetPosition(x_.painel.BrPerc1.Max());
}

void Grupo5::Trata_FUN() {
    Cursor& fila = x_.Fila();
    ctx_.Codigo1 = fila.Campo("CODIG1");
    ctx_.Codigo2 = fila.Campo("CODIG2");
    ctx_.Codigo3 = fila.Campo("CODIG3");
    ctx_.Codigo4 = fila.Campo("CODIG4");
    ctx_.Codigo5 = fila.Campo("CODIG5");
    ctx_.Codigo6 = fila.Campo("CODIG6");
    for (const auto& tipo : Tipos)
        if (ctx_.Codigo3 == tipo.Codigo) return (this->*tipo.Rotina)();
    // An unknown record kind writes nothing, so its row leaves the queue.
}

void Grupo5::Trata_CAD(const TipoRegistro& tipo) {
    x_.painel.LbNome2.SetCaption(cp1252(tipo.Titulo));
    x_.Soma_Quant2();
    DefineChaves(tipo.Chaves, ctx_);
    if (!PassaTestes(tipo.Testes, ctx_)) return;
    if (tipo.Acao) tipo.Acao(*this);
}

void Grupo5::Trata_CAD_CAD() {
    Trata_CAD(Tipo("3010"));
}
void Grupo5::Trata_CAD_DOC() {
    Trata_CAD(Tipo("3020"));
}
void Grupo5::Trata_CAD_NAT() {
    Trata_CAD(Tipo("3030"));
}
void Grupo5::Trata_CAD_END() {
    Trata_CAD(Tipo("3040"));
}
void Grupo5::Trata_CAD_CNJ() {
    Trata_CAD(Tipo("3050"));
}
void Grupo5::Trata_CAD_DEP() {
    Trata_CAD(Tipo("3060"));
}
void Grupo5::Trata_CAD_EXP() {
    Trata_CAD(Tipo("3070"));
}
void Grupo5::Trata_CAD_AFA() {
    Trata_CAD(Tipo("3080"));
}
void Grupo5::Trata_CAD_FER() {
    Trata_CAD(Tipo("3090"));
}
void Grupo5::Trata_CAD_FUN() {
    Trata_CAD(Tipo("3100"));
}
void Grupo5::Trata_CAD_SAL() {
    Trata_CAD(Tipo("3110"));
}
void Grupo5::Trata_CAD_LOT() {
    Trata_CAD(Tipo("3120"));
}
void Grupo5::Trata_CAD_SIN() {
    Trata_CAD(Tipo("3130"));
}
void Grupo5::Trata_CAD_GPSi() {
    Trata_CAD(Tipo("3140"));
}
void Grupo5::Trata_CAD_RES() {
    Trata_CAD(Tipo("3150"));
}
void Grupo5::Trata_CAD_CLX() {
    Trata_CAD(Tipo("4010"));
}
void Grupo5::Trata_CAD_MED() {
    Trata_CAD(Tipo("4040"));
}
void Grupo5::Trata_CAD_PRV() {
    Trata_CAD(Tipo("4080"));
}
void Grupo5::Trata_CAD_INF() {
    Trata_CAD(Tipo("4090"));
}

void Grupo5::Calculo() {
    Movimento.Checa_FolhaMovimento(ctx_.AnoMes, ctx_.CodFol);
    if (ctx_.FolhaPublicavel || ctx_.CalculoCancelado) {
        Movimento.Trata_KVMBSS();
        Movimento.Trata_KVMFIN();
    } else if (Existe_Na_Lista(ctx_.CodFol.str(), ctx_.FolhasExpWeb)) {
        x_.AguardaProximaExecucao();  // wait for the payroll to be published
    }
}

void Grupo5::Provisao() {
    // Provisions always belong to payroll "90", whatever the row says.
    ctx_.CodFol = "90";
    Movimento.Checa_FolhaMovimento(ctx_.AnoMes, "90");
    if (ctx_.FolhaPublicavel)
        Movimento.Trata_KVMPRV();
    else if (Existe_Na_Lista("90", ctx_.FolhasExpWeb))
        x_.AguardaProximaExecucao();
}

void Grupo5::Excluir_Funcionario_NET() {
    const std::string condicao =
        Exportacao::Condicao({{"CODEMP", ctx_.CodEmp}, {"CODCAD", ctx_.CodCad}});
    for (const char* tabela : TabelasFuncionario) {
        // A table that refuses the delete is the one the report names.
        x_.Inicializa_Variaveis_NET(tabela, condicao);
        x_.DELETE_NETtable();
    }
}

}  // namespace kv
