// Stopping the worker thread at exit deletes every worker on it. A program
// of its own: the thread is never restarted.
#include "QmlShell.h"

#include "workers/Worker.h"
#include "workers/WorkerThread.h"

#include <QPointer>
#include <QThread>

namespace {

using WorkerThreadStopTest = QmlShellFixture;

TEST_F(WorkerThreadStopTest, StoppingTheThreadDeletesEveryWorker)
{
    QThread* thread = workerThread();
    EXPECT_EQ(thread, workerThread());
    EXPECT_TRUE(thread->isRunning());
    std::vector<QPointer<Worker>> workers;
    for (int i = 0; i < 3; ++i) {
        auto* worker = new Worker;
        worker->moveToThread(thread);
        workers.emplace_back(worker);
    }
    stopWorkerThread(thread);
    EXPECT_TRUE(thread->isFinished());
    for (const QPointer<Worker>& worker : workers)
        EXPECT_TRUE(worker.isNull());
}

} // namespace
