// The card facade over our module on simulated cards behind a private
// pcscd, with the card extensions registered as the card manager starts:
// the reader chosen by name, a login that is refused, cancelled and then
// accepted through the PIN window, and the PIN changed and unblocked.
// Reader 1 holds a Starcos 3.7 card in use (PIN 123456, PUK 12345678),
// reader 2 one whose PIN is blocked. A card whose PIN is shorter than the
// machine's minimum is asked to change it when its reader is selected.
#include "SimulatedCardSettings.h"
#include "PinWindows.h"

#include "ScriptedPinDialog.h"

#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/ext/InitMgrcExt.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "certmgr/extensions/starcos/FileStorage.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class FacadeSimulatedCardTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        if (CardSimEnv("CARDSIM_READER_1").empty())
            GTEST_SKIP() << "runs in the pcscd test";
        WriteIni(SimulatedCardCoreSettings() + ExtraCoreSettings());
        static const bool extensions = [] {
            QelCertMgrc::InitMgrcExt();
            return true;
        }();
        (void)extensions;
        thread_ = std::make_unique<RequestThread>();
        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        const std::string module = QEL_PKCS11_MODULE;
        facade_->loadModule(std::wstring(module.begin(), module.end()));
    }
    void TearDown() override
    {
        facade_.reset();
        thread_.reset();
        QmlShellFixture::TearDown();
    }

    // Lines added to the machine's [Core] settings before the module loads.
    virtual std::string ExtraCoreSettings() const { return std::string(); }

    // The index of the simulated card's reader n; -1 when it is not listed.
    int CardReaderIndex(int n = 1)
    {
        const std::string wanted = CardSimEnv(("CARDSIM_READER_" + std::to_string(n)).c_str());
        auto& readers = facade_->GetReaders(true, true);
        for (size_t i = 0; i < readers.size(); ++i) {
            const std::string description =
                QString::fromStdWString(readers[i]->GetSlotInfo().description).toStdString();
            if (description.rfind(wanted, 0) == 0 && readers[i]->IsCardPresent())
                return static_cast<int>(i);
        }
        return -1;
    }

    // Chooses the simulated card's reader n; false when it is not listed.
    bool SelectCard(int n = 1)
    {
        const int index = CardReaderIndex(n);
        return index >= 0 && facade_->setReader(index) && facade_->getCard();
    }

    // Closes the message boxes shown so far.
    static void CloseMessages()
    {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->property("messageText").isValid())
                window->close();
        WaitFor([] { return true; });
    }

    std::unique_ptr<RequestThread> thread_;
    std::unique_ptr<PKCS11Interface> facade_;
};

TEST_F(FacadeSimulatedCardTest, LoginRefusedCancelledAndAccepted)
{
    ASSERT_TRUE(SelectCard());

    struct Case {
        const char* name;
        QString pin;
        int result;
    };
    const std::vector<Case> cases = {
        {"wrong PIN", QStringLiteral("111111"), PKCS11Interface::WrongPin},
        {"cancelled", QString(), PKCS11Interface::Cancelled},
        {"right PIN", QStringLiteral("123456"), PKCS11Interface::LoggedIn},
    };
    for (const Case& c : cases) {
        int result = -1;
        ASSERT_TRUE(RunAnswering(*thread_, [&] { result = facade_->login(); }, {c.pin})) << c.name;
        EXPECT_EQ(c.result, result) << c.name;
    }
    RunAnswering(*thread_, [&] { facade_->logout(); });
}

// The PIN window checks with the lengths the card gives.
TEST_F(FacadeSimulatedCardTest, PinWindowTakesTheCardsLengths)
{
    ASSERT_TRUE(SelectCard());
    using QelCertMgrc::Extensions::Starcos::CardInfo;
    const CardInfo* info = facade_->getCard()->GetOrCreateExtension<CardInfo>();
    ASSERT_NE(nullptr, info);
    Outcome outcome;
    thread_->post([&] {
        outcome.result = facade_->login();
        outcome.done.release();
    });
    QQuickWindow* window = WaitForPinWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(info->pin.minLength, window->property("oldPinMinLength").toInt());
    EXPECT_EQ(std::max(info->pin.minLength, info->pin.minNewLength), window->property("pinMinLength").toInt());
    EXPECT_EQ(info->pin.maxLength, window->property("pinMaxLength").toInt());
    EXPECT_EQ(info->puk.minLength, window->property("pukMinLength").toInt());
    EXPECT_EQ(info->storagePin.maxLength, window->property("pinStorageMaxLength").toInt());
    // Not the window's own rules.
    EXPECT_NE(4, window->property("pinMinLength").toInt());
    Answer(window, QString());
    ASSERT_TRUE(WaitFor([&] { return outcome.done.available() > 0; }));
    EXPECT_EQ(PKCS11Interface::Cancelled, outcome.result.load());
}

