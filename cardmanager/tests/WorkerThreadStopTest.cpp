// Stopping the worker thread at exit deletes every worker on it, and a read
// asked for after it ends with a failure. A program of its own: the thread
// is never restarted.
#include "QmlShell.h"

#include "model/WorkerThreadCall.h"
#include "workers/Worker.h"
#include "workers/WorkerThread.h"

#include <QPointer>
#include <QThread>

#include <exception>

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

    // A read asked for afterwards does not run, and its asker still hears
    // of it: with a failure.
    QObject asker;
    bool ran = false;
    int answers = 0;
    std::exception_ptr failure;
    readOnWorkerThread<int>(
        &asker,
        [&ran] {
            ran = true;
            return 1;
        },
        [&answers, &failure](WorkerRead<int>& read) {
            ++answers;
            failure = read.failure;
        });
    EXPECT_TRUE(WaitFor([&answers] { return answers == 1; }));
    EXPECT_FALSE(ran);
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), CardManagerException);
}

} // namespace
