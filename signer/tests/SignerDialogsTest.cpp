// The engine's dialogs over a scripted host: the provider dialog that OK
// without a choice keeps open, the confirmation's sections, buttons, views,
// hash and renewal state, the trusted-certificate dialog that only OK
// closes, and the operations that run them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "RegistrySandbox.h"
#include "RoleCertificates.h"
#include "SavedEnvironment.h"
#include "ScriptedChooser.h"
#include "ScriptedDialogs.h"
#include "signer/TCertTrustedStoreDlg.h"
#include "signer/TCspDlg.h"
#include "signer/TResource.h"
#include "signer/TSignEncDlg.h"
#include "signer/TSigner.h"
#include "signer/certificates/TCertTrustedStore.h"

namespace {

using Step = ScriptedDialogHost::Step;

class SignerDialogs : public ::testing::Test {
protected:
    SignerDialogs() : saved_({"XDG_DATA_HOME"}) {
        setenv("XDG_DATA_HOME", (sandbox_.Dir() / "data").c_str(), 1);
        TResource::GetInstance()->SetLanguage(2);
        engine_ = std::make_unique<TSigner>();
    }
    // The confirmation of one message with these content flags.
    TSignEncDlg Confirmation(uint32_t flags, const std::string& message = "message to sign") {
        TSignEncDlg dialog(*engine_);
        dialog.flags = flags;
        dialog.callerLabel = u"QelSigner 4.2.0.0";
        TSignEncDlgItem item;
        item.data.assign(message.begin(), message.end());
        dialog.items.push_back(item);
        return dialog;
    }

