// The export of one run: the run state, the progress display, the connections and the record
// accessors that the queue loops and the table routines share, and the groups in their order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/commits_em_grupo.h"
#include "db/dataset.h"
#include "db/lote_portal.h"
#include "engine/ExportContext.h"
#include "engine/conferencia.h"
#include "engine/mapa.h"
#include "engine/painel.h"
#include "fb/cursor.h"

namespace kv {

class Mensagens;
class TKvmdad;
class TKvmNet;
class TKvmCad;
class TKvmMov;
class TKvmTab;

// The data modules the export reads and writes through.
struct ModulosDados {
    TKvmdad& Kvmdad;
    TKvmNet& KvmNet;
    TKvmCad& KvmCad;
    TKvmMov& KvmMov;
    TKvmTab& KvmTab;
};

// Where the group loops take their rows from instead of the change queue (a pass over the
// whole portal): the rows of one group, in the queue's order, in an in-memory cursor. Handled
// rows leave that cursor only; the queue table is never read nor written.
class FonteFila {
  public:
    virtual ~FonteFila() = default;
    // Fills `fila` (Cursor::EmMemoria) with the first part of the group's rows; more parts may
    // follow through the cursor's continuation. Answers how many rows the part holds.
    virtual std::size_t Seleciona(const std::string& grupo, Cursor& fila) = 0;
};

class Exportacao {
  public:
    Exportacao(ExportContext& contexto, PainelExportacao painel, ModulosDados modulos,
               Mensagens& mensagens);

    // The groups in their order, with the portal and the payroll data database each in one
    // transaction, committed in groups (db/commits_em_grupo.h) and at the end of every export
    // group. A simulation rolls everything back at the end. An error that ends the export
    // commits what the order allows before it goes on to the caller. `aposGrupo` is told of
    // every group once its work is committed.
    struct Grupo;
    void ExportaGrupos(bool simulacao = false,
                       const std::function<void(const Grupo&)>& aposGrupo = {});

    // Reset the company answers cached for a run.
    void Inicializa_Variaveis();
    // Drops the statement collected so far (fresh fragments, no mode); the target stays.
    void Inicializa_Variaveis_NET();
    // The next statement's target table and condition, with fresh fragments: the one way a
    // mapping names them, so a refusal names the statement in hand.
    void Inicializa_Variaveis_NET(std::string_view tabela, std::string condicao);

    // Counter display of the group loops: the counter and its label, repainted at once.
    void Zera_Quant1();
    void Soma_Quant1();
    void Zera_Quant2();
    void Soma_Quant2();

    // ---- record comparison and statement builder: what a mapping may call ----
    // A statement's life: Inicializa_Variaveis_NET(tabela, condicao); Existe_Registro_VardelD
    // (is the source record there?); Checa_registro_KvNet (which statement the portal row
    // needs); the columns through Monta_CmdSQL2 / MontaColunas; GRAVA_NETtable. Or a delete.
    enum class Modo { Inclusao, Alteracao };
    // The value without apostrophes and double quotes.
    static std::string Texto_Alfa(const std::string& valor);
    // A queue code Texto_Alfa would change: as a portal key it would name another record.
    static bool PerdeAspas(const std::string& codigo) {
        return codigo.find_first_of("'\"") != std::string::npos;
    }
    // Reads the record's payroll row into kvxtab; false when there is none. Without arguments
    // the portal's table and condition name it, for a table named alike on both sides; a
    // declared table is read through its declaration (TrataTabela).
    bool Existe_Registro_VardelD();
    bool Existe_Registro_VardelD(const std::string& origem, const std::string& condicao);
    // Reads the target's portal row: Alteracao when there is one, else Inclusao. The columns
    // added next are collected for that statement.
    Modo Checa_registro_KvNet();
    // Inclusao without asking the portal, for a record whose portal rows this run has just
    // deleted.
    Modo Registro_Ausente_KvNet();
    // Whether the statement being collected is an insert (a column written only then).
    bool EmInclusao() const { return modo_ == Modo::Inclusao; }
    void Monta_CmdSQL2(const std::string& valor, const std::string& coluna);
    // Sends what was collected (nothing when an update would change nothing).
    void GRAVA_NETtable();
    // Drops what was collected: true when the portal row already holds all of it.
    bool DescartaAlteracao();
    // Deletes the target's portal rows (the target's condition).
    void DELETE_NETtable();
    // Deletes the portal rows of `tabela` that `condicao` names (a cancelled calculation's),
    // which become the target.
    void DELETE_NETtable_CODEMP_CODCAD_XXXXXX(std::string_view tabela, const std::string& condicao);
    // Text of a column of the source row (kvxtab) and of the portal row (kvtnet).
    const std::string& CampoVardelD(const std::string& coluna) const;
    const std::string& CampoNet(const std::string& coluna) const;
    // Shows the record being handled in LbNome2.
    void MostraRegistro(const std::string& descricao);