// The PIN change on the worker, with the PINs given by a scripted dialog
// in place of the change window.
TEST_F(FacadeSimulatedCardTest, PinChangedAndRefusedByPolicy)
{
    ASSERT_TRUE(SelectCard());
    auto* worker = new PKCSWorker;
    worker->setPKCS11Interface(facade_.get());
    worker->moveToThread(workerThread());

    struct Case {
        const char* name;
        bool unblock;
        std::wstring first;
        std::wstring second;
        QString message;
        QString title;
    };
    const std::vector<Case> cases = {
        {"change", false, L"123456", L"654321", "PIN was changed.", "Change PIN"},
        // The card's PIN utilities refuse it as an invalid argument: the
        // policy message all the same.
        {"change to a PIN too short", false, L"654321", L"12", "PIN does not conform to PIN policy", "Change PIN"},
    };
    for (const Case& c : cases) {
        ScriptedPinDialog dialog(c.first, c.second);
        facade_->getCard()->SetPINDialog(&dialog);
        ASSERT_TRUE(RunAnswering(worker, [&] {
            if (c.unblock)
                worker->unblockPIN();
            else
                worker->changePIN();
        })) << c.name;
        QStringList shown;
        const auto shownNow = [&] {
            QList<QQuickWindow*> found;
            for (QWindow* window : QGuiApplication::topLevelWindows())
                if (window->property("messageText").toString().contains(c.message))
                    found.append(qobject_cast<QQuickWindow*>(window));
            return found;
        };
        EXPECT_TRUE(WaitFor([&] { return shownNow().size() == 1; })) << c.name << [&] {
            for (QWindow* window : QGuiApplication::topLevelWindows())
                shown.append(window->property("messageText").toString().replace(QLatin1Char('\n'), QLatin1Char(' ')));
            return shown.join(QStringLiteral(" | ")).toStdString();
        }();
        for (QQuickWindow* window : shownNow())
            EXPECT_EQ(c.title, window->property("windowTitle").toString()) << c.name;
        CloseMessages();
    }
    facade_->getCard()->SetPINDialog(&facade_->pinDialog());
    // The card takes its new PIN.
    int result = -1;
    ASSERT_TRUE(RunAnswering(*thread_, [&] { result = facade_->login(); }, {QStringLiteral("654321")}));
    EXPECT_EQ(PKCS11Interface::LoggedIn, result);
    RunAnswering(*thread_, [&] { facade_->logout(); });
    // The card's PIN as it was, for the other tests.
    ScriptedPinDialog back(L"654321", L"123456");
    facade_->getCard()->SetPINDialog(&back);
    ASSERT_TRUE(RunAnswering(*thread_, [&] { facade_->changePIN(); }));
    facade_->getCard()->SetPINDialog(&facade_->pinDialog());
    QMetaObject::invokeMethod(worker, &QObject::deleteLater);
}

