// The engine's dialogs as toolkit windows on a private X server, answered
// with the keyboard through xdotool: the confirmation's Yes, No and Cancel,
// its No button hidden under profile 1, the receiver section alone for an
// encryption, the provider dialog that OK without a choice keeps open, and
// the trusted-certificate dialog that Escape does not close. The
// screenshots are kept in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include "RegistrySandbox.h"
#include "SavedEnvironment.h"
#include "signer/TCertTrustedStoreDlg.h"
#include "signer/TCspDlg.h"
#include "signer/TResource.h"
#include "signer/TSignEncDlg.h"
#include "signer/TSigner.h"
#include "signer/certificates/TCertTrustedStore.h"
#include "signer/dialogs/ToolkitDialogHost.h"
#include "testsupport/Xvfb.h"
#include "testsupport/ScreenshotFolder.h"

namespace {

::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

std::string Shot(const std::string& name) {
    return (TestSupport::ScreenshotFolder(std::filesystem::path(QEL_BINARY_DIR) / "signer" / "screenshots") / name)
        .string();
}

// The id of the visible window of that title once it is drawn (the screen
// saved to `shot` then); empty when none came.
std::string WaitForWindow(const std::string& title, const std::string& shot) {
    return TestSupport::WaitForDrawnWindow("^" + title + "$", shot, 20);
}

void Keys(const std::string& window, const std::string& keys) {
    TestSupport::CaptureCommand("xdotool windowfocus --sync " + window + " 2>&1");
    TestSupport::CaptureCommand("xdotool key --delay 100 " + keys + " 2>&1");
}

// Whether the shown dialog of that title has a shown control labelled so;
// asked through the toolkit's own queue, which the dialog's loop serves.
bool ControlShown(const wxString& title, const wxString& label) {
    std::promise<bool> answer;
    std::future<bool> result = answer.get_future();
    wxTheApp->CallAfter([&] {
        answer.set_value([&] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog == nullptr || !dialog->IsShown() || dialog->GetTitle() != title)
                continue;
            for (wxWindow* child : dialog->GetChildren())
                if (child->GetLabel() == label)
                    return child->IsShown();
        }
        return false;
        }());
    });
    return result.get();
}

class SignerDialogsWindow : public ::testing::Test {
protected:
    SignerDialogsWindow() : saved_({"XDG_DATA_HOME"}) {
        setenv("XDG_DATA_HOME", (sandbox_.Dir() / "data").c_str(), 1);
        TResource::GetInstance()->SetLanguage(2);
        engine_ = std::make_unique<TSigner>();
        previous_ = SetDialogHost(&host_);
    }
    ~SignerDialogsWindow() override { SetDialogHost(previous_); }
    static void TearDownTestSuite() { host_.Stop(); }

    std::future<int> Confirm(uint32_t flags) {
        dialog_ = std::make_unique<TSignEncDlg>(*engine_);
        dialog_->flags = flags;
        dialog_->callerLabel = u"QelSigner";
        TSignEncDlgItem item;
        item.data = {'a', 'b', 'c'};
        dialog_->items.push_back(item);
        return std::async(std::launch::async, [this] { return dialog_->DoModal(nullptr); });
    }

    static ToolkitDialogHost host_;
    SavedEnvironment saved_;
    RegistrySandbox sandbox_;
    std::unique_ptr<TSigner> engine_;
    std::unique_ptr<TSignEncDlg> dialog_;
    TDialogHost* previous_ = nullptr;
};

ToolkitDialogHost SignerDialogsWindow::host_;

TEST_F(SignerDialogsWindow, ConfirmationAnswers) {
    engine_->SetAppProfile(0);
    struct Case {
        const char* keys;
        int result;
        const char* shot;
    };
    for (const Case& c : {Case{"Return", 6, "confirmation.png"}, Case{"alt+n", 7, ""}, Case{"Escape", 2, ""}}) {
        auto result = Confirm(TSignEncDlg::kSign | TSignEncDlg::kSignCertIncluded);
        const std::string window = WaitForWindow("QelSign - confirmation", Shot(*c.shot ? c.shot : "last.png"));
        ASSERT_FALSE(window.empty()) << c.keys;
        EXPECT_TRUE(ControlShown("QelSign - confirmation", "&No"));
        Keys(window, c.keys);
        ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.keys;
        EXPECT_EQ(result.get(), c.result) << c.keys;
    }
}

TEST_F(SignerDialogsWindow, ProfileOneHidesNo) {
    auto result = Confirm(TSignEncDlg::kSign);
    const std::string window = WaitForWindow("QelSign - confirmation", Shot("confirmation-profile1.png"));
    ASSERT_FALSE(window.empty());
    EXPECT_FALSE(ControlShown("QelSign - confirmation", "&No"));
    EXPECT_TRUE(ControlShown("QelSign - confirmation", "&Yes"));
    Keys(window, "Escape");
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), 2);
}

TEST_F(SignerDialogsWindow, EncryptionShowsOnlyTheReceiver) {
    auto result = Confirm(TSignEncDlg::kEncrypt);
    const std::string window = WaitForWindow("QelSign - confirmation", Shot("confirmation-encryption.png"));
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(ControlShown("QelSign - confirmation",
                             "Select the certificate by which you will encrypt messages for the receiver."));
    EXPECT_FALSE(ControlShown("QelSign - confirmation", "You sign by the certificate not included in the signed message:"));
    Keys(window, "Escape");
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST_F(SignerDialogsWindow, ProviderDialogStaysOpenWithoutAChoice) {
    TCspDlg dialog;
    dialog.providers = {"First CSP", "Second CSP"};
    auto result = std::async(std::launch::async, [&] { return dialog.DoModal(nullptr); });
    const std::string window = WaitForWindow("Cryptographic service provider.", Shot("provider.png"));
    ASSERT_FALSE(window.empty());
    Keys(window, "Return");
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout);
    Keys(window, "Escape");
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), 2);
}

TEST_F(SignerDialogsWindow, EscapeLeavesTheTrustedDialogOpen) {
    TCertTrustedStore::GetInstance().Clear();
    TCertTrustedStoreDlg dialog(engine_->CryptoApi());
    auto result = std::async(std::launch::async, [&] { return dialog.DoModal(nullptr); });
    const std::string window = WaitForWindow("Certificate trust lists.", Shot("trusted.png"));
    ASSERT_FALSE(window.empty());
    Keys(window, "Escape");
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout);
    Keys(window, "Return");
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), 1);
}

} // namespace
