// The shell's windows on a private X server, each kept as a screenshot in
// the build tree (cardmanager/screenshots) for a look.
#include "AuditLogText.h"
#include "QmlShell.h"

#include "CardManager.h"
#include "PinWindows.h"
#include "QmlWarnings.h"
#include "SimulatedCardSettings.h"
#include "model/CAuditLog.h"
#include "model/CContainer.h"
#include "model/CKeyCertPair.h"
#include "model/CPersonalCert.h"
#include "model/CModel.h"
#include "model/ObjListWrapper.h"
#include "model/CCardInfo.h"
#include "workers/PKCS11Interface.h"

#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/ext/InitMgrcExt.h"
#include "workers/WorkerThread.h"

#include "platform/Registry.h"
#include "testsupport/SoftHsm.h"
#include "testsupport/Xvfb.h"
#include "testsupport/ScreenshotFolder.h"
#include "tsa/PeerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QQmlPropertyMap>
#include <QSemaphore>
#include <QTimer>

#include <filesystem>
#include <sys/stat.h>
#include <QQmlComponent>
#include <QQuickItem>

namespace {

// Opens the program's QML windows on a private X server, drives them with mouse events and
// property changes, and saves the whole screen at chosen moments. Create builds a window from its
// QML address and Shoot waits for a new frame before saving, so a test moves between the two. The
// fixtures put the model and the card manager into the engine's root context before a window is
// created and take them out before those objects are destroyed. The simulated card tests load a
// real model through the PKCS#11 module, while the diagnostics tests steer child processes with
// files. All windows share the application's thread, so waiting has to keep the event loop
// running.
const std::string kScreen = "1280x800x24";

// The name alone decides the path, so two shots of one name would overwrite each other. Tests call
// this again to measure the picture just saved.
std::string ShotPath(const std::string& name)
{
    return (TestSupport::ScreenshotFolder(std::string(QEL_BINARY_DIR) + "/cardmanager/screenshots") / (name + ".png"))
        .string();
}

// Waits for the window to draw, then saves the screen.
void Shoot(QQuickWindow* window, const std::string& name)
{
    int frames = 0;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    // A scene at rest draws nothing, so a frame has to be asked for, or frameSwapped might not
    // come at all. The count starts at 0 here, so frames drawn earlier do not satisfy the wait.
    window->update();
    ASSERT_TRUE(WaitFor([&frames] { return frames >= 1; })) << name;
    QObject::disconnect(connection);
    QCoreApplication::processEvents();
    const std::string path = ShotPath(name);
    ASSERT_TRUE(TestSupport::SaveScreenshot(path)) << path;
    // The picture holds the whole screen of kScreen's size, not just the window. Areas measured in
    // it are therefore in screen coordinates, and the window's position has to be added.
    EXPECT_EQ(std::make_pair(1280, 800), TestSupport::ImageSize(path)) << path;
}

// The removal wizard's selection, its 2048-bit pairs, then through the key
// type button its 4096-bit pairs and back, shot as "<prefix>_rsa2048" and
// "<prefix>_rsa4096".
void ShootBothKeyTypes(QQuickWindow* select, const std::string& prefix)
{
    EXPECT_EQ(800, select->width());
    Shoot(select, prefix + "_rsa2048");
    QQuickItem* keyType = ChildItem(select->contentItem(), QStringLiteral("keyTypeButton"));
    ASSERT_TRUE(keyType);
    Click(select, keyType);
    // The click is waited for through the window's own property, so the next shot cannot be taken
    // while the old list is still showing.
    ASSERT_TRUE(WaitFor([select] { return select->property("show4k").toBool(); }));
    Shoot(select, prefix + "_rsa4096");
    // The second click brings the 2048-bit pairs back, and the caller goes on to look for entries
    // in that list.
    Click(select, keyType);
    ASSERT_TRUE(WaitFor([select] { return !select->property("show4k").toBool(); }));
}

class WindowScreenshotTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::XvfbEnvironment::Display().empty());
        // Qt reads this variable when the application object is created, so it has to be set
        // before the base SetUp. Setting it later would not change the platform.
        qputenv("QT_QPA_PLATFORM", "xcb");
        QmlShellFixture::SetUp();
    }

    void TearDown() override
    {
        // Only tests that called UseModel have a manager here. The context names are cleared
        // first, so bindings that run again find null and not an object being destroyed.
        if (cardManager_) {
            engine_->rootContext()->setContextProperty(QStringLiteral("cmodel"), nullptr);
            engine_->rootContext()->setContextProperty(QStringLiteral("cmanager"), nullptr);
            // The manager was given the engine, so it goes before the base TearDown runs.
            cardManager_.reset();
        }
        QmlShellFixture::TearDown();
    }

    // The program's card manager and model, no module loaded: no card.
    void UseModel()
    {
        // This has to be called before Create for windows that use cmodel or cmanager, because
        // their bindings look these names up while the window is being built.
        cardManager_ = std::make_unique<CardManager>(&GuiApp(), engine_);
        engine_->rootContext()->setContextProperty(QStringLiteral("cmodel"), cardManager_->model());
        engine_->rootContext()->setContextProperty(QStringLiteral("cmanager"), cardManager_.get());
    }
    // The caller owns the returned window and deletes it. The result is null when the QML does not
    // load or its root is not a window, so callers assert it before use.
    QQuickWindow* Create(const char* url, const QVariantMap& properties = {})
    {
        QQmlComponent component(engine_, QUrl(QLatin1String(url)));
        // The creation is split in two so that the properties are set before the component
        // completes. Its bindings and its completion handler then see the given values from the
        // start.
        QObject* object = component.beginCreate(engine_->rootContext());
        if (object) {
            for (auto it = properties.begin(); it != properties.end(); ++it)
                object->setProperty(it.key().toUtf8().constData(), it.value());
            component.completeCreate();
        }
        // This records a failure with the QML error text but does not leave the function, so the
        // null reaches the caller's own assertion.
        EXPECT_TRUE(object) << component.errorString().toStdString();
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (window) {
            window->setPosition(40, 40);
            window->show();
        }
        return window;
    }

    std::unique_ptr<CardManager> cardManager_;
};

