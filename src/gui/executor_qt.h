// Runs the part of a synchronisation run that touches the databases on a worker thread, so
// that the window, its clock and "Cancelar" stay live, and finishes the run on the GUI thread.
#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

namespace kv {

class ExecutorQt : public QObject {
    Q_OBJECT

  public:
    explicit ExecutorQt(QObject* parent = nullptr);
    // Waits for a run still working: the connections are closed by the run itself.
    ~ExecutorQt() override;

    // `trabalho` on the worker thread, then `conclusao` on this object's thread.
    void Executa(std::function<void()> trabalho, std::function<void()> conclusao);
    bool Ocupado() const { return thread_ != nullptr; }

  signals:
    // A run's conclusion has run.
    void Concluido();

  private:
    std::unique_ptr<QThread> thread_;
};

}  // namespace kv
