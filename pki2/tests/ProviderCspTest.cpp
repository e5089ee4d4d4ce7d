// The CryptoAPI provider on the stand-in's software CSPs, checked with
// openssl; the maker's older CSP, which has no Linux peer, on the
// stand-in's scripted CSP answering its version and vendor parameters.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "BareProvider.h"
#include "KeyOutlivesProvider.h"

#include "pki2/CSPApi.h"
#include "pki2/GlobalOpts.h"
#include "pki2/ICertStore.h"
#include "pki2/IPrivateKey.h"
#include "pki2/KeyFlags.h"
#include "pki2/ProviderCSP.h"
#include "pki2/SystemStoreWindows.h"

#include <platform/CryptoApiProvider.h>
#include <platform/CryptoApiScripted.h>
#include <platform/CertStore.h>
#include <platform/CryptoApiStore.h>
#include <platform/TextConv.h>
#include <testsupport/FreedMemoryWatch.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace QelPKI2Lib;
using qelwin::DWORD;
using WString = IProvider::WString;

namespace {

// The card administration test builds its expected messages from this same constant, so the
// provider under test and the texts cannot drift apart.
const wchar_t kAesCsp[] = L"Microsoft Enhanced RSA and AES Cryptographic Provider";

// A file that cannot be opened gives an empty string and no error, so a caller has to check that
// the text holds what it expects.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines from "modulus:" up to the private exponent of `openssl pkey -text`.
std::string PublicPart(const std::string& text)
{
    // The slice takes in the modulus and the public exponent, which openssl prints before the
    // private exponent. If either label is absent the result is empty, and two such results
    // compare equal, so a caller must also test for emptiness.
    const size_t from = text.find("modulus:");
    const size_t to = text.find("privateExponent:");
    return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
}

// A key folder of its own in a private data folder, made once.
class ProviderCspTest : public ::testing::Test {
protected:
    // gtest calls this once per suite. TarnelProviderTest inherits it, so that suite gets a folder
    // and keys of its own after the first suite's teardown has deleted s_dir.
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        // The variable has to be set before a provider is made. That order holds because
        // m_provider is a member of the fixture, and fixtures are constructed after the suite's
        // setup. The containers then appear as files under qel-keys, where the tests look at them
        // directly.
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoExportKeyQuestion;
        // The public exponent is 3 rather than openssl's default 65537, so an import that fell
        // back to the usual exponent would show in KeyWithExponentThreeIsTheOneOpensslMade.
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024",
                                                  "-pkeyopt", "rsa_keygen_pubexp:3", "-out", "e3.pem"}));
        // This key serves just the refusal of elliptic curve imports.
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"genpkey", "-algorithm", "EC", "-pkeyopt",
                                                  "ec_paramgen_curve:P-256", "-out", "ec.pem"}));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Path(const std::string& name) { return (*s_dir) / name; }
    static IProvider::Text Pem(const std::string& name)
    {
        const std::string text = ReadText(Path(name));
        return IProvider::Text(text.begin(), text.end());
    }
    // Empties the key folder after each test, so that a container name can be used again and a
    // check that a file is absent is not misled by an earlier test. Failed removals are ignored,
    // but the iterator itself throws if the folder is gone.
    void TearDown() override
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(Path("qel-keys")))
            std::filesystem::remove(entry.path(), ignored);
    }

    static TestSupport::TempDir* s_dir;
    // Constructed with the fixture, before SetUp runs. In TarnelProviderTest it therefore exists
    // before the scripted CSP is installed, and it stays on the software CSP as the provider to
    // compare with.
    ProviderCSP m_provider{qelwin::PROV_RSA_AES, kAesCsp};
};

TestSupport::TempDir* ProviderCspTest::s_dir = nullptr;

