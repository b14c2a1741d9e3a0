#include "engine/exportacao.h"

namespace kv {

void Exportacao::Inicializa_Variaveis() {
    // "&$}" matches no company code: the first question of a run always reads the data.
    ctx.EmpresaExpUltima = "&$}";
    ctx.EmpresaExpResultado = false;
    ctx.EmpresaDadosUltima = "&$}";
    ctx.AnoMesDadosUltimo = "&$}";
}

void Exportacao::Inicializa_Variaveis_NET() {
    ctx.ListaSet.clear();
    ctx.SeparadorSet = " SET ";
    ctx.ListaCampos.clear();
    ctx.ListaValores.clear();
    ctx.SeparadorInsert.clear();
}

void Exportacao::Zera_Quant1() {
    ctx.Quant1 = 0;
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
