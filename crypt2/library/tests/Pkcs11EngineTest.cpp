// The crypto library over a softhsm2 token through Debian's "pkcs11" engine:
// a key imported with pkcs11-tool signs a CMS and a CAdES-BES that `openssl
// cms -verify` accepts, and the PKCS#11 start works again after its stop,
// over another module.
#include "library/CryptEngines.h"
#include "library/CryptLibrary.h"
#include "library/Pkcs11Manager.h"

#include <cms/SignedCades.h>
#include <cms/SignedCms.h>
#include <crypt2/CryptKey.h>
#include <crypt2/SignerCms.h>
#include <crypt2/X509Certificate.h>

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace QelCrypt2Lib;
using namespace TestSupport;

namespace {

const wchar_t kModule[] = L"/usr/lib/softhsm/libsofthsm2.so";
const wchar_t kEngine[] = L"" QEL_PKCS11_ENGINE;
const char kKeyUri[] = "pkcs11:token=engine;object=signkey;type=private?pin-value=1234";

class Pkcs11EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SoftHsm::InitToken("engine");
        ASSERT_TRUE(GenerateKey(*dir, "rsa2048", "key"));
        ASSERT_TRUE(OpenSsl(*dir, {"req", "-new", "-x509", "-key", "key.pem", "-subj", "/CN=Engine Signer", "-days",
                                   "30", "-out", "cert.pem"}));
        SpawnActions actions;
        actions.Open(1, *dir / "pkcs11-tool.log", O_WRONLY | O_CREAT | O_APPEND, 0600).Dup(1, 2);
        ASSERT_EQ(WaitExitStatus(Spawn({"pkcs11-tool", "--module", SoftHsm::kModule, "--token-label", "engine",
                                        "--login", "--pin", SoftHsm::kPin, "--write-object", *dir / "key.pem",
                                        "--type", "privkey", "--id", "01", "--label", "signkey"},
                                       actions)),
                  0)
            << std::ifstream(*dir / "pkcs11-tool.log").rdbuf();
    }
    static void TearDownTestSuite() { SoftHsm::Remove(); }

    void SetUp() override { ASSERT_TRUE(InitializeLibrary(1)); }
    void TearDown() override
    {
        FinalizePkcs11();
        FinalizeLibrary();
    }

    // A CMS (a CAdES-BES when asked) over `content` signed with the
    // token's key, or empty.
    static ByteArray SignThroughEngine(const std::string& content, bool cades = false)
    {
        ENGINE* engine = GetPkcs11Engine();
        EXPECT_NE(engine, nullptr);
        EVP_PKEY* pkey = nullptr;
        {
            KeyLoadingLock lock;
            pkey = LoadEnginePrivateKey(lock, engine, kKeyUri);
        }
        ReleaseEngine(engine);
        EXPECT_NE(pkey, nullptr);
        if (pkey == nullptr)
            return {};
        std::unique_ptr<CryptKey> key(CryptKey::FromEvpPkey(pkey));
        EVP_PKEY_free(pkey);
        const Bytes pem = ReadFileBytes(*dir / "cert.pem");
        X509Certificate cert(std::string(pem.begin(), pem.end()).c_str());
        cert.SetPrivateKey(key.get());

        SignerCades signer(cert);
        signer.SetCertificateOption(1);
        signer.SetAttributeProperties(1);
        signer.SetHashAlgorithm(3);
        if (cades) {
            SignedCades message(ByteArray(content.begin(), content.end()));
            message.Sign(signer, 1, false);
            return message.Encode();
        }
        SignedCms cms(ByteArray(content.begin(), content.end()));
        cms.Sign(signer, 1, false);
        return cms.Encode();
    }

    // `openssl cms -verify` of the message gives `content` back.
    static void ExpectOpensslVerifies(const ByteArray& message, const std::string& name, const std::string& content)
    {
        ASSERT_FALSE(message.empty());
        WriteFile(*dir / (name + ".der"), Bytes(message.begin(), message.end()));
        EXPECT_TRUE(OpenSsl(*dir, {"cms", "-verify", "-inform", "DER", "-in", name + ".der", "-CAfile", "cert.pem",
                                   "-purpose", "any", "-out", name + ".txt"}));
        const Bytes verified = ReadFileBytes(*dir / (name + ".txt"));
        EXPECT_EQ(std::string(verified.begin(), verified.end()), content);
    }

    static std::unique_ptr<TempDir> dir;
};

std::unique_ptr<TempDir> Pkcs11EngineTest::dir = std::make_unique<TempDir>();

TEST_F(Pkcs11EngineTest, CmsSignedThroughTheEngineVerifiesWithOpenssl)
{
    ASSERT_TRUE(InitializePkcs11(kModule, kEngine));
    EXPECT_TRUE(Pkcs11Manager::GetInstance().HasModule());
    ExpectOpensslVerifies(SignThroughEngine("signed on the token"), "signed", "signed on the token");
}

