#include "model/WorkerThreadCall.h"

#include "workers/WorkerThread.h"

#include "cardmanager/CardManagerException.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace detail {

bool postToWorkerThread(std::function<void()> work)
{
    // One object of the worker thread's receives the calls; it ends with
    // the thread (after which nothing runs there any more).
    static const QPointer<QObject> context = [] {
        QThread* thread = workerThread();
        auto* object = new QObject;
        object->moveToThread(thread);
        QObject::connect(thread, &QThread::finished, object, &QObject::deleteLater);
        return QPointer<QObject>(object);
    }();
    // A call posted to a thread that has ended would never run.
    if (!context || workerThread()->isFinished())
        return false;
    return QMetaObject::invokeMethod(context.data(), std::move(work), Qt::QueuedConnection);
}

std::exception_ptr workerThreadStopped()
{
    return std::make_exception_ptr(CardManagerException(QStringLiteral("The worker thread has stopped.")));
}

void postBack(const QPointer<QObject>& receiver, std::function<void()> done)
{
    // Posted to the application object, which outlives every receiver; the
    // receiver is looked at only on its own thread, where it is deleted.
    QObject* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(application, [receiver, done = std::move(done)] {
        if (receiver)
            done();
    }, Qt::QueuedConnection);
}

} // namespace detail
