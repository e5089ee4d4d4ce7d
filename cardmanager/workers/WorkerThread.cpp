#include "workers/WorkerThread.h"

#include <QThread>

QThread* workerThread()
{
    static QThread* const thread = [] {
        auto* created = new QThread;
        created->start(QThread::InheritPriority);
        return created;
    }();
    return thread;
}

void stopWorkerThread(QThread* thread)
{
    if (!thread)
        return;
    thread->quit();
    thread->wait();
}