TEST_F(WindowScreenshotTest, MainWindowFrameAndLanguageToggle)
{
    UseModel();
    translator_->setLanguage(QStringLiteral("cs"));
    QQuickWindow* main = Create("qrc:/qml/main.qml");
    ASSERT_TRUE(main);
    // At the screen's corner the window's coordinates equal those of the screenshot, which the
    // brightness checks below rely on.
    main->setPosition(0, 0);
    EXPECT_EQ(QSize(1150, 600), main->size());
    EXPECT_EQ(QSize(1150, 600), main->minimumSize());
    EXPECT_EQ(QStringLiteral("Tarnel"), main->title());

    auto* toggle = main->findChild<QQuickItem*>(QStringLiteral("languageToggle"));
    ASSERT_TRUE(toggle);
    // The toggle offers the two languages that are not in use: English and Slovak while the window
    // is Czech.
    EXPECT_EQ(QStringLiteral("en"), toggle->property("leftLanguage").toString());
    EXPECT_EQ(QStringLiteral("sk"), toggle->property("rightLanguage").toString());
    EXPECT_EQ(QStringLiteral("Tarnel: správce karty"), main->property("statusBarText").toString());
    Shoot(main, "main_czech");
    // The title and status bars are the dark frame colour.
    EXPECT_LT(TestSupport::MeanBrightness(ShotPath("main_czech"), 700, 5, 200, 30), 0.3);
    // The strip covers rows 570 to 594 of a window 600 pixels high, which is inside its status
    // bar.
    EXPECT_LT(TestSupport::MeanBrightness(ShotPath("main_czech"), 300, 570, 200, 25), 0.3);

    auto* right = ChildItem(toggle, QStringLiteral("rightFlag"));
    ASSERT_TRUE(right);
    Click(main, right);
    // The language changes in the open window. The texts below are read from the same objects as
    // before, so they show that the bindings follow the translator.
    ASSERT_TRUE(WaitFor([this] { return translator_->getLanguage() == QLatin1String("sk"); }));
    EXPECT_EQ(QStringLiteral("en"), toggle->property("leftLanguage").toString());
    // The flag just clicked now offers Czech, the language that was left.
    EXPECT_EQ(QStringLiteral("cs"), toggle->property("rightLanguage").toString());
    EXPECT_EQ(QStringLiteral("Tarnel: správca karty"), main->property("defaultStatusBarText").toString());
    // The mouse is still over the flag, which now offers Czech.
    EXPECT_EQ(QStringLiteral("Prepnúť do češtiny"), main->property("statusBarText").toString());
    Shoot(main, "main_after_slovak");

    // The grip grows the window and stops at the minimum.
    auto* grip = main->findChild<QQuickItem*>(QStringLiteral("resizeGrip"));
    ASSERT_TRUE(grip);
    // Each drag starts from the size the one before left. From 1150x600 the first gives 1200x630.
    // The second would make the width 900, below the minimum of 1150, so the width stays at 1200
    // and only the height drops to 620. An axis that would fall below its minimum keeps its size
    // and is not cut to the minimum, and the last drag changes neither.
    const struct {
        int dx, dy;
        QSize expected;
    } drags[] = {{50, 30, {1200, 630}}, {-300, -10, {1200, 620}}, {-20, -200, {1180, 620}}, {-500, -500, {1180, 620}}};
    for (const auto& drag : drags) {
        // The grip moves with the window's corner, so its place is worked out anew for each drag.
        const QPointF start = grip->mapToScene(QPointF(7, 7));
        const QPointF end = start + QPointF(drag.dx, drag.dy);
        QMouseEvent press(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // A move event names no button of its own. The held left button is given only in the
        // button state, which is what makes this a drag.
        QMouseEvent move(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(main, &press);
        QCoreApplication::sendEvent(main, &move);
        QCoreApplication::sendEvent(main, &release);
        // The result is not checked here, because the comparison below also reports the size that
        // was reached.
        WaitFor([main, &drag] { return main->size() == drag.expected; });
        EXPECT_EQ(drag.expected, main->size()) << drag.dx << "," << drag.dy;
    }
    // The window goes while the model and the manager its bindings use are still there.
    delete main;
}

// The main window over the program's card manager and model on our module
// with the simulated Starcos 3.7 card (run by the pcscd test only): the card
// loaded through the reader's selection, the sections the card enables, the
// object each section selects, and not one QML warning.
class SimulatedCardWindowTest : public WindowScreenshotTest {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp at once, but TearDown still runs. That is why TearDown has to cope
        // with a manager that was never made.
        if (CardSimEnv("CARDSIM_READER_1").empty())
            GTEST_SKIP() << "runs in the pcscd test";
        WindowScreenshotTest::SetUp();
        // The settings are written after the base SetUp and before the module is loaded, so they
        // are in place when the card is first read.
        WriteIni("[Minidriver]\nLogLevel=5\n" + SimulatedCardCoreSettings() + "[Pkcs11]\nProtectAuthPath=0\n");
        QelCertMgrc::InitMgrcExt();
        manager_ = std::make_unique<CardManager>(&GuiApp(), engine_);
        const std::string module = QEL_PKCS11_MODULE;
        manager_->loadModule(std::wstring(module.begin(), module.end()));
        engine_->rootContext()->setContextProperty(QStringLiteral("cmodel"), manager_->model());
        engine_->rootContext()->setContextProperty(QStringLiteral("cmanager"), manager_.get());
    }
    void TearDown() override
    {
        // These tests keep their manager in a member of their own, so the base class's clean-up of
        // cardManager_ has nothing to do.
        if (manager_) {
            engine_->rootContext()->setContextProperty(QStringLiteral("cmodel"), nullptr);
            engine_->rootContext()->setContextProperty(QStringLiteral("cmanager"), nullptr);
            // The worker's queued reads end before the facade goes.
            QSemaphore drained;
            QMetaObject::invokeMethod(manager_->model()->worker(), [&drained] { drained.release(); },
                                      Qt::QueuedConnection);
            // The function posted last to the worker runs after the calls already queued there, so
            // the semaphore shows that they are done. The wait keeps this thread's events running
            // meanwhile.
            WaitFor([&drained] { return drained.available() > 0; });
            manager_.reset();
        }
        WindowScreenshotTest::TearDown();
    }

    // The simulated card's reader as the module names it.
    std::wstring Reader() const
    {
        const std::string wanted = CardSimEnv("CARDSIM_READER_1");
        // Only a reader with a card in it counts, and the wanted name has to stand at the very
        // start of the slot's description. More text may follow it. Without a match the name is
        // empty, which LoadCard treats as a failure.
        for (const auto* reader : manager_->pkcs11()->GetReaders(true, true)) {
            const std::wstring description = reader->GetSlotInfo().description;
            if (QString::fromStdWString(description).toStdString().rfind(wanted, 0) == 0 && reader->IsCardPresent())
                return description;
        }
        return std::wstring();
    }

    // Loads the simulated card into the model through the reader's choice.
    void LoadCard(QObject* context)
    {
        const std::wstring reader = Reader();
        ASSERT_FALSE(reader.empty());
        CardLoadResult::Result loaded = CardLoadResult::Pending;
        QObject::connect(manager_.get(), &CardManager::loadingFinished, context,
                         [&loaded](CardLoadResult::Result result) { loaded = result; });
        // The handler is connected before this call, so the result cannot be missed however soon
        // it comes.
        manager_->selectReaderByName(reader);
        // Loading may ask for the PIN. The wait types it in when that happens, since a plain wait
        // would leave the PIN window open and the load pending.
        ASSERT_TRUE(WaitAnsweringPin([&] { return loaded != CardLoadResult::Pending; }, QStringLiteral("123456")));
        ASSERT_EQ(CardLoadResult::Success, loaded);
        CModel* model = manager_->model();
        // The signal alone is not taken as enough: the tests read the card's data from the model,
        // so both the presence and the data are waited for.
        ASSERT_TRUE(WaitFor([model] { return model->cardPresent() && model->cardInfo(); }));
    }

    // Whether an item below `item` shows the text.
    static bool ShowsText(QQuickItem* item, const QString& text)
    {
        // isVisible() is false for an item whose parent is hidden, so text of a hidden section
        // does not count. The text has to match in full: a label that adds a prefix to the value
        // is not found.
        if (item->isVisible() && item->property("text").toString() == text)
            return true;
        for (QQuickItem* child : item->childItems())
            if (ShowsText(child, text))
                return true;
        return false;
    }

    std::unique_ptr<CardManager> manager_;
};

TEST_F(SimulatedCardWindowTest, MainWindowSectionsOverTheLoadedCard)
{
    // The collector is made before the window, so warnings raised while the window is built are
    // counted too.
    QmlWarnings warnings(engine_);
    QQuickWindow* main = Create("qrc:/qml/main.qml");
    ASSERT_TRUE(main);
    main->setPosition(0, 0);
    // The card is loaded after the window is shown, so the window has to follow the model as it
    // fills. A failed assertion inside LoadCard leaves only that function, hence the wrapper that
    // stops the test.
    ASSERT_NO_FATAL_FAILURE(LoadCard(main));
    CModel* model = manager_->model();
    ASSERT_FALSE(model->containers().isEmpty());

    auto* twoColumns = main->findChild<QQuickItem*>(QStringLiteral("twoColumnView"));
    ASSERT_TRUE(twoColumns);
    // The title is looked up on each call, so no pointer is kept across a change of section. A
    // missing title gives an empty text.
    auto rightTitle = [twoColumns] {
        QQuickItem* text = ChildItem(twoColumns, QStringLiteral("rightTitleText"));
        return text ? text->property("text").toString() : QString();
    };
    auto selected = [model] { return static_cast<QObject*>(model->selectedPKIObject()); };
    auto choose = [&](const char* section) {
        QQuickItem* row = ChildItem(twoColumns, QStringLiteral("section_") + QLatin1String(section));
        ASSERT_TRUE(row) << section;
        Click(main, row);
        ASSERT_TRUE(WaitFor([&] { return twoColumns->property("section").toString() == QLatin1String(section); }))
            << section;
    };
    auto visibleButton = [&](const char* name) {
        QQuickItem* button = ChildItem(twoColumns, QLatin1String(name));
        return button && button->isVisible();
    };
    auto firstOf = [](const QList<QObject*>& list) { return list.isEmpty() ? nullptr : list.first(); };

    // The personal certificates at start, the first object of the first
    // container that has any selected.
    QObject* first = nullptr;
    // Containers without items are passed over. If the first one is empty and the second has a
    // certificate, that certificate is the expected selection.
    for (QObject* container : model->containers())
        if (!first && !static_cast<CContainer*>(container)->items().isEmpty())
            first = static_cast<CContainer*>(container)->items().first();
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitFor([&] { return selected() == first; }));
    EXPECT_EQ(QStringLiteral("personalCert"), twoColumns->property("section").toString());
    EXPECT_FALSE(rightTitle().isEmpty());
    Shoot(main, "main_personal_default");

    // The expected objects are taken from the model when the table is built, so the card has to be
    // loaded by then. The card section stands between two others that select an object, so the
    // selection has to be cleared there and set again afterwards.
    const struct {
        const char* section;
        QObject* selected;
        const char* title;
        const char* shot;
    } sections[] = {
        {"partnerCert", firstOf(model->partnerCerts()), "Partner certificate", "main_partner"},
        {"pkcsFiles", firstOf(model->pkcsDataFiles()), "File of the personal repository", "main_personal_repository"},
        {"card", nullptr, "Card information", "main_card_starcos37"},
        {"authCert", firstOf(model->authCerts()), "Certificate of a certification authority", "main_authorities"},
    };
    for (const auto& s : sections) {
        SCOPED_TRACE(s.section);
        choose(s.section);
        // An empty list also gives null here. Only the card section is expected to select nothing,
        // so any other section without objects is shot without checking its title or selection.
        if (s.selected) {
            EXPECT_EQ(s.selected, selected());
            EXPECT_EQ(QString::fromUtf8(s.title), rightTitle());
        } else if (QLatin1String(s.section) == QLatin1String("card")) {
            EXPECT_EQ(nullptr, selected());
            EXPECT_EQ(QString::fromUtf8(s.title), rightTitle());
            // A Starcos 3.7 card has an audit log; its PIN is set.
            EXPECT_TRUE(visibleButton("auditLogButton"));
            EXPECT_TRUE(visibleButton("changePinButton"));
            EXPECT_FALSE(visibleButton("unblockPinButton"));
            // The card's own data, as the card holds it.
            CCardInfo* info = model->cardInfo();
            // The values come from the model and are searched for in the view, so the check holds
            // for any card data. Only the type is compared with a fixed text below.
            for (const QString& value : {info->type(), info->cardHolder(), info->number(), model->readerName()}) {
                EXPECT_FALSE(value.isEmpty());
                EXPECT_TRUE(ShowsText(twoColumns, value)) << value.toStdString();
            }
            EXPECT_EQ(QStringLiteral("Qel Starcos 3.7"), info->type());
        }
        Shoot(main, s.shot);
    }

    // The card's audit log, one line per record.
    CAuditLog* auditLog = model->auditLog();
    ASSERT_TRUE(auditLog);
    const QString records = ReadAuditLog(*auditLog);
    EXPECT_FALSE(records.isEmpty());
    // The reader of the log returns a failure as text that starts with ERROR, so a text that is
    // not empty does not yet prove success.
    EXPECT_FALSE(records.startsWith(QStringLiteral("ERROR"))) << records.toStdString();
    QQuickWindow* audit = Create("qrc:/qml/QelAuditLogDialogs/QelAuditLogWindow.qml",
                                 {{QStringLiteral("textContent"), records}});
    ASSERT_TRUE(audit);
    Shoot(audit, "audit_log");
    delete audit;

    // The card taken out: the card section, nothing selected.
    model->setCardPresent(false);
    // Only the model is told that the card has gone. The section opened last was that of the
    // authorities, so arriving at the card section shows that the window switched by itself.
    ASSERT_TRUE(WaitFor([&] { return twoColumns->property("section").toString() == QLatin1String("card"); }));
    EXPECT_EQ(nullptr, selected());
    Shoot(main, "main_no_card");
    delete main;
    // The window is deleted before this check, so warnings raised while it closes count as well.
    EXPECT_TRUE(warnings.texts().isEmpty()) << warnings.texts().join(QLatin1Char('\n')).toStdString();
}

