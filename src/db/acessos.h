// Record access by operation code: the one implementation behind every acessa_ routine of the
// data modules (TKvmCad, TKvmMov, TKvmTab and TKvmdad's acessa_kvtpar).
//
// Each accessor is a row of the member table (acessos.cpp): its table, dataset, keys, locate
// list, default select, kind, the clauses of its filtered select, its version-in-effect
// variant, its message text and how it answers. The named acessa_ routines only pass their
// keys to Executa.
//
// Operations answered: every member answers 41, 43 and 44; 13, 16 and 52 only the members the
// agent calls them on, and 13 also kvtfol2 (an empty MESREF locates the payroll's "00" row) and
// kvmfin (walks to the first row of an item code, CODVER):
//   13 locate among the rows the cursor holds        16 version in effect for a period
//   41 next    43 first    44 last                    52 reload with a filtered select
// Any other code leaves the result text and the cursor alone; a member with a message text
// shows the code followed by that text.
//
// Results: "OK" / "99" in the caller's text; where an operation leaves it unchanged the
// caller's value stands. After "OK" the caller reads the current row by column name.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/dataset.h"

namespace kv {

class Mensagens;
class TKvmCad;
class TKvmMov;
class TKvmTab;
class TKvmdad;

namespace acessos {

// The accessors the agent calls, in the order of the member table.
enum class Membro : unsigned char {
    // TKvmCad
    KvcCad,
    KvcCad2,
    kvcFun,
    KvcLot,
    KvcSal,
    KvcDoc,
    KvcEnd,
    KvcNat,
    KvcCjg,
    KvcDep,
    KvcExp,
    KvcAfa,
    KvcAfa2,
    KvcFer,
    KvcSin,
    KvcRes,
    KvcGPS,
    // TKvmMov
    kvmmst,
    kvmfin,
    kvmbss,
    KvmPrv,
    kvmgps,
    kvmgps2,
    kvmsfp,
    kvmpis,
    // TKvmTab
    kvtfol2,
    kvtfre,
    kvtcrg,
    kvtemp,
    kvtemp2,
    // TKvmdad
    kvtpar,
};
inline constexpr std::size_t kQuantidadeMembros = static_cast<std::size_t>(Membro::kvtpar) + 1;

// Record members answer "99" at the end of a forward step; movement members step only while
// not at EOF and leave the result alone at EOF.
enum class Tipo : unsigned char { Registro, Movimento };

// How an operation answers: "99" when the cursor has no rows (43/44 then do not move),
// always "OK", or leaving the caller's text as it was.
enum class Resposta : unsigned char { SeHaLinhas, SempreOK, Inalterada };

// When a key takes no part in the filtered select.
enum class Omissao : unsigned char { Vazia, VaziaOu0000, VaziaOu00, Nunca };

// Version-in-effect variants (op 16).
enum class Vigencia : unsigned char {
    Nenhuma,
    PulaFolha,      // employee, period, payroll; versions of payrolls 34/35 are skipped
    FolhaOpcional,  // employee, period, payroll that may be empty
    DuasChaves,     // company and period
};

// Operation codes the agent calls, and the set a member answers.
inline constexpr short kLocaliza = 13, kVigente = 16, kProximo = 41, kPrimeiro = 43, kUltimo = 44,
                       kSeleciona = 52;
enum Operacoes : unsigned {
    Op13 = 1u << 0,
    Op16 = 1u << 1,
    Op52 = 1u << 2,
    Navega = 1u << 3,  // 41, 43 and 44
};

// One clause of the filtered select: the key it takes, the connector written when an earlier
// clause was written already (the first written clause takes the member's opening connector)
// and the column text up to and including "=".
struct Clausula {
    int chave = -1;
    std::string_view ligacao{};
    std::string_view coluna{};
    Omissao omite = Omissao::Vazia;
};

inline constexpr std::size_t kMaxChaves = 9;
inline constexpr std::size_t kMaxClausulas = 7;

struct Definicao {
    Membro membro{};
    std::string_view nome{};                // the routine, for diagnostics
    std::string_view dataset{};             // table name in lower case ("kvtfol2" reads KVTFOL)
    std::string_view chaves[kMaxChaves]{};  // key columns in argument order
    std::string_view localiza{};            // op 13 locate list ("CODEMP;CODCAD")
    bool localizaPercorrendo = false;       // op 13 walks from the first row to the first row
                                            // whose `localiza` column equals its key
    std::string_view selectPadrao{};
    Tipo tipo = Tipo::Registro;
    unsigned operacoes = Navega;
    Resposta respostaExtremos = Resposta::SeHaLinhas;  // 43, 44
    Resposta respostaSelecao = Resposta::SeHaLinhas;   // 52
    // Op 52: base, clauses, order text; the first written clause opens with `abertura`.
    std::string_view base{};
    std::string_view abertura{};
    Clausula clausulas[kMaxClausulas]{};
    std::string_view ordem{};
    bool selecaoNaUltima = false;  // op 52 ends on the last row instead of the first
    // Op 16: variant and the reload select, each '?' standing for the next key as a literal.
    Vigencia vigencia = Vigencia::Nenhuma;
    std::string_view selectVigencia{};
    std::string_view mensagem{};       // shown after an unknown operation code, if any
    std::string_view padraoChave2{};   // replaces an empty second key before any operation
    bool fechaRestauraPadrao = false;  // fecha_ puts the default select back

