/*
 * Sets up an export run and drives its groups. The constructor joins the connections, the group
 * commits and the held portal statements, and hooks in what happens when a held statement is
 * refused. ExportaGrupos then runs each registered group and commits after it. The remaining
 * methods reset the cached answers and the statement builder's fragments, and keep the counters
 * and their labels in step.
 */
#include "engine/exportacao.h"

#include "db/KVDNET.h"
#include "db/Kvddad.h"

namespace kv {

// Commits is declared before Lote in the class, so it exists when Lote receives it; keep that
// order. The hooks below capture this, so the object must stay where it was built.
Exportacao::Exportacao(ExportContext& contexto, PainelExportacao painel, ModulosDados modulos,
                       Mensagens& mensagens)
    : ctx(contexto),
      painel(painel),
      Kvmdad(modulos.Kvmdad),
      KvmNet(modulos.KvmNet),
      KvmCad(modulos.KvmCad),
      KvmMov(modulos.KvmMov),
      KvmTab(modulos.KvmTab),
      mensagens(mensagens),
      Commits(modulos.KvmNet.SGDBVardelN, modulos.Kvmdad.SGDBVardelD),
      Lote(modulos.KvmNet.SGDBVardelN, Commits) {
    // A row the portal refused when its held statements were sent.
    Lote.AoRecusar = [this](const LotePortal::Recusa& r) {
        // The counters rose when the statements were held, so a refusal takes back those never
        // carried out: 12 inserts shown with 2 refused become 10.
        if (r.InclusoesNaoFeitas > 0) {
            ctx.QtdeIncluidos -= r.InclusoesNaoFeitas;
            // Inside the constructor plain painel would name the parameter, which the lambda does
            // not capture.
            this->painel.LbRegInc.SetCaption(std::to_string(ctx.QtdeIncluidos));
        }
        if (r.AlteracoesNaoFeitas > 0) {
            ctx.QtdeAlterados -= r.AlteracoesNaoFeitas;
            this->painel.LbRegAlt.SetCaption(std::to_string(ctx.QtdeAlterados));
        }
        // A pass that tells what it writes was told of these when they were held.
        if (Confere) {
            for (const auto& [tabela, chave] : r.Inclusoes) Confere->Retira(tabela, chave, true);
            for (const auto& [tabela, chave] : r.Alteracoes) Confere->Retira(tabela, chave, false);
        }
        Falhas.push_back({r.Tabela, r.Condicao, r.Mensagem, r.Banco, r.Aguardando});
        // The reference points into Falhas and holds only until the vector next grows, so a
        // listener that keeps the record must copy it.
        if (AoRecusar) AoRecusar(Falhas.back());
    };
    Lote.Lembra = [this] {
        // Copies the row's keys and target now; the function returned puts them back later, when
        // ctx may already hold another row's. Values such as AnoMes and Sequen are not restored.
        return [this, emp = ctx.CodEmp, cad = ctx.CodCad, c1 = ctx.Codigo1, c2 = ctx.Codigo2,
                c3 = ctx.Codigo3, c4 = ctx.Codigo4, c5 = ctx.Codigo5, c6 = ctx.Codigo6,
                tabela = ctx.TabelaNet, condicao = ctx.CondicaoWhere] {
            ctx.CodEmp = emp;
            ctx.CodCad = cad;
            ctx.Codigo1 = c1;
            ctx.Codigo2 = c2;
            ctx.Codigo3 = c3;
            ctx.Codigo4 = c4;
            ctx.Codigo5 = c5;
            ctx.Codigo6 = c6;
            ctx.TabelaNet = tabela;
            ctx.CondicaoWhere = condicao;
        };
    };
}

void Exportacao::ExportaGrupos(bool simulacao, const std::function<void(const Grupo&)>& aposGrupo) {
    Commits.Inicia(simulacao);
    // An error (a lost connection, the queue failing) ends the run: the portal's open group
    // is committed before the payroll's, or both are rolled back.
    struct Encerra {
        CommitsEmGrupo& commits;
        // Runs on every way out, also after Termina on a normal end, so Encerra must accept a run
        // that is already finished.
        ~Encerra() { commits.Encerra(); }
    } encerra{Commits};
    for (const auto& grupo : Grupos) {
        if (!SoGrupo.empty() && grupo.Codigo != SoGrupo) continue;
        grupo.Verifica();
        // Comes before aposGrupo, so a listener that throws cannot undo the group just committed.
        Commits.Confirma();
        if (aposGrupo) aposGrupo(grupo);
    }
    Commits.Termina();
}

void Exportacao::Inicializa_Variaveis() {
    // "&$}" matches no company code: the first question of a run always reads the data.
    ctx.EmpresaExpUltima = "&$}";
    ctx.EmpresaExpResultado = false;
    ctx.EmpresaDadosUltima = "&$}";
    ctx.AnoMesDadosUltimo = "&$}";
}

void Exportacao::Inicializa_Variaveis_NET() {
    // With no mode, columns added before the next check of the portal row are ignored instead of
    // joining the wrong statement.
    modo_.reset();
    ListaSet.clear();
    SeparadorSet = " SET ";
    ListaCampos.clear();
    ListaValores.clear();
    SeparadorInsert.clear();
}

void Exportacao::Inicializa_Variaveis_NET(std::string_view tabela, std::string condicao) {
    Inicializa_Variaveis_NET();
    ctx.TabelaNet = tabela;
    ctx.CondicaoWhere = std::move(condicao);
}

void Exportacao::Zera_Quant1() {
    ctx.Quant1 = 0;
    // Shows a blank label, not "0", until the first item is counted.
    painel.LbQuant1.SetCaption({});
}

void Exportacao::Soma_Quant1() {
    ++ctx.Quant1;
    painel.LbQuant1.SetCaption(std::to_string(ctx.Quant1));
}

void Exportacao::Zera_Quant2() {
    ctx.Quant2 = 0;
    painel.LbQuant2.SetCaption({});
}

void Exportacao::Soma_Quant2() {
    ++ctx.Quant2;
    painel.LbQuant2.SetCaption(std::to_string(ctx.Quant2));
}

}  // namespace kv
