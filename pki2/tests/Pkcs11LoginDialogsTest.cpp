// Token logins through the PKCS#11 provider's PIN and PIN-pad callbacks on a
// private X server: PINs typed into the library's dialog log a softhsm2 token
// in (a key that asks for its PIN at every use asks twice), and the PIN-pad
// notice of a reader with a pad surrounds the login, also a failed one (the
// scripted module). Screenshots are kept in the build folder.
#include "DialogTestSupport.h"
#include "RecordingHost.h"
#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"
#include "pki2/Pkcs11PinAndPinPad.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"
#include "testsupport/SoftHsm.h"

#include "fake/FakeModule.h"

#include <certmgr/Card.h>
#include <certmgr/Exceptions.h>
#include <certmgr/ModuleList.h>
#include <certmgr/Object.h>
#include <certmgr/PKCS11Module.h>
#include <certmgr/Reader.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

using namespace QelPKI2Lib;
using namespace PKI2Test;

namespace {

std::wstring Wide(const std::string& text) { return Utils::MultiByte2WideChar(text, "UTF-8"); }

// Google Test sets environments up in the order they were added and tears them down in reverse, so
// the X server is running before Initialize and still there for StopDialogs.
class LoginEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(QelPKI2_GUI::Initialize().IsInitialized());
        SoftHsm::InitToken("Login token");
        // The --always-auth option makes this key need the PIN again for each signature. It must
        // stay the only private key on the token, because the login test expects to find exactly
        // one.
        std::string made = SoftHsm::Run(std::string("pkcs11-tool --module ") + SoftHsm::kModule +
                                        " --token-label 'Login token' --login --pin " + SoftHsm::kPin +
                                        " --keypairgen --key-type rsa:2048 --id 05 --usage-sign --always-auth 2>&1");
        // Run gives back the tool's output as text, errors included, so success is recognised by
        // the new key in it.
        ASSERT_NE(made.find("Private Key Object"), std::string::npos) << made;
    }
    void TearDown() override
    {
        StopDialogs();
        SoftHsm::Remove();
    }
};

::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const login = ::testing::AddGlobalTestEnvironment(new LoginEnvironment);

class Pkcs11LoginDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalOpts& options = GlobalOpts::GetInstance();
        ASSERT_TRUE(options.m_dictionary.LoadFile(std::string(QEL_TEST_DIR) + "/../res/GUI_texts.json"));
        // The tests find dialogs and buttons by their English texts, so the language has to be
        // fixed.
        options.m_dictionary.SetLanguage("en_US");
    }

    // Types the PIN on the dialog's keypad and presses OK.
    static void TypePin(const char* pin)
    {
        // The call that opens this dialog must run on another thread, since it blocks until the
        // dialog closes while this code does the clicking.
        wxModalWindow* dialog = WaitForDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(OnGui([&] { return dialog->GetTitle(); }), "Enter PIN");
        for (const char* digit = pin; *digit; ++digit) {
            const std::string key(1, *digit);
            wxWindow* button = OnGui([&] { return Labelled(dialog, "button", key); });
            ASSERT_NE(button, nullptr) << key;
            // Each click must show in the field before the next one is sent. Comparing lengths is
            // enough whatever the field displays, and works for the same digit twice.
            const size_t before = FieldValue(dialog).length();
            ClickOn(button);
            ASSERT_TRUE(WaitUntil([&] { return FieldValue(dialog).length() != before; })) << key;
        }
        ClickOn(OnGui([&] { return Labelled(dialog, "button", "OK"); }));
        // Waits until the dialog is gone, so a later WaitForDialog cannot pick up this one.
        ASSERT_TRUE(WaitUntil([] { return OnGui(ShownDialog) == nullptr; }));
    }
};

} // namespace

TEST_F(Pkcs11LoginDialogs, TypedPinLogsInAndAnAlwaysAuthenticateKeyAsksAgain)
{
    QelCertMgrc::ModuleList modules;
    modules.LoadModule(Wide(SoftHsm::kModule));
    QelCertMgrc::Reader* reader = nullptr;
    for (QelCertMgrc::Reader* r : modules.GetReaders(true, false))
        if (r->IsCardPresent() && r->GetTokenInfo().label == L"Login token")
            reader = r;
    ASSERT_NE(reader, nullptr);
    Pkcs11Pin pin;
    Pkcs11PinPad pinPad;
    // The card calls back into pin and pinPad, so both are declared before it and outlive it.
    QelCertMgrc::Card card(reader, true, &pin, &pinPad);

    auto loggedIn = std::async(std::launch::async, [&] { card.Login(CKU_USER); });
    TypePin(SoftHsm::kPin);
    // A login that hangs fails here after 20 seconds; otherwise get() rethrows whatever the login
    // threw on its thread.
    ASSERT_EQ(loggedIn.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    loggedIn.get();
    EXPECT_EQ(card.GetSession().GetSessionInfo().state, static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));
    EXPECT_EQ(pin.GetPIN(), L"") << "the PIN went with its first reading";

    QelCertMgrc::EnumAttribute<QelCertMgrc::ObjectClass::Class> privateKey(CKA_CLASS,
                                                                          QelCertMgrc::ObjectClass::Class::PrivateKey);
    qelstd::QelVector<QelCertMgrc::Object*> keys =
        card.FindObjects(qelstd::QelVector<const QelCertMgrc::AttributeBase*>{&privateKey});
    ASSERT_EQ(keys.size(), 1u);
    std::unique_ptr<QelCertMgrc::Object> key(keys[0]);
    // The session is already logged in, yet this key wants a fresh PIN for the signature, so Sign
    // opens the dialog too and needs a thread of its own.
    auto signature = std::async(std::launch::async, [&] {
        return card.Sign(CKM_SHA256_RSA_PKCS, key.get(), qelstd::QelArray<unsigned char>{1, 2, 3}, nullptr);
    });
    TypePin(SoftHsm::kPin);
    ASSERT_EQ(signature.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // An RSA signature is as long as the modulus: 2048 / 8 = 256 bytes.
    EXPECT_EQ(signature.get().size(), 256u);

    // Cancelled: no PIN, and the login fails with the cancel.
    card.Logout();
    auto cancelled = std::async(std::launch::async, [&] { card.Login(CKU_USER); });
    wxModalWindow* dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    Key(dialog, WXK_ESCAPE);
    ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_THROW(cancelled.get(), QelCertMgrc::Exceptions::UserCancelled);
    EXPECT_TRUE(pin.IsCancelled());
}

TEST_F(Pkcs11LoginDialogs, PinChangeIsRefusedWithoutAPrompt)
{
    InstalledRecorder recorder;
    Pkcs11Pin pin;
    // The call runs on the test's own thread with nobody to answer a dialog, so the refusal must
    // come back at once. It counts as a cancel and leaves a line in the log.
    EXPECT_FALSE(pin.Show(1, 1));
    EXPECT_TRUE(pin.IsCancelled());
    EXPECT_EQ(OnGui(ShownDialog), nullptr);
    std::vector<std::wstring> texts = recorder.host.Texts();
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::wstring& t) {
                               return t.find(L"Pkcs11Pin:: This pin dialog is not ready for PIN change!") !=
                                      std::wstring::npos;
                           }),
              texts.end());
}

