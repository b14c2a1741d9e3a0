/*
 * Gives callers one method per monthly movement table, each passing its keys in a fixed order,
 * with the table's accessor, to Acessa and on to acessos::Executa. The accessors are bound to the
 * payroll data connection on construction and reset together by Fecha_Arquivos. Between calls each
 * accessor is shared by its successive reads.
 */
#include "db/kvdmov.h"

#include "db/Kvddad.h"

namespace kv {

TKvmMov::TKvmMov(TKvmdad& kvmdad, Mensagens& mensagens) : mensagens_(mensagens) {
    for (Acesso* a : todos_) a->Vincula(kvmdad.SGDBVardelD, BancoDados);
}

void TKvmMov::Acessa(Acesso& a, short op, std::initializer_list<std::string_view> chaves,
                     std::string& result) {
    acessos::Executa(a.Membro(), a, mensagens_, op, chaves, result);
}

void TKvmMov::acessa_kvmmst(short op, S CODEMP, S ANOMES, S CODFOL, S CODTOM, std::string& result) {
    Acessa(kvmmst, op, {CODEMP, ANOMES, CODFOL, CODTOM}, result);
}
// The longest key list of the class. Its first seven keys are the list acessa_kvmbss takes, in the
// same order; SEQUEN and CODVER follow.
void TKvmMov::acessa_kvmfin(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, S CODTOM, S ANOFER,
                            S SEQFER, S SEQUEN, S CODVER, std::string& result) {
    Acessa(kvmfin, op, {CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, CODVER},
           result);
}
void TKvmMov::acessa_kvmbss(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, S CODTOM, S ANOFER,
                            S SEQFER, std::string& result) {
    Acessa(kvmbss, op, {CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER}, result);
}
void TKvmMov::acessa_KvmPrv(short op, S CODEMP, S CODCAD, S ANOMES, std::string& result) {
    Acessa(kvmprv, op, {CODEMP, CODCAD, ANOMES}, result);
}
// From here on the second key is CODNIV, not the CODCAD of the methods above; both are strings, so
// the compiler will not catch a mix-up.
void TKvmMov::acessa_kvmgps(short op, S CODEMP, S CODNIV, S ANOMES, S CODFOL, S CODTOM,
                            std::string& result) {
    Acessa(kvmgps, op, {CODEMP, CODNIV, ANOMES, CODFOL, CODTOM}, result);
}
// Same keys as acessa_kvmgps but a separate accessor, with its own tag and dataset.
void TKvmMov::acessa_kvmgps2(short op, S CODEMP, S CODNIV, S ANOMES, S CODFOL, S CODTOM,
                             std::string& result) {
    Acessa(kvmgps2, op, {CODEMP, CODNIV, ANOMES, CODFOL, CODTOM}, result);
}
void TKvmMov::acessa_kvmsfp(short op, S CODEMP, S CODNIV, S ANOMES, S CODFOL, S CODTOM,
                            std::string& result) {
    Acessa(kvmsfp, op, {CODEMP, CODNIV, ANOMES, CODFOL, CODTOM}, result);
}
void TKvmMov::acessa_kvmpis(short op, S CODEMP, S CODNIV, S ANOMES, S CODFOL, S CODTOM,
                            std::string& result) {
    Acessa(kvmpis, op, {CODEMP, CODNIV, ANOMES, CODFOL, CODTOM}, result);
}

void TKvmMov::Fecha_Arquivos() {
    for (Acesso* a : todos_) acessos::Reinicia(*a);
}

}  // namespace kv
