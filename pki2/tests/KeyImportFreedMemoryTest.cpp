// Imported private keys leave none of their secret numbers in memory given
// back, in a process that used OpenSSL before the library started (as a
// script host or a browser has): the library's wiping allocator is not in
// place then, so nothing may depend on it. A program of its own: its free()
// and operator delete search every block given back.
#include "pki2/IPrivateKey.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"
#include "pki2/KeyFlags.h"
#include "pki2/ProviderCSP.h"


#include <certmgr/ModuleList.h>
#include <library/CryptLibrary.h>
#include <testsupport/FreedMemoryWatch.h>
#include <testsupport/SecretForms.h>
#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace QelPKI2Lib;
using TestSupport::FreedMemoryWatch;
using TestSupport::Forms;
using TestSupport::ReadText;
using TestSupport::SecretForms;

namespace {

// OpenSSL is at work before the library: its allocator is taken.
const bool kOpenSslUsedFirst = [] {
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> number(BN_new(), BN_free);
    return number != nullptr;
}();

std::wstring Wide(const std::string& text) { return Utils::MultiByte2WideChar(text, "UTF-8"); }

class UserPin : public QelCertMgrc::PINDialog {
public:
    bool Show(int, int) override { return true; }
    std::wstring GetPIN() override { return L"1234"; }
    std::wstring GetNewPIN() override { return std::wstring(); }
};

class KeyImportFreedMemoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(kOpenSslUsedFirst);
        s_dir = new TestSupport::TempDir();
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        SoftHsm::InitToken("Freed Memory");
        // The library's start of OpenSSL: too late for its wiping allocator.
        ASSERT_TRUE(QelCrypt2Lib::InitializeLibrary(0));
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "rsa2048", "rsa"));
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "P-256", "ec"));
        // A key of its own for each import: no import sees another's bytes.
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "rsa2048", "other"));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "other.pem", "-traditional", "-out", "rsa1.pem"}));
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "P-256", "ec2"));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "ec2.pem", "-outform", "DER", "-out", "ec.der"}));
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "rsa2048", "csp"));
    }
    static void TearDownTestSuite()
    {
        QelCrypt2Lib::FinalizeLibrary();
        SoftHsm::Remove();
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Path(const std::string& name) { return (*s_dir) / name; }

    std::unique_ptr<ProviderPkcs11> Token()
    {
        auto provider = std::make_unique<ProviderPkcs11>(modules_, Wide(SoftHsm::kModule));
        for (std::unique_ptr<CardIdentifier>& card : provider->GetCards(IProvider::WString()))
            if (static_cast<Pkcs11CardIdentifier&>(*card).GetTokenLabel() == L"Freed Memory") {
                provider->SetCard(card);
                provider->GetCurrentCard().SetPINDialog(&pin_);
                return provider;
            }
        ADD_FAILURE() << "no token";
        return nullptr;
    }

    static TestSupport::TempDir* s_dir;
    QelCertMgrc::ModuleList modules_;
    UserPin pin_;
};

TestSupport::TempDir* KeyImportFreedMemoryTest::s_dir = nullptr;

TEST_F(KeyImportFreedMemoryTest, ImportsToATokenLeaveNoSecretBehind)
{
    std::unique_ptr<ProviderPkcs11> provider = Token();
    ASSERT_TRUE(provider);
    for (const char* file : {"rsa.pem", "rsa1.pem", "ec.pem"}) {
        SCOPED_TRACE(file);
        const std::string pem = ReadText(Path(file));
        const IProvider::Text text(pem.c_str());
        Forms forms = SecretForms(*s_dir, file);
        ASSERT_FALSE(forms.empty());
        std::shared_ptr<IPrivateKey> key;
        int left = 0;
        {
            FreedMemoryWatch watch(std::move(forms));
            key = provider->ImportKey(text, Wide(file), Sign);
            left = watch.LeftBehind();
        }
        ASSERT_TRUE(key);
        EXPECT_EQ(left, 0);
        key->DeleteKey();
    }
    // The same key as DER.
    const std::string der = ReadText(Path("ec.der"));
    const IPrivateKey::Bytes bytes(der.begin(), der.end());
    Forms forms = SecretForms(*s_dir, "ec2.pem");
    forms.pop_back(); // no PEM text here
    FreedMemoryWatch watch(std::move(forms));
    std::shared_ptr<IPrivateKey> key = provider->ImportKey(bytes, L"ec.der", Sign);
    EXPECT_EQ(watch.LeftBehind(), 0);
    ASSERT_TRUE(key);
}

TEST_F(KeyImportFreedMemoryTest, ImportToASoftwareCspLeavesNoSecretBehind)
{
    ProviderCSP provider(qelwin::PROV_RSA_AES, L"Microsoft Enhanced RSA and AES Cryptographic Provider");
    const std::string pem = ReadText(Path("csp.pem"));
    const IProvider::Text text(pem.c_str());
    Forms forms = SecretForms(*s_dir, "csp.pem");
    ASSERT_FALSE(forms.empty());
    FreedMemoryWatch watch(std::move(forms));
    EXPECT_TRUE(provider.ImportKey(text, L"csp import", Sign));
    EXPECT_EQ(watch.LeftBehind(), 0);
}

} // namespace