// The PIN of the card's protected storage changed on the worker (storage
// PIN 654321), with the PINs given by a scripted dialog in place of the
// change window.
TEST_F(FacadeSimulatedCardTest, StoragePinChangedRefusedAndCancelled)
{
    ASSERT_TRUE(SelectCard());
    auto* worker = new PKCSWorker;
    worker->setPKCS11Interface(facade_.get());
    worker->moveToThread(workerThread());
    std::atomic<int> finished{0};
    QObject::connect(worker, &PKCSWorker::changeSecureFileStoragePINFinished, worker, [&finished] { ++finished; },
                     Qt::DirectConnection);

    struct Case {
        const char* name;
        std::wstring first;
        std::wstring second;
        bool answer;
        QString message;
    };
    const std::vector<Case> cases = {
        {"wrong storage PIN", L"111111", L"97531864", true, QStringLiteral("Incorrect PIN for the protected repository entered.")},
        // Logged only.
        {"cancelled", L"", L"", false, QString()},
        {"changed", L"654321", L"97531864", true, QStringLiteral("PIN for protected repository was changed.")},
        {"changed back", L"97531864", L"654321", true, QStringLiteral("PIN for protected repository was changed.")},
    };
    int expectedFinished = 0;
    for (const Case& c : cases) {
        ScriptedPinDialog dialog(c.first, c.second, c.answer);
        facade_->getCard()->SetPINDialog(&dialog);
        ASSERT_TRUE(RunAnswering(worker, [&] { worker->changeSecureFileStoragePIN(); })) << c.name;
        EXPECT_EQ(++expectedFinished, finished.load()) << c.name;
        EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 4}}), dialog.shown) << c.name;
        if (c.message.isEmpty()) {
            QCoreApplication::processEvents();
            EXPECT_EQ(0, WindowsWith("windowTitle", QStringLiteral("Change PIN for protected repository")).size() +
                             WindowsWith("windowTitle", QStringLiteral("Error")).size())
                << c.name;
            continue;
        }
        EXPECT_TRUE(WaitFor([&] { return WindowsWith("messageText", c.message).size() == 1; })) << c.name;
        CloseMessages();
    }
    facade_->getCard()->SetPINDialog(&facade_->pinDialog());
    QMetaObject::invokeMethod(worker, &QObject::deleteLater);
}

// A plain data file stored, described, exported and deleted on the worker.
TEST_F(FacadeSimulatedCardTest, DataFileImportedExportedAndDeleted)
{
    ASSERT_TRUE(SelectCard());
    auto* worker = new PKCSWorker;
    worker->setPKCS11Interface(facade_.get());
    worker->moveToThread(workerThread());
    using FileHandle = QelCertMgrc::Extensions::FileStorage::FileHandle;
    FileHandle stored;
    std::atomic<int> imported{0}, exported{0}, removed{0}, described{0}, failed{0};
    QString container;
    QObject::connect(worker, &PKCSWorker::importDataFileFinished, worker, [&](FileHandle handle) {
        stored = handle;
        ++imported;
    }, Qt::DirectConnection);
    QObject::connect(worker, &PKCSWorker::exportDataFileFinished, worker, [&] { ++exported; }, Qt::DirectConnection);
    QObject::connect(worker, &PKCSWorker::deleteDataFileFinished, worker, [&] { ++removed; }, Qt::DirectConnection);
    QObject::connect(worker, &PKCSWorker::GetContainerInfoFinished, worker, [&](QString name, QDateTime) {
        container = name;
        ++described;
    }, Qt::DirectConnection);
    QObject::connect(worker, &PKCSWorker::GetContainerInfoFailed, worker, [&] { ++failed; }, Qt::DirectConnection);

    auto* storage = facade_->getCard()->GetOrCreateExtension<QelCertMgrc::Extensions::Starcos::FileStorage>();
    ASSERT_NE(nullptr, storage);
    const QByteArray content("data file\0content", 17);
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->importDataFile(storage, QStringLiteral("placed.bin"), content); },
                             {QStringLiteral("123456")}));
    ASSERT_EQ(1, imported.load());
    ASSERT_EQ(storage, stored.storage);

    ASSERT_TRUE(RunAnswering(worker, [&] { worker->GetContainerInfo(stored); }));
    EXPECT_EQ(1, described.load());
    EXPECT_EQ(0, failed.load());
    // A handle of no storage of the card.
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->GetContainerInfo(FileHandle{}); }));
    EXPECT_EQ(1, failed.load());

    const QString target = QString::fromStdString(Folder() + "/exported.bin");
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->exportDataFile(stored, QUrl::fromLocalFile(target), false); }));
    EXPECT_EQ(1, exported.load());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(content, written.readAll());
    // A folder that does not exist: the message names the path, nothing is
    // reported done.
    const QString nowhere = QString::fromStdString(Folder() + "/missing/exported.bin");
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->exportDataFile(stored, QUrl::fromLocalFile(nowhere), false); }));
    EXPECT_TRUE(WaitFor([&] {
        return WindowsWith("messageText", QStringLiteral("Failed to open file. \"%1\"").arg(nowhere)).size() == 1;
    })) << [] {
        std::string all;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            all += window->property("messageText").toString().toStdString() + " | ";
        return all;
    }();
    EXPECT_EQ(1, exported.load());
    CloseMessages();

    ASSERT_TRUE(RunAnswering(worker, [&] { worker->deleteDataFile(stored, false); }, {QStringLiteral("123456")}));
    EXPECT_EQ(1, removed.load());
    for (const FileHandle& file : storage->ListFiles(true))
        EXPECT_NE(L"placed.bin", storage->GetFileName(file));
    QMetaObject::invokeMethod(worker, &QObject::deleteLater);
}

