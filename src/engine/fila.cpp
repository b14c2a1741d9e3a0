// The change queue: the group loops and subgroup loops every group shares, and the rule that
// decides whether a handled row leaves the queue.
#include "db/Kvddad.h"
#include "engine/exportacao.h"
#include "support/texto.h"

namespace kv {

namespace {

int Maximo(Exportacao::FaixaBarra faixa, int linhas) {
    switch (faixa) {
        case Exportacao::FaixaBarra::Seis:
            return 6;
        case Exportacao::FaixaBarra::Linhas:
            return linhas;
        case Exportacao::FaixaBarra::Cem:
            break;
    }
    return 100;
}

}  // namespace

bool Exportacao::IniciaGrupo(const DefGrupo& grupo, bool mostraTitulo) {
    painel.LbMensagem.SetCaption(cp1252(grupo.TextoChecando));
    ctx.CondicaoWhere.clear();
    Zera_Quant1();
    Zera_Quant2();
    Seleciona_kvwnet(grupo.Codigo);
    Cursor& fila = Fila();
    if (fila.Vazio()) return false;

    painel.LbIdent1.SetCaption(mostraTitulo ? cp1252(grupo.Titulo) : std::string());
    for (Rotulo* r :
         {&painel.LbQuant1, &painel.LbNome1, &painel.LbIdent2, &painel.LbQuant2, &painel.LbNome2})
        r->SetCaption({});
    for (Barra* b : {&painel.BrPerc1, &painel.BrPerc2}) {
        b->SetMax(100);
        b->SetPosition(0);
    }
    painel.Janela.Repintar();
    fila.First();

    const int linhas = static_cast<int>(fila.RecordCount());
    painel.BrPerc1.SetMax(Maximo(grupo.Faixa1, linhas));
    painel.BrPerc2.SetMax(Maximo(grupo.Faixa2, linhas));
    painel.LbMensagem.SetCaption(cp1252(grupo.TextoAtualizando));
    painel.LbIdent1.SetCaption(cp1252(grupo.Titulo));
    return true;
}

void Exportacao::Verifica_Grupo(const DefGrupo& grupo) {
    if (!IniciaGrupo(grupo, false)) return;
    Cursor& fila = Fila();
    while (!ctx.Cancelado && !fila.Eof()) {
        painel.BrPerc1.SetPosition(painel.BrPerc1.Position() + 1);
        Soma_Quant1();
        const std::string subgrupo = SubgrupoAtual();
        const Subgrupo* rotina = nullptr;
        for (const auto& s : grupo.Despacho)
            if (subgrupo == s.Codigo) {
                rotina = &s;
                break;
            }
        if (rotina)
            Trata_Subgrupo(*rotina);
        else
            ExcluiDaFila();  // unknown subgroup: nothing to export
        painel.Janela.Repintar();
    }
    painel.BrPerc1.SetPosition(painel.BrPerc1.Max());
    if (grupo.Faixa1 == FaixaBarra::Seis) painel.BrPerc2.SetPosition(painel.BrPerc2.Max());
}

void Exportacao::CopiaChaves(int chaves) {
    Cursor& fila = Fila();
    if (chaves >= 1) ctx.Codigo1 = fila.Campo("CODIG1");
    if (chaves >= 2) ctx.Codigo2 = fila.Campo("CODIG2");
}

std::string Exportacao::FalhaRegistro::Descricao() const {
    std::string r;
    if (Aguardando)
        r = Banco.empty() ? std::string("Aguardando outro programa")
                          : "Aguardando outro programa no " + NomeBanco(Banco);
    else
        r = Banco.empty() ? std::string("Recusado") : "Recusado pelo " + NomeBanco(Banco);
    return r + ": " + Tabela + " " + Condicao + ": " + Mensagem;
}

bool Exportacao::PreparaEspera(const ErroBanco& e) {
    // Where the lock was met (both sides when the error does not say).
    return Commits.PreparaEspera(e.Banco().empty() || e.Banco() == BancoPortal,
                                 e.Banco().empty() || e.Banco() == BancoDados);
}

void Exportacao::Recusa(FalhaRegistro falha) {
    Falhas.push_back(std::move(falha));
    if (AoRecusar) AoRecusar(Falhas.back());
}

bool Exportacao::TrataLinha(const std::function<void()>& trata, SaidaDaLinha saida) {
    // Nothing of this row is named before its routine names a target, so a refusal never
    // names the table of the row before.
    auto comeca = [this] {
        ctx.TabelaNet = "";
        ctx.CondicaoWhere.clear();
        Inicializa_Variaveis_NET();
        ctx.ExcluiFila = true;
        // The row's writes begin at a savepoint: a refusal halfway leaves both databases as
        // they were before the row, so the rows the portal held stay until a run can write
        // them all.
        Commits.InicioDeLinha();
    };
    comeca();
    std::string mensagem;
    std::string banco;
    bool aguardando = false;
    for (bool esperou = false;;) {
        try {
            trata();
            break;
        } catch (const ErroBanco& e) {
            if (e.TravaDeOutro()) {
                Commits.DesfazLinha();
                // The run never waits while its open group holds locks: the whole rows before
                // this one are committed first, then the row is tried once more, waiting a
                // bounded time.
                if (!esperou && PreparaEspera(e)) {
                    esperou = true;
                    comeca();
                    continue;
                }
                aguardando = true;
            } else if (!e.RecusaDoBanco()) {
                throw;
            }
            mensagem = e.what();
            banco = e.Banco();
        } catch (const ErroCursor& e) {
            // A column the mapping needs is missing from a table.
            mensagem = e.what();
            banco = e.Banco();
        }
        if (!aguardando) Commits.DesfazLinha();
        Recusa({ctx.TabelaNet, ctx.CondicaoWhere, mensagem, banco, aguardando});
        // Refused, the row stays queued even where it would always leave.
        ctx.ExcluiFila = false;
        FimDeLinha(false);
        return false;
    }
    FimDeLinha(saida == SaidaDaLinha::Sempre || ctx.ExcluiFila);
    return true;
}

void Exportacao::FimDeLinha(bool sai) {
    // The payroll suite may hold the queue row itself: the row's work is done, so its delete
    // is tried once more after the group's commit, waiting a bounded time; still held, the
    // row stays for the next run, which finds the portal in step.
    // A row whose portal statements are held leaves the queue once they were sent (Lote).
    if (sai && Lote.AdiaExclusao(Fila())) {
        ++ctx.QtdeTratados;
        Commits.PontoDeGrupo();
        return;
    }
    for (bool esperou = false; sai;) {
        try {
            Fila().Delete();
            break;
        } catch (const ErroBanco& e) {
            if (!e.TravaDeOutro()) throw;
            if (!esperou && PreparaEspera(e)) {
                esperou = true;
                continue;
            }
            Recusa({"KVWNET", {}, e.what(), e.Banco(), true});
            sai = false;
        }
    }
    if (!sai) Fila().Next();
    ++ctx.QtdeTratados;
    Commits.PontoDeGrupo();
}

void Exportacao::Trata_Subgrupo(const Subgrupo& subgrupo) {
    painel.LbNome1.SetCaption(cp1252(subgrupo.Titulo));
    painel.Janela.Repintar();
    Cursor& fila = Fila();
    while (!ctx.Cancelado && !fila.Eof()) {
        if (SubgrupoAtual() != subgrupo.Codigo) break;
        painel.BrPerc2.SetPosition(painel.BrPerc2.Position() + 1);
        Soma_Quant2();
        switch (subgrupo.Variante) {
            case VarianteSubgrupo::PorExcluiFila:
                CopiaChaves(subgrupo.Chaves);
                TrataLinha(subgrupo.Trata);
                break;
            case VarianteSubgrupo::SempreExclui:
                CopiaChaves(subgrupo.Chaves);
                TrataLinha(subgrupo.Trata, SaidaDaLinha::Sempre);
                break;
            case VarianteSubgrupo::SoCodigo0000:
                CopiaChaves(subgrupo.Chaves);
                if (ctx.Codigo1 == "0000")
                    TrataLinha(subgrupo.Trata);
                else
                    ExcluiDaFila();
                break;
            case VarianteSubgrupo::UmaLinha:
                TrataLinha(subgrupo.Trata);
                return;
        }
    }
}

void Exportacao::Verifica_GrupoParametros(const DefGrupo& grupo,
                                          const std::function<void()>& trata) {
    if (!IniciaGrupo(grupo, true)) return;
    Cursor& fila = Fila();
    while (!ctx.Cancelado && !fila.Eof()) {
        // Rows after the first one of another subgroup stay for a later run.
        if (SubgrupoAtual() != "PAR") break;
        painel.BrPerc1.SetPosition(painel.BrPerc1.Position() + 1);
        Soma_Quant1();
        CopiaChaves(2);
        TrataLinha(trata);
    }
    painel.BrPerc1.SetPosition(painel.BrPerc1.Max());
}

}  // namespace kv
