/*
 * Routes what a worker has to tell the user to the one CommonDialog through signals, so that these
 * helpers call no window themselves. The constructor makes the connections, and the protected
 * helpers emit the signals. reportCurrentException turns the exception held by a catch block into
 * a log entry and one of those signals, so that an operation can end normally after a failure.
 */
#include "workers/Worker.h"

#include "workers/WorkerThread.h"

#include "cardmanager/CardManagerLog.h"
#include "cardmanager/PKIParserException.h"
#include "common/QelException.h"

#include <QThread>

#include <exception>
#include <new>

Worker::Worker() : QObject(nullptr)
{
    CommonDialog* common = CommonDialog::instance();
    // The worker has no parent to delete it. Qt still carries out deferred deletions after
    // finished, so a worker living on that thread is deleted although the event loop has ended.
    connect(workerThread(), &QThread::finished, this, &QObject::deleteLater);
    // Across threads the arguments are copied into a queued event, so every argument type of these
    // signals must be known to Qt's meta-type system.
    connect(this, &Worker::message, common,
            qOverload<QString, CommonDialog::IconType, QString>(&CommonDialog::displayMessage));
    connect(this, qOverload<CardManagerException>(&Worker::exceptionThrown), common,
            qOverload<CardManagerException>(&CommonDialog::displayException));
    connect(this, &Worker::dialog, common, &CommonDialog::displayDialog);
    connect(this, qOverload<QSharedPointer<qelstd::QelException>>(&Worker::exceptionThrown), common,
            qOverload<QSharedPointer<qelstd::QelException>>(&CommonDialog::displayException));
}

void Worker::setPKCS11Interface(PKCS11Interface* pkcs) { pkcs_ = pkcs; }

void Worker::emitMessage(const QString& text, CommonDialog::IconType icon, const QString& title)
{
    emit message(text, icon, title);
}

void Worker::requestDialog(const QString& text, const QString& title, CommonDialog::IconType icon,
                           std::function<void()> acceptCallback, std::function<void()> rejectCallback)
{
    emit dialog(text, title, icon, std::move(acceptCallback), std::move(rejectCallback));
}

void Worker::reportLoginResult(int loginResult)
{
    if (loginResult == 2)
        emitMessage(tr("Operation was canceled."), CommonDialog::Info, QStringLiteral("Login"));
    else
        emitMessage(tr("Incorrect PIN."), CommonDialog::Close, tr("Error"));
}

void Worker::reportCurrentException(const char* context)
{
    try {
        // Rethrows the exception being handled so that the handlers below can sort it by type, the
        // specific ones before std::exception. Outside a catch block there is nothing to rethrow
        // and the program terminates.
        throw;
    } catch (const qelstd::QelException& e) {
        logMgrcException(context, e, 2);
        // A queued receiver may run after e is gone, so the signal carries a clone owned by a
        // shared pointer; a plain copy of e would slice a derived exception.
        emit exceptionThrown(QSharedPointer<qelstd::QelException>(e.Clone()));
    } catch (const CardManagerException& e) {
        logCardManagerException(context, e, 2);
        emit exceptionThrown(e);
    } catch (const CardMgrQelPKIParser::PKIParserException& e) {
        logPKIParserException(context, e, 2);
        emitMessage(QString::fromStdWString(e.GetErrorDescription()), CommonDialog::Close, tr("Error"));
    } catch (const std::exception& e) {
        // Outside the designed families (memory, the standard library): an
        // error box with its text rather than an exception out of a slot.
        const CardManagerException wrapped(QString::fromLocal8Bit(e.what()));
        logCardManagerException(context, wrapped, 2);
        emit exceptionThrown(wrapped);
    } catch (...) {
        const CardManagerException wrapped(tr("Unknown error."));
        logCardManagerException(context, wrapped, 2);
        emit exceptionThrown(wrapped);
    }
}