// A card whose session is gone (a call met a card taken out) is reported
// by the data-file steps as a card missing from the reader, through the
// library error that the program shows with the token-not-present text; no
// step is reported done.
TEST_F(FacadeSimulatedCardTest, DataFileStepsOnACardWhoseSessionIsGone)
{
    ASSERT_TRUE(SelectCard());
    QelCertMgrc::Card* card = facade_->getCard();
    auto* storage = card->GetOrCreateExtension<QelCertMgrc::Extensions::Starcos::FileStorage>();
    ASSERT_NE(nullptr, storage);
    const auto files = storage->ListFiles(true);
    ASSERT_FALSE(files.empty());
    // The module forgets the session; the card learns it at its next call.
    QelCertMgrc::Session& session = card->GetSession();
    ASSERT_EQ(CKR_OK, session.GetFunctionList()->C_CloseSession(session.GetHandle()));
    EXPECT_THROW(session.GetSessionInfo(), QelCertMgrc::Exceptions::CardError);
    ASSERT_EQ(nullptr, card->GetReader());

    auto* worker = new PKCSWorker;
    worker->setPKCS11Interface(facade_.get());
    worker->moveToThread(workerThread());
    std::vector<unsigned long> reported;
    std::atomic<int> finished{0};
    QObject::connect(worker, qOverload<QSharedPointer<qelstd::QelException>>(&Worker::exceptionThrown), worker,
                     [&](QSharedPointer<qelstd::QelException> e) {
                         const auto* error = dynamic_cast<const QelCertMgrc::Exceptions::CardError*>(e.data());
                         reported.push_back(error ? error->GetResultCode() : 0);
                     }, Qt::DirectConnection);
    QObject::connect(worker, &PKCSWorker::importDataFileFinished, worker, [&] { ++finished; }, Qt::DirectConnection);
    QObject::connect(worker, &PKCSWorker::exportDataFileFinished, worker, [&] { ++finished; }, Qt::DirectConnection);
    QObject::connect(worker, &PKCSWorker::deleteDataFileFinished, worker, [&] { ++finished; }, Qt::DirectConnection);
    const QString target = QString::fromStdString(Folder() + "/not-exported.bin");
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->importDataFile(storage, QStringLiteral("late.bin"), "late"); }));
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->exportDataFile(files[0], QUrl::fromLocalFile(target), false); }));
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->deleteDataFile(files[0], false); }));
    EXPECT_EQ((std::vector<unsigned long>(3, CKR_TOKEN_NOT_PRESENT)), reported);
    EXPECT_EQ(0, finished.load());
    EXPECT_FALSE(QFile::exists(target));
    QMetaObject::invokeMethod(worker, &QObject::deleteLater);
}

