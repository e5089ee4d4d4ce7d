// The selection dialog's chooser and viewer as the card dialogs' windows on
// a private X server: three certificates offered, the second picked with
// the keyboard through xdotool; the details shown and closed. The
// screenshots are kept in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "RoleCertificates.h"
#include "carddialogs/ToolkitPrompts.h"
#include "platform/CryptoApiStore.h"
#include "signer/TResource.h"
#include "signer/certificates/TSelectCertDlg.h"
#include "testsupport/Xvfb.h"
#include "testsupport/ScreenshotFolder.h"

namespace {

::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

// The toolkit starts once a process: one set of prompts for every test,
// installed while the program runs and stopped at its end.
class PromptsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { previous_ = qelwin::SetCertificateDialogHandler(&prompts_); }
    void TearDown() override {
        qelwin::SetCertificateDialogHandler(previous_);
        prompts_.Stop();
    }

private:
    QelCardDialogs::ToolkitPrompts prompts_;
    qelwin::CertificateDialogHandler* previous_ = nullptr;
};

::testing::Environment* const prompts = ::testing::AddGlobalTestEnvironment(new PromptsEnvironment);

// The visible window of that title once it is drawn, its id; empty when none
// came. The screen is saved to `shot` meanwhile.
std::string WaitForDrawnWindow(const std::string& title, const std::string& shot) {
    return TestSupport::WaitForDrawnWindow(title, shot, 20);
}

TEST(SelectCertWindow, SecondOfThreePickedWithTheKeyboard) {
    TResource::GetInstance()->SetLanguage(2);
    TestSupport::TempDir dir;
    const std::vector<TCertInfo> certificates = {
        RoleCertificates::Make(dir, "first", "/CN=First Certificate/O=Qel", {}),
        RoleCertificates::Make(dir, "second", "/CN=Second Certificate/O=Qel", {}),
        RoleCertificates::Make(dir, "third", "/CN=Third Certificate/O=Qel", {}),
    };
    TCryptoapi api;
    qelwin::HCERTSTORE store = api.CreateMemoryStore(certificates);
    ASSERT_NE(store, nullptr);
    // The list shows the store's order; the first row has the focus, so one
    // Down selects the second.
    std::vector<std::vector<uint8_t>> order;
    for (qelwin::PCCERT_CONTEXT c = qelwin::CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = qelwin::CertEnumCertificatesInStore(store, c))
        order.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
    ASSERT_EQ(order.size(), 3u);

    TSelectCertDlg dialog(api);
    TCertSelTexts texts;
    texts.title = u"Select a certificate";
    texts.displayText = u"Select the certificate to be used for Digital Signatures.";
    TCertSelFilter filter;
    TCertInfo chosen;
    auto code = std::async(std::launch::async, [&] { return dialog.SelectCertificate(store, texts, filter, chosen, false); });

    const std::filesystem::path shots =
        TestSupport::ScreenshotFolder(std::filesystem::path(QEL_BINARY_DIR) / "signer" / "screenshots");
    const std::string id = WaitForDrawnWindow("Select a certificate", (shots / "select-certificate.png").string());
    ASSERT_FALSE(id.empty());
    TestSupport::CaptureCommand("xdotool windowfocus --sync " + id + " 2>&1");
    TestSupport::CaptureCommand("xdotool key --delay 100 Down Return 2>&1");
    ASSERT_EQ(code.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(code.get(), 0);
    EXPECT_EQ(chosen.der, order[1]);
    qelwin::CertCloseStore(store, 0);
}

TEST(SelectCertWindow, DetailsShownUntilClosed) {
    TestSupport::TempDir dir;
    const TCertInfo certificate = RoleCertificates::Make(dir, "viewed", "/CN=Viewed Certificate/O=Qel", {});
    TCryptoapi api;
    TSelectCertDlg dialog(api);
    auto shown = std::async(std::launch::async, [&] { return dialog.ViewCertificate(nullptr, certificate); });
    const std::filesystem::path shots =
        TestSupport::ScreenshotFolder(std::filesystem::path(QEL_BINARY_DIR) / "signer" / "screenshots");
    const std::string id = WaitForDrawnWindow("^Certificate$", (shots / "certificate-details.png").string());
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    TestSupport::CaptureCommand("xdotool windowfocus --sync " + id + " 2>&1");
    TestSupport::CaptureCommand("xdotool key --delay 100 Return 2>&1");
    ASSERT_EQ(shown.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(shown.get());
}

} // namespace
