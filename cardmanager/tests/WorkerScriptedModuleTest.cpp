// The worker over the scripted module: every ending of a reader selection
// reaches loadCardFinished, a forced PIN change declined or accepted, and
// the card initialisation's reports.
#include "QmlShell.h"

#include <QSemaphore>


#include "ScriptedPinDialog.h"

#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "certmgr/Reader.h"
#include "certmgr/extensions/ExtensionProviders.h"
#include "certmgr/extensions/PINUtils.h"

#include <atomic>
#include <functional>
#include <memory>

// The scripted module names a member "slots", which Qt keeps as a keyword.
#undef slots
#include "FakeModuleFixture.h"

namespace {

// A PIN whose expiry the test decides, for every reader.
class ExpiringPin : public QelCertMgrc::Extensions::PINUtils {
public:
    void InitPIN(int, const std::wstring&) override {}
    // The refusal comes first, so a refused change leaves the recorded PINs as they were.
    void ChangePIN(int, const std::wstring& oldPin, const std::wstring& newPin) override
    {
        refuseByPolicy();
        changedFrom = oldPin;
        changedTo = newPin;
    }
    void UnblockPIN(int, const std::wstring&, const std::wstring&) override { refuseByPolicy(); }
    bool UsePINPad(int, int, bool defaultValue) override { return defaultValue; }
    // Only PIN kind 1 can expire; other kinds report false even while `expired` is set.
    bool IsPINExpired(int kind) override { return expired && kind == 1; }
    bool UnblockSetsNewPIN() override { return true; }
    // As the card core refuses a PIN against the card's policy: its policy
    // check, or its length check (an invalid parameter to the core).
    void refuseByPolicy()
    {
        // CKR_PIN_INVALID carries a message and an argument name, while any other code except
        // CKR_OK carries an empty message. The tests use both forms to check that the report does
        // not depend on the library's text.
        if (policyRefusal == CKR_PIN_INVALID)
            throw QelCertMgrc::Exceptions::InvalidArgument(0, L"PIN or PUK not confirming to policy", CKR_PIN_INVALID,
                                                           L"PIN/PUK");
        if (policyRefusal != CKR_OK)
            throw QelCertMgrc::Exceptions::InvalidArgument(0, std::wstring(), policyRefusal.load());
    }
    // Atomic, since the test thread sets these switches while the worker thread reads them.
    std::atomic<bool> expired{false};
    std::atomic<CK_RV> policyRefusal{CKR_OK};
    // Plain strings, written during the PIN change on the worker thread. The test reads them only
    // after the result count has risen, which orders the two accesses.
    std::wstring changedFrom;
    std::wstring changedTo;
};

// One object for the whole process, never deleted, so the pointer handed out by the provider stays
// valid. Its state outlives a test, which is why SetUp resets the switches.
ExpiringPin& Expiry()
{
    static ExpiringPin* const pin = new ExpiringPin;
    return *pin;
}

// Lets a fixture be used as a plain member of another fixture. GoogleTest leaves TestBody pure
// virtual, so an empty one is needed to create the object, and Release lets the owner choose when
// the module is torn down.
class ScriptedModule : public FakeModuleFixture {
public:
    using FakeModuleFixture::AddSlot;
    using FakeModuleFixture::Script;
    void TestBody() override {}
    void Release() { TearDown(); }
};

class WorkerScriptedModuleTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        // Each test's provider lists go with its scripted module: the PIN
        // utilities are offered anew.
        QelCertMgrc::Extensions::RegisterExtensionProvider<QelCertMgrc::Extensions::PINUtils>(
            [](QelCertMgrc::Reader*) -> QelCertMgrc::Extensions::PINUtils* { return &Expiry(); });
        // The PIN object is shared by all tests here, so an expiry or refusal left by the previous
        // one has to be cleared before a card is loaded.
        Expiry().expired = false;
        Expiry().policyRefusal = CKR_OK;
        script_ = module_.Script(QEL_FAKE_FULL);
        FakeScript* script = script_;
        ASSERT_NE(nullptr, script);
        ScriptedModule::AddSlot(script, "Reader with card", CKR_OK, "card");
        ScriptedModule::AddSlot(script, "Reader without card", CKR_TOKEN_NOT_PRESENT);
        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        const std::string path = QEL_FAKE_FULL;
        facade_->loadModule(std::wstring(path.begin(), path.end()));
        auto& readers = facade_->GetReaders(true, false);
        ASSERT_EQ(2u, readers.size());
        // The order of the readers is not assumed: if the first has no card, the card is at index
        // 1. With exactly two readers, `1 - withCard_` is then the empty one.
        withCard_ = readers[0]->IsCardPresent() ? 0 : 1;
        worker_ = new PKCSWorker;
        // The worker gets its facade while it still belongs to this thread, before any operation
        // can be queued to it.
        worker_->setPKCS11Interface(facade_.get());
        worker_->moveToThread(workerThread());
        // A direct connection runs the lambda on the thread that emits the signal, here the
        // worker's, so the count is already up when the emitting call returns. The counters are
        // atomic for that reason.
        QObject::connect(worker_, &PKCSWorker::initCardFinished, worker_, [this] { ++initFinished_; },
                         Qt::DirectConnection);
        QObject::connect(worker_, &PKCSWorker::loadCardFinished, worker_,
                         [this](CardLoadResult::Result result) {
                             // The result first: the count tells the test
                             // thread that it is there.
                             last_ = result;
                             results_.fetch_add(1);
                         },
                         Qt::DirectConnection);
    }
    // Takes things down in reverse order of use: the worker that holds the facade, the facade that
    // has loaded the module, then the module and the shell.
    void TearDown() override
    {
        QSemaphore gone;
        // Connected before the deletion is requested, so the signal cannot be missed. The worker
        // is deleted on its own thread, and the facade must stay until that has happened or the
        // time limit has passed.
        QObject::connect(worker_, &QObject::destroyed, worker_, [&gone] { gone.release(); }, Qt::DirectConnection);
        QMetaObject::invokeMethod(worker_, &QObject::deleteLater);
        gone.tryAcquire(1, 5000);
        facade_.reset();
        module_.Release();
        QmlShellFixture::TearDown();
    }

    // Selects a reader and waits for the result (-1 when none came).
    int Select(int index)
    {
        // Taken before the call is queued, so a quick result is not missed. Comparing counts also
        // recognises a new result that equals the previous one, which `last_` alone could not
        // show.
        const int before = results_.load();
        QMetaObject::invokeMethod(worker_, [this, index] { worker_->setReader(index); }, Qt::QueuedConnection);
        if (!WaitFor([&] { return results_.load() > before; }))
            return -1;
        return last_.load();
    }

    ScriptedModule module_;
    FakeScript* script_ = nullptr;
    std::unique_ptr<PKCS11Interface> facade_;
    PKCSWorker* worker_ = nullptr;
    int withCard_ = 0;
    // Written on the worker thread and read by the test. A rise of `results_` announces that
    // `last_` holds the new result; -1 there means that none has come yet.
    std::atomic<int> results_{0};
    std::atomic<int> initFinished_{0};
    std::atomic<int> last_{-1};
};

