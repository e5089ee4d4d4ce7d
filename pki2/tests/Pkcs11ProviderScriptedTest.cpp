// The PKCS#11 provider on the certificate manager's scripted module, for
// what no real token here shows: a full token, a "Gemalto PKCS11" module's
// card errors, the authority's vendor key flags and the Czech eID module's
// card names (that module has no peer on this system: only its name and
// token label are scripted).
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <certmgr/Exceptions.h>
#include <certmgr/ModuleList.h>
#include <fake/FakeModule.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

using namespace QelPKI2Lib;

namespace {

class FixedPin : public QelCertMgrc::PINDialog {
public:
    bool Show(int, int) override { return true; }
    std::wstring GetPIN() override { return L"1234"; }
    std::wstring GetNewPIN() override { return std::wstring(); }
};

void Add(FakeObject& object, CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length)
{
    FakeAttribute& attribute = object.attributes[object.count++];
    attribute.type = type;
    attribute.length = length;
    std::memcpy(attribute.value, value, length);
}
void AddULong(FakeObject& object, CK_ATTRIBUTE_TYPE type, CK_ULONG value) { Add(object, type, &value, sizeof value); }
void AddBool(FakeObject& object, CK_ATTRIBUTE_TYPE type, bool value)
{
    const CK_BBOOL b = value ? CK_TRUE : CK_FALSE;
    Add(object, type, &b, 1);
}

class ScriptedProvider : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = dlopen(QEL_FAKE_NOVENDOR, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        script_ = reinterpret_cast<FakeModule_ScriptFn>(dlsym(library_, "FakeModule_Script"))();
        std::memset(script_, 0, sizeof *script_);
        std::strcpy(script_->manufacturer, "Maker");
        script_->slotCount = 1;
        std::strcpy(script_->slots[0].description, "Scripted reader");
        std::strcpy(script_->slots[0].label, "Scripted token");
    }
    void TearDown() override
    {
        provider_.reset();
        if (library_ != nullptr)
            dlclose(library_);
    }
    // The provider of the module as scripted, on its only card.
    void Open(const char* description)
    {
        std::strcpy(script_->description, description);
        provider_ = std::make_unique<ProviderPkcs11>(modules_, Utils::MultiByte2WideChar(QEL_FAKE_NOVENDOR, "UTF-8"));
        std::vector<std::unique_ptr<CardIdentifier>> cards = provider_->GetCards(IProvider::WString());
        ASSERT_EQ(cards.size(), 1u);
        provider_->SetCard(cards[0]);
        provider_->GetCurrentCard().SetPINDialog(&pin_);
    }

    void* library_ = nullptr;
    FakeScript* script_ = nullptr;
    QelCertMgrc::ModuleList modules_;
    std::unique_ptr<ProviderPkcs11> provider_;
    FixedPin pin_;
};

} // namespace

TEST_F(ScriptedProvider, AFullTokenIsReportedAsSuch)
{
    const struct {
        const char* module;
        CK_RV result;
        int error; // 0: the module's own card error passes
        const wchar_t* text;
    } cases[] = {
        {"Any module", CKR_DEVICE_MEMORY, 229, nullptr},
        {"Gemalto PKCS11", CKR_GENERAL_ERROR, 229,
         L"Gemalto card throwed CardError exception. Possibly card is out of memory, rethrowing as cardOutOfMemory "
         L"exception. Original excetion: "},
        {"Any module", CKR_GENERAL_ERROR, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        provider_.reset();
        script_->forced[FAKE_GENERATE_KEY_PAIR] = c.result;
        Open(c.module);
        try {
            provider_->GenerateKeyRSA(2048, L"K", Sign, nullptr);
            ADD_FAILURE() << "generated on a full token";
        } catch (const QelPKI2Exception& e) {
            EXPECT_EQ(e.GetErrorNumber(), c.error);
            if (c.text != nullptr) {
                EXPECT_EQ(std::wstring(e.GetErrorMessage()).rfind(c.text, 0), 0u) << e.GetErrorMessage();
            }
        } catch (const QelCertMgrc::Exceptions::CardError& e) {
            EXPECT_EQ(c.error, 0);
            EXPECT_EQ(e.GetResultCode(), c.result);
        }
        EXPECT_GE(script_->calls[FAKE_LOGOUT], 1u) << "logged out after the failure";
    }

    // Importing a key or a root certificate onto it.
    script_->forced[FAKE_GENERATE_KEY_PAIR] = 0;
    script_->forced[FAKE_CREATE_OBJECT] = CKR_DEVICE_MEMORY;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    try {
        provider_->ImportKey(key, L"Imported", Sign);
        ADD_FAILURE() << "imported onto a full token";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 229);
    }
    EVP_PKEY_free(key);
}

TEST_F(ScriptedProvider, VendorFlagsChooseTheKey)
{
    // A plain signature key, then one of the qualified area.
    for (int qualified = 0; qualified < 2; ++qualified) {
        FakeObject& key = script_->objects[script_->objectCount++];
        AddULong(key, CKA_CLASS, CKO_PUBLIC_KEY);
        AddULong(key, CKA_KEY_TYPE, CKK_RSA);
        const char* label = qualified ? "Qualified" : "Plain";
        Add(key, CKA_LABEL, label, std::strlen(label));
        const unsigned char id = static_cast<unsigned char>(0x10 + qualified);
        Add(key, CKA_ID, &id, 1);
        AddBool(key, CKA_VERIFY, true);
        if (qualified)
            AddBool(key, 0x80000013UL, true);
    }
    Open("Qel Tarnel PKCS#11 Library");
    EXPECT_TRUE(provider_->IsTarnel());
    std::shared_ptr<IPrivateKey> qualified = provider_->GetKey(L"any", static_cast<int>(ESign));
    ASSERT_NE(qualified, nullptr);
    EXPECT_EQ(qualified->GetName(), L"Qualified");
    EXPECT_EQ(qualified->GetKeyID(), L"11");
    EXPECT_EQ(qualified->GetKeySpec(), static_cast<uint32_t>(ESign | Sign));
    EXPECT_EQ(provider_->GetKey(L"any", static_cast<int>(Sign_QELAPP)), nullptr);
    std::shared_ptr<IPrivateKey> plain = provider_->GetKey(L"any", static_cast<int>(Sign));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetName(), L"Plain");
    EXPECT_EQ(plain->GetKeySpec(), static_cast<uint32_t>(Sign));
}

TEST_F(ScriptedProvider, EidCardsAreNamedByTheirTokenLabel)
{
    std::strcpy(script_->slots[0].label, "eOP2v1 CZE 1234");
    Open("Czech eID v2.1 PKCS#11 library");
    std::vector<std::unique_ptr<CardIdentifier>> cards = provider_->GetCards(L"Scripted reader");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->GetCardName(), L"eOP2v1 CZE 1234");
    EXPECT_TRUE(cards[0]->IsEOP());
    EXPECT_TRUE(provider_->IsEOPCardAndProvider());
    EXPECT_FALSE(provider_->IsTarnel());
    std::ostringstream printed;
    ProviderPkcs11::PrintCardIdentifier(cards[0].get(), printed);
    EXPECT_EQ(printed.str(), std::string("Czech eID v2.1 PKCS#11 library:") + QEL_FAKE_NOVENDOR + ":" +
                                 std::to_string(static_cast<Pkcs11CardIdentifier&>(*cards[0]).GetSlotId()) + "\n");
}