    constexpr std::size_t QuantidadeChaves() const {
        std::size_t n = 0;
        while (n < kMaxChaves && !chaves[n].empty()) ++n;
        return n;
    }
    constexpr bool Atende(short op) const {
        switch (op) {
            case kLocaliza:
                return (operacoes & Op13) != 0;
            case kVigente:
                return (operacoes & Op16) != 0;
            case kSeleciona:
                return (operacoes & Op52) != 0;
            case kProximo:
            case kPrimeiro:
            case kUltimo:
                return (operacoes & Navega) != 0;
            default:
                return false;
        }
    }
};

const Definicao& Def(Membro m);

// Runs one operation of a member on its dataset. `chaves` are the key texts in the member's
// argument order. Database errors are not caught: they reach the caller.
void Executa(Membro m, Dataset& ds, Mensagens& mensagens, short op,
             std::initializer_list<std::string_view> chaves, std::string& result);

// The fecha_ companion: closes the cursor (kvmmst also gets its default select back).
void Fecha(Membro m, Dataset& ds);
// Closes the cursor and puts the default select back, as at program start.
void Reinicia(Dataset& ds);

// The payroll skip of the version-in-effect search (Checa_Folha_KvcFun and its siblings):
// moves back over versions recorded by payrolls "34"/"35" of the employee, or forward again
// when none of another payroll lies before.
void Pula_Folha(Cursor& c, std::string_view CODCAD);

// A value written as an SQL string literal: between apostrophes, inner apostrophes doubled.
std::string Literal(std::string_view valor);

// The op 52 select text of a member for the given keys.
std::string Select_Filtrado(Membro m, const std::vector<std::string>& chaves);

}  // namespace acessos

// The dataset of an accessor: its query, cursor and default select, bound to the connection
// of the module that owns it.
class Acesso : public Dataset {
  public:
    explicit Acesso(acessos::Membro m)
        : Dataset(std::string(acessos::Def(m).dataset), std::string(acessos::Def(m).selectPadrao)),
          membro_(m) {}

    acessos::Membro Membro() const { return membro_; }

  private:
    acessos::Membro membro_;
};

// Ends a run's use of the accessors: closes every accessor cursor of the four modules and
// puts each default select back, so that the next run reads the payroll tables afresh
// instead of rows kept from an earlier run.
void Fecha_Cursores_Acessos(TKvmCad& cad, TKvmMov& mov, TKvmTab& tab, TKvmdad& dad);

}  // namespace kv

// abre_, fecha_ and baixa_ of one accessor dataset, as members of its module. Posts and
// deletes would reach the database at once (and the agent makes none), so baixa_ has nothing
// to send.
// clang-format off
#define KV_COMPANHEIROS_ACESSO(ds)                             \
    void abre_##ds() { ds.abre(); }                            \
    void fecha_##ds() { acessos::Fecha(ds.Membro(), ds); }     \
    void baixa_##ds() {}
// clang-format on