TEST_F(WorkerScriptedModuleTest, EveryEndingReachesLoadCardFinished)
{
    // The selections build on each other: a load, an empty reader that must drop the loaded card,
    // an index beyond the two readers, and a load again to show that the earlier endings leave the
    // worker usable.
    EXPECT_EQ(CardLoadResult::Success, Select(withCard_));
    EXPECT_EQ(CardLoadResult::NoCardInserted, Select(1 - withCard_));
    EXPECT_EQ(nullptr, facade_->getCard());
    EXPECT_EQ(CardLoadResult::Error, Select(7));
    EXPECT_EQ(CardLoadResult::Success, Select(withCard_));
}

TEST_F(WorkerScriptedModuleTest, DeclinedForcedPinChangeEndsInAnError)
{
    // Set before the selection, since the expiry is consulted while the card is being loaded.
    Expiry().expired = true;
    const int before = results_.load();
    QMetaObject::invokeMethod(worker_, [this] { worker_->setReader(withCard_); }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([] { return WindowsWith("dialogText", QStringLiteral("Policy requires PIN change")).size() == 1; }));
    QQuickWindow* question = WindowsWith("dialogText", QStringLiteral("Policy requires PIN change")).first();
    EXPECT_EQ(QStringLiteral("Forced PIN change"), question->property("windowTitle").toString());
    // The selection is still pending while the question is open: no result may be reported before
    // the answer.
    EXPECT_EQ(before, results_.load());
    question->setProperty("returnValue", false);
    QMetaObject::invokeMethod(question, "valueSelected");
    question->close();
    // Declining must still end the selection with a result, or whoever waits for
    // `loadCardFinished` would wait forever.
    ASSERT_TRUE(WaitFor([&] { return results_.load() > before; }));
    EXPECT_EQ(CardLoadResult::Error, last_.load());
    EXPECT_TRUE(WaitFor([] { return WindowsWith("windowTitle", QStringLiteral("Error")).size() == 1; }));
}

