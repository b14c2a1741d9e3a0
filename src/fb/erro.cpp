/*
 * Builds the database error and sorts its primary code into groups, so callers can choose between
 * reconnecting, retrying and giving up without reading the message.
 */
#include "fb/erro.h"

#include <utility>

namespace kv {

ErroBanco::ErroBanco(const std::string& mensagem, long sqlcode, std::string sqlstate, long codigo)
    : std::runtime_error(mensagem),
      sqlcode_(sqlcode),
      sqlstate_(std::move(sqlstate)),
      codigo_(codigo) {}

// Code 0, meaning none was given, is not in the list, so such an error does not count as a lost
// connection.
bool ErroBanco::ConexaoPerdida() const {
    // isc_network_error, isc_net_connect_err, isc_net_connect_listen_err, isc_net_read_err,
    // isc_net_write_err, isc_lost_db_connection, isc_conn_lost, isc_shutdown, isc_shutinprog,
    // isc_att_shutdown, isc_bad_db_handle, isc_io_error, isc_unavailable.
    static constexpr long Codigos[] = {335544721, 335544722, 335544723, 335544726, 335544727,
                                       335544741, 335544648, 335544528, 335544506, 335544856,
                                       335544324, 335544344, 335544375};
    for (long c : Codigos)
        if (codigo_ == c) return true;
    return false;
}

bool ErroBanco::CriptografiaRecusada() const {
    // isc_wirecrypt_incompatible
    return codigo_ == 335545064;
}

// These codes are absent from the lost-connection list, so RecusaDoBanco is also true for them.
// Test this one first to tell a retry from refused data.
bool ErroBanco::TravaDeOutro() const {
    // isc_deadlock, isc_lock_conflict, isc_update_conflict, isc_lock_timeout,
    // isc_concurrent_transaction.
    static constexpr long Codigos[] = {335544336, 335544345, 335544451, 335544510, 335544878};
    for (long c : Codigos)
        if (codigo_ == c) return true;
    return false;
}

}  // namespace kv
