/*
 * Walks the movement queue company by company and copies the monthly summaries it names from the
 * payroll into the portal. Verifica_Grupo7 drops rows that name no valid company or an unpublished
 * one, and hands the rest to TrataEmpresa, which matches CODIG4 against the constant table
 * descriptions. One generic routine, TrataTabela, then serves all four tables, taking the reader,
 * the columns and the table name from the description. Company and period travel through ctx_, so
 * they must be set before a table is treated. No loop here moves the queue itself: each relies on
 * ExcluiDaFila or TrataLinha to leave the current row behind.
 */
#include "mappings/grupo7.h"

#include <span>
#include <string_view>
#include <vector>

#include "db/kvdmov.h"
#include "db/kvdtab.h"
#include "support/xxuger.h"

namespace kv {

// One kind of company movement: its queue code, the record line's title, and the table that
// carries it in the payroll and in the portal, read through its accessor.
struct Grupo7::TabelaMovimento {
    using Acessa = void (TKvmMov::*)(short, const std::string&, const std::string&,
                                     const std::string&, const std::string&, const std::string&,
                                     std::string&);
    std::string_view Codigo;  // CODIG4
    const char* Titulo;       // LbNome2
    const char* Tabela;
    // Fills the rows that Dados points to; the two must belong to the same table, as TrataTabela
    // calls one and walks the other.
    Acessa Le;
    Acesso TKvmMov::*Dados;
    // Columns copied on insert and on update alike. The key columns stay out of these lists
    // because TrataTabela writes them on insert only.
    std::span<const char* const> Valores;
};

namespace {

constexpr const char* ValoresKVMGPS[] = {
    "GPSFPA",  "GPSTER",  "GPSPGT",  "GPSACI",  "GPSFAP",  "FILANT",  "REMFUN", "REMPRO",
    "REMAUT",  "INSSEG",  "INSPRO",  "INSAUT",  "PEREFU",  "INSEFU",  "PEREPL", "INSEPL",
    "PEREAU",  "INSEAU",  "PEREAC",  "INSEAC",  "SALFAM",  "SALMAT",  "DECMAT", "PERTER",
    "TERCEI",  "CMPVAL",  "CMPINI",  "CMPFIN",  "COOTRA",  "RESTIT",  "TOTGPS", "EMITIU",
    "DATEMI",  "NOMUSU",  "VALINS",  "VALCOO",  "ADCINS",  "ADCTER",  "ARESTI", "ACOMPE",
    "GPSESP",  "VENCTO",  "PERMUL",  "PERJUR",  "TOTNFS",  "RETNFS",  "GPSAGR", "CSTAGR",
    "CMPINIT", "CMPFINT", "CMPVALT", "COOTRAT", "VALCOOT", "TOTNFST", "RETNFST"};
// A forgotten comma would silently join two names into one; the lower count then stops the build.
static_assert(std::size(ValoresKVMGPS) == 55);
constexpr const char* ValoresKVMGPS2[] = {"NOTAS1", "NOTAS2", "NOTAS3",
                                          "NOTAS4", "TOTNFS", "RETNFS"};
constexpr const char* ValoresKVMSFP[] = {"SFPREC", "RECEVT", "RECORI", "PRCFIS", "PRVFIS", "PRCJUR",
                                         "PRVJUR", "PRCNUM", "PRCANO", "PRCJCJ", "PRCINI", "PRCFIM",
                                         "REMSAL", "FGTSAL", "REM13S", "FGT13S", "CONSOC", "LIQSFP",
                                         "GERADO", "DATGER", "NOMUSU"};
static_assert(std::size(ValoresKVMSFP) == 21);
constexpr const char* ValoresKVMPIS[] = {"PISREC", "REMPIS", "PERPIS", "VALPIS",
                                         "EMITIU", "DATEMI", "NOMUSU"};

using T = Grupo7::TabelaMovimento;
constexpr T KVMGPS{"5010",           "GPS Empresa", "KVMGPS", &TKvmMov::acessa_kvmgps,
                   &TKvmMov::kvmgps, ValoresKVMGPS};
constexpr T KVMGPS2{
    "5020", "GPS2 Empresa", "KVMGPS2", &TKvmMov::acessa_kvmgps2, &TKvmMov::kvmgps2, ValoresKVMGPS2};
constexpr T KVMSFP{"5030",           "SFP Empresa", "KVMSFP", &TKvmMov::acessa_kvmsfp,
                   &TKvmMov::kvmsfp, ValoresKVMSFP};
constexpr T KVMPIS{"5040",           "PIS Empresa", "KVMPIS", &TKvmMov::acessa_kvmpis,
                   &TKvmMov::kvmpis, ValoresKVMPIS};

// Both the dispatch and MovimentosGrupo7 read this list, so a kind absent from it is dropped from
// the queue as unknown.
constexpr const T* Movimentos[] = {&KVMGPS, &KVMGPS2, &KVMSFP, &KVMPIS};

// Key columns of a movement row after the company, in the portal's key order.
constexpr const char* ChavesMovimento[] = {"CODNIV", "ANOMES", "CODFOL", "CODTOM"};

// A company code has 1 to 4 characters; anything else would be cut into another company's.
bool EhCodigoEmpresa(std::string_view codigo) {
    return !codigo.empty() && codigo.size() <= 4;
}

// The period a movement queue row names: the first of its free keys that is a period.
std::string PeriodoDaFila(const Cursor& fila) {
    // CODIG4 is skipped because it holds the movement kind. With CODIG2 "0001" and CODIG3
    // "2024-03" the result is "2024-03", and CODIG5 is not looked at.
    for (const char* coluna : {"CODIG2", "CODIG3", "CODIG5", "CODIG6"}) {
        const std::string& v = fila.Campo(coluna);
        if (Eh_Periodo(v)) return v;
    }
    return {};
}

}  // namespace

std::vector<MovimentoTabela> MovimentosGrupo7() {
    std::vector<MovimentoTabela> r;
    for (const T* t : Movimentos) r.push_back({t->Codigo, t->Tabela});
    return r;
}

Grupo7::Grupo7(Exportacao& exportacao)
    : x_(exportacao),
      ctx_(exportacao.ctx),
      folhas_(exportacao),
      grupo_{"7",
             "Checando Movto Empresa",
             "Atualizando Mov Empresa",
             "Movto Empresa",
             Exportacao::FaixaBarra::Linhas,
             Exportacao::FaixaBarra::Cem,
             {}} {}

void Grupo7::AvancaLinha() {
    x_.painel.BrPerc1.SetPosition(x_.painel.BrPerc1.Position() + 1);
}

void Grupo7::Verifica_Grupo7() {
    if (!x_.IniciaGrupo(grupo_, false)) return;
    Cursor& fila = x_.Fila();
    // A cancel is tested only between companies, so a company block once begun is walked to its
    // end.
    while (!ctx_.Cancelado && !fila.Eof()) {
        ctx_.Codigo1 = fila.Campo("CODIG1");
        ctx_.Codigo2 = fila.Campo("CODIG2");
        ctx_.Codigo3 = fila.Campo("CODIG3");
        // A copy, because the loop below still compares with it after the queue has moved to other
        // rows.
        const std::string codigo1 = fila.Campo("CODIG1");
        if (x_.SubgrupoAtual() != "MVE" || !EhCodigoEmpresa(codigo1)) {
            AvancaLinha();
            x_.ExcluiDaFila();
        } else {
            ctx_.CodEmp = codigo1;
            if (x_.ExportaDadosEmpresa(ctx_.CodEmp)) {
                TrataEmpresa();
            } else {
                // The publication answer holds for the whole run of rows with this code, so it is
                // asked once and the rows go together.
                while (!fila.Eof() && fila.Campo("CODIG1") == codigo1) {
                    AvancaLinha();
                    x_.ExcluiDaFila();
                }
            }
        }
        x_.painel.Janela.Repintar();
    }
    // Brings the bar to its end even when a cancel left rows unwalked.
    x_.painel.BrPerc1.SetPosition(x_.painel.BrPerc1.Max());
}

void Grupo7::TrataEmpresa() {
    // The company's short name, from its row of the company cursor.
    TKvmTab& tab = x_.KvmTab;
    const std::string codemp = ctx_.CodEmp;
    // The company cursor may still stand on this company from earlier work; it is read again only
    // when closed or on another one.
    if (!tab.kvtemp.Active() || tab.kvtemp.Campo("CODEMP") != codemp) {
        std::string resultado;
        tab.acessa_kvtemp(13, codemp, resultado);
    }
    // Compared again after the read: a company that was not found gets an empty name instead of
    // the name of whatever row the cursor holds.
    ctx_.NomFun = tab.kvtemp.Campo("CODEMP") == codemp ? tab.kvtemp.Campo("NOMINT") : "";
    x_.painel.LbNome1.SetCaption(codemp + " " + ctx_.NomFun);
    x_.painel.Janela.Repintar();

    Cursor& fila = x_.Fila();
    while (!fila.Eof() && fila.Campo("CODIG1") == codemp) {
        AvancaLinha();
        ctx_.Codigo1 = fila.Campo("CODIG1");
        ctx_.Codigo2 = fila.Campo("CODIG2");
        ctx_.Codigo3 = fila.Campo("CODIG3");
        ctx_.Codigo4 = fila.Campo("CODIG4");
        ctx_.AnoMes = PeriodoDaFila(fila);
        // Stays null when no code matches. "5030" stops at KVMSFP; "5099" runs through the list
        // and its row is removed without an export.
        const TabelaMovimento* tabela = nullptr;
        for (const TabelaMovimento* t : Movimentos)
            if (ctx_.Codigo4 == t->Codigo) {
                tabela = t;
                break;
            }
        // A movement the portal refuses stays queued and is reported; an unknown kind has
        // nothing to export.
        if (tabela)
            x_.TrataLinha([this, tabela] { TrataMovimento(*tabela); });
        else
            x_.ExcluiDaFila();
    }
}

// These entries take company and period from ctx_.CodEmp and ctx_.AnoMes, which the caller must
// have set.
void Grupo7::Trata_MVE_GPS() {
    TrataMovimento(KVMGPS);
}
void Grupo7::Trata_MVE_GPS2() {
    TrataMovimento(KVMGPS2);
}
void Grupo7::Trata_MVE_SFP() {
    TrataMovimento(KVMSFP);
}
void Grupo7::Trata_MVE_PIS() {
    TrataMovimento(KVMPIS);
}

// The same export without the title, the counter and the progress step.
void Grupo7::Trata_KVMGPS() {
    TrataTabela(KVMGPS);
}
void Grupo7::Trata_KVMGPS2() {
    TrataTabela(KVMGPS2);
}
void Grupo7::Trata_KVMSFP() {
    TrataTabela(KVMSFP);
}
void Grupo7::Trata_KVMPIS() {
    TrataTabela(KVMPIS);
}

// Counts one step per queue row, however many movement rows TrataTabela then finds for it.
void Grupo7::TrataMovimento(const TabelaMovimento& tabela) {
    x_.painel.LbNome2.SetCaption(tabela.Titulo);
    x_.painel.Janela.Repintar();
    x_.Soma_Quant2();
    x_.painel.BrPerc2.SetPosition(x_.painel.BrPerc2.Position() + 1);
    TrataTabela(tabela);
}

void Grupo7::TrataTabela(const TabelaMovimento& tabela) {
    x_.Inicializa_Variaveis_NET(tabela.Tabela, {});
    TKvmMov& mov = x_.KvmMov;
    const Acesso& linha = mov.*tabela.Dados;
    // Company and period are copied so that the selection stays the same while ctx_ changes inside
    // the loop.
    const std::string codemp = ctx_.CodEmp;
    const std::string anomes = ctx_.AnoMes;
    std::string resultado;
    // Only company and period narrow the read; the other keys are left empty.
    auto acessa = [&](short op) { (mov.*tabela.Le)(op, codemp, "", anomes, "", "", resultado); };
    acessa(52);
    while (!linha.cursor.Eof()) {
        ctx_.CodFol = linha.Campo("CODFOL");
        // Each movement is judged by its own period: with no period named, the rows of every
        // period come here.
        folhas_.Checa_FolhaMovimentoEmpresa(linha.Campo("ANOMES"), ctx_.CodFol);
        // Three outcomes: a publishable payroll is written, a listed one that is not yet
        // publishable makes the queue row wait, and any other is passed over. One waiting movement
        // is enough to hold the queue row even if others of the same row were written; on the next
        // run those are found in the portal and updated.
        if (ctx_.FolhaPublicavel) {
            // The condition names the full portal key, for example CODEMP='0001' AND CODNIV='01'
            // AND ANOMES='2024-03' and so on, so it selects one row at most.
            std::string condicao = "CODEMP='" + Exportacao::Texto_Alfa(codemp) + "'";
            for (const char* c : ChavesMovimento)
                condicao += std::string(" AND ") + c + "=" + "'" +
                            Exportacao::Texto_Alfa(linha.Campo(c)) + "'";
            x_.Inicializa_Variaveis_NET(tabela.Tabela, condicao);
            // On an update the condition already fixes the key, so the key columns are written
            // only for a new row.
            if (x_.Checa_registro_KvNet() == Exportacao::Modo::Inclusao) {
                x_.Monta_CmdSQL2(codemp, "CODEMP");
                for (const char* c : ChavesMovimento) x_.Monta_CmdSQL2(linha.Campo(c), c);
            }
            for (const char* c : tabela.Valores) x_.Monta_CmdSQL2(linha.Campo(c), c);
            x_.GRAVA_NETtable();
        } else if (Existe_Na_Lista(ctx_.CodFol.str(), ctx_.FolhasExpWeb)) {
            // Meant for the portal but not closed yet: the queue row waits for a later run.
            x_.AguardaProximaExecucao();
        }
        // Moves to the next movement and must come last: linha is read up to this point, and
        // nothing else in the loop advances it.
        acessa(41);
    }
}

}  // namespace kv
