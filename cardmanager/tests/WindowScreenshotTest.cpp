// The shell's windows on a private X server, each kept as a screenshot in
// the build tree (cardmanager/screenshots) for a look.
#include "QmlShell.h"

#include "CardManager.h"
#include "PKCSWorker.h"

#include "platform/Registry.h"
#include "testsupport/Xvfb.h"

#include <QDir>

#include <filesystem>
#include <sys/stat.h>
#include <QQmlComponent>
#include <QQuickItem>

namespace {

const std::string kScreen = "1280x800x24";

std::string ShotPath(const std::string& name)
{
    const std::string folder = std::string(QEL_BINARY_DIR) + "/cardmanager/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    return folder + "/" + name + ".png";
}

// Waits for the window to draw, then saves the screen.
void Shoot(QQuickWindow* window, const std::string& name)
{
    int frames = 0;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    window->update();
    ASSERT_TRUE(WaitFor([&frames] { return frames >= 1; })) << name;
    QObject::disconnect(connection);
    QCoreApplication::processEvents();
    const std::string path = ShotPath(name);
    ASSERT_TRUE(TestSupport::SaveScreenshot(path)) << path;
    EXPECT_EQ(std::make_pair(1280, 800), TestSupport::ImageSize(path)) << path;
}

class WindowScreenshotTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::XvfbEnvironment::Display().empty());
        qputenv("QT_QPA_PLATFORM", "xcb");
        QmlShellFixture::SetUp();
    }

    QQuickWindow* Create(const char* url)
    {
        QQmlComponent component(engine_, QUrl(QLatin1String(url)));
        QObject* object = component.create();
        EXPECT_TRUE(object) << component.errorString().toStdString();
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (window) {
            window->setPosition(40, 40);
            window->show();
        }
        return window;
    }
};

