// Connection parameter lists: the Name=Value lines of a connection parameter file
// (VardelD.INI and its siblings).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A connection parameter file that cannot be read. Raised before any open is attempted.
class ErroArquivoParametros : public std::runtime_error {
  public:
    explicit ErroArquivoParametros(const std::filesystem::path& arquivo);
    const std::filesystem::path& Arquivo() const { return arquivo_; }

  private:
    std::filesystem::path arquivo_;
};

struct Parametro {
    std::string nome;
    std::string valor;
};

// Ordered Name=Value list. Names are matched without regard to case ("DataBase" and
// "Database" are one parameter); values are kept byte for byte.
class ParametrosConexao {
  public:
    ParametrosConexao() = default;

    // Lines "Name=Value", LF or CRLF; lines without '=' are ignored; blanks around the name
    // are dropped, the value is kept as written.
    static ParametrosConexao DoTexto(std::string_view texto);
    // The whole file replaces the list. A file that does not exist or cannot be read raises
    // ErroArquivoParametros naming it.
    static ParametrosConexao DoArquivo(const std::filesystem::path& arquivo);

    // Value of the first parameter of that name; empty when absent.
    std::string Valor(std::string_view nome) const;
    bool Tem(std::string_view nome) const;
    // Replaces the value of the parameter of that name, or appends it.
    void Define(std::string_view nome, std::string_view valor);
    void Limpa() { itens_.clear(); }

    const std::vector<Parametro>& Itens() const { return itens_; }

    // "Name=Value" lines for logs and messages; the values of passwords are masked.
    std::string ParaTexto() const;

  private:
    std::vector<Parametro> itens_;
};

// Names of the parameters the layer reads.
namespace param {
inline constexpr std::string_view Database = "Database";
inline constexpr std::string_view UserName = "User_Name";
inline constexpr std::string_view Password = "Password";
inline constexpr std::string_view SQLDialect = "SQLDialect";
inline constexpr std::string_view ServerCharSet = "ServerCharSet";
inline constexpr std::string_view RoleName = "RoleName";
inline constexpr std::string_view WaitOnLocks = "WaitOnLocks";
inline constexpr std::string_view TransIsolation = "Interbase TransIsolation";
// Seconds a transaction waits on another's lock before giving up (when WaitOnLocks holds).
inline constexpr std::string_view LockTimeout = "LockTimeout";
// Seconds a server may leave a connection's open or call without an answer.
inline constexpr std::string_view ServerTimeout = "ServerTimeout";
// Encryption of the wire to a server: Required, Enabled (when the server allows it) or Disabled.
inline constexpr std::string_view WireCrypt = "WireCrypt";
// True: the wire to a server is compressed.
inline constexpr std::string_view WireCompression = "WireCompression";
}  // namespace param

}  // namespace kv