    SavedEnvironment saved_;
    RegistrySandbox sandbox_;
    std::unique_ptr<TSigner> engine_;
    TestSupport::TempDir dir_;
};

TEST_F(SignerDialogs, ProviderDialogNeedsAChoice) {
    ScriptedDialogHost host;
    TCspDlg dialog;
    dialog.providers = {"First CSP", "Second CSP"};
    host.script = {Step{1}};
    EXPECT_EQ(dialog.DoModal(nullptr), ScriptedDialogHost::kStillOpen);
    EXPECT_EQ(host.templateId, 201);
    EXPECT_EQ(host.shown.title, u"Cryptographic service provider.");
    EXPECT_EQ(host.shown.GetText(202), u"Select a cryptographic service provider that you whish to use.");
    EXPECT_EQ(host.shown.GetText(2), u"&Cancel");
    EXPECT_EQ(host.shown.Find(203).list, (std::vector<std::u16string>{u"First CSP", u"Second CSP"}));
    host.script = {Step{1}, Step{1, 0, [](ScriptedControls& c) { c.ListSelect(203, 1); }}};
    EXPECT_EQ(dialog.DoModal(nullptr), 1);
    EXPECT_EQ(dialog.chosen, "Second CSP");
    host.script = {Step{2}};
    EXPECT_EQ(dialog.DoModal(nullptr), 2);
}

TEST_F(SignerDialogs, ConfirmationButtonsAndProfiles) {
    ScriptedDialogHost host;
    for (int button : {6, 7, 2}) {
        host.script = {Step{button}};
        TSignEncDlg dialog = Confirmation(TSignEncDlg::kSign);
        EXPECT_EQ(dialog.DoModal(nullptr), button);
    }
    EXPECT_EQ(host.templateId, 204);
    EXPECT_EQ(host.shown.title, u"QelSign - confirmation");
    EXPECT_EQ(host.shown.GetText(210), u"QelSigner 4.2.0.0");
    EXPECT_EQ(host.shown.GetText(208), u"Do you wish to complete this action?");
    EXPECT_EQ(host.shown.GetText(6), u"&Yes");
    EXPECT_EQ(host.shown.GetText(7), u"&No");
    // The engine starts with profile 1: no No button.
    EXPECT_FALSE(host.shown.IsShown(7));
    engine_->SetAppProfile(0);
    host.script = {};
    Confirmation(TSignEncDlg::kSign).DoModal(nullptr);
    EXPECT_TRUE(host.shown.IsShown(7));
    EXPECT_TRUE(host.shown.IsShown(2));
    EXPECT_EQ(host.shown.GetText(211), u"You sign by the certificate not included in the signed message:");
    Confirmation(TSignEncDlg::kSign | TSignEncDlg::kSignCertIncluded).DoModal(nullptr);
    EXPECT_EQ(host.shown.GetText(211), u"You sign by the certificate included in the signed message:");
}

TEST_F(SignerDialogs, EncryptionOnlyShowsTheReceiverMovedUp) {
    ScriptedDialogHost host;
    Confirmation(TSignEncDlg::kEncrypt).DoModal(nullptr);
    const ScriptedControls& shown = host.shown;
    for (int id : {211, 219, 214, 234, 212, 221, 215})
        EXPECT_FALSE(shown.IsShown(id)) << id;
    const int hidden = TSignEncDlg::kSignSectionHeight + TSignEncDlg::kSenderSectionHeight;
    for (int id : {213, 222, 216}) {
        EXPECT_TRUE(shown.IsShown(id)) << id;
        EXPECT_EQ(shown.Find(id).up, hidden) << id;
    }
    EXPECT_EQ(shown.GetText(213), u"Select the certificate by which you will encrypt messages for the receiver.");
    for (int id : {208, 236, 6, 7, 2})
        EXPECT_EQ(shown.Find(id).up, hidden) << id;
    EXPECT_EQ(shown.shrunk, hidden);
}

TEST_F(SignerDialogs, ViewsOfTheMessageAndItsHash) {
    ScriptedDialogHost host;
    TSignEncDlg dialog = Confirmation(TSignEncDlg::kSign | TSignEncDlg::kFormattedView, "abc");
    dialog.items[0].preview = "{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}Formatted \\b text\\b0\\par}";
    std::vector<std::pair<std::u16string, std::u16string>> seen;
    host.inspect = [&](const ScriptedControls& c) { seen.emplace_back(c.GetText(209), c.GetText(220)); };
    host.script = {Step{235}, Step{235}};
    dialog.DoModal(nullptr);
    EXPECT_EQ(host.shown.GetText(207), u"A999 3E36 4706 816A BA3E 2571 7850 C26C 9CD0 D89D");
    EXPECT_EQ(host.shown.GetText(206).find(u"hash result:") != std::u16string::npos, true) << host.shown.GetText(206).size();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, u"Message to be sign:");
    EXPECT_EQ(seen[0].second, u"abc");
    EXPECT_EQ(seen[1].first, u"Preview the formatted message:");
    EXPECT_EQ(seen[1].second.find(u"Formatted text"), 0u);
    // Switched twice: back to the formatted view it opened in.
    EXPECT_EQ(host.shown.GetText(235), u"View the plain message");
    // Without the flag the plain view, and twice switched it is plain again.
    TSignEncDlg plain = Confirmation(TSignEncDlg::kSign, "abc");
    plain.items[0].preview = dialog.items[0].preview;
    seen.clear();
    plain.DoModal(nullptr);
    EXPECT_EQ(seen.back().first, u"Message to be sign:");
    EXPECT_EQ(host.shown.GetText(235), u"Preview the formatted message");
}

