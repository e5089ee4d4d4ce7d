// The model used without the program's QML types: each type that a signal
// of the model or of its workers carries is known by name once the model's
// types are registered, and a worker's failure reaches the GUI thread.
// A program of its own: nothing else registers a type first.
#include "model/CAuditLog.h"
#include "model/CCardInfo.h"
#include "model/CCertificate.h"
#include "model/CClipboard.h"
#include "model/CContainer.h"
#include "model/CDataFile.h"
#include "model/CKeyCertPair.h"
#include "model/CKeyPair.h"
#include "model/CModel.h"
#include "model/CPersonalCert.h"
#include "model/ModelMetaTypes.h"
#include "model/ObjListWrapper.h"
#include "workers/CAWorker.h"
#include "workers/PKCSWorker.h"
#include "workers/SignaledPromiseStateBase.h"
#include "workers/Worker.h"
#include "workers/WorkerThread.h"

#include "cardmanager/CommonDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QPointer>

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "cardmanager_model_metatypes_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// A worker whose one operation fails with the card manager's own error.
class FailingWorker : public Worker {
    Q_OBJECT
public slots:
    void fail()
    {
        try {
            throw CardManagerException(QStringLiteral("the card went away"));
        } catch (...) {
            reportCurrentException("fail");
        }
    }
};

TEST(ModelMetaTypesTest, EverySignalsTypeIsKnownByName)
{
    App();
    registerModelMetaTypes();
    const QMetaObject* classes[] = {&Worker::staticMetaObject, &PKCSWorker::staticMetaObject,
                                    &CAWorker::staticMetaObject, &detail::SignaledPromiseStateBase::staticMetaObject,
                                    &CModel::staticMetaObject, &CCardInfo::staticMetaObject,
                                    &CPKIObject::staticMetaObject, &CKeyPair::staticMetaObject,
                                    &CKeyCertPair::staticMetaObject, &CCertificate::staticMetaObject,
                                    &CPersonalCert::staticMetaObject, &CContainer::staticMetaObject,
                                    &CDataFile::staticMetaObject, &ObjListWrapper::staticMetaObject,
                                    &CClipboard::staticMetaObject, &CAuditLog::staticMetaObject};
    for (const QMetaObject* meta : classes) {
        for (int m = meta->methodOffset(); m < meta->methodCount(); ++m) {
            const QMetaMethod method = meta->method(m);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // By name, as a queued connection looks them up (parameterType()
            // would register a declared type itself).
            for (const QByteArray& type : method.parameterTypes())
                EXPECT_NE(QMetaType::type(type.constData()), QMetaType::UnknownType)
                    << meta->className() << "::" << method.methodSignature().constData() << " carries "
                    << type.constData() << ", unknown by name";
        }
    }
}

TEST(ModelMetaTypesTest, AWorkersFailureReachesTheGuiThread)
{
    App();
    registerModelMetaTypes();
    auto* worker = new FailingWorker;
    // The common dialog has no engine here: only the test hears of it.
    QObject::disconnect(worker, nullptr, CommonDialog::instance(), nullptr);
    worker->moveToThread(workerThread());
    QObject receiver;
    QString heard;
    Qt::HANDLE heardOn = nullptr;
    QObject::connect(worker, qOverload<CardManagerException>(&Worker::exceptionThrown), &receiver,
                     [&heard, &heardOn](CardManagerException e) {
                         heard = e.GetDescription();
                         heardOn = QThread::currentThreadId();
                     });
    QMetaObject::invokeMethod(worker, &FailingWorker::fail, Qt::QueuedConnection);
    QElapsedTimer guard;
    guard.start();
    while (heard.isEmpty() && guard.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(heard, QStringLiteral("the card went away"));
    EXPECT_EQ(heardOn, QThread::currentThreadId());
    QMetaObject::invokeMethod(worker, &QObject::deleteLater, Qt::QueuedConnection);
}

} // namespace

#include "ModelMetaTypesTest.moc"