TEST_F(WindowScreenshotTest, MainWindowFrameAndLanguageToggle)
{
    translator_->setLanguage(QStringLiteral("cs"));
    QQuickWindow* main = Create("qrc:/qml/main.qml");
    ASSERT_TRUE(main);
    main->setPosition(0, 0);
    EXPECT_EQ(QSize(1150, 600), main->size());
    EXPECT_EQ(QSize(1150, 600), main->minimumSize());
    EXPECT_EQ(QStringLiteral("Tarnel"), main->title());

    auto* toggle = main->findChild<QQuickItem*>(QStringLiteral("languageToggle"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(QStringLiteral("en"), toggle->property("leftLanguage").toString());
    EXPECT_EQ(QStringLiteral("sk"), toggle->property("rightLanguage").toString());
    EXPECT_EQ(QStringLiteral("Tarnel: správce karty"), main->property("statusBarText").toString());
    Shoot(main, "main_czech");
    // The title and status bars are the dark frame colour.
    EXPECT_LT(TestSupport::MeanBrightness(ShotPath("main_czech"), 700, 5, 200, 30), 0.3);
    EXPECT_LT(TestSupport::MeanBrightness(ShotPath("main_czech"), 300, 570, 200, 25), 0.3);

    auto* right = ChildItem(toggle, QStringLiteral("rightFlag"));
    ASSERT_TRUE(right);
    Click(main, right);
    ASSERT_TRUE(WaitFor([this] { return translator_->getLanguage() == QLatin1String("sk"); }));
    EXPECT_EQ(QStringLiteral("en"), toggle->property("leftLanguage").toString());
    EXPECT_EQ(QStringLiteral("cs"), toggle->property("rightLanguage").toString());
    EXPECT_EQ(QStringLiteral("Tarnel: správca karty"), main->property("defaultStatusBarText").toString());
    // The mouse is still over the flag, which now offers Czech.
    EXPECT_EQ(QStringLiteral("Prepnúť do češtiny"), main->property("statusBarText").toString());
    Shoot(main, "main_after_slovak");

    // The grip grows the window and stops at the minimum.
    auto* grip = main->findChild<QQuickItem*>(QStringLiteral("resizeGrip"));
    ASSERT_TRUE(grip);
    const struct {
        int dx, dy;
        QSize expected;
    } drags[] = {{50, 30, {1200, 630}}, {-300, -10, {1200, 620}}, {-20, -200, {1180, 620}}, {-500, -500, {1180, 620}}};
    for (const auto& drag : drags) {
        const QPointF start = grip->mapToScene(QPointF(7, 7));
        const QPointF end = start + QPointF(drag.dx, drag.dy);
        QMouseEvent press(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(main, &press);
        QCoreApplication::sendEvent(main, &move);
        QCoreApplication::sendEvent(main, &release);
        WaitFor([main, &drag] { return main->size() == drag.expected; });
        EXPECT_EQ(drag.expected, main->size()) << drag.dx << "," << drag.dy;
    }
    delete main;
}

TEST_F(WindowScreenshotTest, MessageWindowPerIcon)
{
    for (const auto icon : {CommonDialog::Info, CommonDialog::Warning, CommonDialog::Help, CommonDialog::Close}) {
        const QString image = CommonDialog::imageType(icon);
        const QString text = QStringLiteral("A message with the %1 picture, long enough to wrap onto a second line "
                                            "of the message window.")
                                 .arg(image);
        showMessageBox(text, icon, QStringLiteral("Title %1").arg(image));
        auto windows = WindowsWith("messageText", text);
        ASSERT_EQ(1, windows.size());
        EXPECT_EQ(600, windows.first()->width());
        Shoot(windows.first(), "message_" + image.toStdString());
        delete windows.first();
    }
}

TEST_F(WindowScreenshotTest, QuestionPasswordAndBusyWindows)
{
    translator_->setLanguage(QStringLiteral("cs"));
    CommonDialog::instance()->displayDialog(QStringLiteral("Opravdu chcete smazat tento certifikát?"),
                                            QStringLiteral("Smazat certifikát"), CommonDialog::Help, nullptr, nullptr);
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
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Qel\\Diagnostic", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return false;
        const LONG result = RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                           static_cast<DWORD>(folder.size() + 1));
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }
    static QQuickWindow* ProbeWindow()
    {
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
        // Another customer's code: the probe even with the diagnostic program installed.
        {"[Global]\nCustomerCode=14913\n", false, "diagnostics_probe_no_path"},
        {"[Global]\nCustomerCode=0\n", true, "diagnostics_probe_code0"},
    };
    for (const auto& c : cases) {
        WriteIni(c.ini);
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

TEST_F(DiagnosticsTest, BusyWindowUntilTheDiagnosticProgramEnds)
{
    WriteIni("[Global]\nCustomerCode=14913\n");
    const std::string release = Folder() + "/release";
    WriteFile(Folder() + "/QelDiagnostic",
              "#!/bin/sh\ntouch '" + Folder() + "/started'\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\n");
    ASSERT_EQ(0, ::chmod((Folder() + "/QelDiagnostic").c_str(), 0755));
    ASSERT_TRUE(SetDiagnosticPath(Folder()));

    manager_->runDiagnostic();
    BusyIndicator* busy = BusyIndicator::instance();
    ASSERT_TRUE(WaitFor([busy] { return busy->window() && busy->window()->isVisible(); }));
    EXPECT_EQ(QStringLiteral("Waiting for the diagnostics to complete"),
              busy->window()->property("messageText").toString());
    ASSERT_TRUE(WaitFor([this] { return std::filesystem::exists(Folder() + "/started"); }));
    Shoot(busy->window(), "diagnostics_busy");
    EXPECT_TRUE(busy->window()->isVisible());
    EXPECT_EQ(nullptr, ProbeWindow());

    WriteFile(release, "");
    EXPECT_TRUE(WaitFor([busy] { return !busy->window()->isVisible(); }));
}

TEST_F(DiagnosticsTest, DiagnosticProgramThatCannotStart)
{
    WriteIni("[Global]\nCustomerCode=14913\n");
    ASSERT_TRUE(SetDiagnosticPath(Folder() + "/missing"));
    manager_->runDiagnostic();
    QQuickWindow* box = nullptr;
    ASSERT_TRUE(WaitFor([&box] {
        auto boxes = WindowsWith("windowTitle", QStringLiteral("Error"));
        box = boxes.size() == 1 ? boxes.first() : nullptr;
        return box != nullptr;
    }));
    EXPECT_TRUE(box->property("messageText").toString().startsWith(
        QStringLiteral("Failed to start the diagnostic application. Error: ")));
    EXPECT_FALSE(BusyIndicator::instance()->window() && BusyIndicator::instance()->window()->isVisible());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment(kScreen));
    const int result = RUN_ALL_TESTS();
    StopWorkerThread();
    return result;
}
