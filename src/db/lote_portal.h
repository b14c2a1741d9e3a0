// The portal's statements of a run, held back and sent many at a time.
//
// The portal is usually a hosted server across the internet, where every statement would cost
// the run a round trip. During a run a queue row's statements are kept here and sent with
// other rows' in one EXECUTE BLOCK: before every group commit, when a few hundred are waiting,
// and before a read of the portal that one of them could change (a run reads what it wrote).
//
// A queue row's delete waits with its row's statements when the row has any: it runs, on the
// payroll side, only once they were all carried out, so the order of the two commits still
// keeps every change and a row the portal refuses stays queued. Firebird undoes a refused
// block whole and the transaction goes on: the block's rows are then sent again one by one,
// the rows around the refused one written, the refused one reported with the statement that
// was refused. A row that meets another program's lock commits the rows before it and is
// tried once more waiting the bounded time, as when its statements were sent at once.
//
// So the portal needs no savepoint per queue row: the row's statements are undone by never
// being sent. Only a row that reads back what it wrote itself sends its statements at that
// point, under a savepoint, and its later statements at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/commits_em_grupo.h"

namespace kv {

class Conexao;
class Cursor;
class ErroBanco;

class LotePortal : public EscritasAdiadas {
  public:
    // What the portal refused or another program held (the row stays queued).
    struct Recusa {
        std::string Tabela, Condicao, Mensagem, Banco;
        bool Aguardando = false;
        // The row's statements from the refused one on, counted when they were held: as if run
        // one by one, they never ran.
        int InclusoesNaoFeitas = 0, AlteracoesNaoFeitas = 0;
        // Those statements' inserts and updates, as (table, condition): a pass that tells
        // what it writes takes them back.
        std::vector<std::pair<std::string, std::string>> Inclusoes, Alteracoes;
    };

    LotePortal(Conexao& portal, CommitsEmGrupo& commits);
    ~LotePortal() override;
    LotePortal(const LotePortal&) = delete;
    LotePortal& operator=(const LotePortal&) = delete;

    // A statement of the row in hand that changes portal rows of `tabela` (`condicao` names
    // the record in a report). Held while a run's row is open (true); false: the caller runs
    // it at once, as outside a run.
    bool Executa(const std::string& tabela, const std::string& condicao,
                 const std::string& comando);
    // A queue row leaves the queue after the work last protected (one piece of work may
    // stand for several queue rows): while that work's statements are held, the cursor moves
    // past the row now and its delete waits for them; when they were refused, the row stays
    // queued (the cursor moves past it). False: delete it as usual.
    bool AdiaExclusao(Cursor& fila);

    std::function<void(const Recusa&)> AoRecusar;
    // What names the work in hand (the window, the reports): remembered when a piece of work
    // begins, put back while its held statements meet a refusal or a lock, so those are told
    // as when they were sent at once. Returns what puts the remembered names back.
    std::function<std::function<void()>()> Lembra;
    // Statements per block: Firebird takes at most 256 table references in one.
    std::size_t MaximoPorBloco = 200;
    std::size_t MaximoTexto = 1 << 20;

    // ---- EscritasAdiadas ----
    std::size_t Pendentes() const override;
    std::optional<std::chrono::steady_clock::time_point> Desde() const override;
    void AbreLinha() noexcept override;
    void FechaLinha() override;
    void Envia() override;
    bool DescartaLinha() noexcept override;
    void Descarta() noexcept override;

    // Pairs COLUMN='value' of a condition ("A='1' AND B = '2'"), a SET list or an INSERT;
    // empty optional when the text is not of that simple form.
    using Pares = std::vector<std::pair<std::string, std::string>>;

    // One held statement, with what a read must know of it.
    struct Comando {
        std::string tabela, condicao, sql;
        enum class Tipo { Outro, Inclusao, Alteracao, Exclusao } tipo = Tipo::Outro;
        char verbo = 0;                      // 'I', 'U', 'D': the statement's first word
        std::string alvo;                    // the table the text names (upper case)
        Pares pares;                         // INSERT: its values; UPDATE, DELETE: the condition
        std::vector<std::string> alteradas;  // UPDATE: the columns it sets
    };
    static Comando Analisa(std::string tabela, std::string condicao, std::string sql);
    // Whether a select ("SELECT * FROM T [WHERE ...] [ORDER BY ...]") may see a row the
    // statement writes or takes away.
    static bool PodeVer(std::string_view select, const Comando& c);

  private:
    struct Linha {
        std::vector<Comando> comandos;
        std::vector<std::function<void()>> exclusoes;  // queue deletes that wait for it
        std::size_t serie = 0;                         // which piece of work
        std::function<void()> volta;                   // its names put back (Lembra)
    };
    // The names of a row's work put back while it lasts.
    class NaLinha {
      public:
        NaLinha(const LotePortal& lote, const Linha& l);
        ~NaLinha();
        NaLinha(const NaLinha&) = delete;
        NaLinha& operator=(const NaLinha&) = delete;

      private:
        std::function<void()> atual_;
    };
    // What became of the work last begun.
    enum class Destino { Retida, Enviada, Recusada };

    void AntesDoServidor(std::string_view sql, bool leitura);
    void EnviaFechadas();
    // Sends the open row's statements under a savepoint; its next ones go at once.
    void TornaDireta();
    // Rows [de, ate) of linhas_, in blocks.
    void EnviaTrecho(std::size_t de, std::size_t ate);
    bool Reenvia(Linha& l);
    void EnviaLinha(const Linha& l, bool marca);
    void ExcluiDaFila(Linha& l);
    void Enviada(const Linha& l, bool recusada);
    void Reporta(const Linha& l, const Comando* c, const ErroBanco& e, bool aguardando);
    void Reporta(Recusa r);
    bool Retendo() const;

    Conexao& portal_;
    CommitsEmGrupo& commits_;
    std::vector<Linha> linhas_;  // finished rows first, the open one last
    bool aberta_ = false;        // the last of linhas_ is the row in hand
    bool direta_ = false;        // the row in hand sends its statements at once
    bool enviando_ = false;
    bool ouvindo_ = false;
    std::size_t serie_ = 0;
    Destino destino_ = Destino::Enviada;
    std::size_t comandos_ = 0;
    std::optional<std::chrono::steady_clock::time_point> desde_;
};

}  // namespace kv
