/*
 * Reads the reference tables through the same scheme: the constructor binds the accessors, each
 * method hands its keys to acessos::Executa by way of Acessa, and fecha_arquivos resets them.
 */
#include "db/kvdtab.h"

#include "db/Kvddad.h"

namespace kv {

TKvmTab::TKvmTab(TKvmdad& kvmdad, Mensagens& mensagens) : mensagens_(mensagens) {
    for (Acesso* a : todos_) a->Vincula(kvmdad.SGDBVardelD, BancoDados);
}

void TKvmTab::Acessa(Acesso& a, short op, std::initializer_list<std::string_view> chaves,
                     std::string& result) {
    acessos::Executa(a.Membro(), a, mensagens_, op, chaves, result);
}

// An empty MESREF is passed on as it comes; the "00" it stands for is not filled in here.
void TKvmTab::acessa_kvtfol2(short op, S CODFOL, S MESREF, std::string& result) {
    Acessa(kvtfol2, op, {CODFOL, MESREF}, result);
}
void TKvmTab::acessa_kvtfre(short op, S TABJOR, S CODFRE, std::string& result) {
    Acessa(kvtfre, op, {TABJOR, CODFRE}, result);
}
void TKvmTab::acessa_kvtcrg(short op, S TABCRG, S CODCRG, std::string& result) {
    Acessa(kvtcrg, op, {TABCRG, CODCRG}, result);
}
void TKvmTab::acessa_kvtemp(short op, S CODEMP, std::string& result) {
    Acessa(kvtemp, op, {CODEMP}, result);
}
// Adds ANOMES to the company key and uses its own accessor, apart from kvtemp.
void TKvmTab::acessa_kvtemp2(short op, S CODEMP, S ANOMES, std::string& result) {
    Acessa(kvtemp2, op, {CODEMP, ANOMES}, result);
}

void TKvmTab::fecha_arquivos() {
    for (Acesso* a : todos_) acessos::Reinicia(*a);
}

}  // namespace kv
