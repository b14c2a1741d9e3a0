// Inside the database layer only: the state behind a Conexao, shared with the cursors it
// opened so that Cursor::Delete reaches the database through the same attachment.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/fb_cliente.h"
#include "db/fb_conexao.h"

namespace kv::detail {

// Columns of the last ORDER BY list of a select (qualifiers and ASC/DESC dropped, positions
// turned into names).
std::vector<std::string> ColunasDoOrderBy(std::string_view sql, const std::vector<Coluna>& colunas);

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
    Cursor Selecionar(std::string_view sql, const OpcoesCursor& opcoes);
    void DefineRastro(const std::filesystem::path& arquivo);

  private:
    struct FechaArquivo {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    void ExigeAberta() const;
    void Rastreia(std::string_view sql);
    // Reads the select into `cursor`; `comChave` says whether its first column is the
    // RDB$DB_KEY added by the layer.
    void Le(const std::string& texto, bool comChave, Cursor& cursor);
    std::string LeBlob(fb::Status& st, fb::FB::ITransaction* tra, ISC_QUAD id);

    // Declared first so that it is destroyed after every handle.
    std::unique_ptr<fb::Biblioteca> lib_;
    fb::Alca<fb::FB::IAttachment> anexo_;
    unsigned dialeto_ = 3;
    std::vector<unsigned char> tpbEscrita_;
    std::vector<unsigned char> tpbLeitura_;
    std::unique_ptr<std::FILE, FechaArquivo> rastro_;
};

}  // namespace kv::detail
