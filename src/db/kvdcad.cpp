/*
 * Gives callers one method per employee register table, each a thin wrapper that packs its keys
 * into a list and passes them with the table's accessor to Acessa. From there acessos::Executa
 * does the work and reports through `result`. The constructor binds the accessors to the payroll
 * data connection before a call can be made, and fecha_arquivos resets the same set at the end of
 * a run.
 */
#include "db/kvdcad.h"

#include "db/Kvddad.h"

namespace kv {

TKvmCad::TKvmCad(TKvmdad& kvmdad, Mensagens& mensagens) : mensagens_(mensagens) {
    for (Acesso* a : todos_) a->Vincula(kvmdad.SGDBVardelD, BancoDados);
}

void TKvmCad::Acessa(Acesso& a, short op, std::initializer_list<std::string_view> chaves,
                     std::string& result) {
    // The table is identified by the accessor's own tag, so the wrappers name it just once. The
    // keys are views of the caller's strings and the list is temporary: both are good only during
    // this call.
    acessos::Executa(a.Membro(), a, mensagens_, op, chaves, result);
}

// This shape repeats below. The keys must be listed in the order the table's operations expect,
// since the list carries no names.
void TKvmCad::acessa_KvcCad(short op, S CODEMP, S CODCAD, std::string& result) {
    Acessa(kvccad, op, {CODEMP, CODCAD}, result);
}
void TKvmCad::acessa_KvcCad2(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL,
                             std::string& result) {
    Acessa(kvccad2, op, {CODEMP, CODCAD, ANOMES, CODFOL}, result);
}
void TKvmCad::acessa_kvcFun(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result) {
    Acessa(kvcfun, op, {CODEMP, CODCAD, ANOMES, CODFOL}, result);
}
void TKvmCad::acessa_KvcLot(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result) {
    Acessa(kvclot, op, {CODEMP, CODCAD, ANOMES, CODFOL}, result);
}
void TKvmCad::acessa_KvcSal(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result) {
    Acessa(kvcsal, op, {CODEMP, CODCAD, ANOMES, CODFOL}, result);
}
void TKvmCad::acessa_KvcDoc(short op, S CODEMP, S CODCAD, std::string& result) {
    Acessa(kvcdoc, op, {CODEMP, CODCAD}, result);
}
void TKvmCad::acessa_KvcEnd(short op, S CODEMP, S CODCAD, std::string& result) {
    Acessa(kvcend, op, {CODEMP, CODCAD}, result);
}
void TKvmCad::acessa_KvcNat(short op, S CODEMP, S CODCAD, std::string& result) {
    Acessa(kvcnat, op, {CODEMP, CODCAD}, result);
}
void TKvmCad::acessa_KvcCjg(short op, S CODEMP, S CODCAD, S SEQUEN, std::string& result) {
    Acessa(kvccjg, op, {CODEMP, CODCAD, SEQUEN}, result);
}
void TKvmCad::acessa_KvcDep(short op, S CODEMP, S CODCAD, S SEQUEN, std::string& result) {
    Acessa(kvcdep, op, {CODEMP, CODCAD, SEQUEN}, result);
}
void TKvmCad::acessa_KvcExp(short op, S CODEMP, S CODCAD, S SEQUEN, std::string& result) {
    Acessa(kvcexp, op, {CODEMP, CODCAD, SEQUEN}, result);
}
void TKvmCad::acessa_KvcAfa(short op, S CODEMP, S CODCAD, S SEQUEN, std::string& result) {
    Acessa(kvcafa, op, {CODEMP, CODCAD, SEQUEN}, result);
}
void TKvmCad::acessa_KvcAfa2(short op, S CODEMP, S CODCAD, S SEQUEN, std::string& result) {
    Acessa(kvcafa2, op, {CODEMP, CODCAD, SEQUEN}, result);
}
void TKvmCad::acessa_KvcFer(short op, S CODEMP, S CODCAD, S ANOREF, S SEQUEN, std::string& result) {
    Acessa(kvcfer, op, {CODEMP, CODCAD, ANOREF, SEQUEN}, result);
}
// Takes the payroll keys plus CODVER, which goes last; it is the only wrapper here with five keys.
void TKvmCad::acessa_KvcSin(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, S CODVER,
                            std::string& result) {
    Acessa(kvcsin, op, {CODEMP, CODCAD, ANOMES, CODFOL, CODVER}, result);
}
void TKvmCad::acessa_KvcRes(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result) {
    Acessa(kvcres, op, {CODEMP, CODCAD, ANOMES, CODFOL}, result);
}
void TKvmCad::acessa_KvcGPS(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result) {
    Acessa(kvcgps, op, {CODEMP, CODCAD, ANOMES, CODFOL}, result);
}

// Only the employee takes part in the skip; the other keys travel for symmetry with the
// accessor's argument list.
void TKvmCad::Checa_Folha_KvcFun(S, S CODCAD, S, S) {
    // Works on the accessor's own cursor, so it acts on the rows left there by acessa_kvcFun; the
    // lot and salary versions do the same with theirs.
    acessos::Pula_Folha(kvcfun.cursor, CODCAD);
}
void TKvmCad::Checa_Folha_KvcLot(S, S CODCAD, S, S) {
    acessos::Pula_Folha(kvclot.cursor, CODCAD);
}
void TKvmCad::Checa_Folha_KvcSal(S, S CODCAD, S, S) {
    acessos::Pula_Folha(kvcsal.cursor, CODCAD);
}

// Goes through the same list as the constructor, so what was bound is what gets reset.
void TKvmCad::fecha_arquivos() {
    for (Acesso* a : todos_) acessos::Reinicia(*a);
}

}  // namespace kv