TEST_F(WorkerScriptedModuleTest, AcceptedForcedPinChangeChangesThePinThenLoads)
{
    // A read-write session, as a PIN change needs.
    script_->sessionState = CKS_RW_PUBLIC_SESSION;
    Expiry().expired = true;
    const int before = results_.load();
    QMetaObject::invokeMethod(worker_, [this] { worker_->setReader(withCard_); }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([] { return WindowsWith("dialogText", QStringLiteral("Policy requires PIN change")).size() == 1; }));
    // The worker waits for the answer: the PINs come from a script.
    ScriptedPinDialog pins(L"123456", L"654321");
    // The facade already offers the card while the question is open, although the selection has
    // not reported a result. This allows the dialog to be replaced in time.
    ASSERT_NE(nullptr, facade_->getCard());
    // Must precede the answer, because accepting it lets the worker go on to ask for the PINs.
    facade_->getCard()->SetPINDialog(&pins);
    QQuickWindow* question = WindowsWith("dialogText", QStringLiteral("Policy requires PIN change")).first();
    question->setProperty("returnValue", true);
    QMetaObject::invokeMethod(question, "valueSelected");
    question->close();
    ASSERT_TRUE(WaitFor([&] { return results_.load() > before; }));
    EXPECT_EQ(CardLoadResult::Success, last_.load());
    // The dialog is shown once, for PIN kind 1. The old and new PIN must then reach ChangePIN in
    // that order: 123456 as the old one and 654321 as the new one.
    ASSERT_EQ(1u, pins.shown.size());
    EXPECT_EQ(1, pins.shown[0].first);
    EXPECT_EQ(L"123456", Expiry().changedFrom);
    EXPECT_EQ(L"654321", Expiry().changedTo);
}

