// The one error type of the database layer.
#pragma once

#include <stdexcept>
#include <string>

namespace kv {

// Every failure reported by Firebird, and a client library that cannot be loaded, reaches the
// callers as an ErroBanco carrying Firebird's own message text, SQLCODE and SQLSTATE. The
// message never holds a password: the layer builds it only from Firebird's status and file
// names.
class ErroBanco : public std::runtime_error {
  public:
    explicit ErroBanco(const std::string& mensagem, long sqlcode = 0, std::string sqlstate = {},
                       long codigo = 0);

    // SQLCODE (-204 for an unknown table ...), 0 when Firebird gave none.
    long SqlCode() const { return sqlcode_; }
    // Five-character SQLSTATE ("42S02" ...), empty when Firebird gave none.
    const std::string& SqlState() const { return sqlstate_; }
    // Firebird's primary error code (isc_... / gds code), 0 when none.
    long Codigo() const { return codigo_; }
    // The connection is gone or unusable (network, server shut down, I/O): nothing more can be
    // done on it, as opposed to a statement the database refused.
    bool ConexaoPerdida() const;
    // A statement the database refused for the data it was given (a constraint, a value too
    // long, a missing table or column): the connection itself is still good.
    bool RecusaDoBanco() const { return codigo_ != 0 && !ConexaoPerdida(); }
    // Another transaction holds a lock the statement needed (a conflict, a wait that timed
    // out, a deadlock): nothing is wrong with the data, a later try may succeed.
    bool TravaDeOutro() const;
    // The connection required an encrypted wire and the server cannot encrypt it.
    bool CriptografiaRecusada() const;

    // Which database raised it ("VardelD" ..., set by the layer that knows, on the way up;
    // empty when unknown).
    const std::string& Banco() const { return banco_; }
    void DefineBanco(const std::string& banco) {
        if (banco_.empty()) banco_ = banco;
    }

  private:
    long sqlcode_;
    std::string sqlstate_;
    long codigo_;
    std::string banco_;
};

}  // namespace kv
