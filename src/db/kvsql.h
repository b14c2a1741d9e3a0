// The one-shot script file of the portal (KvSQL/VardelN.SQL) and the portal's column list.
//
// The runner and the column list only need to run a statement and probe a column, so they
// work against the small AlvoScript interface that the portal module implements.
#pragma once

#include <array>
#include <string>

namespace kv {

class Mensagens;

class AlvoScript {
  public:
    virtual ~AlvoScript() = default;
    // Binds the statement object to the portal connection (the "@VARDELN" directive).
    virtual void VinculaPortal() = 0;
    // Runs one statement that returns no rows; throws on failure.
    virtual void ExecuteSQL(const std::string& comando) = 0;
};

// Runs the script file at `caminho` (nothing when it does not exist). Statements run only
// when `scriptsHabilitados` and a target directive was seen; a failing one is reported through
// `mensagens` and the runner goes on. A file that is there but cannot be read raises
// ErroArquivo naming it and the reason, before any statement runs.
void ExecutarKvSQL(const std::string& caminho, bool scriptsHabilitados, AlvoScript& alvo,
                   Mensagens& mensagens);

// Renames the file to the same name with the extension ".OLD", replacing an existing one; the
// ".OLD" is readable by its owner only.
// Failures are not reported: the next open tries again with whatever is there.
void RenomearArqSQL(const std::string& caminho);

// One check of the portal's column list: when the column is absent (TamanhoMinimo == 0) or
// present but narrower than TamanhoMinimo, the statements run in order.
struct ChecagemCampo {
    const char* Tabela;
    const char* Campo;
    const char* Chave;
    int TamanhoMinimo;
    std::array<const char*, 5> Comandos;
};

extern const std::array<ChecagemCampo, 24> ChecagensCamposVardelN;

inline constexpr const char* VersaoVardelN = "010107";

}  // namespace kv
