// TKvmTab: the reference tables of the payroll data database, read through accessors by
// operation code (see acessos.h). After "OK" the caller reads the current row of the
// accessor's dataset, e.g. KvmTab.kvtemp.Campo("RAZSOC").
#pragma once

#include <string>

#include "db/acessos.h"

namespace kv {

class Mensagens;
class TKvmdad;

class TKvmTab {
  public:
    // The datasets read the payroll data connection (SGDBVardelD) of `kvmdad`.
    TKvmTab(TKvmdad& kvmdad, Mensagens& mensagens);
    TKvmTab(const TKvmTab&) = delete;
    TKvmTab& operator=(const TKvmTab&) = delete;

    using S = const std::string&;
    // Reads KVTFOL; an empty MESREF stands for "00", the payroll's own definition.
    void acessa_kvtfol2(short op, S CODFOL, S MESREF, std::string& result);
    void acessa_kvtfre(short op, S TABJOR, S CODFRE, std::string& result);
    void acessa_kvtcrg(short op, S TABCRG, S CODCRG, std::string& result);
    void acessa_kvtemp(short op, S CODEMP, std::string& result);
    void acessa_kvtemp2(short op, S CODEMP, S ANOMES, std::string& result);

    KV_COMPANHEIROS_ACESSO(kvtfol2)
    KV_COMPANHEIROS_ACESSO(kvtfre)
    KV_COMPANHEIROS_ACESSO(kvtcrg)
    KV_COMPANHEIROS_ACESSO(kvtemp)
    KV_COMPANHEIROS_ACESSO(kvtemp2)

    // Closes every cursor of the module and puts the default selects back (end of a run).
    void fecha_arquivos();

    Acesso kvtfol2{acessos::Membro::kvtfol2};
    Acesso kvtfre{acessos::Membro::kvtfre};
    Acesso kvtcrg{acessos::Membro::kvtcrg};
    Acesso kvtemp{acessos::Membro::kvtemp};
    Acesso kvtemp2{acessos::Membro::kvtemp2};

  private:
    Acesso* const todos_[5] = {&kvtfol2, &kvtfre, &kvtcrg, &kvtemp, &kvtemp2};
    void Acessa(Acesso& a, short op, std::initializer_list<std::string_view> chaves,
                std::string& result);

    Mensagens& mensagens_;
};

}  // namespace kv
