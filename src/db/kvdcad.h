// TKvmCad: the employee register tables of the payroll data database, read through accessors
// by operation code (see acessos.h). After "OK" the caller reads the current row of the
// accessor's dataset, e.g. KvmCad.kvccjg.Campo("NOMCON").
#pragma once

#include <string>

#include "db/acessos.h"

namespace kv {

// Declared only, since the class below just takes or holds them by reference. The definition of
// TKvmdad is needed in kvdcad.cpp, where SGDBVardelD is read.
class Mensagens;
class TKvmdad;

// Holds one accessor per table for its whole life. A further call for the same table works on that
// same accessor, so fields that are needed later should be copied before it.
class TKvmCad {
  public:
    // The datasets read the payroll data connection (SGDBVardelD) of `kvmdad`.
    TKvmCad(TKvmdad& kvmdad, Mensagens& mensagens);
    TKvmCad(const TKvmCad&) = delete;
    TKvmCad& operator=(const TKvmCad&) = delete;

    using S = const std::string&;
    // Keys and result are all strings, so swapped arguments still compile; check the order against
    // the signature when calling. The outcome comes back in `result`, as these methods return
    // nothing.
    void acessa_KvcCad(short op, S CODEMP, S CODCAD, std::string& result);
    void acessa_KvcCad2(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result);
    void acessa_kvcFun(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result);
    void acessa_KvcLot(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result);
    void acessa_KvcSal(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result);
    void acessa_KvcDoc(short op, S CODEMP, S CODCAD, std::string& result);
    void acessa_KvcEnd(short op, S CODEMP, S CODCAD, std::string& result);
    void acessa_KvcNat(short op, S CODEMP, S CODCAD, std::string& result);
    void acessa_KvcCjg(short op, S CODEMP, S CODCAD, S SEQUEN, std::string& result);
    void acessa_KvcDep(short op, S CODEMP, S CODCAD, S SEQUEN, std::string& result);
    void acessa_KvcExp(short op, S CODEMP, S CODCAD, S SEQUEN, std::string& result);
    void acessa_KvcAfa(short op, S CODEMP, S CODCAD, S SEQUEN, std::string& result);
    void acessa_KvcAfa2(short op, S CODEMP, S CODCAD, S SEQUEN, std::string& result);
    // ANOREF goes before SEQUEN here, unlike the neighbours above, where SEQUEN follows CODCAD
    // directly.
    void acessa_KvcFer(short op, S CODEMP, S CODCAD, S ANOREF, S SEQUEN, std::string& result);
    void acessa_KvcSin(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, S CODVER,
                       std::string& result);
    void acessa_KvcRes(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result);
    void acessa_KvcGPS(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, std::string& result);

    // The payroll skip of the version-in-effect search on each table's current rows.
    void Checa_Folha_KvcFun(S CODEMP, S CODCAD, S ANOMES, S CODFOL);
    void Checa_Folha_KvcLot(S CODEMP, S CODCAD, S ANOMES, S CODFOL);
    void Checa_Folha_KvcSal(S CODEMP, S CODCAD, S ANOMES, S CODFOL);

    // Expanded once for each accessor field declared further down, under the field's own name; a
    // new table needs its line here as well.
    KV_COMPANHEIROS_ACESSO(kvccad)
    KV_COMPANHEIROS_ACESSO(kvccad2)
    KV_COMPANHEIROS_ACESSO(kvcfun)
    KV_COMPANHEIROS_ACESSO(kvclot)
    KV_COMPANHEIROS_ACESSO(kvcsal)
    KV_COMPANHEIROS_ACESSO(kvcdoc)
    KV_COMPANHEIROS_ACESSO(kvcend)
    KV_COMPANHEIROS_ACESSO(kvcnat)
    KV_COMPANHEIROS_ACESSO(kvccjg)
    KV_COMPANHEIROS_ACESSO(kvcdep)
    KV_COMPANHEIROS_ACESSO(kvcexp)
    KV_COMPANHEIROS_ACESSO(kvcafa)
    KV_COMPANHEIROS_ACESSO(kvcafa2)
    KV_COMPANHEIROS_ACESSO(kvcfer)
    KV_COMPANHEIROS_ACESSO(kvcsin)
    KV_COMPANHEIROS_ACESSO(kvcres)
    KV_COMPANHEIROS_ACESSO(kvcgps)

    // Closes every cursor of the module and puts the default selects back (end of a run).
    void fecha_arquivos();

    // The tag is what Acessa later hands to acessos::Executa, so a field given another table's tag
    // would be run as that table. The fields are public because callers read rows directly from
    // them.
    Acesso kvccad{acessos::Membro::KvcCad};
    Acesso kvccad2{acessos::Membro::KvcCad2};
    Acesso kvcfun{acessos::Membro::kvcFun};
    Acesso kvclot{acessos::Membro::KvcLot};
    Acesso kvcsal{acessos::Membro::KvcSal};
    Acesso kvcdoc{acessos::Membro::KvcDoc};
    Acesso kvcend{acessos::Membro::KvcEnd};
    Acesso kvcnat{acessos::Membro::KvcNat};
    Acesso kvccjg{acessos::Membro::KvcCjg};
    Acesso kvcdep{acessos::Membro::KvcDep};
    Acesso kvcexp{acessos::Membro::KvcExp};
    Acesso kvcafa{acessos::Membro::KvcAfa};
    Acesso kvcafa2{acessos::Membro::KvcAfa2};
    Acesso kvcfer{acessos::Membro::KvcFer};
    Acesso kvcsin{acessos::Membro::KvcSin};
    Acesso kvcres{acessos::Membro::KvcRes};
    Acesso kvcgps{acessos::Membro::KvcGPS};

  private:
    // Must list each accessor above, as binding and closing both walk this array. Keep the size
    // equal to the list: a larger number leaves null pointers at the end, which those loops would
    // dereference. It is declared after the accessors whose addresses it takes.
    Acesso* const todos_[17] = {&kvccad,  &kvccad2, &kvcfun, &kvclot, &kvcsal, &kvcdoc,
                                &kvcend,  &kvcnat,  &kvccjg, &kvcdep, &kvcexp, &kvcafa,
                                &kvcafa2, &kvcfer,  &kvcsin, &kvcres, &kvcgps};
    void Acessa(Acesso& a, short op, std::initializer_list<std::string_view> chaves,
                std::string& result);

    // Kept by reference and used in each accessor call, so the message object must outlive this
    // one.
    Mensagens& mensagens_;
};

}  // namespace kv