TEST_F(Pkcs11EngineTest, CadesBesSignedThroughTheEngineVerifiesWithOpenssl)
{
    ASSERT_TRUE(InitializePkcs11(kModule, kEngine));
    const ByteArray message = SignThroughEngine("CAdES on the token", true);
    ExpectOpensslVerifies(message, "cades", "CAdES on the token");
    // Read back, it is a CAdES-BES with its signing-certificate attribute.
    SignedCades decoded;
    decoded.Decode(message);
    ASSERT_EQ(decoded.GetSignerCount(), 1u);
    EXPECT_EQ(decoded.GetSigner(0)->GetCadesLevel(), 1);
    EXPECT_EQ(decoded.GetSigner(0)->GetSigningCertificate().GetCertificateIdentifiers().size(), 1u);
}

// The engine, once loaded, stays for the rest of the process; a stop lets
// go of the module and the next start gives the engine the new one.
TEST_F(Pkcs11EngineTest, StartAfterAStopThatFollowedASignatureSignsOverTheNewModule)
{
    ASSERT_TRUE(InitializePkcs11(kModule, kEngine));
    // A module held already: the arguments are not looked at.
    EXPECT_TRUE(InitializePkcs11(L"/nonexistent/module.so", nullptr));
    ASSERT_FALSE(SignThroughEngine("first start").empty());
    ASSERT_TRUE(FinalizePkcs11());
    EXPECT_FALSE(Pkcs11Manager::GetInstance().HasModule());
    EXPECT_TRUE(IsEngineRegistered("pkcs11"));

    // Another module file: a copy of softhsm2's under a path of its own.
    const std::string copy = *dir / "libsofthsm2-copy.so";
    WriteFile(copy, ReadFileBytes(SoftHsm::kModule));
    const std::wstring copyPath(copy.begin(), copy.end());
    ASSERT_TRUE(InitializePkcs11(copyPath.c_str(), kEngine));
    ExpectOpensslVerifies(SignThroughEngine("second start"), "second", "second start");
    // Stopped and started again without an engine path, the module alone.
    ASSERT_TRUE(FinalizePkcs11());
    ASSERT_TRUE(InitializePkcs11(kModule, nullptr));
    EXPECT_TRUE(Pkcs11Manager::GetInstance().HasModule());
}

TEST_F(Pkcs11EngineTest, FailedStartsLeaveNoModule)
{
    EXPECT_FALSE(InitializePkcs11(nullptr, kEngine));
    EXPECT_FALSE(InitializePkcs11(L"/nonexistent/module.so", kEngine));
    EXPECT_FALSE(Pkcs11Manager::GetInstance().HasModule());
    // Without an engine path only the module is loaded.
    ASSERT_TRUE(InitializePkcs11(kModule, nullptr));
    EXPECT_TRUE(Pkcs11Manager::GetInstance().HasModule());
    EXPECT_TRUE(FinalizePkcs11());
    EXPECT_FALSE(Pkcs11Manager::GetInstance().HasModule());
}

TEST_F(Pkcs11EngineTest, KeyStoreEnginesThatDoNotExistAreRefused)
{
    KeyLoadingLock lock;
    // CryptoAPI providers have no engine here ("capi"); key storage
    // providers have the library's own "cng".
    EXPECT_FALSE(SetKeyProvider(lock, L"Microsoft Enhanced Cryptographic Provider v1.0", 1, 1));
    EXPECT_TRUE(SetKeyProvider(lock, L"Microsoft Software Key Storage Provider", 0, 1));
    ENGINE* engine = GetKeyEngine(lock);
    EXPECT_NE(engine, nullptr);
    ReleaseEngine(engine);
    EXPECT_FALSE(LoadDynamicEngine(nullptr, "x.so", "m.so"));
}

// What only a process in which the engine was never loaded shows: the
// statement runs in a process of its own (the program started again).
class Pkcs11EngineNewProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits with 0 when every check holds, else names the first that failed.
#define QEL_EXIT_UNLESS(condition)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "failed: %s\n", #condition);                                                         \
            std::_Exit(1);                                                                                             \
        }                                                                                                              \
    } while (false)

TEST_F(Pkcs11EngineNewProcess, EngineThatDoesNotLoadLeavesNoModuleAndNoEngine)
{
    EXPECT_EXIT(
        {
            QEL_EXIT_UNLESS(!SoftHsm::Folder().empty());
            QEL_EXIT_UNLESS(InitializeLibrary(1));
            QEL_EXIT_UNLESS(!IsEngineRegistered("pkcs11"));
            // The module loads, the engine library does not: the module goes
            // again.
            QEL_EXIT_UNLESS(!InitializePkcs11(kModule, L"/nonexistent/engine.so"));
            QEL_EXIT_UNLESS(!Pkcs11Manager::GetInstance().HasModule());
            QEL_EXIT_UNLESS(!IsEngineRegistered("pkcs11"));
            // Without an engine path no engine is registered.
            QEL_EXIT_UNLESS(InitializePkcs11(kModule, nullptr));
            QEL_EXIT_UNLESS(!IsEngineRegistered("pkcs11"));
            QEL_EXIT_UNLESS(FinalizePkcs11());
            QEL_EXIT_UNLESS(!UnregisterPkcs11Engine());
            FinalizeLibrary();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

#undef QEL_EXIT_UNLESS

} // namespace
