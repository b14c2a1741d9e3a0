/*
 * Carries a queued code of a code list from the parameter database to the portal. The list name
 * arrives in Codigo1 and the code in Codigo2: Trata_KVXPAR finds the list in the table below, then
 * Atualizar_KVXPAR reads the record and writes it. Both work on the run state shared through ctx_
 * and x_.
 */
#include "mappings/grupo0.h"

#include <algorithm>

#include "db/Kvddad.h"
#include "support/texto.h"

namespace kv {

namespace {

constexpr ListaCodigos Listas[] = {
    {"TABSEX", "KVXSEX", "Sexo"},
    {"TABINS", "KVXINS", "Instruções"},
    {"TABCIV", "KVXCIV", "Estado Civil"},
    {"TIPADM", "KVXADM", "Tipo de Admissão"},
    {"RELEMP", "KVXREL", "Relação de Emprego"},
    {"TABDEF", "KVXDEF", "Deficiência Física"},
    {"TABRAC", "KVXRAC", "Raças"},
    {"TIPCON", "KVXCTA", "Tipo de Contas"},
    {"TIPPAG", "KVXPGT", "Tipo de Pagamento"},
    {"TIPAVI", "KVXAVI", "Tipo de Aviso"},
    {"TABVIN", "KVXVIN", "Vínculos"},
    {"TABCAT", "KVXCAT", "Categorias"},
    {"TABPER", "KVXPER", "Períodos de Pagamento"},
    {"TABTUR", "KVXTUR", "Turnos de TRabalho"},
    {"TABSIT", "KVXSIT", "Situações"},
    {"TIPSAL", "KVXSAL", "Tipos de Salário"},
    {"TIPVER", "KVXVER", "Tipos de Verba"},
    {"TIPINF", "KVXINF", "Tipos de Informação"},
    {"DEPVIN", "KVXDEP", "Tipos de Vínculo Dependente"},
    {"TABNAC", "KVXNAC", "Nacionalidades"},
};

}  // namespace

std::span<const ListaCodigos> ListasDeCodigos() {
    return Listas;
}

Grupo0::Grupo0(Exportacao& exportacao) : x_(exportacao), ctx_(exportacao.ctx) {
    // The subgroup list stays empty because the rows reach their routine through the callback
    // given in Verifica_Grupo0.
    grupo_ = {"0",
              "Checando Parametros Sistema",
              "Atualizando Parametros Sistema",
              "Parametros Sistema",
              Exportacao::FaixaBarra::Linhas,
              Exportacao::FaixaBarra::Cem,
              {}};
}

void Grupo0::Verifica_Grupo0() {
    x_.Verifica_GrupoParametros(grupo_, [this] { Trata_KVXPAR(); });
}

void Grupo0::Trata_KVXPAR() {
    for (const auto& lista : Listas) {
        if (ctx_.Codigo1 != lista.Identi) continue;
        x_.painel.LbNome2.SetCaption(cp1252(lista.Titulo));
        Atualizar_KVXPAR(lista.Identi, ctx_.Codigo2, lista.Tabela);
        return;
    }
}

// Only the first dash counts. For KVXINF a dash at position 0 leaves the text whole, since traco -
// 1 would wrap round.
std::string Grupo0::DescricaoPortal(const std::string& tabela, const std::string& descri) {
    const std::size_t traco = descri.find('-');
    if (traco == std::string::npos) return descri;
    // The codes are written "H - Horas": the text before the dash for the kinds of
    // information, the text after it for the kinds of pay item, each without its blank.
    if (tabela == "KVXINF") return traco > 0 ? descri.substr(0, traco - 1) : descri;
    // In "H - Horas" the dash is at 2, so the text from 4 on is kept. The limit serves a text
    // ending at its dash: "H -" has size 3, and substr throws when it starts beyond the end.
    if (tabela == "KVXVER") return descri.substr(std::min(traco + 2, descri.size()));
    return descri;
}

void Grupo0::Atualizar_KVXPAR(const std::string& identi, const std::string& codigo,
                              const std::string& tabela) {
    x_.Inicializa_Variaveis_NET(tabela, {});
    TKvmdad& dad = x_.Kvmdad;
    std::string resultado;
    // The list is read afresh for every row, so the description is the current one.
    dad.acessa_kvtpar(52, identi, "", resultado);
    // Cleared so that the answer of the list read cannot pass for the answer about the code.
    resultado.clear();
    dad.acessa_kvtpar(13, identi, codigo, resultado);
    // A code that is not found ends here, before the portal row is checked or written.
    if (resultado != "OK") return;

    // The portal row takes the code as the parameter database spells it.
    const std::string par = dad.kvtpar.Campo("CODIGO");
    const std::string descri = dad.kvtpar.Campo("DESCRI");
    ctx_.DescricaoRegistro = par + " " + descri;
    x_.Inicializa_Variaveis_NET(tabela, Exportacao::Condicao({{"CODIGO", par}}));
    // The key column is added only for a new row; an existing one is already picked out by the
    // condition.
    if (x_.Checa_registro_KvNet() == Exportacao::Modo::Inclusao) x_.Monta_CmdSQL2(par, "CODIGO");
    x_.Monta_CmdSQL2(DescricaoPortal(tabela, descri), "DESCRI");
    x_.GRAVA_NETtable();
}

}  // namespace kv
