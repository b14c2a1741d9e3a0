#include <gtest/gtest.h>

#include <QThread>
#include <atomic>

#include "ambiente_gui.h"
#include "gui/executor_qt.h"

namespace kv {
namespace {

// The database part of a run goes to another thread; its end comes back to the window's.
TEST(ExecutorQt, TrabalhoEmOutraThreadConclusaoNaDaJanela) {
    ExecutorQt executor;
    QThread* threadTrabalho = nullptr;
    QThread* threadConclusao = nullptr;
    std::atomic<int> trabalhos = 0;
    executor.Executa(
        [&] {
            threadTrabalho = QThread::currentThread();
            ++trabalhos;
        },
        [&] { threadConclusao = QThread::currentThread(); });
    // A second start while the first is still going is refused.
    executor.Executa([&] { ++trabalhos; }, [] {});
    ASSERT_TRUE(teste_gui::Espera([&] { return threadConclusao != nullptr; }));
    EXPECT_NE(threadTrabalho, QThread::currentThread());
    EXPECT_EQ(threadConclusao, QThread::currentThread());
    EXPECT_FALSE(executor.Ocupado());
    EXPECT_EQ(trabalhos, 1);
}

}  // namespace
}  // namespace kv
