// The module's own dialogs of key-pair generation, with the module loaded
// as PKCS#11 applications load it, against a private pcscd with simulated
// Starcos 3.7 cards (reader 1: in use, reader 2: every qualified key slot
// taken) on a private X server: the key-type choice for an open signing key
// and the notice of a card without a free qualified key slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "ModuleUnderTest.h"
#include "testsupport/CardManagerStandIn.h"
#include "testsupport/ModuleDialogs.h"
#include "testsupport/Xvfb.h"
#include "testsupport/ScreenshotFolder.h"

using p11test::Env;
using TestSupport::ShownDialog;

namespace {

p11test::Module g_module;
[[maybe_unused]] auto* const g_display = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

constexpr CK_ATTRIBUTE_TYPE kEsign = 0x80000013UL;

// A template whose values it owns.
struct Template {
    std::vector<CK_ATTRIBUTE_TYPE> types;
    std::vector<std::vector<uint8_t>> values;
    std::vector<CK_ATTRIBUTE> attributes;

    Template& Ulong(CK_ATTRIBUTE_TYPE type, CK_ULONG value)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        return Add(type, std::vector<uint8_t>(bytes, bytes + sizeof value));
    }
    Template& Bool(CK_ATTRIBUTE_TYPE type, bool value) { return Add(type, {static_cast<uint8_t>(value)}); }
    Template& Add(CK_ATTRIBUTE_TYPE type, std::vector<uint8_t> value)
    {
        types.push_back(type);
        values.push_back(std::move(value));
        attributes.clear();
        for (size_t i = 0; i < types.size(); ++i)
            attributes.push_back({types[i], values[i].data(), values[i].size()});
        return *this;
    }
};

