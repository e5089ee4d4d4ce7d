// The PKCS#11 store over a softhsm2 token through Debian's "pkcs11" engine:
// the token's certificate is listed, its key signs what `openssl dgst`
// verifies, and the engine's errors become the library's numbers.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "library/CryptEngines.h"
#include "library/CryptLibrary.h"
#include "library/Pkcs11Manager.h"
#include "library/X509Pkcs11Store.h"

#include <crypt2/CryptException.h>
#include <crypt2/CryptKey.h>

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include <openssl/engine.h>
#include <openssl/evp.h>

#include <fcntl.h>

#include <memory>

using namespace QelCrypt2Lib;
using namespace TestSupport;

namespace {

const wchar_t kModule[] = L"/usr/lib/softhsm/libsofthsm2.so";
const wchar_t kEngine[] = L"" QEL_PKCS11_ENGINE;

class X509Pkcs11StoreTest : public ::testing::Test {
protected:
    // Two tokens, each with a key and its certificate: the second one is
    // only ever logged into with a wrong PIN (the engine keeps a login it
    // made).
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        for (const std::string token : {"store", "pin"}) {
            SoftHsm::InitToken(token);
            ASSERT_TRUE(GenerateKey(*dir, "rsa2048", token + "-key"));
            ASSERT_TRUE(OpenSsl(*dir, {"req", "-new", "-x509", "-key", token + "-key.pem", "-subj", "/CN=" + token,
                                       "-days", "30", "-outform", "DER", "-out", token + ".der"}));
            ASSERT_TRUE(
                OpenSsl(*dir, {"pkey", "-in", token + "-key.pem", "-pubout", "-out", token + "-public.pem"}));
            for (const auto& object : {std::make_pair(token + "-key.pem", "privkey"),
                                       std::make_pair(token + ".der", "cert")}) {
                SpawnActions actions;
                actions.Open(1, *dir / "pkcs11-tool.log", O_WRONLY | O_CREAT | O_APPEND, 0600).Dup(1, 2);
                ASSERT_EQ(WaitExitStatus(Spawn({"pkcs11-tool", "--module", SoftHsm::kModule, "--token-label", token,
                                                "--login", "--pin", SoftHsm::kPin, "--write-object",
                                                *dir / object.first, "--type", object.second, "--id", "01a2",
                                                "--label", "signer"},
                                               actions)),
                          0);
            }
        }
    }
    static void TearDownTestSuite()
    {
        FinalizePkcs11();
        FinalizeLibrary();
        SoftHsm::Remove();
        dir.reset();
    }

    // The library and the module start once for the suite: Debian's engine
    // cannot be bound a second time in one process.
    void SetUp() override
    {
        ASSERT_TRUE(InitializeLibrary(1));
        ASSERT_TRUE(InitializePkcs11(kModule, kEngine));
    }

    static void SetEnginePin(const char* pin)
    {
        ENGINE* engine = GetPkcs11Engine();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(ENGINE_ctrl_cmd_string(engine, "PIN", pin, 0), 1);
        ReleaseEngine(engine);
    }

    static X509Certificate TokenCertificate(const std::string& token = "store")
    {
        const Bytes der = ReadFileBytes(*dir / (token + ".der"));
        return X509Certificate(der.data(), static_cast<int>(der.size()));
    }

    static std::unique_ptr<TempDir> dir;
};

std::unique_ptr<TempDir> X509Pkcs11StoreTest::dir;

TEST_F(X509Pkcs11StoreTest, TokenCertificateIsListedAndItsKeySigns)
{
    X509Pkcs11Store store;
    ASSERT_TRUE(store.Open());
    const auto certificates = store.GetCertificates();
    ASSERT_EQ(certificates.size(), 2u);
    size_t listed = 0;
    for (const X509Certificate& listedCert : certificates) {
        listed += listedCert.Equals(TokenCertificate()) || listedCert.Equals(TokenCertificate("pin")) ? 1 : 0;
        EXPECT_EQ(listedCert.GetPrivateKey(), nullptr);
    }
    EXPECT_EQ(listed, 2u);

    X509Certificate withoutKey = TokenCertificate();
    EXPECT_TRUE(store.FindCertificate(withoutKey, false));
    EXPECT_EQ(withoutKey.GetPrivateKey(), nullptr);

    SetEnginePin(SoftHsm::kPin);
    X509Certificate cert = TokenCertificate();
    ASSERT_TRUE(store.FindCertificate(cert, true));
    ASSERT_NE(cert.GetPrivateKey(), nullptr);
    const std::string data = "signed on the token";
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    Bytes signature(256);
    size_t length = signature.size();
    ASSERT_EQ(EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, cert.GetPrivateKey()->GetEvpPkey()), 1);
    ASSERT_EQ(EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const unsigned char*>(data.data()),
                             data.size()),
              1);
    EVP_MD_CTX_free(context);
    signature.resize(length);
    WriteFile(*dir / "data.sig", signature);
    WriteText(*dir / "data.txt", data);
    EXPECT_TRUE(OpenSsl(*dir, {"dgst", "-sha256", "-verify", "store-public.pem", "-signature", "data.sig", "data.txt"}));
    cert = X509Certificate();
    store.Logout();
}

TEST_F(X509Pkcs11StoreTest, WrongPinAtTheEngineIs130)
{
    X509Pkcs11Store store;
    ASSERT_TRUE(store.Open());
    SetEnginePin("9999");
    X509Certificate cert = TokenCertificate("pin");
    try {
        store.FindCertificate(cert, true);
        FAIL() << "the key loaded with a wrong PIN";
    } catch (const CryptException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 130);
    }
    EXPECT_EQ(cert.GetPrivateKey(), nullptr);
}

TEST(X509Pkcs11StoreWithoutModule, NothingIsTouched)
{
    ASSERT_FALSE(Pkcs11Manager::GetInstance().HasModule());
    X509Pkcs11Store store;
    EXPECT_FALSE(store.Open());
    EXPECT_TRUE(store.GetCertificates().empty());
    X509Certificate cert;
    EXPECT_FALSE(store.FindCertificate(cert, true));
}

TEST(X509Pkcs11StoreKeys, IdentifierAndErrorNumbers)
{
    EXPECT_EQ(X509Pkcs11Store::KeyIdentifier(10, {0x01, 0xA2}), "slot_10-id_01a2");
    EXPECT_EQ(X509Pkcs11Store::KeyIdentifier(389109585, {0xFF}), "slot_389109585-id_ff");
    const struct {
        unsigned long error;
        int number;
    } kCases[] = {{0x80005050, 128}, {0x80005006, 128}, {0x800050A0, 130}, {0x25066067, 130}, {0x120000A0, 130},
                  {0x800050A4, 129}, {0x120000A4, 129}, {0x26096080, 128}, {0x120000E0, 127}, {0x12000001, 107},
                  {0, 107}};
    for (const auto& c : kCases)
        EXPECT_EQ(X509Pkcs11Store::ErrorNumberOf(c.error), c.number) << std::hex << c.error;
}

} // namespace
