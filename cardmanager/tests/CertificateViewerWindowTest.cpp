// The certificate viewer on a private X server: a certificate item's detail
// opens a gcr-viewer window on a DER copy in the user's runtime folder; the
// screenshot is kept in the build tree.
#include "QmlShell.h"

#include "model/CAuthCert.h"

#include "certmgr/Object.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/Xvfb.h"
#include "testsupport/ScreenshotFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <csignal>
#include <fstream>

namespace {

using TestSupport::CaptureCommand;
using TestSupport::OpenSsl;
using TestSupport::TempDir;

TEST(CertificateViewerWindowTest, DetailOpensTheViewerWindow)
{
    TestSupport::XvfbDisplay display;
    ASSERT_FALSE(display.Name().empty());
    TempDir files;
    TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    ASSERT_TRUE(TestSupport::GenerateKeyFile(files.Path(), "rsa2048", "key.pem"));
    ASSERT_TRUE(OpenSsl(files, {"req", "-x509", "-new", "-key", "key.pem", "-subj", "/CN=Viewed Root", "-days", "3",
                                "-outform", "DER", "-out", "root.der"}));
    std::ifstream in(files / "root.der", std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    GuiApp();
    // An item whose card object carries the certificate's value.
    auto* object = new QelCertMgrc::X509Certificate;
    object->Value.SetValue(qelstd::QelArray<unsigned char>(der.begin(), der.end()));
    CAuthCert item;
    item.setHandle(object);
    item.detailCert();

    const std::string folder = runtime.Path() + "/qel-certviewer";
    const QStringList copies = QDir(QString::fromStdString(folder)).entryList({QStringLiteral("*.der")}, QDir::Files);
    ASSERT_EQ(1, copies.size());
    std::ifstream copy(folder + "/" + copies.first().toStdString(), std::ios::binary);
    EXPECT_EQ(der, std::string((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>()));

    // The viewer runs detached: found by the copy it was given (the
    // bracket keeps the searching shell itself out).
    std::string pid;
    for (int i = 0; i < 100 && pid.empty(); ++i) {
        pid = CaptureCommand("pgrep -n -f '" + runtime.Path() + "/[q]el-certviewer/' 2>/dev/null");
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
            pid.pop_back();
        if (pid.empty())
            usleep(100000);
    }
    ASSERT_FALSE(pid.empty());
    const std::string windows = CaptureCommand("timeout 20 xdotool search --sync --onlyvisible --pid " + pid +
                                               " 2>/dev/null | head -n 1");
    EXPECT_FALSE(windows.empty());
    const std::string shots =
        TestSupport::ScreenshotFolder(std::string(QEL_BINARY_DIR) + "/cardmanager/screenshots").string();
    usleep(500000);
    EXPECT_TRUE(TestSupport::SaveScreenshot(shots + "/certificate_viewer.png"));
    kill(static_cast<pid_t>(std::stoi(pid)), SIGTERM);
}

} // namespace
