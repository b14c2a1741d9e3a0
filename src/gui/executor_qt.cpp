#include "gui/executor_qt.h"

#include <utility>

namespace kv {

ExecutorQt::ExecutorQt(QObject* parent) : QObject(parent) {}

ExecutorQt::~ExecutorQt() {
    if (thread_) thread_->wait();
}

void ExecutorQt::Executa(std::function<void()> trabalho, std::function<void()> conclusao) {
    // The driver never starts a second run while one is in progress.
    if (thread_) return;
    thread_.reset(QThread::create(std::move(trabalho)));
    connect(
        thread_.get(), &QThread::finished, this,
        [this, conclusao = std::move(conclusao)] {
            const auto fim = conclusao;  // the connection goes with the thread object
            thread_->wait();
            thread_.reset();
            fim();
            emit Concluido();
        },
        Qt::QueuedConnection);
    thread_->start();
}

}  // namespace kv
