// Inside the Firebird client layer only: the Firebird client library loaded by name, one status per
// call chain, and RAII around every Firebird interface. No header outside fb/*.cpp may
// include this one.
#pragma once

#include <firebird/Interface.h>

#include <string>
#include <type_traits>
#include <utility>

#include "fb/erro.h"
#include "support/plataforma.h"

namespace kv::fb {

namespace FB = Firebird;

// Default client library of the platform.
std::string BibliotecaPadrao();
// File to load for a configured name (empty or a Windows DLL name on another platform: the
// default).
std::string BibliotecaEfetiva(const std::string& configurada);

// The client library, loaded with dlopen/LoadLibrary. A library that cannot be loaded, or that
// is not a Firebird 3 client, raises ErroBanco.
class Biblioteca {
  public:
    explicit Biblioteca(const std::string& arquivo);
    ~Biblioteca();
    Biblioteca(const Biblioteca&) = delete;
    Biblioteca& operator=(const Biblioteca&) = delete;

    const std::string& Arquivo() const { return arquivo_; }
    FB::IMaster* Master() const { return master_; }
    FB::IUtil* Util() const { return util_; }
    FB::IProvider* Provider() const { return provider_; }

    // Firebird's status turned into the layer's error: message text, SQLCODE, SQLSTATE.
    ErroBanco Erro(const FB::IStatus* status) const;

  private:
    using FnSqlCode = ISC_LONG (*)(const ISC_STATUS*);
    using FnSqlState = void (*)(char*, const ISC_STATUS*);

    std::string arquivo_;
    void* modulo_ = nullptr;
    FB::IMaster* master_ = nullptr;
    FB::IUtil* util_ = nullptr;
    FB::IProvider* provider_ = nullptr;
    FnSqlCode sqlcode_ = nullptr;
    FnSqlState sqlstate_ = nullptr;
};

// The client library (the embedded engine above all) installs SIGINT and SIGTERM handlers
// that close every connection at once: a run would end with "connection shutdown" in the
// middle of its work, and every later attach of the process would fail. The program keeps
// those handlers from ever running (shell/pedido_parada, through support/plataforma, blocks
// the signals in every thread and takes them in one). Around loading the library and attaching, the
// process's own handling of these signals is also put back, for processes that take signals
// otherwise.
class SinaisDoProcesso {
  public:
    SinaisDoProcesso();
    ~SinaisDoProcesso();
    SinaisDoProcesso(const SinaisDoProcesso&) = delete;
    SinaisDoProcesso& operator=(const SinaisDoProcesso&) = delete;

  private:
    plataforma::TratamentoDeParadaGuardado guardado_;
};

// One throwing status wrapper for one call chain; disposed at the end of the chain.
class Status {
  public:
    explicit Status(FB::IMaster* master) : w_(master->getStatus()) {}
    ~Status() { w_.dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    FB::ThrowStatusWrapper* operator&() { return &w_; }

  private:
    FB::ThrowStatusWrapper w_;
};

// How a handle that was not finished normally is ended before its last release.
inline void Termina(FB::CheckStatusWrapper* s, FB::ITransaction* p) {
    p->rollback(s);
}
inline void Termina(FB::CheckStatusWrapper* s, FB::IAttachment* p) {
    p->detach(s);
}
inline void Termina(FB::CheckStatusWrapper* s, FB::IStatement* p) {
    p->free(s);
}
inline void Termina(FB::CheckStatusWrapper* s, FB::IResultSet* p) {
    p->close(s);
}
inline void Termina(FB::CheckStatusWrapper* s, FB::IBlob* p) {
    p->close(s);
}

template <class T>
inline constexpr bool kTemTermino =
    std::is_same_v<T, FB::ITransaction> || std::is_same_v<T, FB::IAttachment> ||
    std::is_same_v<T, FB::IStatement> || std::is_same_v<T, FB::IResultSet> ||
    std::is_same_v<T, FB::IBlob>;

// Owns one Firebird interface. Commit, detach, free and close release the interface when they
// succeed: after such a call the owner calls Solta() so the handle is not released twice. A
// handle still held at destruction is ended (rollback, detach, free, close) and, when that
// fails, released.
template <class T>
class Alca {
  public:
    Alca() = default;
    Alca(FB::IMaster* master, T* p) : master_(master), p_(p) {}
    ~Alca() { Abandona(); }
    Alca(Alca&& o) noexcept : master_(o.master_), p_(std::exchange(o.p_, nullptr)) {}
    Alca& operator=(Alca&& o) noexcept {
        if (this != &o) {
            Abandona();
            master_ = o.master_;
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    Alca(const Alca&) = delete;
    Alca& operator=(const Alca&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // The interface was finished (and so released) by Firebird: forget it.
    void Solta() { p_ = nullptr; }

    void Abandona() noexcept {
        if (!p_) return;
        T* p = std::exchange(p_, nullptr);
        if constexpr (kTemTermino<T>) {
            FB::CheckStatusWrapper s(master_->getStatus());
            Termina(&s, p);
            const bool falhou = (s.getState() & FB::IStatus::STATE_ERRORS) != 0;
            s.dispose();
            if (!falhou) return;
        }
        if constexpr (std::is_base_of_v<FB::IReferenceCounted, T>) {
            p->release();
        } else {
            p->dispose();
        }
    }

  private:
    FB::IMaster* master_ = nullptr;
    T* p_ = nullptr;
};

}  // namespace kv::fb
