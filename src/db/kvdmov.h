// TKvmMov: the monthly movement tables of the payroll data database, read through accessors
// by operation code (see acessos.h). After "OK" the caller reads the current row of the
// accessor's dataset, e.g. KvmMov.kvmgps.Campo("TOTGPS").
#pragma once

#include <string>

#include "db/acessos.h"

namespace kv {

class Mensagens;
class TKvmdad;

class TKvmMov {
  public:
    // The datasets read the payroll data connection (SGDBVardelD) of `kvmdad`.
    TKvmMov(TKvmdad& kvmdad, Mensagens& mensagens);
    TKvmMov(const TKvmMov&) = delete;
    TKvmMov& operator=(const TKvmMov&) = delete;

    using S = const std::string&;
    void acessa_kvmmst(short op, S CODEMP, S ANOMES, S CODFOL, S CODTOM, std::string& result);
    void acessa_kvmfin(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, S CODTOM, S ANOFER,
                       S SEQFER, S SEQUEN, S CODVER, std::string& result);
    void acessa_kvmbss(short op, S CODEMP, S CODCAD, S ANOMES, S CODFOL, S CODTOM, S ANOFER,
                       S SEQFER, std::string& result);
    void acessa_KvmPrv(short op, S CODEMP, S CODCAD, S ANOMES, std::string& result);
    void acessa_kvmgps(short op, S CODEMP, S CODNIV, S ANOMES, S CODFOL, S CODTOM,
                       std::string& result);
    void acessa_kvmgps2(short op, S CODEMP, S CODNIV, S ANOMES, S CODFOL, S CODTOM,
                        std::string& result);
    void acessa_kvmsfp(short op, S CODEMP, S CODNIV, S ANOMES, S CODFOL, S CODTOM,
                       std::string& result);
    void acessa_kvmpis(short op, S CODEMP, S CODNIV, S ANOMES, S CODFOL, S CODTOM,
                       std::string& result);

    KV_COMPANHEIROS_ACESSO(kvmmst)
    KV_COMPANHEIROS_ACESSO(kvmfin)
    KV_COMPANHEIROS_ACESSO(kvmbss)
    KV_COMPANHEIROS_ACESSO(kvmprv)
    KV_COMPANHEIROS_ACESSO(kvmgps)
    KV_COMPANHEIROS_ACESSO(kvmgps2)
    KV_COMPANHEIROS_ACESSO(kvmsfp)
    KV_COMPANHEIROS_ACESSO(kvmpis)

    // Closes every cursor of the module and puts the default selects back (end of a run).
    void Fecha_Arquivos();

    Acesso kvmmst{acessos::Membro::kvmmst};
    Acesso kvmfin{acessos::Membro::kvmfin};
    Acesso kvmbss{acessos::Membro::kvmbss};
    Acesso kvmprv{acessos::Membro::KvmPrv};
    Acesso kvmgps{acessos::Membro::kvmgps};
    Acesso kvmgps2{acessos::Membro::kvmgps2};
    Acesso kvmsfp{acessos::Membro::kvmsfp};
    Acesso kvmpis{acessos::Membro::kvmpis};

  private:
    Acesso* const todos_[8] = {&kvmmst, &kvmfin,  &kvmbss, &kvmprv,
                               &kvmgps, &kvmgps2, &kvmsfp, &kvmpis};
    void Acessa(Acesso& a, short op, std::initializer_list<std::string_view> chaves,
                std::string& result);

    Mensagens& mensagens_;
};

}  // namespace kv
