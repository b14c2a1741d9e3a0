// The window's controls as plain data (here, below the export, so that the export can
// drive its progress display).
//
// The main window is a C++ model: every label, field, box, light, bar and button the user
// sees is a Controle here, and each change is handed to an observer (the Qt window, the
// console, a test) as a copy of the control's state. Setters may be called from the run's
// worker thread: the state is guarded by the form's mutex and observers get copies, never
// references.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kv {

struct Cor {
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const Cor&, const Cor&) = default;
};

namespace cores {
inline constexpr Cor Preto{0, 0, 0};
inline constexpr Cor Vermelho{255, 0, 0};
inline constexpr Cor Verde{0, 255, 0};
inline constexpr Cor Amarelo{255, 255, 0};
inline constexpr Cor VerdeEscuro{0, 128, 0};
}  // namespace cores

enum class TipoControle { Rotulo, Campo, Marca, Luz, Barra, Botao };

// A copy of one control's state, as observers receive it.
struct EstadoControle {
    std::string Nome;
    TipoControle Tipo = TipoControle::Rotulo;
    std::string Texto;  // caption of a label or button, text of a field (Windows-1252)
    std::string Dica;   // tooltip of a light (the reason a connection failed)
    Cor Color = cores::Preto;
    bool Enabled = true;
    bool Checked = false;
    int Max = 100;
    int Position = 0;
};

class ObservadorJanela {
  public:
    virtual ~ObservadorJanela() = default;
    virtual void ControleAlterado(const EstadoControle& estado) = 0;
    virtual void CaptionAlterado(const std::string& /*caption*/) {}
    virtual void PaginaAlterada(int /*indice*/) {}
    virtual void VisibilidadeAlterada(bool /*visivel*/) {}
    // The button that Esc presses ("BtSaida" at rest, "BtCancelar" during a run).
    virtual void CancelamentoAlterado(const std::string& /*nomeBotao*/) {}
    virtual void Repintar() {}
};

class Formulario;

class Controle {
  public:
    Controle(Formulario& dono, std::string nome, TipoControle tipo);
    Controle(const Controle&) = delete;
    Controle& operator=(const Controle&) = delete;
    virtual ~Controle() = default;

    const std::string& Nome() const { return estado_.Nome; }
    EstadoControle Estado() const;

    bool Enabled() const;
    void SetEnabled(bool v);

  protected:
    template <class F>
    auto Le(F f) const;
    void Muda(const std::function<bool(EstadoControle&)>& alteracao);

    Formulario& dono_;
    EstadoControle estado_;
};

// Lb*: a line of text with a colour.
class Rotulo : public Controle {
  public:
    Rotulo(Formulario& dono, std::string nome, std::string caption = {});
    std::string Caption() const;
    void SetCaption(const std::string& v);
    Cor Color() const;
    void SetColor(Cor v);
};

// Ed*: an edit field.
class CampoTexto : public Controle {
  public:
    CampoTexto(Formulario& dono, std::string nome, int maxLength = 0, bool readOnly = false);
    std::string Text() const;
    void SetText(const std::string& v);
    int MaxLength() const { return maxLength_; }
    bool ReadOnly() const { return readOnly_; }

  private:
    int maxLength_;
    bool readOnly_;
};

// Ck*: a check box.
class CaixaMarca : public Controle {
  public:
    CaixaMarca(Formulario& dono, std::string nome, std::string caption);
    bool Checked() const;
    void SetChecked(bool v);
    std::string Caption() const;
};

// St*: a status light.
class Luz : public Controle {
  public:
    Luz(Formulario& dono, std::string nome);
    Cor Color() const;
    void SetColor(Cor v);
    std::string Dica() const;
    void SetDica(const std::string& v);
};

// Br*: a progress bar.
class Barra : public Controle {
  public:
    Barra(Formulario& dono, std::string nome);
    int Max() const;
    int Position() const;
    void SetMax(int v);
    void SetPosition(int v);
};

// Bt*: a button.
class Botao : public Controle {
  public:
    Botao(Formulario& dono, std::string nome, std::string caption, std::string dica = {});
    std::string Caption() const;
    std::string Dica() const;
};

// A window: its controls by name, caption, page, visibility and the observers.
class Formulario {
  public:
    Formulario() = default;
    Formulario(const Formulario&) = delete;
    Formulario& operator=(const Formulario&) = delete;

    void Observa(ObservadorJanela* observador);
    void DeixaDeObservar(ObservadorJanela* observador);

    Controle* Procura(const std::string& nome) const;
    std::vector<Controle*> Controles() const { return ordem_; }

    std::string Caption() const;
    void SetCaption(const std::string& v);
    int Pagina() const;
    void SetPagina(int indice);
    bool Visivel() const;
    void SetVisivel(bool v);
    std::string BotaoCancelamento() const;
    void SetBotaoCancelamento(const std::string& nome);
    void Repintar();

  protected:
    // The window goes for good: observers hear it (VisibilidadeAlterada(false)) even when it
    // was hidden already.
    void Fecha();

  private:
    friend class Controle;
    void Registra(Controle* c);
    void Notifica(const EstadoControle& estado);
    template <class F>
    void ParaCada(F f);

    mutable std::recursive_mutex mutex_;
    std::vector<ObservadorJanela*> observadores_;
    std::map<std::string, Controle*> porNome_;
    std::vector<Controle*> ordem_;
    std::string caption_;
    int pagina_ = 0;
    bool visivel_ = false;
    std::string botaoCancelamento_;
};

}  // namespace kv
