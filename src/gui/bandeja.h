// The notification-area icon as it tells the state of the agent: one icon at rest after a run
// that ended well, one while a run goes on, one after a run that failed (a database that could
// not be opened, an error, refused records, a run interrupted). The tooltip keeps the program's
// hint as its first line and adds the state and the next run; a context menu ("Atualizar",
// "Mostrar", "Sair"); a balloon when a run fails after one that ended well, and one when a run
// ends well again. Where the desktop has no notification area the icon is absent and the window
// is as it always was; the state is kept all the same.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "shell/eventos_atualizacao.h"
#include "shell/historico.h"
#include "support/controles.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kv {

class Agente;
class JanelaPrincipal;
class Tkvfini;

enum class EstadoBandeja {
    SemHistorico,  // no run recorded yet
    OK,            // at rest, the last run ended well
    Executando,    // a run goes on
    Falha,         // the last run failed
};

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
    void InicioAtualizacao(const ExecucaoRegistrada& execucao) override;
    void FimAtualizacao(const ExecucaoRegistrada& execucao) override;
    void ControleAlterado(const EstadoControle& estado) override;

  signals:
    // A balloon was shown (or would have been, without a notification area).
    void Notificado(const QString& titulo, const QString& texto);

  private:
    template <class F>
    void NaInterface(F&& f);
    void Agenda();
    void Aplica();
    void Concluida(const ExecucaoRegistrada& execucao);
    void Notifica(const QString& titulo, const QString& texto, bool falha);
    void AvisoDoDiario(const std::string& texto);

    JanelaPrincipal& janela_;
    Agente& agente_;
    Tkvfini& modelo_;
    QPointer<QSystemTrayIcon> icone_;
    QMenu* menu_ = nullptr;
    QAction* atualizar_ = nullptr;

    // GUI thread only.
    EstadoBandeja estado_ = EstadoBandeja::SemHistorico;
    QString dica_;
    std::optional<ExecucaoRegistrada> ultima_;  // the last run that ended
    bool ultimaFalhou_ = false;

    // What the run shows while it goes, from any thread.
    std::mutex mutex_;
    std::string grupo_, nome_, linha_, subLinha_;
    std::atomic<bool> atualizacaoPendente_{false};
    // Where the journal's warnings went before this icon took them (back at the end).
    std::function<void(const std::string&)> avisoAnterior_;
};

}  // namespace kv
