#include "fb/transacao.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace kv::detail {

namespace {

std::string Maiusculas(std::string_view s) {
    std::string r;
    for (const char c : s) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return r;
}

bool Verdadeiro(std::string_view v, bool padrao) {
    const std::string u = Maiusculas(v);
    if (u.empty()) return padrao;
    return u == "TRUE" || u == "1" || u == "S" || u == "SIM" || u == "YES";
}

enum class Isolamento { LeituraConfirmada, Instantaneo, Serializavel };

Isolamento LeIsolamento(const ParametrosConexao& p) {
    const std::string v = Maiusculas(p.Valor(param::TransIsolation));
    if (v.find("REPEATABLE") != std::string::npos || v.find("SNAPSHOT") != std::string::npos) {
        return Isolamento::Instantaneo;
    }
    if (v.find("SERIALIZ") != std::string::npos || v.find("CONSISTENCY") != std::string::npos) {
        return Isolamento::Serializavel;
    }
    // ReadCommited (as the parameter files spell it), DirtyRead, empty: read committed.
    return Isolamento::LeituraConfirmada;
}

// Seconds a wait on a lock may last: long enough for another program's short transaction to
// end, short enough that a lock held for good never holds a run.
constexpr unsigned kEsperaPadrao = 5;

unsigned LeEspera(const ParametrosConexao& p) {
    const std::string v = Maiusculas(p.Valor(param::LockTimeout));
    if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos)
        return kEsperaPadrao;
    const unsigned s = static_cast<unsigned>(std::stoul(v));
    return s == 0 ? kEsperaPadrao : s;
}

std::vector<unsigned char> Tpb(Isolamento iso, bool espera, bool somenteLeitura,
                               unsigned segundos = 0) {
    std::vector<unsigned char> t{
        isc_tpb_version3,
        static_cast<unsigned char>(somenteLeitura ? isc_tpb_read : isc_tpb_write)};
    switch (iso) {
        case Isolamento::Instantaneo:
            t.push_back(isc_tpb_concurrency);
            break;
        case Isolamento::Serializavel:
            t.push_back(isc_tpb_consistency);
            break;
        case Isolamento::LeituraConfirmada:
            t.push_back(isc_tpb_read_committed);
            t.push_back(isc_tpb_rec_version);
            break;
    }
    t.push_back(static_cast<unsigned char>(espera ? isc_tpb_wait : isc_tpb_nowait));
    if (espera && segundos > 0) {
        t.push_back(isc_tpb_lock_timeout);
        t.push_back(4);
        for (int i = 0; i < 4; ++i) t.push_back(static_cast<unsigned char>(segundos >> (8 * i)));
    }
    return t;
}

}  // namespace

void Transacao::Vez::Conclui(fb::Status& st, std::size_t comandos) {
    if (propria_) {
        propria_->commit(&st);
        propria_.Solta();
    } else if (linhas_ && dono_ && comandos > 0) {
        if (dono_->pendentes_ == 0) dono_->desde_ = Relogio::now();
        dono_->pendentes_ += comandos;
    }
    tra_ = nullptr;
}

void Transacao::Vez::Encerrada() {
    if (propria_) {
        propria_.Solta();
    } else if (dono_) {
        // The run's transaction cannot be ended by a statement: Para gives such statements
        // a transaction of their own. Should Firebird end it all the same, it is gone.
        dono_->aberta_.Solta();
        dono_->linhaMarcada_ = false;
        dono_->pendentes_ = 0;
        dono_->desde_.reset();
    }
    tra_ = nullptr;
}

void Transacao::Vincula(FB::IMaster* master, FB::IAttachment* anexo, const ParametrosConexao& p,
                        unsigned dialeto) {
    Desvincula();
    master_ = master;
    anexo_ = anexo;
    dialeto_ = dialeto;
    const Isolamento iso = LeIsolamento(p);
    espera_ = Verdadeiro(p.Valor(param::WaitOnLocks), true);
    const unsigned segundos = LeEspera(p);
    tpbEscrita_ = Tpb(iso, espera_, false, segundos);
    tpbLeitura_ = Tpb(iso, false, true);
    // Read committed whatever the file says: a snapshot kept for a whole run would hide what the
    // payroll suite commits meanwhile. Without the transaction's own undo log, a long group
    // costs no memory for it; a statement Firebird refuses is still undone alone, and a
    // rollback marks the transaction dead, its record versions cleared later as garbage.
    // A group never waits on a lock: other programs would wait on the group's locks all that
    // time. A row that meets one is undone, the group committed, and the row tried once more
    // alone, in a transaction that waits a bounded time (EsperaNaProxima).
    tpbUnica_ = Tpb(Isolamento::LeituraConfirmada, false, false);
    tpbUnica_.push_back(isc_tpb_no_auto_undo);
    tpbUnicaEspera_ = Tpb(Isolamento::LeituraConfirmada, true, false, segundos);
    tpbUnicaEspera_.push_back(isc_tpb_no_auto_undo);
}

