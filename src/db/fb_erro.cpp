/*
 * Builds the database error: the message goes to std::runtime_error, the three codes are kept
 * beside it.
 */
#include "db/fb_erro.h"

#include <utility>

namespace kv {

ErroBanco::ErroBanco(const std::string& mensagem, long sqlcode, std::string sqlstate, long codigo)
    : std::runtime_error(mensagem),
      sqlcode_(sqlcode),
      sqlstate_(std::move(sqlstate)),
      codigo_(codigo) {}

}  // namespace kv
