/*
 * Starts each of two threads on first use and stops them by ending the event loop and then
 * waiting.
 */
#include "workers/WorkerThread.h"

#include <QThread>

namespace {

QThread* startThread()
{
    auto* created = new QThread;
    created->start(QThread::InheritPriority);
    return created;
}

std::atomic<bool> cancelled{false};
// Lets stopLookupThread see whether the thread was ever started; calling lookupThread() there
// would start it.
std::atomic<QThread*> lookup{nullptr};

} // namespace

QThread* workerThread()
{
    static QThread* const thread = startThread();
    return thread;
}

void stopWorkerThread(QThread* thread)
{
    if (!thread)
        return;
    thread->quit();
    thread->wait();
}

QThread* lookupThread()
{
    static QThread* const thread = [] {
        QThread* started = startThread();
        lookup = started;
        return started;
    }();
    return thread;
}

const std::atomic<bool>& lookupsCancelled() { return cancelled; }

void stopLookupThread()
{
    // The flag goes first: quit takes effect only when the running slot returns, so the wait would
    // otherwise last as long as the transfer.
    cancelled = true;
    stopWorkerThread(lookup.load());
}
