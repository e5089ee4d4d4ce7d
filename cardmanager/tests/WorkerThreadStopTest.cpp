// Stopping the worker thread at exit deletes every worker on it, and a read
// asked for after it ends with a failure, which a key file's import tells
// the user. A program of its own: the thread is never restarted.
#include "QmlShell.h"

#include "model/CModel.h"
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

    // A key file given its password then: its read fails, and the user is
    // told as of any import failure.
    CModel model;
    model.setEngine(engine_);
    const struct {
        const char* file;
        QString shown;
    } imports[] = {
        {"key.pfx", QStringLiteral("Failed to import data from PFX file.")},
        {"key.pem", QStringLiteral("Failed to import data from PKCS#8 file.")},
    };
    for (const auto& import : imports) {
        SCOPED_TRACE(import.file);
        const std::string path = Folder() + "/" + import.file;
        WriteFile(path, "key file bytes");
        model.importKeyPair(QUrl::fromLocalFile(QString::fromStdString(path)));
        QQuickWindow* password = nullptr;
        ASSERT_TRUE(WaitFor([&password] {
            for (QWindow* window : QGuiApplication::topLevelWindows())
                if (window->isVisible() && window->metaObject()->indexOfSignal("givenPassword(QString)") >= 0)
                    password = qobject_cast<QQuickWindow*>(window);
            return password != nullptr;
        }));
        password->setProperty("password", QStringLiteral("secret"));
        QMetaObject::invokeMethod(password, "accept");
        EXPECT_TRUE(WaitFor([&import] { return !WindowsWith("messageText", import.shown).isEmpty(); }));
        for (QQuickWindow* box : WindowsWith("messageText", import.shown))
            box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
