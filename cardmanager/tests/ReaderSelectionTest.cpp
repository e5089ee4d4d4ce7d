// Reader selection and card loading over the card facade and the worker:
// the scripted one-slot module of the certificate manager's tests (also
// the Windows-logon mark of a card loaded over it), and our PKCS#11 module
// on simulated cards behind a private pcscd (run by the pcscd test only).
#include "QmlShell.h"

#include "CardManager.h"

#include "model/CModel.h"
#include "model/CPersonalCert.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/extensions/starcos/WinlogonCertSetter.h"
#include "common/QelException.h"

#include <QSemaphore>
#include <QSignalSpy>

// The scripted module names a member "slots", which Qt keeps as a keyword.
#undef slots
#include "FakeModuleFixture.h"

#include <atomic>
#include <cstdlib>
#include <functional>

namespace {

// The certificate manager's scripted module, reachable from a fixture that
// is not its own test.
class FakeModule : public FakeModuleFixture {
public:
    // A card in use: its PIN is set, so its load asks for no initialisation.
    static void AddSlot(FakeScript* script, const char* description, CK_RV tokenResult, const char* label = "")
    {
        FakeModuleFixture::AddSlot(script, description, tokenResult, label);
        script->slots[script->slotCount - 1].extraTokenFlags |= CKF_USER_PIN_INITIALIZED;
    }
    using FakeModuleFixture::MakeTarnel;
    using FakeModuleFixture::Script;
    void TestBody() override {}
    void Release() { TearDown(); }
};

class ReaderSelectionTest : public QmlShellFixture {
protected:
    void TearDown() override
    {
        manager_.reset();
        fake_.Release();
        QmlShellFixture::TearDown();
    }

    // A Tarnel-looking scripted module with the given slots.
    FakeScript* UseFakeModule()
    {
        FakeScript* script = fake_.Script(QEL_FAKE_FULL);
        FakeModule::MakeTarnel(script);
        return script;
    }
    void StartManager(const std::string& module = QEL_FAKE_FULL)
    {
        manager_ = std::make_unique<CardManager>(&GuiApp(), engine_);
        manager_->loadModule(std::wstring(module.begin(), module.end()));
        spy_ = std::make_unique<QSignalSpy>(manager_.get(), &CardManager::loadingFinished);
    }
    // Whether a load result came although none was asked for: a request
    // sent to the worker before this point has been answered once a call
    // queued after it has run.
    bool UnaskedLoadResult(int before)
    {
        QSemaphore passed;
        auto* context = new QObject;
        context->moveToThread(workerThread());
        QMetaObject::invokeMethod(context, [&passed] { passed.release(); }, Qt::QueuedConnection);
        WaitFor([&passed] { return passed.available() > 0; });
        context->deleteLater();
        QCoreApplication::processEvents();
        return spy_->count() != before;
    }
    // The last load result, after waiting for one.
    int NextLoadResult()
    {
        const int before = spy_->count();
        if (!WaitFor([&] { return spy_->count() > before; }))
            return -1;
        return spy_->last().at(0).toInt();
    }
    // Until what is queued on the worker thread now has run.
    static void WaitForWorker()
    {
        auto* context = new QObject;
        context->moveToThread(workerThread());
        QMetaObject::invokeMethod(context, [] {}, Qt::BlockingQueuedConnection);
        context->deleteLater();
    }
    // Until the worker's listing of the readers asked for so far has been
    // handled here.
    static void Listed()
    {
        WaitForWorker();
        QCoreApplication::processEvents();
    }
    static QQuickWindow* ChoiceWindow()
    {
        auto windows = WindowsWith("windowTitle", QStringLiteral("Choose card reader"));
        return windows.size() == 1 ? windows.first() : nullptr;
    }
    static int ButtonCount(QQuickWindow* window)
    {
        int count = 0;
        while (ChildItem(window->contentItem(), QStringLiteral("readerButton%1").arg(count)))
            ++count;
        return count;
    }