    // Adds the columns of a map, in order.
    void MontaColunas(std::span<const ColunaMapa> colunas);
    // The usual table routine for the record of key `chave` (values in the order of the
    // declaration's key): delete when the payroll record is gone, else insert or update the
    // portal row with the map's columns.
    void TrataTabela(const MapaTabela& mapa, std::initializer_list<std::string> chave,
                     const std::string& descricao);
    // "COL1='v1' AND COL2='v2'" with the values through Texto_Alfa.
    static std::string Condicao(std::initializer_list<std::pair<const char*, std::string>> pares);

    // ---- company answers, cached for the run ----
    // Whether the company is exported to the portal (KVTEMP.EXPWEB exactly "S").
    bool ExportaDadosEmpresa(const std::string& codemp);
    // TabJornada / TabFuncao of the company's monthly record in effect for the period.
    void Checa_Dados_Empresa(const std::string& codemp, const std::string& anomes);

    // ---- change queue ----
    void Seleciona_kvwnet(const std::string& grupo);
    Cursor& Fila();
    // Rows from elsewhere than the queue (nullptr: the queue), and, while set, what the
    // builder decides is told to `Confere`.
    FonteFila* Fonte = nullptr;
    Conferencia* Confere = nullptr;
    // Only this group runs (empty: every group).
    std::string SoGrupo;
    // SUBGRU of the current queue row.
    std::string SubgrupoAtual();

    // ---- group and subgroup loops over the queue ----
    enum class VarianteSubgrupo {
        PorExcluiFila,  // the row leaves the queue when nothing was written for it
        SempreExclui,   // the row leaves the queue whatever was written
        SoCodigo0000,   // the table routine runs only for Codigo1 "0000"
        UmaLinha,       // one row per dispatch, no keys copied
    };
    struct Subgrupo {
        const char* Codigo;  // SUBGRU
        const char* Titulo;  // LbNome1 (UTF-8 source text)
        int Chaves;          // how many of CODIG1, CODIG2 are copied
        VarianteSubgrupo Variante;
        std::function<void()> Trata;  // the table routine
    };
    // A group's dispatch row as data: a subgroup, the member routine of group `G` that handles
    // it and the table it writes (the coverage rows are derived from these).
    template <class G>
    struct SubgrupoTabela {
        const char* Codigo;
        const char* Titulo;
        int Chaves;
        VarianteSubgrupo Variante;
        void (G::*Trata)();
        const MapaTabela& Tabela;
    };
    enum class FaixaBarra { Cem, Seis, Linhas };
    struct DefGrupo {
        const char* Codigo;
        const char* TextoChecando;
        const char* TextoAtualizando;
        const char* Titulo;
        FaixaBarra Faixa1, Faixa2;
        std::vector<Subgrupo> Despacho;
    };
    // The group loop: select the group's rows, hand each block of one subgroup to its
    // routine; a row of an unknown subgroup leaves the queue untouched.
    void Verifica_Grupo(const DefGrupo& grupo);
    // Group "0": single "PAR" rows, each handled by `trata`; another subgroup ends the group.
    void Verifica_GrupoParametros(const DefGrupo& grupo, const std::function<void()>& trata);
    // Steps 1-3 shared by the group loops; false when the group has no rows.
    bool IniciaGrupo(const DefGrupo& grupo, bool mostraTitulo);

