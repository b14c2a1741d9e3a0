// The notification-area icon: it draws what SituacaoAgente says of the agent (shell/situacao.h:
// the state, the tooltip, the balloons), and offers a context menu ("Atualizar", "Mostrar",
// "Sair"). Where the desktop has no notification area the icon is absent and the window is as
// it always was; the state is kept all the same.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <string>

#include "shell/eventos_atualizacao.h"
#include "shell/situacao.h"
#include "support/controles.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kv {

class Agente;
class JanelaPrincipal;
class Tkvfini;

using EstadoBandeja = EstadoIcone;

class Bandeja : public QObject, public ObservadorAtualizacao, public ObservadorJanela {
    Q_OBJECT

  public:
    // `icone`: the window's notification-area icon, null where there is none.
    Bandeja(JanelaPrincipal& janela, Agente& agente, QSystemTrayIcon* icone);
    ~Bandeja() override;

    EstadoBandeja Estado() const { return estado_; }
    QString Dica() const { return dica_; }
    const QIcon& IconeAtual() const { return Icone(estado_); }
    static const QIcon& Icone(EstadoBandeja estado);
    QMenu* Menu() const { return menu_; }

    // Run events and window controls, from any thread.
    void FimAtualizacao(const ExecucaoRegistrada& execucao) override;
    void ControleAlterado(const EstadoControle& estado) override;

  signals:
    // A balloon was shown (or would have been, without a notification area).
    void Notificado(const QString& titulo, const QString& texto);

  private:
    template <class F>
    void NaInterface(F&& f);
    // The state and the tooltip of the model, again (any thread: applied on the GUI thread).
    void Agenda();
    void Aplica();
    void Notifica(const Balao& balao);
    void AvisoDoDiario(const std::string& texto);

    JanelaPrincipal& janela_;
    Agente& agente_;
    Tkvfini& modelo_;
    SituacaoAgente& situacao_;
    QPointer<QSystemTrayIcon> icone_;
    QMenu* menu_ = nullptr;
    QAction* atualizar_ = nullptr;

    // GUI thread only.
    EstadoBandeja estado_ = EstadoBandeja::SemHistorico;
    QString dica_;

    std::atomic<bool> atualizacaoPendente_{false};
    // Where the journal's warnings went before this icon took them (back at the end).
    std::function<void(const std::string&)> avisoAnterior_;
};

}  // namespace kv