// The removal wizard's selection over the loaded card's own key pairs,
// their certificates' state asked at a loopback stand-in of the
// authority's service: first it knows none of them (no error), then it
// answers with the card's certificate, which makes its pair one in use,
// whose removal asks for the warning's confirmation.
TEST_F(SimulatedCardWindowTest, RemovalWizardPagesOverTheLoadedCard)
{
    // Declared before the server that serves it, the folder is destroyed after the server has
    // ended.
    TestSupport::TempDir served;
    const std::string pki = QelTesting::TsaPkiDirectory();
    QelTesting::PeerProcess server({"python3", QEL_LOOKUP_SERVER, pki + "/server.pem", pki + "/server.key"},
                                   served.Path());
    // An empty argument gives an answer without a certificate, meaning the service knows none. The
    // status is written OK in that case and ok in the other, and the test expects both spellings
    // to be accepted.
    const auto answer = [&served](const std::string& certificate) {
        TestSupport::WriteText(std::filesystem::path(served.Path()) / "answer.xml",
                               "<?xml version=\"1.0\"?>\n<Qel><Answer><Body status=\"" +
                                   std::string(certificate.empty() ? "OK" : "ok") + "\"><OK>" +
                                   (certificate.empty() ? "" : "<Certificate>" + certificate + "</Certificate>") +
                                   "</OK></Body></Answer></Qel>\n");
    };
    answer("");
    setenv("QEL_TRUST_BUNDLE", (pki + "/root.pem").c_str(), 1);
    // The port is known only once the server runs, so the settings are written a second time here.
    // The sections from SetUp are repeated because the card still needs them.
    WriteIni("[Minidriver]\nLogLevel=5\n" + SimulatedCardCoreSettings() + "[Pkcs11]\nProtectAuthPath=0\n" +
             "[Manager]\nGetCert4CardUrl=https://127.0.0.1:" + std::to_string(server.Port()) + "/answer/answer.xml\n");
    QmlWarnings warnings(engine_);
    // No window is open yet, so a plain object serves as the receiver for the load's result.
    QObject context;
    ASSERT_NO_FATAL_FAILURE(LoadCard(&context));
    // The card's objects as pkcs11-tool lists them over our module.
    const auto listed = [] {
        return TestSupport::CaptureCommand(SoftHsm::ToolPrefix() + "pkcs11-tool --module " QEL_PKCS11_MODULE
                                           " --slot-index 0 --list-objects 2>&1");
    };
    // This listing comes from a separate process and not from the program's model. Compared again
    // at the end, it shows whether the card itself was changed.
    const std::string before = listed();
    ASSERT_NE(std::string::npos, before.find("Certificate Object")) << before;
    CModel* model = manager_->model();
    ObjListWrapper* pairs2k = model->getKeyCertPairs(2048);
    ObjListWrapper* pairs4k = model->getKeyCertPairs(4096);
    ASSERT_TRUE(pairs2k && pairs4k);
    // The card's one key pair of 2048 bits, with its certificate.
    ASSERT_EQ(1, pairs2k->pairs().size());
    EXPECT_TRUE(pairs4k->pairs().isEmpty());
    auto* pair = qobject_cast<CKeyCertPair*>(pairs2k->pairs().first());
    ASSERT_TRUE(pair && pair->certificate());
    // The certificate's own bytes are needed, because the service has to answer with exactly this
    // certificate later on.
    auto* object = dynamic_cast<QelCertMgrc::X509Certificate*>(pair->certificate()->handle());
    ASSERT_TRUE(object);
    const auto& der = object->Value.GetValue();
    ASSERT_FALSE(der.empty());
    QQuickWindow* select = Create("qrc:/qml/QelCertDelDialogs/QelCertDelSelect.qml",
                                  {{QStringLiteral("pairs2k"), QVariant::fromValue<QObject*>(pairs2k)},
                                   {QStringLiteral("pairs4k"), QVariant::fromValue<QObject*>(pairs4k)}});
    ASSERT_TRUE(select);
    ASSERT_NO_FATAL_FAILURE(ShootBothKeyTypes(select, "wizard_card_select"));
    // The key pairs' certificates were asked for, and the answer taken.
    EXPECT_TRUE(WaitFor([&served] { return std::filesystem::exists(served.Path() + "/answer.xml.request"); }));
    QElapsedTimer answered;
    answered.start();
    // An error window that must not appear cannot be waited for. The event loop runs for 300 ms
    // instead, so that a wrong one has time to open before the count.
    WaitFor([&answered] { return answered.elapsed() > 300; });
    EXPECT_EQ(0, TestSupport::WindowsTitled("Error"));
    // A pair whose certificate the service does not know is listed among those recommended for
    // removal.
    EXPECT_TRUE(ChildItem(select->contentItem(), QStringLiteral("recommendedEntry")));

    // The service confirms the certificate: its pair is in use, and moves
    // out of the recommended ones.
    const QByteArray base64 =
        QByteArray(reinterpret_cast<const char*>(der.data()), static_cast<int>(der.size())).toBase64();
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    // PEM holds the base64 text in lines of 64 characters, and mid() returns just what is left for
    // the last one: 130 characters give lines of 64, 64 and 2.
    for (int at = 0; at < base64.size(); at += 64)
        pem += base64.mid(at, 64).toStdString() + "\n";
    answer(pem + "-----END CERTIFICATE-----\n");
    // The state is asked for again only after the new answer is written. The other way round, the
    // old answer could still be served.
    pair->CheckCertValidity();
    ASSERT_TRUE(WaitFor([pair] { return pair->usefulnessScore() > 0; }));
    QQuickItem* other = nullptr;
    // The assignment inside the condition is intended: the wait ends when an entry is found, and
    // the entry stays in the variable for the lines below.
    ASSERT_TRUE(WaitFor([&] { return (other = ChildItem(select->contentItem(), QStringLiteral("otherEntry"))); }));
    EXPECT_FALSE(ChildItem(select->contentItem(), QStringLiteral("recommendedEntry")));
    // The button is searched for below this entry, not in the whole window, so it is certain to
    // belong to the pair in use.
    QQuickItem* removePair = ChildItem(other, QStringLiteral("deletePairButton"));
    ASSERT_TRUE(removePair);
    Click(select, removePair);
    QQuickWindow* confirmation = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        confirmation = qobject_cast<QQuickWindow*>(select->property("confirmation").value<QObject*>());
        return confirmation != nullptr;
    }));
    confirmation->setPosition(80, 80);
    ASSERT_TRUE(WaitFor([confirmation] { return confirmation->isExposed(); }));
    EXPECT_EQ(720, confirmation->width());
    // The software drawing on the private X server leaves a window over
    // another one black: the selection steps aside for the shot.
    select->hide();
    Shoot(confirmation, "wizard_confirm_pair_in_use");
    // The area starts at the confirmation's position of 80,80 and has its width of 720. A window
    // left black would fail the limit of 0.2.
    EXPECT_GT(TestSupport::MeanBrightness(ShotPath("wizard_confirm_pair_in_use"), 80, 80, 720, 300), 0.2);
    // No: the pair stays.
    QMetaObject::invokeMethod(confirmation, "answer", Q_ARG(QVariant, false));
    // The list still holds the very same object, so the refusal neither removed the pair nor
    // rebuilt the list.
    EXPECT_EQ(1, pairs2k->pairs().size());
    EXPECT_EQ(pair, pairs2k->pairs().first());
    EXPECT_TRUE(pair->keyPair() && pair->certificate());
    EXPECT_EQ(before, listed());
    EXPECT_EQ(0, TestSupport::WindowsTitled("Error"));
    // Closed, the selection lets its lists go, and their pairs with them.
    QPointer<ObjListWrapper> held2k(pairs2k), held4k(pairs4k);
    // A QPointer turns null when its object is destroyed, so the pairs can be watched without
    // touching freed memory.
    QPointer<CKeyCertPair> heldPair(pair);
    select->close();
    // The lists are handed to the window and go with its closing, so pairs2k, pairs4k and pair
    // must not be used after this point.
    EXPECT_TRUE(WaitFor([&] { return !held2k && !held4k && !heldPair; }));
    delete select;
    unsetenv("QEL_TRUST_BUNDLE");
    EXPECT_TRUE(warnings.texts().isEmpty()) << warnings.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(WindowScreenshotTest, AboutSettingsAndLoggingWindows)
{
    UseModel();
    // The name is set before the About window is created, so its bindings find the version at
    // once.
    engine_->rootContext()->setContextProperty(QStringLiteral("cversion"), QStringLiteral("6.1.0"));
    QQuickWindow* about = Create("qrc:/qml/QelCommon/QelDialogAbout.qml");
    ASSERT_TRUE(about);
    Shoot(about, "about");
    delete about;

    QQuickWindow* settings = Create("qrc:/qml/QelCommon/QelDialogSettings.qml");
    ASSERT_TRUE(settings);
    EXPECT_EQ(520, settings->width());
    Shoot(settings, "settings");
    delete settings;

    QQuickWindow* warning = Create("qrc:/qml/QelLogEnabledWarningDialogs/QelLogEnabledWarningWindow.qml");
    ASSERT_TRUE(warning);
    Shoot(warning, "log_enabled_warning");
    delete warning;
}