// A signing key pair's templates; qualified ones carry CKA_ESIGN.
Template PublicKey(bool esign)
{
    Template t;
    t.Ulong(CKA_CLASS, CKO_PUBLIC_KEY).Ulong(CKA_MODULUS_BITS, 2048).Bool(CKA_VERIFY, true);
    if (esign)
        t.Bool(kEsign, true);
    return t;
}
Template PrivateKey(bool esign)
{
    Template t;
    t.Ulong(CKA_CLASS, CKO_PRIVATE_KEY).Bool(CKA_TOKEN, true).Bool(CKA_SIGN, true);
    if (esign)
        t.Bool(kEsign, true);
    return t;
}

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (g_module.handle == nullptr) {
            ASSERT_EQ(g_module.Load("", "LangID=1033\n", QEL_CARDDLG_TEXTS), "");
        }
    }
    void SetUp() override { ASSERT_EQ(f()->C_Initialize(nullptr), static_cast<CK_RV>(CKR_OK)); }
    void TearDown() override { f()->C_Finalize(nullptr); }

    static CK_FUNCTION_LIST_PTR f() { return g_module.f; }
    static std::string Reader(int n) { return Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00"; }

    // A read-write session on reader n's token with the user logged in.
    static CK_SESSION_HANDLE UserSession(int n)
    {
        CK_SESSION_HANDLE session = 0;
        EXPECT_EQ(f()->C_OpenSession(p11test::SlotOf(f(), Reader(n)), CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr,
                                     nullptr, &session),
                  static_cast<CK_RV>(CKR_OK));
        CK_UTF8CHAR pin[] = "123456";
        EXPECT_EQ(f()->C_Login(session, CKU_USER, pin, 6), static_cast<CK_RV>(CKR_OK));
        return session;
    }

    struct Generated {
        CK_RV rv = CKR_GENERAL_ERROR;
        CK_OBJECT_HANDLE publicKey = 0, privateKey = 0;
    };
    // A key-pair generation on a thread of its own: it waits for the
    // dialogs the test answers.
    static std::future<Generated> Generate(CK_SESSION_HANDLE session, bool esign)
    {
        return std::async(std::launch::async, [session, esign] {
            Template publicKey = PublicKey(esign), privateKey = PrivateKey(esign);
            CK_MECHANISM mechanism{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
            Generated made;
            made.rv = f()->C_GenerateKeyPair(session, &mechanism, publicKey.attributes.data(),
                                             publicKey.attributes.size(), privateKey.attributes.data(),
                                             privateKey.attributes.size(), &made.publicKey, &made.privateKey);
            return made;
        });
    }

    // The next dialog of a generation still under way; the card work before
    // it may take longer than one wait for a window (none when the call
    // ended without one).
    static ShownDialog NextDialog(std::future<Generated>& call)
    {
        for (int wait = 0; wait < 6; ++wait) {
            const ShownDialog shown = TestSupport::WaitForDialog();
            if (shown.kind != ShownDialog::None ||
                call.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                return shown;
        }
        return ShownDialog();
    }

    // The result of a generation once its dialogs are answered; one still
    // pending after a generous while fails.
    static Generated Finish(std::future<Generated>& call)
    {
        if (call.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            ADD_FAILURE() << "the generation did not end";
            TestSupport::Cancel(TestSupport::WaitForDialog());
        }
        return call.get();
    }

    static std::filesystem::path Screenshots()
    {
        return TestSupport::ScreenshotFolder(std::filesystem::path(QEL_BINARY_DIR) / "pkcs11" / "screenshots");
    }
};

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TEST_F(DialogTest, TheKeyTypeChoiceDecidesAnOpenSigningKey)
{
    const CK_SESSION_HANDLE session = UserSession(1);
    std::future<Generated> call = Generate(session, false);
    ShownDialog choice = NextDialog(call);
    if (choice.kind != ShownDialog::ChoiceDialog) {
        ADD_FAILURE() << "no key-type choice";
        Finish(call);
        return;
    }
    EXPECT_EQ(choice.title, "Choose the type of certificate for the new key");
    EXPECT_EQ(choice.text, "Choose the type of certificate for the new key");
    EXPECT_EQ(choice.choices, (std::vector<std::string>{"Qualified certificate", "Commercial certificate"}));
    EXPECT_TRUE(TestSupport::Screenshot(choice, (Screenshots() / "pkcs11-key-type.png").string()));
    TestSupport::Cancel(choice);
    EXPECT_EQ(Finish(call).rv, static_cast<CK_RV>(CKR_FUNCTION_CANCELED)) << "nothing made";

    // A commercial key: not in the qualified area.
    call = Generate(session, false);
    choice = NextDialog(call);
    if (choice.kind != ShownDialog::ChoiceDialog) {
        ADD_FAILURE() << "no key-type choice";
        Finish(call);
        return;
    }
    TestSupport::Choose(choice, 1);
    const Generated made = Finish(call);
    ASSERT_EQ(made.rv, static_cast<CK_RV>(CKR_OK));
    CK_BBOOL esign = CK_TRUE;
    CK_ATTRIBUTE attribute{kEsign, &esign, sizeof esign};
    EXPECT_EQ(f()->C_GetAttributeValue(session, made.privateKey, &attribute, 1), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(esign, CK_FALSE);
    // The card as it was for the tests after this one.
    EXPECT_EQ(f()->C_DestroyObject(session, made.privateKey), static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(f()->C_DestroyObject(session, made.publicKey), static_cast<CK_RV>(CKR_OK));
}

TEST_F(DialogTest, ACardWithoutAFreeQualifiedSlotOffersTheCardManager)
{
    TestSupport::CardManagerStandIn manager(g_module.folder + "/cardmanager");
    struct Registration {
        ~Registration() { TestSupport::CardManagerStandIn::Unregister(); }
    } registration;
    ASSERT_TRUE(TestSupport::CardManagerStandIn::Register(manager.Folder()));
    const CK_SESSION_HANDLE session = UserSession(2);
    std::future<Generated> call = Generate(session, true);
    const ShownDialog notice = NextDialog(call);
    if (notice.kind != ShownDialog::ActionDialog) {
        ADD_FAILURE() << "no notice";
        Finish(call);
        return;
    }
    EXPECT_EQ(notice.title, "No free qualified key slot");
    EXPECT_EQ(notice.text, "All key slots for qualified certificates on this card are occupied. Remove a qualified "
                           "certificate you no longer need in the card manager.");
    EXPECT_TRUE(Contains(notice.buttons, "Open the card manager"));
    EXPECT_TRUE(TestSupport::Screenshot(notice, (Screenshots() / "pkcs11-no-esign-slots.png").string()));
    TestSupport::Click(notice, "Open the card manager");
    EXPECT_EQ(Finish(call).rv, static_cast<CK_RV>(CKR_DEVICE_MEMORY));
    // The card manager's certificate-removal wizard for this reader.
    EXPECT_EQ(manager.ArgumentsSeen(), "--CertDelWizard\n" + Reader(2) + "\n");
}
