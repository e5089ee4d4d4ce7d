#include "model/WorkerThreadCall.h"

#include "workers/WorkerThread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <exception>

void runOnWorkerThread(const std::function<void()>& work)
{
    QThread* thread = workerThread();
    if (QThread::currentThread() == thread) {
        work();
        return;
    }
    QEventLoop loop;
    auto* context = new QObject;
    context->moveToThread(thread);
    QMetaObject::invokeMethod(context, [&work, &loop] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    loop.exec();
    context->deleteLater();
}

void readOnWorkerThread(const std::function<void()>& read)
{
    std::exception_ptr failure;
    runOnWorkerThread([&read, &failure] {
        try {
            read();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}
