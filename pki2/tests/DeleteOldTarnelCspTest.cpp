// The old-certificate cleanup on the maker's older CryptoAPI provider
// ("TarnelCSP" below version 2.64, the stand-in's scripted CSP over the key
// folder): a container the user chose goes only whole, after the user's
// yes; after the first no the card-manager notice offers the card manager. On a private X
// server, driven with xdotool.
#include "testsupport/CardKeyStorage.h"
#include "DialogTestSupport.h"
#include "RecordingHost.h"

#include "GUI/DeleteOldDialogs.h"

#include "pki2/CSPApi.h"
#include "pki2/DeleteCert.h"
#include "pki2/PrivateKeyCSP.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"

#include <platform/CryptoApiProvider.h>
#include <platform/CryptoApiSessionKey.h>
#include <platform/CertStore.h>
#include <platform/CryptoApiStore.h>
#include <platform/CryptoApiScripted.h>
#include <platform/Registry.h>
#include <platform/TextConv.h>
#include <testsupport/CardManagerStandIn.h>
#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <cstdlib>

using namespace QelPKI2Lib;
using namespace QelDeleteOldCertLibNS;
using namespace PKI2Test;

namespace {

const char kContainer[] = "Old container";

// Version 2.48: deleting a key removes its whole container. The card holds
// no partner certificates.
class OlderTarnelCsp : public qelwin::ScriptedCsp {
public:
    bool Acquire(const std::string&, qelwin::DWORD) override { return true; }
    qelwin::DWORD Version() const override { return 0x0230; }
    qelwin::BOOL GetProvParam(qelwin::DWORD param, qelwin::BYTE* data, qelwin::DWORD* dataLength,
                              qelwin::DWORD flags) override
    {
        if (param != CSPApi::PP_GETPARTNERIDS)
            return ScriptedCsp::GetProvParam(param, data, dataLength, flags);
        *dataLength = 0;
        return 1;
    }
};

class TarnelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("QEL_PROGRAMDATA", (m_dir / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        // The card CSPs are listed once the card module is set.
        SoftHsm::Folder();
        const std::string module = SoftHsm::kModule;
        ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(module));
        qelwin::InstallScriptedCsp("TarnelCSP", qelwin::PROV_RSA_FULL, &m_csp);
        // The user's stores that a software CSP's certificates fall back to.
        for (const char16_t* name : {u"MY", u"CA"}) {
            qelwin::HCERTSTORE made = qelwin::CertOpenStore(qelwin::CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                                             qelwin::CERT_SYSTEM_STORE_CURRENT_USER, name);
            ASSERT_NE(made, nullptr);
            qelwin::CertCloseStore(made, 0);
        }
        ASSERT_TRUE(StartDialogs());
        GlobalOpts& options = GlobalOpts::GetInstance();
        ASSERT_TRUE(options.m_dictionary.LoadFile(std::string(QEL_TEST_DIR) + "/../res/GUI_texts.json"));
        options.m_dictionary.SetLanguage("en_US");
    }
    void TearDown() override
    {
        StopDialogs();
        qelwin::InstallScriptedCsp(nullptr, 0, nullptr);
        SoftHsm::Remove();
    }

private:
    TestSupport::TempDir m_dir;
    OlderTarnelCsp m_csp;
};

::testing::Environment* const g_xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const g_tarnel = ::testing::AddGlobalTestEnvironment(new TarnelEnvironment);

// A container of the key folder with a key and no certificate.
void MakeContainer()
{
    CSPApi api(qelwin::PROV_RSA_FULL, L"Microsoft Strong Cryptographic Provider");
    api.GenerateKey(L"Old container", 2048, qelwin::AT_KEYEXCHANGE, 0);
}

bool ContainerExists()
{
    qelwin::HCRYPTPROV context = 0;
    if (!qelwin::CryptAcquireContextA(&context, kContainer, "Microsoft Strong Cryptographic Provider",
                                      qelwin::PROV_RSA_FULL, 0))
        return false;
    qelwin::CryptReleaseContext(context, 0);
    return true;
}

} // namespace

TEST(DeleteOldTarnelCsp, KeptContainerOffersTheCardManager)
{
    TestSupport::TempDir dir;
    TestSupport::CardManagerStandIn manager(dir / "cardmanager");
    ASSERT_TRUE(TestSupport::CardManagerStandIn::Register(manager.Folder()));
    try {
        MakeContainer();
    } catch (const QelPKI2Exception& e) {
        FAIL() << qelwin::WideToUtf8Lossy(e.ToString());
    }

    InstalledRecorder recorder;
    auto deleted = std::async(std::launch::async, [&]() {
        return DeleteCert::Delete(1, L"TarnelCSP", L"", KeyGeneration, qelstd::QelBasicString<char>("en_US"),
                                  nullptr, false);
    });
    EndsDialogs guard(deleted);
    wxModalWindow* choice = nullptr;
    const bool shown = WaitUntil([&]() {
        choice = ShownDialogOf<ChooseCert>();
        return choice != nullptr;
    });
    if (!shown) {
        std::string errors;
        for (const Line& line : recorder.host.Lines())
            if (line.callback <= 9)
                errors += qelwin::WideToUtf8Lossy(line.text) + "\n";
        ADD_FAILURE() << "no choice dialog: " << errors;
        OnGui([]() {
            if (wxModalWindow* dialog = ShownDialog())
                dialog->EndModal(0);
        });
        deleted.wait();
        return;
    }
    auto* list = static_cast<ListBoxCheckBoxes*>(OnGui([&]() { return Descendants(choice, "listCtrl").at(0); }));
    ASSERT_EQ(OnGui([&]() { return list->GetItemCount(); }), 1);
    EXPECT_EQ(OnGui([&]() { return list->GetItemText(0).ToStdString(); }), kContainer);
    XClickRow(list, 0);
    ASSERT_TRUE(WaitUntil([&]() { return OnGui([&]() { return list->IsChecked(0); }); }));
    ASSERT_TRUE(XClickUntil([&]() { return Labelled(choice, "button", "OK"); },
                            []() { return XWindowShown("Delete container"); }));

    // No (the default) keeps the container; the notice's link starts the
    // card manager without arguments.
    ASSERT_TRUE(XReturnTo("Delete container"));
    // The notice, over the choice dialog that stays open.
    wxWindow* notice = nullptr;
    ASSERT_TRUE(WaitUntil([&]() {
        notice = OnGui([]() -> wxWindow* {
            for (wxWindow* window : wxTopLevelWindows)
                if (dynamic_cast<StartCardManager*>(window) != nullptr && window->IsShown())
                    return window;
            return nullptr;
        });
        return notice != nullptr;
    }));
    EXPECT_NE(OnGui(ShownLink), nullptr);
    EXPECT_TRUE(TestSupport::SaveScreenshot((Screenshots() / "cleanup-older-csp-notice.png").string()));
    ASSERT_TRUE(XClickUntil(ShownLink, [&]() { return fs::exists(manager.Folder() + "/TarnelMgr.args"); }));
    EXPECT_EQ(manager.ArgumentsSeen(), "");

    ASSERT_TRUE(XReturnTo("Info"));
    ASSERT_EQ(deleted.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(deleted.get(), 0);
    EXPECT_TRUE(ContainerExists());
    TestSupport::CardManagerStandIn::Unregister();
}