// The key container "Object" of the card's key pair and certificate: its
// name and creation time, then its deletion with everything in it, after
// which the user is logged out. Runs last: the container is gone after it.
TEST_F(FacadeSimulatedCardTest, ZContainerOfTheKeyPairDescribedThenDeleted)
{
    ASSERT_TRUE(SelectCard());
    auto* worker = new PKCSWorker;
    worker->setPKCS11Interface(facade_.get());
    worker->moveToThread(workerThread());
    QString name;
    QDateTime created;
    std::atomic<int> failed{0};
    std::atomic<int> deleted{-1};
    QObject::connect(worker, &PKCSWorker::GetContainerInfoFinished, worker, [&](QString n, QDateTime c) {
        name = n;
        created = c;
    }, Qt::DirectConnection);
    QObject::connect(worker, &PKCSWorker::GetContainerInfoFailed, worker, [&failed] { ++failed; }, Qt::DirectConnection);
    QObject::connect(worker, &PKCSWorker::deleteContainerFinished, worker,
                     [&deleted](OperationResult::Result r) { deleted = r; }, Qt::DirectConnection);

    QelCertMgrc::Card* card = facade_->getCard();
    ASSERT_NE(nullptr, card);
    // Class masks of the card's object search.
    constexpr unsigned kData = 0x1, kCertificates = 0x2, kPublicKeys = 0x4;
    const auto owned = [](qelstd::QelVector<QelCertMgrc::Object*> found) {
        return std::vector<std::unique_ptr<QelCertMgrc::Object>>(found.begin(), found.end());
    };
    auto publicKeys = owned(card->FindObjects(kPublicKeys));
    auto certificates = owned(card->FindObjects(kCertificates));
    auto data = owned(card->FindObjects(kData));
    ASSERT_EQ(1u, publicKeys.size());
    ASSERT_FALSE(certificates.empty());
    ASSERT_FALSE(data.empty());

    ASSERT_TRUE(RunAnswering(worker, [&] { worker->GetContainerInfo(publicKeys[0].get()); }));
    EXPECT_EQ(QStringLiteral("Object"), name);
    EXPECT_GT(created.toSecsSinceEpoch(), 1577836800) << "after 2020";
    EXPECT_EQ(0, failed.load());
    // A data object has no container.
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->GetContainerInfo(data[0].get()); }));
    EXPECT_EQ(1, failed.load());
    CloseMessages();

    // Login cancelled: nothing is deleted.
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->deleteContainers({publicKeys[0].get()}); }, {QString()}));
    EXPECT_EQ(OperationResult::Cancelled, deleted.load());
    CloseMessages();
    EXPECT_EQ(1u, owned(card->FindObjects(kPublicKeys)).size());

    // The public key and a certificate of the same container: it goes once.
    QList<QelCertMgrc::Object*> both{publicKeys[0].get()};
    const auto* key = dynamic_cast<const QelCertMgrc::KeyObject*>(publicKeys[0].get());
    ASSERT_NE(nullptr, key);
    for (const auto& object : certificates) {
        const auto* certificate = dynamic_cast<const QelCertMgrc::X509Certificate*>(object.get());
        if (certificate && certificate->Id.HasValue() && key->Id.HasValue() &&
            certificate->Id.GetValue() == key->Id.GetValue())
            both.append(object.get());
    }
    ASSERT_EQ(2, both.size());
    // The login of the operation, then the card core's own for the deletion.
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->deleteContainers(both); },
                             {QStringLiteral("123456"), QStringLiteral("123456")}));
    EXPECT_EQ(OperationResult::Success, deleted.load());
    try {
        const CK_STATE state = card->GetSession().GetSessionInfo().state;
        EXPECT_TRUE(state == CKS_RW_PUBLIC_SESSION || state == CKS_RO_PUBLIC_SESSION) << "logged out again";
        // The card as it is now.
        ASSERT_TRUE(SelectCard());
        card = facade_->getCard();
        EXPECT_TRUE(owned(card->FindObjects(kPublicKeys)).empty());
        EXPECT_LT(owned(card->FindObjects(kCertificates)).size(), certificates.size());
    } catch (const qelstd::QelException& e) {
        ADD_FAILURE() << QString::fromStdWString(e.GetErrorMessage()).toStdString() << " " << e.GetErrorNumber();
    }
    QMetaObject::invokeMethod(worker, &QObject::deleteLater);
}

// The unblock goes through the card's own PIN utilities: a Starcos 3.7
// takes the PUK alone, asked for in the login window as the PUK.
TEST_F(FacadeSimulatedCardTest, BlockedPinUnblockedWithThePuk)
{
    ASSERT_TRUE(SelectCard(2));
    unsigned long refusal = 0;
    ASSERT_TRUE(RunAnswering(*thread_, [&] {
        try {
            facade_->login();
        } catch (const QelCertMgrc::Exceptions::NotAuthorized& e) {
            refusal = e.GetResultCode();
        }
    }, {QStringLiteral("123456")}));
    EXPECT_EQ(CKR_PIN_LOCKED, refusal) << "the PIN is blocked";

    auto* worker = new PKCSWorker;
    worker->setPKCS11Interface(facade_.get());
    worker->moveToThread(workerThread());
    struct Case {
        const char* name;
        QString puk;
        QString message;
    };
    const std::vector<Case> cases = {
        {"cancelled", QString(), QStringLiteral("The operation was canceled.")},
        {"wrong PUK", QStringLiteral("87654321"), QStringLiteral("Incorrect PUK entered.")},
        {"right PUK", QStringLiteral("12345678"), QStringLiteral("PIN was unblocked.")},
    };
    for (const Case& c : cases) {
        QSemaphore done;
        QMetaObject::invokeMethod(worker, [&] {
            worker->unblockPIN();
            done.release();
        }, Qt::QueuedConnection);
        QQuickWindow* window = WaitForPinWindow();
        ASSERT_NE(nullptr, window) << c.name;
        EXPECT_EQ(QStringLiteral("Unblock PIN"), window->property("windowTitle").toString()) << c.name;
        EXPECT_EQ(QStringLiteral("PUK"), window->property("pinName").toString()) << c.name;
        Answer(window, c.puk);
        ASSERT_TRUE(WaitFor([&] { return done.available() > 0; })) << c.name;
        EXPECT_TRUE(WaitFor([&] { return WindowsWith("messageText", c.message).size() == 1; })) << c.name << [] {
            std::string all;
            for (QWindow* window : QGuiApplication::topLevelWindows())
                all += window->property("messageText").toString().toStdString() + " | ";
            return all;
        }();
        CloseMessages();
    }
    // The card takes the PIN it had before it was blocked.
    int result = -1;
    ASSERT_TRUE(RunAnswering(*thread_, [&] { result = facade_->login(); }, {QStringLiteral("123456")}));
    EXPECT_EQ(PKCS11Interface::LoggedIn, result);
    RunAnswering(*thread_, [&] { facade_->logout(); });
    QMetaObject::invokeMethod(worker, &QObject::deleteLater);
}