TEST_F(ProviderCspTest, SoftwareCspsLoadInNameOrder)
{
    std::vector<std::shared_ptr<IProvider>> providers;
    ProviderCSP::LoadProviders(providers);
    ASSERT_EQ(providers.size(), 4u);
    // Starts at 1 because each name is compared with the one before it: four providers give three
    // comparisons. The strict less-than also rules out two providers of the same name.
    for (size_t i = 1; i < providers.size(); ++i)
        EXPECT_LT(providers[i - 1]->GetProviderName(), providers[i]->GetProviderName());
    for (const auto& provider : providers)
        EXPECT_TRUE(provider->GetProviderType() == IProvider::CspRsaFull ||
                    provider->GetProviderType() == IProvider::CspRsaAes);
    EXPECT_EQ(m_provider.GetProviderType(), IProvider::CspRsaAes);
    EXPECT_EQ(m_provider.GetVersion(), L"2.0");
}

TEST_F(ProviderCspTest, AlgorithmListsCarryTheirOids)
{
    const std::vector<AlgInfo> hashes = m_provider.GetSupportedHashAlgorithms();
    const auto sha256 = std::find_if(hashes.begin(), hashes.end(),
                                     [](const AlgInfo& a) { return a.oid == "2.16.840.1.101.3.4.2.1"; });
    // Guards the dereference below, since find_if returns end() when no hash has the OID.
    ASSERT_NE(sha256, hashes.end());
    EXPECT_EQ(sha256->type, AlgTypeHash);
    for (const AlgInfo& key : m_provider.GetSupportedKeys())
        EXPECT_EQ(key.type, AlgTypeKey);
    for (const AlgInfo& signature : m_provider.GetSupportedSignAlgorithms())
        EXPECT_EQ(signature.type, AlgTypeSignature);
}

TEST_F(ProviderCspTest, KeyWithExponentThreeIsTheOneOpensslMade)
{
    // The container name is also the file name under qel-keys, which is how openssl can read the
    // imported key in the next step without the provider's help.
    std::shared_ptr<IPrivateKey> key = m_provider.ImportKey(Pem("e3.pem"), L"e3", Sign);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetKeySize(), 1024);
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "qel-keys/e3", "-noout", "-text", "-out", "e3.txt"}));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "e3.pem", "-noout", "-text", "-out", "e3-orig.txt"}));
    const std::string imported = ReadText(Path("e3.txt"));
    EXPECT_NE(imported.find("publicExponent: 3 (0x3)"), std::string::npos) << imported;
    // Without this check two outputs lacking the labels would give two empty strings, and the
    // comparison after it would pass.
    EXPECT_FALSE(PublicPart(imported).empty());
    EXPECT_EQ(PublicPart(imported), PublicPart(ReadText(Path("e3-orig.txt"))));
    // The provider opens it again by name.
    EXPECT_TRUE(m_provider.GetKey(L"e3", qelwin::AT_SIGNATURE));
    // An unknown container is answered with a null pointer; an exception would fail the test here.
    EXPECT_FALSE(m_provider.GetKey(L"no such container", qelwin::AT_SIGNATURE));
}

TEST_F(ProviderCspTest, KeyOutlivingItsProviderAnswers102)
{
    // The helper is given a way to make a provider instead of m_provider, because the fixture's
    // own provider lives until the end of the test and no key taken here could outlive it. The
    // lambda needs no captures, as kAesCsp is at namespace scope.
    PKI2Test::ExpectKeyOutlivingItsProviderAnswers102(
        [] { return std::make_unique<ProviderCSP>(qelwin::PROV_RSA_AES, kAesCsp); }, L"orphan",
        static_cast<int>(qelwin::AT_SIGNATURE));
}

TEST_F(ProviderCspTest, ReleaseWaitsForAKeysCallOnAnotherThread)
{
    PKI2Test::ExpectReleaseWaitsForAKeysCall([] { return std::make_unique<ProviderCSP>(qelwin::PROV_RSA_AES, kAesCsp); });
}