TEST_F(SignerDialogs, RefusedRenewalLeavesOnlyCancel) {
    const TCertInfo expiring = RoleCertificates::Make(dir_, "expiring", "/CN=Soon Gone/O=Qel", {}, "3");
    RoleCertificates::AddToStore(L"MY", expiring, L"expiring");
    ASSERT_TRUE(engine_->SetSignCertPEM(RoleCertificates::Pem(dir_, "expiring")));
    engine_->SetAppProfile(2);
    engine_->SetCryptFlags(engine_->GetCryptFlags() | 0x400);
    ScriptedDialogHost host;
    Confirmation(TSignEncDlg::kSign).DoModal(nullptr);
    EXPECT_EQ(host.shown.GetText(219), u"Soon Gone");
    EXPECT_EQ(host.shown.GetText(208), u"");
    EXPECT_TRUE(host.shown.IsShown(2));
    EXPECT_FALSE(host.shown.IsShown(6));
    EXPECT_FALSE(host.shown.IsShown(7));
    EXPECT_FALSE(host.shown.IsEnabled(6));
    EXPECT_EQ(host.shown.Find(234).weight, 700);
    EXPECT_EQ(host.shown.GetText(234).find(u"Renew your certificate immediately;"), 0u) << host.shown.GetText(234).size();
    // Not refused: Yes and Cancel, the question asked.
    engine_->SetCryptFlags(engine_->GetCryptFlags() & ~0x400u);
    Confirmation(TSignEncDlg::kSign).DoModal(nullptr);
    EXPECT_EQ(host.shown.GetText(208), u"Do you wish to complete this action?");
    EXPECT_TRUE(host.shown.IsShown(6));
    EXPECT_TRUE(host.shown.IsEnabled(6));
}

TEST_F(SignerDialogs, TrustedDialogClosesOnlyWithOk) {
    TCertTrustedStore::GetInstance().Clear();
    const TCertInfo partner = RoleCertificates::Make(dir_, "partner", "/CN=Trusted Partner/O=Qel", {});
    RoleCertificates::AddToStore(L"AddressBook", partner);
    ScriptedDialogHost host;
    ScriptedChooser chooser(0);
    TCertTrustedStoreDlg dialog(engine_->CryptoApi());
    host.script = {Step{2}};
    EXPECT_EQ(dialog.DoModal(nullptr), ScriptedDialogHost::kStillOpen);
    EXPECT_EQ(host.shown.title, u"Certificate trust lists.");
    EXPECT_FALSE(host.shown.IsEnabled(230));
    EXPECT_FALSE(host.shown.IsEnabled(231));
    // Added from "AddressBook", saved at once; removed again.
    host.script = {Step{232}};
    EXPECT_EQ(dialog.DoModal(nullptr), ScriptedDialogHost::kStillOpen);
    EXPECT_EQ(host.shown.Find(229).list, std::vector<std::u16string>{u"Trusted Partner"});
    EXPECT_EQ(host.shown.ListSelected(229), 0);
    EXPECT_TRUE(host.shown.IsEnabled(231));
    EXPECT_EQ(TCertTrustedStore::GetInstance().GetCount(), 1u);
    host.script = {Step{231}, Step{1}};
    EXPECT_EQ(dialog.DoModal(nullptr), 1);
    EXPECT_TRUE(host.shown.Find(229).list.empty());
    EXPECT_FALSE(host.shown.IsEnabled(230));
    EXPECT_FALSE(host.shown.IsEnabled(231));
    EXPECT_EQ(TCertTrustedStore::GetInstance().GetCount(), 0u);
}

TEST_F(SignerDialogs, OperationsOverTheDialogs) {
    // No host: the dialogs cannot be shown.
    EXPECT_FALSE(engine_->AppTrustedCertManager());
    EXPECT_EQ(engine_->GetLastErrorNumber(), 10u);
    std::string name;
    EXPECT_FALSE(engine_->SelectCurrentCSP(name));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 10u);
    ScriptedDialogHost host;
    host.script = {Step{1}};
    EXPECT_TRUE(engine_->AppTrustedCertManager());
    host.script = {Step{2}};
    EXPECT_FALSE(engine_->SelectCurrentCSP(name));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 12u);
    host.script = {Step{1, 0, [](ScriptedControls& c) { c.ListSelect(203, 0); }}};
    ASSERT_TRUE(engine_->SelectCurrentCSP(name)) << engine_->GetLastErrorNumber();
    std::string current;
    engine_->GetCurrentCSP(current);
    EXPECT_EQ(name, current);
    EXPECT_FALSE(name.empty());
}

} // namespace