TEST_F(WindowScreenshotTest, PinDialogs)
{
    UseModel();
    // The map takes the place of the dialogs' model, with the names they read and write. A
    // property map tells QML of changes, so bindings to these values stay live.
    QQmlPropertyMap dialogModel;
    dialogModel.insert(QStringLiteral("pin"), QString());
    dialogModel.insert(QStringLiteral("pin2"), QString());
    dialogModel.insert(QStringLiteral("result"), false);
    engine_->rootContext()->setContextProperty(QStringLiteral("dialogModel"), &dialogModel);

    QQuickWindow* unlock = Create("qrc:/qml/QelPINDialogs/QelPINUnlock.qml");
    ASSERT_TRUE(unlock);
    // The new PIN and its repetition differ in the last digit, 1234 against 1235, so the shot
    // shows the dialog's state for entries that do not match.
    for (const auto& [field, text] : {std::pair<const char*, const char*>{"firstField", "12345678"},
                                      {"newField", "1234"}, {"againField", "1235"}}) {
        auto* input = unlock->property(field).value<QObject*>();
        ASSERT_TRUE(input) << field;
        input->setProperty("text", QString::fromLatin1(text));
    }
    Shoot(unlock, "pin_unblock_not_equal");
    delete unlock;

    QQuickWindow* initialize = Create("qrc:/qml/QelPINDialogs/QelPINInitialize.qml",
                                      {{QStringLiteral("pukIsVisible"), true},
                                       {QStringLiteral("forceVirtualKeyboard"), true}});
    ASSERT_TRUE(initialize);
    Shoot(initialize, "pin_initialize_with_keyboard");
    delete initialize;

    QQuickWindow* pad = Create("qrc:/qml/QelPINDialogs/QelPINPadWindow.qml",
                               {{QStringLiteral("windowText"),
                                 QStringLiteral("Enter the PIN on the reader's keypad.")}});
    ASSERT_TRUE(pad);
    Shoot(pad, "pin_pad");
    delete pad;
    // The map is a local object while the engine lives on, so its name is taken out of the context
    // before the map is destroyed.
    engine_->rootContext()->setContextProperty(QStringLiteral("dialogModel"), nullptr);
}

