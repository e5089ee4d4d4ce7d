// The worker thread, the workers' reporting signals and the promise that a
// worker operation waits on while a question is answered on the GUI thread.
#include "QmlShell.h"

#include "workers/SignaledPromiseState.h"
#include "workers/Worker.h"
#include "workers/WorkerThread.h"

#include "certmgr/Exceptions.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <optional>

namespace {

using BoolPromise = detail::SignaledPromiseState<bool>;
using LoadPromise = detail::SignaledPromiseState<CardLoadResult::Result>;
using WorkerPromiseTest = QmlShellFixture;

// Runs `work` on the worker thread and returns when it ran.
void OnWorkerThread(const std::function<void()>& work)
{
    // Built once, on the first call, and kept for the rest of the process. Moving the object to
    // the worker thread makes calls invoked through it run there.
    static QObject* const context = [] {
        auto* created = new QObject;
        created->moveToThread(workerThread());
        return created;
    }();
    // The blocking connection returns only after `work` has run, so the reference capture stays
    // valid. Calling this from the worker thread would deadlock. Because the call queues behind
    // events already posted there, an empty `work` serves as a barrier in the tests below.
    QMetaObject::invokeMethod(context, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

// Gives the description of a thrown CardManagerException, or a marker text when nothing was
// thrown, so a missing exception shows up as a readable mismatch. Other exception types pass
// through to the caller.
QString Message(const std::function<void()>& work)
{
    try {
        work();
    } catch (const CardManagerException& e) {
        return e.GetDescription();
    }
    return QStringLiteral("<nothing thrown>");
}

// A worker whose operation asks a question and waits on the answer's
// promise, as reader selection does.
class AskingWorker : public Worker {
public:
    // Returns without waiting for the answer. Both callbacks hold their own shared pointer to the
    // promise, which keeps it alive after this method ends, and exactly one of them is expected to
    // run: a second set is an internal error.
    void ask(const QString& text)
    {
        auto answer = BoolPromise::create();
        requestDialog(text, QStringLiteral("Question"), CommonDialog::Info,
                      [answer] { answer->setValue(true); }, [answer] { answer->setValue(false); });
        // The continuation holds a bare `this`, so the worker must live until the answer has
        // arrived; the test deletes it only after `answered` has changed.
        answer->then([this](BoolPromise::ValGetter value) {
            // Stored before `answered`, because the test polls `answered` and then reads this
            // field.
            continuedOn = QThread::currentThread();
            answered = value.get() ? 1 : 0;
        });
    }
    void report(std::function<void()> fail)
    {
        try {
            fail();
        } catch (...) {
            // Must be called inside the handler: no exception object is passed, so the report
            // depends on the one currently being handled.
            reportCurrentException("report");
        }
    }
    void login(int result) { reportLoginResult(result); }
    // -1 means no answer yet, 0 rejected and 1 accepted.
    std::atomic<int> answered{-1};
    std::atomic<QThread*> continuedOn{nullptr};
};

TEST_F(WorkerPromiseTest, ThenBeforeAndAfterTheValueRunsOnceWithTheValue)
{
    struct Case {
        const char* name;
        bool thenFirst;
    };
    // The two orders take different paths: a continuation added first has to be kept until the
    // value comes, while one added last finds the value already there.
    for (const Case& c : {Case{"then first", true}, Case{"value first", false}}) {
        auto promise = LoadPromise::create();
        int runs = 0;
        std::optional<CardLoadResult::Result> seen;
        auto continuation = [&](LoadPromise::ValGetter value) {
            ++runs;
            seen = value.get();
        };
        if (c.thenFirst) {
            promise->then(continuation);
            // Without a value, `then` returns without having run the continuation.
            EXPECT_EQ(0, runs) << c.name;
        }
        promise->setValue(CardLoadResult::NoCardInserted);
        if (!c.thenFirst)
            promise->then(continuation);
        // Lets any queued notice be delivered before the count is checked, so a second run would
        // show up as 2.
        QCoreApplication::processEvents();
        EXPECT_EQ(1, runs) << c.name;
        ASSERT_TRUE(seen.has_value()) << c.name;
        EXPECT_EQ(CardLoadResult::NoCardInserted, *seen) << c.name;
    }
}

TEST_F(WorkerPromiseTest, ValueSetOnTheGuiThreadContinuesOnTheWorkerThread)
{
    std::shared_ptr<BoolPromise> promise;
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<int> value{-1};
    QSemaphore ran;
    OnWorkerThread([&] {
        // The promise is created and given its continuation on the worker thread, while the value
        // is set on the test's thread. The continuation must still run on the worker.
        promise = BoolPromise::create();
        promise->then([&](BoolPromise::ValGetter getter) {
            value = getter.get() ? 1 : 0;
            ranOn = QThread::currentThread();
            // Released last, so once the test has acquired the semaphore both `value` and `ranOn`
            // are filled in.
            ran.release();
        });
    });
    // The worker's reference is the only one left while the value travels.
    std::weak_ptr<BoolPromise> watch = promise;
    // A second strong reference, so that `promise` can be dropped before the set. After both
    // resets the test keeps only the weak `watch`, which can expire only if nobody else holds on
    // to the state.
    auto setter = promise;
    promise.reset();
    setter->setValue(true);
    setter.reset();
    ASSERT_TRUE(ran.tryAcquire(1, 5000));
    EXPECT_EQ(workerThread(), ranOn.load());
    EXPECT_EQ(1, value.load());
    // The semaphore is released from inside the continuation, while the worker may still hold its
    // reference. This empty task waits until that event has been fully handled; without it the
    // expiry check could come too early.
    OnWorkerThread([] {});
    EXPECT_TRUE(watch.expired());
}

TEST_F(WorkerPromiseTest, ContinuationAddedAfterACrossThreadSetRunsOnce)
{
    std::shared_ptr<BoolPromise> promise;
    OnWorkerThread([&] { promise = BoolPromise::create(); });
    // `inside` tells the test that the worker is occupied, and `valueSet` keeps it occupied until
    // the value has been set. Together they force the order that the test is about.
    QSemaphore inside;
    QSemaphore valueSet;
    std::atomic<int> runs{0};
    std::atomic<bool> failed{false};
    auto* context = new QObject;
    context->moveToThread(workerThread());
    // The worker adds the continuation while the value's notice waits in
    // its queue: the continuation runs at once, and the notice later finds
    // nothing left to run.
    QMetaObject::invokeMethod(context, [&] {
        inside.release();
        // While the worker is blocked here its event loop cannot deliver the notice of the set.
        valueSet.tryAcquire(1, 5000);
        promise->then([&](BoolPromise::ValGetter getter) {
            // An exception from `get` is turned into a flag here, so that it does not escape into
            // the worker's event loop.
            try {
                getter.get();
            } catch (const CardManagerException&) {
                failed = true;
            }
            ++runs;
        });
    }, Qt::QueuedConnection);
    ASSERT_TRUE(inside.tryAcquire(1, 5000));
    promise->setValue(true);
    valueSet.release();
    // Queued behind both the task above and the notice, so a second run caused by the notice would
    // already be counted. It also keeps the locals captured by reference alive long enough.
    OnWorkerThread([] {});
    EXPECT_EQ(1, runs.load());
    EXPECT_FALSE(failed.load());
    QMetaObject::invokeMethod(context, &QObject::deleteLater);
}

TEST_F(WorkerPromiseTest, SecondSetAndSecondReadAreInternalErrors)
{
    auto promise = BoolPromise::create();
    promise->setValue(false);
    // A value and an exception share one slot: after either is set, both setters refuse. The
    // refused `true` must not replace the stored `false`, which the read below confirms.
    EXPECT_EQ(QStringLiteral("Internal error: multiply set promise"), Message([&] { promise->setValue(true); }));
    EXPECT_EQ(QStringLiteral("Internal error: multiply set promise"),
              Message([&] { promise->setException(std::make_exception_ptr(std::runtime_error("x"))); }));

    std::vector<bool> reads;
    QString second;
    promise->then([&](BoolPromise::ValGetter getter) {
        reads.push_back(getter.get());
        // The first `get` uses up the result, so a second one throws instead of returning the
        // value again.
        second = Message([&] { getter.get(); });
    });
    ASSERT_EQ(1u, reads.size());
    EXPECT_FALSE(reads[0]);
    EXPECT_EQ(QStringLiteral("Internal error: attempted to read invalid future"), second);
    // Read is not "unset": a set after the read still fails.
    EXPECT_EQ(QStringLiteral("Internal error: multiply set promise"), Message([&] { promise->setValue(true); }));
}

TEST_F(WorkerPromiseTest, StoredExceptionIsRethrownByGet)
{
    auto promise = LoadPromise::create();
    promise->setException(std::make_exception_ptr(QelCertMgrc::Exceptions::CardError(0, L"", CKR_TOKEN_NOT_PRESENT)));
    CK_RV seen = 0;
    // The exception is already stored, so the continuation runs within this call. `get` rethrows
    // it with its original type, which lets the handler read the result code; `seen` would stay 0
    // if nothing were thrown.
    promise->then([&](LoadPromise::ValGetter getter) {
        try {
            getter.get();
        } catch (const QelCertMgrc::Exceptions::CardError& e) {
            seen = e.GetResultCode();
        }
    });
    EXPECT_EQ(static_cast<CK_RV>(CKR_TOKEN_NOT_PRESENT), seen);
}

TEST_F(WorkerPromiseTest, UnsetStateIsDestroyedWithoutRunningItsContinuation)
{
    bool ran = false;
    std::weak_ptr<BoolPromise> watch;
    {
        auto promise = BoolPromise::create();
        watch = promise;
        // The block's pointer is the only strong reference, so the state goes at the closing brace
        // with its continuation still pending.
        promise->then([&](BoolPromise::ValGetter) { ran = true; });
    }
    // Gives a continuation that was wrongly queued during destruction the chance to run and be
    // noticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(ran);
}

TEST_F(WorkerPromiseTest, QuestionAnswersReachThePromiseOnTheWorkerThread)
{
    struct Case {
        const char* name;
        bool accept;
        int expected;
    };
    for (const Case& c : {Case{"reject", false, 0}, Case{"accept", true, 1}}) {
        auto* worker = new AskingWorker;
        worker->moveToThread(workerThread());
        // A question of its own per case: the last case's window may still
        // be on its way out.
        const QString text = QStringLiteral("Proceed? (%1)").arg(QLatin1String(c.name));
        // Queued rather than blocking, so that this thread stays free to show and answer the
        // question.
        QMetaObject::invokeMethod(worker, [worker, text] { worker->ask(text); }, Qt::QueuedConnection);
        ASSERT_TRUE(WaitFor([&text] { return WindowsWith("dialogText", text).size() == 1; })) << c.name;
        QQuickWindow* window = WindowsWith("dialogText", text).first();
        EXPECT_EQ(QStringLiteral("Question"), window->property("windowTitle").toString());
        // The answer is stored before `valueSelected` is invoked, since that call carries no
        // argument. With `accept` true the first callback sets true and `answered` becomes 1; with
        // false it becomes 0.
        window->setProperty("returnValue", c.accept);
        QMetaObject::invokeMethod(window, "valueSelected");
        window->close();
        ASSERT_TRUE(WaitFor([worker] { return worker->answered.load() != -1; })) << c.name;
        EXPECT_EQ(c.expected, worker->answered.load()) << c.name;
        EXPECT_EQ(workerThread(), worker->continuedOn.load()) << c.name;
        QMetaObject::invokeMethod(worker, &QObject::deleteLater);
    }
}

TEST_F(WorkerPromiseTest, ExceptionsOfEveryFamilyBecomeOneReport)
{
    auto* worker = new AskingWorker;
    worker->moveToThread(workerThread());
    // One exception each from the application, the standard library and the certificate library.
    // The last carries an empty text, so its expected message has to be supplied by the reporting.
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        {[] { throw CardManagerException(QStringLiteral("app failure")); }, QStringLiteral("app failure")},
        {[] { throw std::runtime_error("standard failure"); }, QStringLiteral("standard failure")},
        {[] { throw QelCertMgrc::Exceptions::UserCancelled(0, L""); }, QStringLiteral("User cancelled action")},
    };
    for (const auto& [fail, text] : cases) {
        // The init-capture copies the function, as a structured binding cannot be captured by
        // plain name in C++17 and the queued call needs its own copy.
        QMetaObject::invokeMethod(worker, [worker, fail = fail] { worker->report(fail); }, Qt::QueuedConnection);
        ASSERT_TRUE(WaitFor([&text = text] {
            // Looks through all error windows, since those of earlier cases are not closed.
            for (QQuickWindow* window : WindowsWith("windowTitle", QStringLiteral("Error")))
                if (window->property("messageText").toString().contains(text))
                    return true;
            return false;
        })) << text.toStdString();
    }
    QMetaObject::invokeMethod(worker, [worker] { worker->login(2); }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([] { return WindowsWith("windowTitle", QStringLiteral("Login")).size() == 1; }));
    EXPECT_EQ(QStringLiteral("The operation was canceled."),
              WindowsWith("windowTitle", QStringLiteral("Login")).first()->property("messageText").toString());
    QMetaObject::invokeMethod(worker, [worker] { worker->login(1); }, Qt::QueuedConnection);
    // Found by message rather than title, because the window of the canceled login is still open
    // under the same title.
    ASSERT_TRUE(WaitFor([] { return WindowsWith("messageText", QStringLiteral("Incorrect PIN.")).size() == 1; }));
    QMetaObject::invokeMethod(worker, &QObject::deleteLater);
}

TEST_F(WorkerPromiseTest, WorkersShareOneThreadAndRunInTurn)
{
    auto* first = new AskingWorker;
    auto* second = new AskingWorker;
    first->moveToThread(workerThread());
    second->moveToThread(workerThread());
    // `started` shows that the first worker holds the thread, and `release` lets it finish. The
    // second task is queued meanwhile; on a thread of its own it could run early and record 0.
    QSemaphore started;
    QSemaphore release;
    std::atomic<bool> firstDone{false};
    std::atomic<int> secondSawFirstDone{-1};
    std::atomic<QThread*> secondRanOn{nullptr};
    QMetaObject::invokeMethod(first, [&] {
        started.release();
        release.tryAcquire(1, 5000);
        firstDone = true;
    }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(second, [&] {
        // The thread first: the test reads it once it sees the flag.
        secondRanOn = QThread::currentThread();
        secondSawFirstDone = firstDone ? 1 : 0;
    }, Qt::QueuedConnection);
    ASSERT_TRUE(started.tryAcquire(1, 5000));
    release.release();
    // The second task has stored its last result at this point, so the captured locals are no
    // longer needed by either task.
    ASSERT_TRUE(WaitFor([&] { return secondSawFirstDone.load() != -1; }));
    EXPECT_EQ(1, secondSawFirstDone.load());
    EXPECT_EQ(workerThread(), secondRanOn.load());
    QMetaObject::invokeMethod(first, &QObject::deleteLater);
    QMetaObject::invokeMethod(second, &QObject::deleteLater);
}

} // namespace
