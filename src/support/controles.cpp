/*
 * Keeps the state of a window and its controls apart from whatever draws it. Controls register
 * with their form, and its single mutex guards their state as well as its own. Getters copy a
 * value under the lock; setters change it under the lock, release it and then tell the observers.
 * Control setters stay silent when nothing changes.
 */
#include "support/controles.h"

#include <algorithm>
#include <utility>

namespace kv {

// ---- Controle ----

Controle::Controle(Formulario& dono, std::string nome, TipoControle tipo) : dono_(dono) {
    estado_.Nome = std::move(nome);
    estado_.Tipo = tipo;
    // Comes after the name is set, because the form files the control under it.
    dono_.Registra(this);
}

// The return type is deduced, so this definition has to stand before its first use. It is a plain
// auto, so texts come back as copies that stay valid after the lock is released.
template <class F>
auto Controle::Le(F f) const {
    std::lock_guard lock(dono_.mutex_);
    return f(estado_);
}

// One copy under one lock: the fields belong together, which separate getter calls cannot promise
// while another thread makes changes.
EstadoControle Controle::Estado() const {
    return Le([](const EstadoControle& e) { return e; });
}

// alteracao reports whether it changed anything; false ends the call without a notice. It runs
// with the form's mutex held, so it must not call getters or setters of the form or its controls.
void Controle::Muda(const std::function<bool(EstadoControle&)>& alteracao) {
    EstadoControle copia;
    {
        std::lock_guard lock(dono_.mutex_);
        if (!alteracao(estado_)) return;
        copia = estado_;
    }
    // Sent after the lock is released, so an observer may read the control or the form from within
    // its callback. It receives the copy, not the live state.
    dono_.Notifica(copia);
}

bool Controle::Enabled() const {
    return Le([](const EstadoControle& e) { return e.Enabled; });
}

void Controle::SetEnabled(bool v) {
    // exchange stores the new value and returns the old one, so the comparison is true only for a
    // real change.
    Muda([v](EstadoControle& e) { return std::exchange(e.Enabled, v) != v; });
}

// ---- Rotulo ----

Rotulo::Rotulo(Formulario& dono, std::string nome, std::string caption)
    : Controle(dono, std::move(nome), TipoControle::Rotulo) {
    // Written straight into the state, so the first caption causes no notice.
    estado_.Texto = std::move(caption);
}
std::string Rotulo::Caption() const {
    return Le([](const EstadoControle& e) { return e.Texto; });
}
void Rotulo::SetCaption(const std::string& v) {
    Muda([&v](EstadoControle& e) {
        if (e.Texto == v) return false;
        e.Texto = v;
        return true;
    });
}
Cor Rotulo::Color() const {
    return Le([](const EstadoControle& e) { return e.Color; });
}
void Rotulo::SetColor(Cor v) {
    Muda([v](EstadoControle& e) { return std::exchange(e.Color, v) != v; });
}

// ---- CampoTexto ----

CampoTexto::CampoTexto(Formulario& dono, std::string nome, int maxLength, bool readOnly)
    : Controle(dono, std::move(nome), TipoControle::Campo),
      maxLength_(maxLength),
      readOnly_(readOnly) {}
std::string CampoTexto::Text() const {
    return Le([](const EstadoControle& e) { return e.Texto; });
}
void CampoTexto::SetText(const std::string& v) {
    // Like the edit control, a field never holds more than its maximum length.
    std::string novo = maxLength_ > 0 ? v.substr(0, static_cast<std::size_t>(maxLength_)) : v;
    Muda([&novo](EstadoControle& e) {
        if (e.Texto == novo) return false;
        e.Texto = novo;
        return true;
    });
}

// ---- CaixaMarca ----

CaixaMarca::CaixaMarca(Formulario& dono, std::string nome, std::string caption)
    : Controle(dono, std::move(nome), TipoControle::Marca) {
    estado_.Texto = std::move(caption);
}
bool CaixaMarca::Checked() const {
    return Le([](const EstadoControle& e) { return e.Checked; });
}
void CaixaMarca::SetChecked(bool v) {
    Muda([v](EstadoControle& e) { return std::exchange(e.Checked, v) != v; });
}
std::string CaixaMarca::Caption() const {
    return Le([](const EstadoControle& e) { return e.Texto; });
}

// ---- Luz ----

Luz::Luz(Formulario& dono, std::string nome) : Controle(dono, std::move(nome), TipoControle::Luz) {
    // A light is red until told otherwise.
    estado_.Color = cores::Vermelho;
}
Cor Luz::Color() const {
    return Le([](const EstadoControle& e) { return e.Color; });
}
void Luz::SetColor(Cor v) {
    Muda([v](EstadoControle& e) { return std::exchange(e.Color, v) != v; });
}
std::string Luz::Dica() const {
    return Le([](const EstadoControle& e) { return e.Dica; });
}
void Luz::SetDica(const std::string& v) {
    Muda([&v](EstadoControle& e) {
        if (e.Dica == v) return false;
        e.Dica = v;
        return true;
    });
}

// ---- Barra ----

Barra::Barra(Formulario& dono, std::string nome)
    : Controle(dono, std::move(nome), TipoControle::Barra) {}
int Barra::Max() const {
    return Le([](const EstadoControle& e) { return e.Max; });
}
int Barra::Position() const {
    return Le([](const EstadoControle& e) { return e.Position; });
}
void Barra::SetMax(int v) {
    Muda([v](EstadoControle& e) {
        bool mudou = std::exchange(e.Max, v) != v;
        // Lowering Max from 100 to 50 with Position at 80 pulls Position down to 50. Both changes
        // go out in a single notice.
        if (e.Position > v) {
            e.Position = v;
            mudou = true;
        }
        return mudou;
    });
}
void Barra::SetPosition(int v) {
    Muda([v](EstadoControle& e) {
        // Limited by the Max in force now, so a larger Max must be set before the position: with
        // Max 100, 120 becomes 100. The inner max keeps the upper bound from falling below 0,
        // which std::clamp requires.
        int p = std::clamp(v, 0, std::max(e.Max, 0));
        return std::exchange(e.Position, p) != p;
    });
}

// ---- Botao ----

Botao::Botao(Formulario& dono, std::string nome, std::string caption, std::string dica)
    : Controle(dono, std::move(nome), TipoControle::Botao) {
    estado_.Texto = std::move(caption);
    estado_.Dica = std::move(dica);
}
std::string Botao::Caption() const {
    return Le([](const EstadoControle& e) { return e.Texto; });
}
std::string Botao::Dica() const {
    return Le([](const EstadoControle& e) { return e.Dica; });
}

// ---- Formulario ----

void Formulario::Observa(ObservadorJanela* observador) {
    std::lock_guard lock(mutex_);
    observadores_.push_back(observador);
}

void Formulario::DeixaDeObservar(ObservadorJanela* observador) {
    std::lock_guard lock(mutex_);
    // Removes every entry of this observer. A notice already under way works on its own copy of
    // the list and may still reach it, so it must not be destroyed during one.
    std::erase(observadores_, observador);
}

void Formulario::Registra(Controle* c) {
    std::lock_guard lock(mutex_);
    // A second control with the same name takes over the lookup, while ordem_ keeps both in the
    // order they registered.
    porNome_[c->Nome()] = c;
    ordem_.push_back(c);
}

// Returns null for an unknown name. The lock covers the search only, not the later use of the
// control.
Controle* Formulario::Procura(const std::string& nome) const {
    std::lock_guard lock(mutex_);
    auto it = porNome_.find(nome);
    return it == porNome_.end() ? nullptr : it->second;
}

template <class F>
void Formulario::ParaCada(F f) {
    // The calls run over a copy and without the lock, so a callback may use the form or add and
    // remove observers without blocking itself or upsetting the loop. Such changes apply from the
    // next notice on.
    std::vector<ObservadorJanela*> copia;
    {
        std::lock_guard lock(mutex_);
        copia = observadores_;
    }
    for (auto* o : copia) f(*o);
}

void Formulario::Notifica(const EstadoControle& estado) {
    ParaCada([&](ObservadorJanela& o) { o.ControleAlterado(estado); });
}

std::string Formulario::Caption() const {
    std::lock_guard lock(mutex_);
    return caption_;
}
void Formulario::SetCaption(const std::string& v) {
    {
        std::lock_guard lock(mutex_);
        // Stored and announced even when the text is the same; the page and the cancel button work
        // this way too.
        caption_ = v;
    }
    ParaCada([&](ObservadorJanela& o) { o.CaptionAlterado(v); });
}
int Formulario::Pagina() const {
    std::lock_guard lock(mutex_);
    return pagina_;
}
void Formulario::SetPagina(int indice) {
    {
        std::lock_guard lock(mutex_);
        pagina_ = indice;
    }
    ParaCada([&](ObservadorJanela& o) { o.PaginaAlterada(indice); });
}
bool Formulario::Visivel() const {
    std::lock_guard lock(mutex_);
    return visivel_;
}
void Formulario::SetVisivel(bool v) {
    {
        std::lock_guard lock(mutex_);
        // An unchanged visibility is not announced.
        if (visivel_ == v) return;
        visivel_ = v;
    }
    ParaCada([&](ObservadorJanela& o) { o.VisibilidadeAlterada(v); });
}
// Unlike SetVisivel(false), this tells the observers even when the form is already hidden.
void Formulario::Fecha() {
    {
        std::lock_guard lock(mutex_);
        visivel_ = false;
    }
    ParaCada([](ObservadorJanela& o) { o.VisibilidadeAlterada(false); });
}
std::string Formulario::BotaoCancelamento() const {
    std::lock_guard lock(mutex_);
    return botaoCancelamento_;
}
void Formulario::SetBotaoCancelamento(const std::string& nome) {
    {
        std::lock_guard lock(mutex_);
        botaoCancelamento_ = nome;
    }
    ParaCada([&](ObservadorJanela& o) { o.CancelamentoAlterado(nome); });
}
// Changes no state; it only passes the request on to the observers.
void Formulario::Repintar() {
    ParaCada([](ObservadorJanela& o) { o.Repintar(); });
}

}  // namespace kv