TEST_F(WindowScreenshotTest, MessageWindowPerIcon)
{
    for (const auto icon : {CommonDialog::Info, CommonDialog::Warning, CommonDialog::Help, CommonDialog::Close}) {
        const QString image = CommonDialog::imageType(icon);
        // The picture's name makes the text different in each round, so the search by text finds
        // only the window just opened.
        const QString text = QStringLiteral("A message with the %1 picture, long enough to wrap onto a second line "
                                            "of the message window.")
                                 .arg(image);
        showMessageBox(text, icon, QStringLiteral("Title %1").arg(image));
        auto windows = WindowsWith("messageText", text);
        ASSERT_EQ(1, windows.size());
        EXPECT_EQ(600, windows.first()->width());
        Shoot(windows.first(), "message_" + image.toStdString());
        // The window is removed before the next one opens, so that it does not show up in the
        // following shot.
        delete windows.first();
    }
}

TEST_F(WindowScreenshotTest, QuestionPasswordAndBusyWindows)
{
    translator_->setLanguage(QStringLiteral("cs"));
    CommonDialog::instance()->displayDialog(QStringLiteral("Opravdu chcete smazat tento certifikát?"),
                                            QStringLiteral("Smazat certifikát"), CommonDialog::Help, nullptr, nullptr);
    // The call above gives the test no window to hold, so the window is found by its text, and
    // exactly one has to match.
    auto questions = WindowsWith("dialogText", QStringLiteral("Opravdu chcete smazat tento certifikát?"));
    ASSERT_EQ(1, questions.size());
    Shoot(questions.first(), "question_czech");
    delete questions.first();

    QQuickWindow* password = Create("qrc:/qml/QelCommon/QelDialogPassword.qml");
    ASSERT_TRUE(password);
    EXPECT_EQ(QStringLiteral("Zadejte heslo"), password->property("windowTitle").toString());
    Shoot(password, "password_czech");
    delete password;

    translator_->setLanguage(QStringLiteral("sk"));
    BusyIndicator* busy = BusyIndicator::instance();
    busy->setMessage(QStringLiteral("Načítavanie dát z čipovej karty"));
    busy->show();
    ASSERT_TRUE(busy->window());
    EXPECT_EQ(QStringLiteral("Prebieha operácia"), busy->window()->property("windowTitle").toString());
    Shoot(busy->window(), "busy_slovak");
    // The indicator is one shared instance that other tests here use as well. It is hidden and not
    // deleted, so the next user finds it in working order.
    busy->hide();
}