TEST_F(ProviderCspTest, EccIsRefusedWith102)
{
    // Generation and import share the number 102, so only the message tells which of the two paths
    // refused.
    const QelPKI2Exception generated = Caught([&] { m_provider.GenerateKeyECC("1.2.840.10045.3.1.7", L"ec", Sign, nullptr); });
    EXPECT_EQ(generated.GetErrorNumber(), 102);
    EXPECT_EQ(generated.GetErrorMessage(), L"Provider doesn't support ECC algorithm!");
    const QelPKI2Exception imported = Caught([&] { m_provider.ImportKey(Pem("ec.pem"), L"ec", Sign); });
    EXPECT_EQ(imported.GetErrorNumber(), 102);
    EXPECT_EQ(imported.GetErrorMessage(), L"Provider doesn't support ECC keys!");
    // The refusal must come before a container is created, or a failed call would leave an empty
    // one behind under the requested name.
    EXPECT_FALSE(std::filesystem::exists(Path("qel-keys/ec")));
}

TEST_F(ProviderCspTest, OnlyAnEmptyContainerIsDeleted)
{
    // The returned key is dropped at the end of this statement. What makes the container count as
    // full is the stored key, not an open key object.
    ASSERT_TRUE(m_provider.GenerateKeyRSA(1024, L"full", Sign, nullptr));
    const QelPKI2Exception full = Caught([&] { m_provider.DeleteEmptyContainer(L"full"); });
    EXPECT_EQ(full.GetErrorNumber(), 227);
    EXPECT_EQ(full.GetErrorMessage(), L"Container \"full\" is not empty!");
    EXPECT_TRUE(std::filesystem::exists(Path("qel-keys/full")));

    qelwin::HCRYPTPROV context = 0;
    // Made through the CryptoAPI directly, because CRYPT_NEWKEYSET creates the container without
    // putting a key in it, while GenerateKeyRSA would fill it.
    ASSERT_TRUE(qelwin::CryptAcquireContextA(&context, "empty", nullptr, qelwin::PROV_RSA_AES, qelwin::CRYPT_NEWKEYSET));
    // The context is released first, so the deletion that follows does not meet a container this
    // test still holds open.
    qelwin::CryptReleaseContext(context, 0);
    m_provider.DeleteEmptyContainer(L"empty");
    EXPECT_FALSE(std::filesystem::exists(Path("qel-keys/empty")));
}

TEST_F(ProviderCspTest, KeyFlagsGiveGenerationFlags)
{
    EXPECT_EQ(ProviderCSP::GetKeyGenFlags(Exportable), qelwin::CRYPT_EXPORTABLE);
    EXPECT_EQ(ProviderCSP::GetKeyGenFlags(UserProtected), qelwin::CRYPT_USER_PROTECTED);
    // Sign and ESign add no bits of their own: the result is the protection flag alone. With usage
    // flags only, as in the next check, the result is 0.
    EXPECT_EQ(ProviderCSP::GetKeyGenFlags(ProtectionHigh | Sign | ESign), qelwin::CRYPT_FORCE_KEY_PROTECTION_HIGH);
    EXPECT_EQ(ProviderCSP::GetKeyGenFlags(Sign | SignDecrypt), 0u);
}

TEST_F(ProviderCspTest, SoftwareCspFallsBackToMyAndCa)
{
    // The user's stores exist.
    for (const char16_t* name : {u"MY", u"CA"}) {
        // The handle is closed again at once; opening is done just so that the provider finds both
        // stores when it looks for them.
        qelwin::HCERTSTORE made = qelwin::CertOpenStore(qelwin::CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                                         qelwin::CERT_SYSTEM_STORE_CURRENT_USER, name);
        ASSERT_NE(made, nullptr);
        qelwin::CertCloseStore(made, 0);
    }
    std::unique_ptr<ICertStore> user = m_provider.GetUserCertStore();
    // dynamic_cast gives null both for a null store and for a store of another class, so the one
    // assertion below covers both.
    auto* my = dynamic_cast<SystemStoreWindows*>(user.get());
    ASSERT_NE(my, nullptr);
    EXPECT_FALSE(my->IsReadOnly());
    std::unique_ptr<ICertStore> root = m_provider.GetRootCertStore();
    auto* ca = dynamic_cast<SystemStoreWindows*>(root.get());
    ASSERT_NE(ca, nullptr);
    // The two fallbacks differ in access: the user store may be written to, the root store is
    // opened for reading.
    EXPECT_TRUE(ca->IsReadOnly());
}