void Transacao::Desvincula() noexcept {
    aberta_.Abandona();
    pendentes_ = 0;
    desde_.reset();
    linhaPedida_ = linhaMarcada_ = false;
    esperaPedida_ = emEspera_ = false;
    unica_ = false;
    anexo_ = nullptr;
}

fb::Alca<FB::ITransaction> Transacao::Inicia(fb::Status& st,
                                             const std::vector<unsigned char>& tpb) {
    return fb::Alca<FB::ITransaction>(
        master_, anexo_->startTransaction(&st, static_cast<unsigned>(tpb.size()), tpb.data()));
}

FB::ITransaction* Transacao::DaExecucao(fb::Status& st) {
    if (!aberta_) {
        aberta_ = Inicia(st, esperaPedida_ ? tpbUnicaEspera_ : tpbUnica_);
        emEspera_ = esperaPedida_;
    }
    return aberta_.get();
}

void Transacao::EsperaNaProxima() noexcept {
    esperaPedida_ = espera_ && unica_;
}

constexpr char kSavepoint[] = "SAVEPOINT KV_LINHA";
constexpr char kVoltaSavepoint[] = "ROLLBACK TO SAVEPOINT KV_LINHA";

Transacao::Vez Transacao::Para(fb::Status& st, Uso uso) {
    Vez v;
    v.dono_ = this;
    v.linhas_ = uso == Uso::Linhas;
    if (unica_ && uso != Uso::Estrutura) {
        v.tra_ = DaExecucao(st);
        if (v.linhas_ && linhaPedida_) {
            // A savepoint of the same name replaces the row before's, so they never pile up.
            anexo_->execute(&st, v.tra_, 0, kSavepoint, dialeto_, nullptr, nullptr, nullptr,
                            nullptr);
            linhaPedida_ = false;
            linhaMarcada_ = true;
        }
    } else {
        v.propria_ = Inicia(st, uso == Uso::Leitura ? tpbLeitura_ : tpbEscrita_);
        v.tra_ = v.propria_.get();
    }
    return v;
}

void Transacao::IniciaUnica() {
    unica_ = true;
}

void Transacao::MarcaLinha() noexcept {
    linhaPedida_ = unica_;
    linhaMarcada_ = false;
    pendentesLinha_ = pendentes_;
    desdeLinha_ = desde_;
}

bool Transacao::VoltaLinha(fb::Status& st) {
    linhaPedida_ = false;
    if (!linhaMarcada_ || !aberta_) return false;
    linhaMarcada_ = false;
    anexo_->execute(&st, aberta_.get(), 0, kVoltaSavepoint, dialeto_, nullptr, nullptr, nullptr,
                    nullptr);
    pendentes_ = pendentesLinha_;
    desde_ = desdeLinha_;
    return true;
}

bool Transacao::Confirma(fb::Status& st) {
    linhaPedida_ = linhaMarcada_ = false;
    esperaPedida_ = emEspera_ = false;
    if (!aberta_) return false;
    pendentes_ = 0;
    desde_.reset();
    try {
        aberta_->commit(&st);
        aberta_.Solta();
    } catch (...) {
        // Whatever the transaction held is not durable: nothing of it may be taken for
        // committed later.
        aberta_.Abandona();
        throw;
    }
    return true;
}

bool Transacao::Desfaz() noexcept {
    linhaPedida_ = linhaMarcada_ = false;
    esperaPedida_ = emEspera_ = false;
    pendentes_ = 0;
    desde_.reset();
    if (!aberta_) return false;
    aberta_.Abandona();
    return true;
}

void Transacao::TerminaUnica() noexcept {
    Desfaz();
    unica_ = false;
}

}  // namespace kv::detail