// The diagnostics command: the probe beside the program, or the maker's
// diagnostic program named by the registry for its customer code.
class DiagnosticsTest : public WindowScreenshotTest {
protected:
    void SetUp() override
    {
        WindowScreenshotTest::SetUp();
        manager_ = std::make_unique<CardManager>(&GuiApp(), engine_);
    }
    void TearDown() override
    {
        manager_.reset();
        WindowScreenshotTest::TearDown();
    }

    // The "Path" value of the diagnostic program's key.
    static bool SetDiagnosticPath(const std::string& folder)
    {
        using namespace qelwin;
        // The call opens the key if it is already there and creates it otherwise, so a second use
        // in one test works too.
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Qel\\Diagnostic", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return false;
        // The size counts the closing null character, because a REG_SZ value is stored with it.
        const LONG result = RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                           static_cast<DWORD>(folder.size() + 1));
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }
    static QQuickWindow* ProbeWindow()
    {
        // Null means either no such window or more than one. A window left over from an earlier
        // run would therefore make the next wait fail, which is why each test deletes the one it
        // found.
        auto windows = WindowsWith("windowTitle", QStringLiteral("KeyProvProbe.exe"));
        return windows.size() == 1 ? windows.first() : nullptr;
    }

    std::unique_ptr<CardManager> manager_;
};

