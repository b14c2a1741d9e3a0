// Inside the database layer only: the state behind a Conexao, shared with the cursors it
// opened so that Cursor::Delete reaches the database through the same attachment.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fb/cliente.h"
#include "fb/conexao.h"
#include "fb/literais.h"
#include "fb/preparados.h"
#include "fb/transacao.h"

namespace kv::detail {

// Columns of the last ORDER BY list of a select (qualifiers and ASC/DESC dropped, positions
// turned into names).
std::vector<std::string> ColunasDoOrderBy(std::string_view sql, const std::vector<Coluna>& colunas);

// Watches a server connection's calls: one that gets no answer for `limite` (a server frozen,
// a connection a router dropped without a word) has the connection's client side closed, so
// the call returns with an error instead of waiting for ever. Firebird's client offers this
// in IAttachment::cancelOperation(fb_cancel_abort), callable from another thread; keep-alive
// would take the system's hours, and fb_cancel_raise needs an answer from the server.
class Vigia {
  public:
    ~Vigia() { Para(); }
    void Inicia(fb::FB::IMaster* master, fb::FB::IAttachment* anexo, std::chrono::seconds limite);
    // Before the attachment goes.
    void Para() noexcept;
    bool Abortou() const;
    std::chrono::seconds Limite() const { return limite_; }
    // Since when the call in progress waits for the server (any thread).
    std::optional<std::chrono::steady_clock::time_point> Desde() const;

    // A call to the server, from its start to its end (nested calls count as one).
    class Chamada {
      public:
        explicit Chamada(Vigia& v);
        ~Chamada();
        Chamada(const Chamada&) = delete;
        Chamada& operator=(const Chamada&) = delete;

      private:
        Vigia& v_;
    };

  private:
    void Vigiar();

    fb::FB::IMaster* master_ = nullptr;
    fb::FB::IAttachment* anexo_ = nullptr;
    std::chrono::seconds limite_{0};
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::thread t_;
    std::optional<std::chrono::steady_clock::time_point> desde_;
    int profundidade_ = 0;
    bool fim_ = false;
    bool abortou_ = false;
};

class Sessao : public std::enable_shared_from_this<Sessao> {
  public:
    Sessao() = default;
    ~Sessao();
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;

    ParametrosConexao parametros;
    std::string biblioteca;  // as configured; empty = platform default
    Contagem contagem;

    void Abrir();
    void Fechar() noexcept;
    bool Aberta() const { return static_cast<bool>(anexo_); }
    int Dialeto() const { return static_cast<int>(dialeto_); }

    void Executar(std::string_view sql);
    // Statements that change rows, carried out in one EXECUTE BLOCK (see Conexao).
    void ExecutarBloco(const std::vector<std::string>& comandos);
    // Told of every statement and select before it reaches the server (see Conexao).
    std::function<void(std::string_view, bool)> antes;
    Cursor Selecionar(std::string_view sql, const OpcoesCursor& opcoes);
    void DefineRastro(const std::filesystem::path& arquivo);

    // The run's transaction (see Conexao).
    void IniciaTransacaoUnica();
    void ConfirmaTransacao();
    void DesfazTransacao() noexcept;
    void TerminaTransacaoUnica() noexcept;
    void MarcaLinha() noexcept;
    void VoltaLinha();
    void EsperaNaProxima() noexcept;
    const Transacao& Transacoes() const { return transacao_; }
    const Vigia& Vigilancia() const { return vigia_; }

  private:
    void ExecutaSemVigia(std::string_view sql);
    void ExecutaBlocoSemVigia(const std::vector<std::string>& comandos);
    Cursor SelecionaSemVigia(std::string_view sql, const OpcoesCursor& opcoes);
    void ConfirmaSemVigia();
    void VoltaLinhaSemVigia();
    // Runs `f` as one call watched by the vigia; a call it cut short raises an error that
    // names the database and the time it waited.
    template <class F>
    auto Vigiado(F&& f);

    struct FechaArquivo {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    void ExigeAberta() const;
    // Calls `antes` (never from inside itself).
    void Avisa(std::string_view sql, bool leitura);
    bool avisando_ = false;
    void Rastreia(std::string_view sql);
    // A statement that changed rows in the run's transaction, by table.
    void ContaPorTabela(std::string_view sql);
    // Reads the select into `cursor`; `comChave` says whether its first two columns are the
    // RDB$DB_KEY and RDB$RECORD_VERSION added by the layer.
    void Le(const std::string& texto, bool comChave, Cursor& cursor);
    std::string LeBlob(fb::Status& st, fb::FB::ITransaction* tra, ISC_QUAD id);

    std::unique_ptr<Preparado> Prepara(fb::Status& st, fb::FB::ITransaction* tra,
                                       const std::string& texto, bool select);
    // The prepared form of `texto` kept for this connection, prepared on first use.
    Preparado& Guardado(fb::Status& st, fb::FB::ITransaction* tra, const std::string& texto,
                        bool select);
    // The input message holding the values; false when a value cannot travel as a parameter.
    bool Entrada(fb::Status& st, fb::FB::ITransaction* tra, Preparado& p,
                 const std::vector<ValorLiteral>& valores);
    void Busca(fb::Status& st, fb::FB::ITransaction* tra, Preparado& p, bool comValores,
               bool comChave, Cursor& cursor);
    unsigned IdCharset(fb::Status& st, fb::FB::ITransaction* tra);

    // Declared first so that it is destroyed after every handle.
    std::unique_ptr<fb::Biblioteca> lib_;
    fb::Alca<fb::FB::IAttachment> anexo_;
    unsigned dialeto_ = 3;
    // Declared after the attachment, so that what it holds open ends before the attachment.
    Transacao transacao_;
    Vigia vigia_;
    std::unique_ptr<std::FILE, FechaArquivo> rastro_;
    // Prepared statements of this attachment by their text (literals lifted out), and the
    // forms whose parameters Firebird would not take (read as text instead). Declared after
    // the attachment, so that they are freed before it.
    std::unordered_map<std::string, std::unique_ptr<Preparado>> preparados_;
    std::unordered_set<std::string> semParametros_;
    unsigned charset_ = kCharsetDesconhecido;
    static constexpr unsigned kCharsetDesconhecido = ~0u;
    // A run uses a few dozen forms; a bound keeps a long-lived connection from growing.
    static constexpr std::size_t kMaxPreparados = 256;
};

}  // namespace kv::detail
