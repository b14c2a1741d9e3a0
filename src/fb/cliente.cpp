/*
 * Loads the Firebird client library by file name, takes its entry points and turns its status
 * vectors into ErroBanco. The master interface comes first, since the util and dispatcher
 * interfaces are obtained from it, and Erro later formats through util. Interfaces obtained here
 * must not be used after the Biblioteca is destroyed, because its destructor unloads their code.
 */
#include "fb/cliente.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/plataforma.h"

namespace kv {
namespace fb {

namespace {

void* Carrega(const std::string& arquivo, std::string& erro) {
    // Declared before the load so that its destructor runs after it.
    const SinaisDoProcesso sinais;
    return plataforma::CarregaModulo(arquivo, erro);
}

template <class F>
F Funcao(void* modulo, const char* nome) {
    return reinterpret_cast<F>(plataforma::SimboloDoModulo(modulo, nome));
}

}  // namespace

SinaisDoProcesso::SinaisDoProcesso() = default;
SinaisDoProcesso::~SinaisDoProcesso() = default;

std::string BibliotecaPadrao() {
    return plataforma::kBibliotecaCliente;
}

std::string BibliotecaEfetiva(const std::string& configurada) {
    if (configurada.empty() || plataforma::BibliotecaDeOutroSistema(configurada))
        return BibliotecaPadrao();
    return configurada;
}

Biblioteca::Biblioteca(const std::string& arquivo) : arquivo_(arquivo) {
    std::string erro;
    modulo_ = Carrega(arquivo, erro);
    if (!modulo_) {
        throw ErroBanco("Biblioteca cliente do Firebird n\xE3o carregada: " + arquivo + " (" +
                        erro + ")");
    }
    using FnMaster = FB::IMaster* (*)();
    auto mestre = Funcao<FnMaster>(modulo_, "fb_get_master_interface");
    if (!mestre) {
        // A constructor that throws gets no destructor call, so the module is unloaded here.
        plataforma::DescarregaModulo(modulo_);
        throw ErroBanco("A biblioteca " + arquivo +
                        " n\xE3o \xE9 um cliente do Firebird 3 (falta fb_get_master_interface)");
    }
    master_ = mestre();
    util_ = master_->getUtilInterface();
    provider_ = master_->getDispatcher();
    // These two may stay null: Erro then reports SQLCODE 0 and an empty SQLSTATE.
    sqlcode_ = Funcao<FnSqlCode>(modulo_, "isc_sqlcode");
    sqlstate_ = Funcao<FnSqlState>(modulo_, "fb_sqlstate");
}

Biblioteca::~Biblioteca() {
    // Released while the library's code is still loaded, since release() runs inside it.
    if (provider_) provider_->release();
    if (modulo_) plataforma::DescarregaModulo(modulo_);
}

ErroBanco Biblioteca::Erro(const FB::IStatus* status) const {
    std::vector<char> texto(4096);
    const unsigned n = util_->formatStatus(texto.data(), static_cast<unsigned>(texto.size()),
                                           const_cast<FB::IStatus*>(status));
    std::string mensagem(texto.data(), std::min<std::size_t>(n, texto.size()));
    // Trailing breaks go first; the replace below would turn them into blanks.
    while (!mensagem.empty() && (mensagem.back() == '\n' || mensagem.back() == '\0')) {
        mensagem.pop_back();
    }
    // The status lines, one after the other on one line: a line break inside the message (an
    // exception's text holds what a trigger put there) then cannot start a line of its own.
    std::replace(mensagem.begin(), mensagem.end(), '\n', ' ');
    const intptr_t* v = status->getErrors();
    long sqlcode = sqlcode_ ? sqlcode_(v) : 0;
    std::string sqlstate;
    if (sqlstate_) {
        // An SQLSTATE is five characters and a terminator, so it fits.
        char estado[8] = {};
        sqlstate_(estado, v);
        sqlstate.assign(estado, std::strlen(estado));
    }
    // The vector starts with a tag and its value: after isc_arg_gds, v[1] is the primary error
    // code, such as 335544721 for a network error.
    const long codigo = (v[0] == isc_arg_gds) ? static_cast<long>(v[1]) : 0;
    if (mensagem.empty()) mensagem = "Erro do Firebird " + std::to_string(codigo);
    return ErroBanco(mensagem, sqlcode, sqlstate, codigo);
}

}  // namespace fb
}  // namespace kv