TEST_F(DiagnosticsTest, ProbeOutputInItsWindow)
{
    const struct {
        const char* ini;
        bool installPath;
        const char* shot;
    } cases[] = {
        // The maker's code without the diagnostic program's folder.
        {"[Global]\nCustomerCode=14913\n", false, "diagnostics_probe_no_path"},
        // Another customer's code: the probe even with the diagnostic program installed.
        {"[Global]\nCustomerCode=0\n", true, "diagnostics_probe_code0"},
    };
    for (const auto& c : cases) {
        WriteIni(c.ini);
        // The case without a path has to come first. Once written, the value stays for the rest of
        // the loop, and the maker's code would then find the diagnostic program's folder.
        if (c.installPath) {
            ASSERT_TRUE(SetDiagnosticPath(Folder()));
        }
        manager_->runDiagnostic();
        // The GUI thread is free while the probe runs.
        ASSERT_TRUE(WaitFor([] { return ProbeWindow() != nullptr; })) << c.shot;
        QQuickWindow* window = ProbeWindow();
        EXPECT_EQ(QStringLiteral("probe ok\n"), window->property("messageText").toString()) << c.shot;
        EXPECT_EQ(QStringLiteral("none"), window->property("imageType").toString()) << c.shot;
        window->setPosition(40, 40);
        Shoot(window, c.shot);
        delete window;
    }
}