    FakeModule fake_;
    std::unique_ptr<CardManager> manager_;
    std::unique_ptr<QSignalSpy> spy_;
};

TEST_F(ReaderSelectionTest, NoReaderGivesTheMessageAndNoRequest)
{
    UseFakeModule();
    StartManager();
    manager_->selectReader(true);
    Listed();
    EXPECT_EQ(1, WindowsWith("windowTitle", QStringLiteral("No Card Reader")).size());
    EXPECT_FALSE(UnaskedLoadResult(0));
    EXPECT_EQ(nullptr, ChoiceWindow());
    EXPECT_FALSE(manager_->isReaderSelected());
}

TEST_F(ReaderSelectionTest, OneReaderAtStartIsSelectedWithoutAWindow)
{
    FakeScript* script = UseFakeModule();
    FakeModule::AddSlot(script, "Fake Reader 0", CKR_OK, "card");
    StartManager();
    QSignalSpy selected(manager_.get(), &CardManager::readerSelectedChanged);
    manager_->selectReader(true);
    EXPECT_EQ(nullptr, ChoiceWindow());
    EXPECT_EQ(CardLoadResult::Success, NextLoadResult());
    EXPECT_TRUE(manager_->isReaderSelected());
    EXPECT_EQ(1, selected.count());
    EXPECT_EQ(L"Fake Reader 0", manager_->readerName());

    // On the user's request the same reader is offered in the window.
    manager_->selectReader();
    EXPECT_FALSE(manager_->isReaderSelected());
    Listed();
    QQuickWindow* choice = ChoiceWindow();
    ASSERT_TRUE(choice);
    EXPECT_EQ(1, ButtonCount(choice));
    QQuickItem* button = ChildItem(choice->contentItem(), QStringLiteral("readerButton0"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->property("label").toString().startsWith(QStringLiteral("Fake Reader 0\n")));
    Click(choice, button);
    EXPECT_EQ(CardLoadResult::Success, NextLoadResult());
    EXPECT_TRUE(manager_->isReaderSelected());
}

// The choice window labels a Gemalto card with the card number that its
// module's card properties tell, other cards with the token's serial
// number (the scripted module's is "0001", blank-padded).
TEST_F(ReaderSelectionTest, ChoiceLabelsAGemaltoCardWithItsCardNumber)
{
    const struct {
        const char* manufacturer;
        CK_ULONG serialLength;
        const char* numberLine;
        unsigned cardPropertyCalls;
    } cases[] = {
        {"Gemalto", 16, "0x0102030405060708090A0B0C0D0E0F10", 1},
        {"Gemalto", 20, "0x0102030405060708090A0B0C0D0E0F10", 1},
        // A card that tells no number: the token's serial number.
        {"Gemalto", 0, "0001            ", 1},
        {"Fake maker", 16, "0001            ", 0},
    };
    for (const auto& c : cases) {
        FakeScript* script = fake_.Script(QEL_FAKE_CARDPROP);
        std::strcpy(script->manufacturer, c.manufacturer);
        script->serialLength = c.serialLength;
        FakeModule::AddSlot(script, "Fake Reader 0", CKR_OK, "card");
        StartManager(QEL_FAKE_CARDPROP);
        manager_->selectReader();
        Listed();
        QQuickWindow* choice = ChoiceWindow();
        ASSERT_TRUE(choice) << c.manufacturer << " " << c.serialLength;
        ASSERT_EQ(1, ButtonCount(choice));
        EXPECT_EQ(std::string("Fake Reader 0\n") + c.numberLine,
                  ChildItem(choice->contentItem(), QStringLiteral("readerButton0"))
                      ->property("label")
                      .toString()
                      .toStdString())
            << c.manufacturer << " " << c.serialLength;
        EXPECT_EQ(c.cardPropertyCalls, script->cardPropertyCalls) << c.manufacturer << " " << c.serialLength;
        delete choice;
        manager_.reset();
        fake_.Release();
    }
}

TEST_F(ReaderSelectionTest, ReloadAfterTheCardAndThenTheReaderWentAway)
{
    FakeScript* script = UseFakeModule();
    FakeModule::AddSlot(script, "Fake Reader 0", CKR_OK, "card");
    StartManager();
    manager_->selectReader(true);
    ASSERT_EQ(CardLoadResult::Success, NextLoadResult());

    // With the card in, reload loads the same reader again.
    manager_->reload();
    EXPECT_EQ(CardLoadResult::Success, NextLoadResult());
    EXPECT_EQ(L"Fake Reader 0", manager_->readerName());

    // The card pulled (the reader is still there, without a card), then the
    // reader gone: each time the reader counts as disconnected, with a
    // message, and nothing is loaded.
    const std::function<void()> changes[] = {
        [script] { script->slots[0].tokenResult = CKR_TOKEN_NOT_PRESENT; },
        [script] { script->slotCount = 0; },
    };
    int messages = 0;
    for (const auto& change : changes) {
        change();
        const int before = spy_->count();
        manager_->reload();
        Listed();
        EXPECT_EQ(++messages, WindowsWith("windowTitle", QStringLiteral("Card reader disconnected")).size());
        EXPECT_FALSE(UnaskedLoadResult(before)) << messages;
        EXPECT_EQ(0, WindowsWith("windowTitle", QStringLiteral("No card inserted")).size()) << messages;
    }
}

TEST_F(ReaderSelectionTest, WizardWithAnUnknownReaderName)
{
    FakeScript* script = UseFakeModule();
    FakeModule::AddSlot(script, "Fake Reader 0", CKR_OK, "card");
    StartManager();
    // The name must match exactly.
    for (const wchar_t* name : {L"No Such Reader", L"fake reader 0", L"Fake Reader"}) {
        manager_->selectReaderByName(name);
        Listed();
        ASSERT_GE(spy_->count(), 1);
        EXPECT_EQ(CardLoadResult::NoReaderFound, spy_->last().at(0).toInt());
        const QString text = QStringLiteral("Card reader \"%1\" was not found.").arg(QString::fromWCharArray(name));
        auto boxes = WindowsWith("messageText", text);
        ASSERT_EQ(1, boxes.size());
        EXPECT_EQ(QStringLiteral("Card reader not found"), boxes.first()->property("windowTitle").toString());
    }
    EXPECT_FALSE(UnaskedLoadResult(spy_->count()));

    manager_->selectReaderByName(L"Fake Reader 0");
    EXPECT_EQ(CardLoadResult::Success, NextLoadResult());
    EXPECT_EQ(L"Fake Reader 0", manager_->readerName());
}

// A module that tells it is ours over a card that the card core does not
// manage (the scripted module hands out no reader-card pair): the
// Windows-logon setter refuses to be made for the loaded card, and a
// certificate of it tells that the card does not support Windows logon.
TEST_F(ReaderSelectionTest, LogonMarkOfACardTheCardCoreDoesNotManage)
{
    FakeScript* script = UseFakeModule();
    FakeModule::AddSlot(script, "Fake Reader 0", CKR_OK, "card");
    StartManager();
    manager_->selectReader(true);
    ASSERT_EQ(CardLoadResult::Success, NextLoadResult());
    PKCS11Interface* facade = manager_->pkcs11();
    std::wstring refusal;
    QMetaObject::invokeMethod(manager_->model()->worker(), [&] {
        using QelCertMgrc::Extensions::Starcos::WinlogonCertSetter;
        try {
            WinlogonCertSetter setter(facade->getCard());
        } catch (const QelCertMgrc::Exceptions::InvalidArgument& e) {
            refusal = e.GetErrorMessage();
        }
    }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(L"card doesn't support Winlogon containers", refusal);

    CPersonalCert certificate;
    certificate.setFacade(facade);
    certificate.setHandle(new QelCertMgrc::Object);
    EXPECT_FALSE(certificate.isWinLogonDefault());
    certificate.setForWinLogon();
    ASSERT_TRUE(WaitFor([] { return !WindowsWith("windowTitle", QStringLiteral("Error")).isEmpty(); }));
    // "Card doesn't support Windows logon.", in English; no other box.
    EXPECT_EQ(1, WindowsWith("messageText", QStringLiteral("This card cannot be used to logon to Windows.")).size());
    EXPECT_EQ(1, WindowsWith("windowTitle", QStringLiteral("Error")).size());
    EXPECT_FALSE(certificate.isWinLogonDefault());
}

// Our module behind a private pcscd; each simulated reader entry gives two
// readers, so even the start offers the choice.
TEST_F(ReaderSelectionTest, SimulatedReadersThroughPcscd)
{
    const char* reader = std::getenv("CARDSIM_READER_1");
    if (!reader)
        GTEST_SKIP() << "runs in the pcscd test";
    StartManager(QEL_PKCS11_MODULE);
    manager_->selectReader(true);
    Listed();
    QQuickWindow* choice = ChoiceWindow();
    ASSERT_TRUE(choice);
    ASSERT_EQ(2, ButtonCount(choice));
    QQuickItem* first = ChildItem(choice->contentItem(), QStringLiteral("readerButton0"));
    const QString label = first->property("label").toString();
    EXPECT_TRUE(label.startsWith(QString::fromLocal8Bit(reader))) << label.toStdString();
    EXPECT_TRUE(label.contains(QLatin1Char('\n'))) << label.toStdString();
    EXPECT_FALSE(UnaskedLoadResult(0));
    Click(choice, first);
    EXPECT_EQ(CardLoadResult::Success, NextLoadResult());
    EXPECT_TRUE(manager_->isReaderSelected());
    const std::wstring name = manager_->readerName();

    // A read of the card queued on the worker thread is under way when the
    // shell lists the readers again, which lets the card go: the listing
    // waits for the read's end.
    PKCS11Interface* facade = manager_->pkcs11();
    QSemaphore reading;
    QSemaphore release;
    std::atomic<int> readOutcome{0};
    auto* context = new QObject;
    context->moveToThread(workerThread());
    QMetaObject::invokeMethod(context, [&] {
        QelCertMgrc::Card* card = facade->getCard();
        const CK_SESSION_HANDLE session = card ? card->GetSession().GetHandle() : 0;
        reading.release();
        release.acquire();
        try {
            card->GetSession().GetSessionInfo();
            readOutcome = session != 0 && card->GetSession().GetHandle() == session ? 1 : 2;
        } catch (const qelstd::QelException&) {
            readOutcome = 3;
        }
    }, Qt::QueuedConnection);
    reading.acquire();
    manager_->reload();
    release.release();
    context->deleteLater();
    EXPECT_TRUE(WaitFor([&] { return readOutcome != 0; }));
    EXPECT_EQ(1, readOutcome.load()) << "2: another card, 3: its session was closed";
    EXPECT_EQ(CardLoadResult::Success, NextLoadResult());
    EXPECT_EQ(name, manager_->readerName());

    // Right after a load, whose queued reads (the card information's
    // refresh) may still run.
    manager_->selectReaderByName(name);
    EXPECT_EQ(CardLoadResult::Success, NextLoadResult());
    manager_->selectReaderByName(name + L" 99");
    Listed();
    EXPECT_EQ(CardLoadResult::NoReaderFound, spy_->last().at(0).toInt());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    stopWorkerThread(workerThread());
    return result;
}