// The card's PIN utilities refuse the new PIN as against the card's policy.
TEST_F(WorkerScriptedModuleTest, PinRefusedByTheCardsPolicyIsReportedAsSuch)
{
    script_->sessionState = CKS_RW_PUBLIC_SESSION;
    // The card is loaded while no refusal is set, so that only the operations below meet one.
    ASSERT_EQ(CardLoadResult::Success, Select(withCard_));
    struct Case {
        const char* name;
        bool unblock;
        CK_RV refusal;
        QString message;
        QString title;
    };
    // The message depends on the operation, not on the refusal code. For example, "unblock too
    // short" makes the PIN object throw CKR_ARGUMENTS_BAD with an empty text, yet the user must
    // see the same message as for CKR_PIN_INVALID.
    const QString changeRefused = QStringLiteral("PIN does not conform to PIN policy");
    const QString unblockRefused = QStringLiteral("PIN or PUK does not conform to policy");
    const std::vector<Case> cases = {
        {"change", false, CKR_PIN_INVALID, changeRefused, QStringLiteral("Change PIN")},
        {"unblock", true, CKR_PIN_INVALID, unblockRefused, QStringLiteral("Unblock PIN")},
        {"change too short", false, CKR_ARGUMENTS_BAD, changeRefused, QStringLiteral("Change PIN")},
        {"unblock too short", true, CKR_ARGUMENTS_BAD, unblockRefused, QStringLiteral("Unblock PIN")},
    };
    for (const Case& c : cases) {
        Expiry().policyRefusal = c.refusal;
        // Lives for one case only. The card refers to it until the facade's own dialog is put back
        // at the end of the loop body.
        ScriptedPinDialog pins(L"12345678", L"654321");
        facade_->getCard()->SetPINDialog(&pins);
        QSemaphore done;
        QMetaObject::invokeMethod(worker_, [&] {
            if (c.unblock)
                worker_->unblockPIN();
            else
                worker_->changePIN();
            done.release();
        }, Qt::QueuedConnection);
        // Polls the semaphore instead of blocking on it, so this thread can go on handling events.
        // Waiting for the operation's return also keeps the captured locals valid while it runs.
        ASSERT_TRUE(WaitFor([&] { return done.available() > 0; })) << c.name;
        ASSERT_TRUE(WaitFor([&] { return WindowsWith("messageText", c.message).size() == 1; })) << c.name;
        QQuickWindow* shown = WindowsWith("messageText", c.message).first();
        EXPECT_EQ(c.title, shown->property("windowTitle").toString()) << c.name;
        shown->close();
        // Two cases share each message, so this window must be gone before a later case counts
        // matching windows and expects exactly one.
        WaitFor([&] { return WindowsWith("messageText", c.message).isEmpty(); });
        facade_->getCard()->SetPINDialog(&facade_->pinDialog());
    }
}

// Without a card, and on a card without protected storage, the storage PIN
// operations end with a notice and without their final signal.
TEST_F(WorkerScriptedModuleTest, StoragePinOperationsNeedACardWithProtectedStorage)
{
    // Counts the final signals of all three operations together; it must still be 0 after every
    // combination.
    std::atomic<int> finished{0};
    QObject::connect(worker_, &PKCSWorker::changeSecureFileStoragePINFinished, worker_, [&finished] { ++finished; },
                     Qt::DirectConnection);
    QObject::connect(worker_, &PKCSWorker::unlockSecureFileStoragePINFinished, worker_, [&finished] { ++finished; },
                     Qt::DirectConnection);
    QObject::connect(worker_, &PKCSWorker::initSecureFileStoragePINFinished, worker_, [&finished] { ++finished; },
                     Qt::DirectConnection);
    PKCSWorker* worker = worker_;
    const std::vector<std::pair<std::function<void()>, QString>> operations = {
        {[worker] { worker->changeSecureFileStoragePIN(); }, QStringLiteral("Change PIN for protected repository")},
        {[worker] { worker->unlockSecureFileStoragePIN(); }, QStringLiteral("Unblock PIN for protected repository")},
        {[worker] { worker->initSecureFileStoragePIN(); },
         QStringLiteral("Initialization of the PIN for protected repository")},
    };
    // The order matters: the first notice needs the state before any selection, and the second
    // needs a loaded card.
    const QStringList notices = {QStringLiteral("No smart card selected."),
                                 QStringLiteral("Card doesn't support protected personal repository.")};
    for (const QString& notice : notices) {
        // Only the second round selects a reader. Each round runs the three operations, which
        // makes six notices in all.
        if (notice != notices.first()) {
            ASSERT_EQ(CardLoadResult::Success, Select(withCard_));
        }
        for (const auto& [operation, title] : operations) {
            QSemaphore done;
            // A pointer is captured because a structured binding cannot be captured by name in
            // C++17. The list it points into outlives the call, which is awaited below.
            const std::function<void()>* run = &operation;
            QMetaObject::invokeMethod(worker_, [run, &done] {
                (*run)();
                done.release();
            }, Qt::QueuedConnection);
            ASSERT_TRUE(WaitFor([&] { return done.available() > 0; }));
            ASSERT_TRUE(WaitFor([&] { return WindowsWith("messageText", notice).size() == 1; }))
                << title.toStdString() << ": " << notice.toStdString();
            // The title identifies the operation and the message the obstacle, so each is checked
            // against its own list.
            EXPECT_EQ(title, WindowsWith("messageText", notice).first()->property("windowTitle").toString());
            WindowsWith("messageText", notice).first()->close();
            // The three operations of a round show the same message, so the next count of one
            // holds only after this window has gone.
            WaitFor([&] { return WindowsWith("messageText", notice).isEmpty(); });
        }
    }
    // Every operation has returned by now and the connections are direct, so a signal emitted
    // during one of them would already be counted.
    EXPECT_EQ(0, finished.load());
}