TEST_F(ProviderCspTest, CardAdministrationIsRefusedOnASoftwareCsp)
{
    // The common end of the messages. For the first case the whole text is "Importing root
    // certificate is not supported for provider 'Microsoft Enhanced RSA and AES Cryptographic
    // Provider'!".
    const std::wstring tail = L" is not supported for provider '" + std::wstring(kAesCsp) + L"'!";
    const struct {
        std::function<void()> call;
        const wchar_t* what;
    } cases[] = {
        {[&] { m_provider.ImportRootCertificate(RootCertificate()); }, L"Importing root certificate"},
        {[&] { m_provider.DeleteRootCertificateImpl("x"); }, L"Deleting root certificate"},
        {[&] { m_provider.ImportPartnerCertificateImpl("x"); }, L"Importing partner certificate"},
        {[&] { m_provider.GetPartnerCertificatesImpl(); }, L"Get partners certificates"},
        {[&] { m_provider.DeletePartnerCertificateImpl("x"); }, L"Delete partner certificate"},
        {[&] { m_provider.SetAsDefaultContainer(L"c"); }, L"Set key container as default"},
        {[&] { m_provider.GetDefaultContainer(); }, L"Get default key container"},
    };
    for (const auto& c : cases) {
        const QelPKI2Exception e = Caught(c.call);
        // The number is the same for each operation, so the failure output names the case by its
        // text.
        EXPECT_EQ(e.GetErrorNumber(), 210) << c.what;
        EXPECT_EQ(e.GetErrorMessage(), c.what + tail);
    }
}

// The private exponent as it lies in the blob: least significant byte first.
std::vector<uint8_t> LittleEndianD(const std::string& pemPath)
{
    // A missing or unreadable file leaves pkey null and the result empty, which the caller's size
    // assertion turns into a failure.
    FILE* file = std::fopen(pemPath.c_str(), "r");
    EVP_PKEY* pkey = file ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
    if (file)
        std::fclose(file);
    std::vector<uint8_t> out;
    if (pkey == nullptr)
        return out;
    const BIGNUM* d = nullptr;
    // d is borrowed from the key and is valid only until EVP_PKEY_free, so its bytes are copied
    // out before that call.
    RSA_get0_key(EVP_PKEY_get0_RSA(pkey), nullptr, nullptr, &d);
    // Sized to the exact byte length of d, so BN_bn2lebinpad adds no zero bytes at the end.
    out.resize(static_cast<size_t>(BN_num_bytes(d)));
    BN_bn2lebinpad(d, out.data(), static_cast<int>(out.size()));
    EVP_PKEY_free(pkey);
    out.resize(24); // enough to be found, short enough for any alignment
    return out;
}

TEST_F(ProviderCspTest, ImportedBlobLeavesNoPrivateBytesInFreedMemory)
{
    // The pattern and the PEM text are made outside the watched blocks and outlive them, so
    // neither is released while a watch is running.
    const std::vector<uint8_t> d = LittleEndianD(Path("e3.pem"));
    ASSERT_EQ(d.size(), 24u);
    const IProvider::Text pem = Pem("e3.pem");
    {
        TestSupport::FreedMemoryWatch watch(d);
        // The returned key is a temporary and is destroyed within this line, so its release falls
        // inside the watched span too.
        EXPECT_TRUE(m_provider.ImportKey(pem, L"wiped", Sign));
        EXPECT_EQ(watch.LeftBehind(), 0) << "after an import";
    }
    {
        // A refused import (the container's key exists) wipes it too.
        TestSupport::FreedMemoryWatch watch(d);
        // Relies on the import above having left the container "wiped" behind; the two blocks
        // cannot be swapped.
        EXPECT_THROW(m_provider.ImportKey(pem, L"wiped", Sign), QelPKI2Exception);
        EXPECT_EQ(watch.LeftBehind(), 0) << "after a refused import";
    }
}