// The machine asks for new PINs of eight digits at least while the card's
// PIN may have six: selecting the reader asks for a PIN change first.
class ForcedPinChangeCardTest : public FacadeSimulatedCardTest {
protected:
    std::string ExtraCoreSettings() const override { return "MinPinLength=8\n"; }
};

TEST_F(ForcedPinChangeCardTest, ReaderSelectionAsksForThePinChangeFirst)
{
    const int index = CardReaderIndex();
    ASSERT_GE(index, 0);
    auto* worker = new PKCSWorker;
    worker->setPKCS11Interface(facade_.get());
    worker->moveToThread(workerThread());
    std::atomic<int> results{0};
    std::atomic<int> last{-1};
    QObject::connect(worker, &PKCSWorker::loadCardFinished, worker,
                     [&](CardLoadResult::Result result) {
                         last = result;
                         results.fetch_add(1);
                     },
                     Qt::DirectConnection);
    const QString question = QStringLiteral("Policy requires PIN change");

    struct Case {
        const char* name;
        bool accept;
        int result;
        size_t pinDialogs;
    };
    const std::vector<Case> cases = {
        {"declined", false, CardLoadResult::Error, 0},
        {"accepted", true, CardLoadResult::Success, 1},
    };
    for (const Case& c : cases) {
        const int before = results.load();
        QMetaObject::invokeMethod(worker, [worker, index] { worker->setReader(index); }, Qt::QueuedConnection);
        ASSERT_TRUE(WaitFor([&] { return WindowsWith("dialogText", question).size() == 1; })) << c.name;
        EXPECT_EQ(before, results.load()) << c.name << ": nothing is loaded before the answer";
        ScriptedPinDialog pins(L"123456", L"12345678");
        ASSERT_NE(nullptr, facade_->getCard()) << c.name;
        facade_->getCard()->SetPINDialog(&pins);
        QQuickWindow* window = WindowsWith("dialogText", question).first();
        EXPECT_EQ(QStringLiteral("Forced PIN change"), window->property("windowTitle").toString()) << c.name;
        window->setProperty("returnValue", c.accept);
        QMetaObject::invokeMethod(window, "valueSelected");
        window->close();
        ASSERT_TRUE(WaitFor([&] { return results.load() > before; })) << c.name;
        EXPECT_EQ(c.result, last.load()) << c.name;
        EXPECT_EQ(c.pinDialogs, pins.shown.size()) << c.name;
        if (!c.accept) {
            EXPECT_TRUE(WaitFor([] {
                for (QQuickWindow* box : WindowsWith("windowTitle", QStringLiteral("Error")))
                    if (box->property("messageText").toString().contains(QStringLiteral("User cancelled action")))
                        return true;
                return false;
            })) << c.name;
        }
        CloseMessages();
        facade_->getCard()->SetPINDialog(&facade_->pinDialog());
    }
    // The card takes the new PIN.
    int result = -1;
    ASSERT_TRUE(RunAnswering(*thread_, [&] { result = facade_->login(); }, {QStringLiteral("12345678")}));
    EXPECT_EQ(PKCS11Interface::LoggedIn, result);
    RunAnswering(*thread_, [&] { facade_->logout(); });
    QMetaObject::invokeMethod(worker, &QObject::deleteLater);
}

} // namespace
