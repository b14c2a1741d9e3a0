/*
 * Loads the Firebird client library at run time and turns its status vectors into ErroBanco. Three
 * helpers per platform (load, look up, unload) hide the system's loader from the rest. Biblioteca
 * opens the module, gets the master interface from the one entry point it requires, and takes the
 * utility and provider interfaces from that. SinaisDoProcesso saves the SIGINT and SIGTERM
 * handlers when built and puts them back when destroyed, so it is held around calls that may let
 * the client install its own.
 */
#include "db/fb_cliente.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kv {
namespace fb {

namespace {

#ifdef _WIN32
void* Carrega(const std::string& arquivo, std::string& erro) {
    HMODULE m = LoadLibraryA(arquivo.c_str());
    if (!m) erro = "erro " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(m);
}
void* Simbolo(void* modulo, const char* nome) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(modulo), nome));
}
void Descarrega(void* modulo) {
    FreeLibrary(static_cast<HMODULE>(modulo));
}
#else
void* Carrega(const std::string& arquivo, std::string& erro) {
    // RTLD_NODELETE: the client (and the embedded engine it may start) keeps threads and exit
    // handlers, so its code must stay mapped after the last connection lets go of it.
    const SinaisDoProcesso sinais;
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at some later
    // call; RTLD_LOCAL keeps the client's symbols out of other modules' lookups.
    void* m = dlopen(arquivo.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m) {
        const char* e = dlerror();
        erro = e ? e : "dlopen";
    }
    return m;
}
void* Simbolo(void* modulo, const char* nome) {
    return dlsym(modulo, nome);
}
void Descarrega(void* modulo) {
    dlclose(modulo);
}
#endif

template <class F>
F Funcao(void* modulo, const char* nome) {
    return reinterpret_cast<F>(Simbolo(modulo, nome));
}

// The size test must come first: stepping back from the end by more than the text's length would
// leave the string. Case is ignored, so "FBCLIENT.DLL" ends in ".dll".
bool TerminaEm(std::string_view s, std::string_view fim) {
    if (s.size() < fim.size()) return false;
    return std::equal(fim.begin(), fim.end(), s.end() - static_cast<std::ptrdiff_t>(fim.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace

SinaisDoProcesso::SinaisDoProcesso() {
#ifndef _WIN32
    sigaction(SIGINT, nullptr, &interrupcao_);
    sigaction(SIGTERM, nullptr, &termino_);
#endif
}

SinaisDoProcesso::~SinaisDoProcesso() {
#ifndef _WIN32
    sigaction(SIGINT, &interrupcao_, nullptr);
    sigaction(SIGTERM, &termino_, nullptr);
#endif
}

std::string BibliotecaPadrao() {
#ifdef _WIN32
    return "fbclient.dll";
#else
    return "libfbclient.so.2";
#endif
}

std::string BibliotecaEfetiva(const std::string& configurada) {
    if (configurada.empty()) return BibliotecaPadrao();
#ifndef _WIN32
    // A parameter file shared with Windows may name a DLL; elsewhere "fbclient.dll" becomes
    // "libfbclient.so.2".
    if (TerminaEm(configurada, ".dll")) return BibliotecaPadrao();
#endif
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
        // A constructor that throws gets no destructor call, so the module is let go here.
        Descarrega(modulo_);
        throw ErroBanco("A biblioteca " + arquivo +
                        " n\xE3o \xE9 um cliente do Firebird 3 (falta fb_get_master_interface)");
    }
    master_ = mestre();
    util_ = master_->getUtilInterface();
    provider_ = master_->getDispatcher();
    // Both functions may be absent: the pointer is then null, and Erro reports SQLCODE 0 or an
    // empty SQLSTATE.
    sqlcode_ = Funcao<FnSqlCode>(modulo_, "isc_sqlcode");
    sqlstate_ = Funcao<FnSqlState>(modulo_, "fb_sqlstate");
}

Biblioteca::~Biblioteca() {
    // The provider's code lives in the module, so it is released while the module is still mapped.
    if (provider_) provider_->release();
    if (modulo_) Descarrega(modulo_);
}

ErroBanco Biblioteca::Erro(const FB::IStatus* status) const {
    std::vector<char> texto(4096);
    const unsigned n = util_->formatStatus(texto.data(), static_cast<unsigned>(texto.size()),
                                           const_cast<FB::IStatus*>(status));
    std::string mensagem(texto.data(), std::min<std::size_t>(n, texto.size()));
    while (!mensagem.empty() && (mensagem.back() == '\n' || mensagem.back() == '\0')) {
        mensagem.pop_back();
    }
    const intptr_t* v = status->getErrors();
    long sqlcode = sqlcode_ ? sqlcode_(v) : 0;
    std::string sqlstate;
    if (sqlstate_) {
        char estado[8] = {};
        sqlstate_(estado, v);
        sqlstate.assign(estado, std::strlen(estado));
    }
    // A status vector that holds an error starts with isc_arg_gds followed by the error code; with
    // any other start the code is 0.
    const long codigo = (v[0] == isc_arg_gds) ? static_cast<long>(v[1]) : 0;
    if (mensagem.empty()) mensagem = "Erro do Firebird " + std::to_string(codigo);
    return ErroBanco(mensagem, sqlcode, sqlstate, codigo);
}

}  // namespace fb
}  // namespace kv