// The maker's older CSP: its version decides the key specs of qualified keys.
class TarnelScript : public qelwin::ScriptedCsp {
public:
    // Accepts whatever container name it is asked for, so a test needs no preparation to open a
    // provider on this CSP.
    bool Acquire(const std::string&, DWORD) override { return true; }
    // Answers from the public field, which lets a test change the version between two providers.
    DWORD Version() const override { return version; }
    qelwin::BOOL SetProvParam(DWORD param, const qelwin::BYTE*, DWORD) override
    {
        // Notes the parameter's number and drops its data, then reports success. Tests can thus
        // check what was set and in which order.
        set.push_back(param);
        return 1;
    }
    DWORD version = 0x0230;
    std::vector<DWORD> set;
};

class TarnelProviderTest : public ProviderCspTest {
protected:
    // The CSP is registered with a pointer to a fixture member, so it must be taken out again
    // before the fixture is destroyed.
    void SetUp() override { qelwin::InstallScriptedCsp("TarnelCSP", qelwin::PROV_RSA_FULL, &m_script); }
    void TearDown() override
    {
        // Null arguments take the scripted CSP out. The base teardown is then called by hand,
        // because this override hides it and the key folder would otherwise keep its files.
        qelwin::InstallScriptedCsp(nullptr, 0, nullptr);
        ProviderCspTest::TearDown();
    }
    TarnelScript m_script;
};

// Reaches the protected conversion of the key flags.
class TarnelProvider : public ProviderCSP {
public:
    // The type and name have to match those given to InstallScriptedCsp, or the provider would not
    // reach m_script.
    TarnelProvider() : ProviderCSP(qelwin::PROV_RSA_FULL, L"TarnelCSP") {}
    using ProviderCSP::ConvertKeySpec;
};

TEST_F(TarnelProviderTest, QualifiedKeySpecsFollowTheVersion)
{
    // ESign gives 2 on version 0x0230 but 6 on 0x0232, and Sign_QELAPP goes from 2 to 10. The last
    // two rows show flags for ordinary keys on the older version: 1 for SignDecrypt and 2 for
    // Sign.
    const struct {
        DWORD version;
        uint32_t flags;
        int keySpec;
    } cases[] = {{0x0230, ESign, 2},       {0x0230, Sign_QELAPP, 2}, {0x0232, ESign, 6},
                 {0x0232, Sign_QELAPP, 10}, {0x0230, SignDecrypt, 1}, {0x0230, Sign, 2}};
    for (const auto& c : cases) {
        // The version is set before a new provider is made for each row, so the result holds
        // whether the provider reads it on construction or later.
        m_script.version = c.version;
        TarnelProvider provider;
        EXPECT_EQ(provider.ConvertKeySpec(c.flags), c.keySpec) << c.version << " " << c.flags;
    }
    // Another CSP keeps them.
    EXPECT_EQ(m_provider.GetKeySpecAdjusted(6), 6);
}

TEST_F(TarnelProviderTest, DefaultContainerIsSetButNotRead)
{
    TarnelProvider provider;
    qelwin::HCRYPTPROV context = 0;
    ASSERT_TRUE(qelwin::CryptAcquireContextA(&context, "tarnel", nullptr, qelwin::PROV_RSA_FULL, qelwin::CRYPT_NEWKEYSET));
    qelwin::CryptReleaseContext(context, 0);
    provider.SetAsDefaultContainer(L"tarnel");
    // The comparison is with the whole list, so setting the default must send this one parameter
    // and no other.
    EXPECT_EQ(m_script.set, std::vector<DWORD>{CSPApi::PP_SET_DEFAULT_CONTAINER});
    // Reading the default is refused with the same number and wording as on a software CSP, even
    // though setting it just succeeded.
    const QelPKI2Exception e = Caught([&] { provider.GetDefaultContainer(); });
    EXPECT_EQ(e.GetErrorNumber(), 210);
    EXPECT_EQ(e.GetErrorMessage(), L"Get default key container is not supported for provider 'TarnelCSP'!");
}

} // namespace