TEST_F(WorkerScriptedModuleTest, CardInitialisationReportsAndFinishes)
{
    // No card chosen: a notice and no final signal.
    QMetaObject::invokeMethod(worker_, [this] { worker_->initCard(); }, Qt::QueuedConnection);
    // The streamed lambda is evaluated only on failure and lists the messages of the open windows,
    // to show what appeared instead.
    ASSERT_TRUE(WaitFor([] { return WindowsWith("messageText", QStringLiteral("No smart card selected.")).size() == 1; }))
        << [] {
               std::string all;
               for (QWindow* window : QGuiApplication::topLevelWindows())
                   all += window->property("messageText").toString().toStdString() + " | ";
               return all;
           }();
    EXPECT_EQ(0, initFinished_.load());

    // An initialised card: the library's error, then the final signal.
    for (unsigned i = 0; i < script_->slotCount; ++i)
        script_->slots[i].extraTokenFlags = CKF_USER_PIN_INITIALIZED;
    ASSERT_EQ(CardLoadResult::Success, Select(withCard_));
    QMetaObject::invokeMethod(worker_, [this] { worker_->initCard(); }, Qt::QueuedConnection);
    // Expecting exactly 1 also confirms that the earlier attempt without a card has not emitted
    // the signal late.
    ASSERT_TRUE(WaitFor([this] { return initFinished_.load() == 1; }));
    // The window is awaited separately, as the direct signal count can rise before this thread has
    // shown the error.
    EXPECT_TRUE(WaitFor([] {
        for (QQuickWindow* window : WindowsWith("windowTitle", QStringLiteral("Error")))
            if (window->property("messageText").toString().contains(QStringLiteral("Card already initialized")))
                return true;
        return false;
    })) << [] {
        std::string all;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            all += window->property("messageText").toString().toStdString() + " | ";
        return all;
    }();
}

TEST_F(WorkerScriptedModuleTest, OperationsWithoutAFacadeReportInsteadOfFailing)
{
    // No facade is set on this worker, unlike the fixture's own.
    auto* bare = new PKCSWorker;
    bare->moveToThread(workerThread());
    std::atomic<int> deleted{-1};
    QObject::connect(bare, &PKCSWorker::deleteObjectsFinished, bare,
                     [&deleted](OperationResult::Result result) { deleted = result; }, Qt::DirectConnection);
    // An empty list is enough, since the missing facade alone must end the operation.
    QMetaObject::invokeMethod(bare, [bare] { bare->deleteObjects({}, QStringLiteral("Deleting")); },
                              Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([&] { return deleted.load() != -1; }));
    // In contrast to the storage PIN operations, the final signal does come here, with a failure,
    // in addition to the notice.
    EXPECT_EQ(OperationResult::Failure, deleted.load());
    EXPECT_TRUE(WaitFor([] {
        return !WindowsWith("messageText", QStringLiteral("Application is not initialized.")).isEmpty();
    }));
    // Requested only after the result has arrived, and queued to the worker's own thread, where
    // the object lives.
    QMetaObject::invokeMethod(bare, &QObject::deleteLater);
}

} // namespace