    // ---- a queue row ----
    // How a row whose work the databases took ends.
    enum class SaidaDaLinha {
        PorExcluiFila,  // it leaves unless its work cleared ctx.ExcluiFila (a write, a wait)
        Sempre,         // it leaves whatever was written
    };
    // Where the work of the queue row in hand begins and ends, for every group loop. Begins:
    // no target named, ctx.ExcluiFila set, a savepoint on both databases. Runs `trata`. A
    // refusal (or another program's lock held too long) undoes the row's writes and is
    // recorded in Falhas naming the target in hand; such a row stays queued. Ends: the row
    // leaves the queue or stays (FimDeLinha). Answers whether the work was taken.
    bool TrataLinha(const std::function<void()>& trata,
                    SaidaDaLinha saida = SaidaDaLinha::PorExcluiFila);
    // Called by a routine: the row in hand stays queued at its end, for a later run (what it
    // needs is not ready yet).
    void AguardaProximaExecucao() { ctx.ExcluiFila = false; }
    // A row with no work of its own ends: it leaves the queue (nothing to export) or stays
    // for a later run.
    void ExcluiDaFila() { FimDeLinha(true); }
    void MantemNaFila() { FimDeLinha(false); }

    // ---- records a database refused ----
    // A record whose statement a database refused (a value too long for its column, a
    // constraint, a missing table or column, on the portal or on the payroll side) keeps its
    // queue row and is reported with the database; the run goes on with the next rows. A lost
    // connection still ends the run.
    struct FalhaRegistro {
        std::string Tabela;
        std::string Condicao;
        std::string Mensagem;
        std::string Banco;  // the database that refused it ("VardelD" ...), empty when unknown
        // Not refused: another program held a lock the row needed, longer than the run waits.
        bool Aguardando = false;
        // "Recusado pelo <database>: <table> <key>: <message>", or "Aguardando outro programa
        // no <database>: ..." (Windows-1252).
        std::string Descricao() const;
    };
    std::vector<FalhaRegistro> Falhas;
    // Told of each refusal as it happens (the run journal).
    std::function<void(const FalhaRegistro&)> AoRecusar;
    // One group routine ("0", "1", "2", "5", "7"), run in the order registered.
    struct Grupo {
        std::string Codigo;
        std::function<void()> Verifica;
    };
    std::vector<Grupo> Grupos;

    ExportContext& ctx;
    PainelExportacao painel;
    TKvmdad& Kvmdad;
    TKvmNet& KvmNet;
    TKvmCad& KvmCad;
    TKvmMov& KvmMov;
    TKvmTab& KvmTab;
    Mensagens& mensagens;
    // The run's transactions on the portal and the payroll data database.
    CommitsEmGrupo Commits;
    // The run's portal statements, held and sent many at a time.
    LotePortal Lote;

  private:
    void Monta_CmdSQL(const std::string& coluna);
    // Adds ValorCampo as the column's value: to the SET list in update mode (only when it
    // differs from the portal's, where `soSeMudou`), to the insert lists in insert mode.
    void AcrescentaColuna(const std::string& coluna, bool soSeMudou);
    void UPDATE_NETtable();
    void INSERT_NETtable();
    // A delete of the portal rows `condicao` names in `tabela`: each row it takes away is told
    // to Confere first.
    void ExcluiNoPortal(const std::string& tabela, const std::string& condicao,
                        const std::string& comando);
    void Trata_Subgrupo(const Subgrupo& subgrupo);
    void CopiaChaves(int chaves);
    // Another program's lock met (error `e`): may the row be tried again, waiting?
    bool PreparaEspera(const ErroBanco& e);
    // Where every queue row ends: it leaves the queue (true) or the next row becomes current.
    // Either way its work is whole, so the group of commits may close here.
    void FimDeLinha(bool sai);
    // The refusal of the row in hand, recorded and told.
    void Recusa(FalhaRegistro falha);

    // The statement being collected: its mode (none before Checa_registro_KvNet) and
    // fragments; sent or dropped by GRAVA_NETtable.
    std::optional<Modo> modo_;
    std::string ListaSet;
    std::string SeparadorSet = " SET ";
    std::string ListaCampos;
    std::string ListaValores;
    std::string SeparadorInsert;
    std::string ValorCampo;

    Cursor filaMemoria_;
    Dataset excluidas_{"excluidas"};
};

}  // namespace kv