// The probe is awaited off the GUI thread: the command returns at once and
// the windows go on while the probe runs.
TEST_F(DiagnosticsTest, GuiThreadRunsWhileTheProbeRuns)
{
    WriteIni("[Global]\nCustomerCode=0\n");
    // The variable names a file, and the probe holds on until that file exists. The test thus
    // decides when the probe ends and needs no timing of its own.
    const std::string release = Folder() + "/release";
    qputenv("QEL_PROBE_HOLD", QByteArray::fromStdString(release));
    // The destructor clears the variable on every way out, including an assertion that leaves the
    // test early. Otherwise a later probe would wait for a file nobody creates.
    struct Unset {
        ~Unset() { qunsetenv("QEL_PROBE_HOLD"); }
    } unset;
    manager_->runDiagnostic();
    bool timerRan = false;
    QTimer::singleShot(0, [&timerRan] { timerRan = true; });
    EXPECT_TRUE(WaitFor([&timerRan] { return timerRan; }));
    // The timer can fire only from the event loop. With the probe's window still absent at this
    // point, the loop is shown to have run while the probe was held.
    EXPECT_EQ(nullptr, ProbeWindow());

    WriteFile(release, "");
    ASSERT_TRUE(WaitFor([] { return ProbeWindow() != nullptr; }));
    EXPECT_EQ(QStringLiteral("probe ok\n"), ProbeWindow()->property("messageText").toString());
    delete ProbeWindow();
}

TEST_F(DiagnosticsTest, BusyWindowUntilTheDiagnosticProgramEnds)
{
    WriteIni("[Global]\nCustomerCode=14913\n");
    const std::string release = Folder() + "/release";
    // The script leaves a mark that it has started and then looks for the release file every 0.05
    // seconds, so it runs exactly as long as the test needs.
    WriteFile(Folder() + "/QelDiagnostic",
              "#!/bin/sh\ntouch '" + Folder() + "/started'\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\n");
    // The script is started as a program, so it needs the execute permission.
    ASSERT_EQ(0, ::chmod((Folder() + "/QelDiagnostic").c_str(), 0755));
    ASSERT_TRUE(SetDiagnosticPath(Folder()));

    manager_->runDiagnostic();
    BusyIndicator* busy = BusyIndicator::instance();
    ASSERT_TRUE(WaitFor([busy] { return busy->window() && busy->window()->isVisible(); }));
    EXPECT_EQ(QStringLiteral("Waiting for the diagnostics to complete"),
              busy->window()->property("messageText").toString());
    // The busy window alone does not show that the program is running, so its mark is waited for
    // before the shot.
    ASSERT_TRUE(WaitFor([this] { return std::filesystem::exists(Folder() + "/started"); }));
    Shoot(busy->window(), "diagnostics_busy");
    EXPECT_TRUE(busy->window()->isVisible());
    EXPECT_EQ(nullptr, ProbeWindow());

    WriteFile(release, "");
    // The window is hidden, not destroyed, so it can still be asked through the same instance.
    EXPECT_TRUE(WaitFor([busy] { return !busy->window()->isVisible(); }));
}

TEST_F(DiagnosticsTest, DiagnosticProgramThatCannotStart)
{
    WriteIni("[Global]\nCustomerCode=14913\n");
    // The folder does not exist, so starting the program fails, while the maker's code and the
    // path keep the probe from being chosen.
    ASSERT_TRUE(SetDiagnosticPath(Folder() + "/missing"));
    manager_->runDiagnostic();
    QQuickWindow* box = nullptr;
    ASSERT_TRUE(WaitFor([&box] {
        auto boxes = WindowsWith("windowTitle", QStringLiteral("Error"));
        box = boxes.size() == 1 ? boxes.first() : nullptr;
        return box != nullptr;
    }));
    // Only the beginning is compared, because the reason that follows is not fixed by the test.
    EXPECT_TRUE(box->property("messageText").toString().startsWith(
        QStringLiteral("Failed to start the diagnostic application. Error: ")));
    // The indicator may never have made a window, so the pointer is checked before its visibility.
    EXPECT_FALSE(BusyIndicator::instance()->window() && BusyIndicator::instance()->window()->isVisible());
}

} // namespace

// GoogleTest takes ownership of the registered environment and deletes it itself. Its set-up runs
// inside RUN_ALL_TESTS, before the first test.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment(kScreen));
    // The result is kept and not returned directly, because the worker thread still has to be
    // stopped after the last test and before the process leaves main.
    const int result = RUN_ALL_TESTS();
    stopWorkerThread(workerThread());
    return result;
}