// A reader with a pad behind a module other than the authority's: the
// notice opens before the login and closes after it, even when it fails.
TEST_F(Pkcs11LoginDialogs, PinPadNoticeSurroundsAFailedLogin)
{
    // Loading the same path again through LoadModule gives the same library instance, so the
    // script filled in here is the one the card's calls meet.
    void* library = dlopen(QEL_FAKE_NOVENDOR, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    FakeScript* script = reinterpret_cast<FakeModule_ScriptFn>(dlsym(library, "FakeModule_Script"))();
    std::memset(script, 0, sizeof *script);
    std::strcpy(script->manufacturer, "Reader maker");
    std::strcpy(script->description, "Pad module");
    script->slotCount = 1;
    std::strcpy(script->slots[0].description, "Pad reader");
    std::strcpy(script->slots[0].label, "Pad token");
    // The flag says that the reader takes the PIN itself, so the login passes none, hence the
    // length 0 below. The forced result then makes that login fail.
    script->slots[0].extraTokenFlags = CKF_PROTECTED_AUTHENTICATION_PATH;
    script->forced[FAKE_LOGIN] = CKR_PIN_INCORRECT;
    {
        QelCertMgrc::ModuleList modules;
        modules.LoadModule(Wide(QEL_FAKE_NOVENDOR));
        Pkcs11Pin pin;
        Pkcs11PinPad pinPad;
        QelCertMgrc::Card card(modules.GetReaders(true, false).at(0), true, &pin, &pinPad);
        InstalledRecorder recorder;
        EXPECT_THROW(card.Login(CKU_USER), QelCertMgrc::Exceptions::NotAuthorized);
        EXPECT_EQ(script->lastLoginPinLength, 0u) << "the pad takes the PIN";
        std::vector<std::wstring> texts = recorder.host.Texts();
        // Captures texts by reference, so after texts is assigned again below it searches the new
        // lines; iterators found before that must not be used any more.
        auto line = [&](const wchar_t* text) {
            return std::find_if(texts.begin(), texts.end(),
                                [&](const std::wstring& t) { return t.find(text) != std::wstring::npos; });
        };
        ASSERT_NE(line(L"Opening dialog: YES"), texts.end());
        ASSERT_NE(line(L"Closing dialog: YES"), texts.end());
        // Iterators into one vector compare by position, so this proves that the opening was
        // logged before the closing.
        EXPECT_LT(line(L"Opening dialog: YES"), line(L"Closing dialog: YES"));
        EXPECT_TRUE(WaitUntil([] {
            return OnGui([] {
                return std::none_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                                    [](wxWindow* w) { return w->GetId() == 1122 && w->IsShown(); });
            });
        })) << "the notice is gone";

        // While shown, the notice is on the screen; disarmed, it is not shown.
        pinPad.Show(0, 1);
        const fs::path shot = Screenshots() / "pkcs11-pinpad-notice.png";
        EXPECT_TRUE(WaitUntil([&] { return TestSupport::WindowsTitled("Enter PIN") >= 1; }));
        EXPECT_TRUE(TestSupport::SaveScreenshot(shot.string()));
        pinPad.Hide();
        // Drops the YES lines, so what is found afterwards comes from the disarmed calls alone.
        recorder.host.Clear();
        pinPad.SetArmed(false);
        pinPad.Show(0, 1);
        pinPad.Hide();
        texts = recorder.host.Texts();
        EXPECT_NE(line(L"Opening dialog: NO"), texts.end());
        EXPECT_NE(line(L"Closing dialog: NO"), texts.end());
        EXPECT_NE(line(L"PinPadDialog is NOT ARMED!"), texts.end());
        {
            // The pad was disarmed above; the guard must leave it armed when its scope ends.
            Pkcs11PinPadArmGuard guard(&pinPad);
        }
        EXPECT_TRUE(pinPad.IsArmed());
    }
    // Comes after the block that holds the card and the module list, so the library and the script
    // inside it outlast both.
    dlclose(library);
}
