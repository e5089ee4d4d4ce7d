// The smart-card key storage provider over our PKCS#11 module on the
// simulated Starcos 3.7 card of the minidriver tests: a card key signs with
// the PIN the host's card PIN prompt gives, and takes certificates through
// the key's "SmartCardKeyCertificate" or, for a card the authority's
// minidriver serves, through the minidriver, under the name the provider
// gives the key: its container's there.
#include "testsupport/CardKeyStorage.h"
#include "BareProvider.h"
#include "MinidriverCardSteps.h"
#include "Pkcs11ToolOutput.h"

#include "pki2/CNGApi.h"
#include "pki2/CardIdentifier.h"
#include "pki2/PrivateKeyCNG.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/CardPinPrompt.h>
#include <platform/NCrypt.h>
#include <platform/Registry.h>
#include <testsupport/OpenSslCli.h>
#include <testsupport/TestCertificates.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace QelPKI2Lib;

namespace {

using MinidriverTest::ModulusOf;
using MinidriverTest::Reader;

const char kPin[] = "123456";
const wchar_t kCardKsp[] = L"Microsoft Smart Card Key Storage Provider";

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The machine's smart-card key storage provider works over our module.
void UseOurModuleBehindTheCardKsp()
{
    const std::string module = QEL_PKCS11_MODULE;
    ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(module));
}

// A provider of the card KSP whose card the authority's minidriver serves.
class MinidriverCardKsp : public BareProvider {
public:
    MinidriverCardKsp() : BareProvider(CngKsp, kCardKsp), m_card(kCardKsp, L"Qel Starcos 3.7 eSign", Wide(Reader()))
    {
        UseCard(&m_card);
    }

private:
    CardIdentifier m_card;
};

// Whether pkcs11-tool's listing holds a certificate of this subject and id.
bool HasCertificate(const std::string& listing, const std::string& subject, const std::string& id)
{
    size_t at = 0;
    while ((at = listing.find("Certificate Object", at)) != std::string::npos) {
        const size_t end = listing.find("Certificate Object", at + 1);
        const std::string block = listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::vector<std::string> subjects = Fields(block, "subject");
        const std::vector<std::string> ids = Fields(block, "ID");
        if (!subjects.empty() && subjects[0].find(subject) != std::string::npos && !ids.empty() && ids[0] == id)
            return true;
        at = end;
    }
    return false;
}

class CardKsp : public ::testing::Test {
protected:
    void TearDown() override { qelwin::SetCardPinPrompt(nullptr); }
};

void SignAndTakeCertificates();

TEST_F(CardKsp, KeySignsWithThePromptsPinAndTakesCertificates)
{
    try {
        SignAndTakeCertificates();
    } catch (const qelstd::QelException& e) {
        const std::wstring text = e.ToString();
        FAIL() << std::string(text.begin(), text.end());
    }
}

void SignAndTakeCertificates()
{
    UseOurModuleBehindTheCardKsp();
    TestSupport::TempDir dir;
    // The authority whose certificates the card takes.
    const std::vector<uint8_t> root = TestSupport::MakeRoot(dir, "authority", "Card KSP Authority");
    PutRootOnCard(root);

    // The key of the container "Object" among the provider's keys.
    const std::vector<uint8_t> modulus = ContainerKeyModulus(u"Object");
    ASSERT_FALSE(modulus.empty());
    CNGApi api(kCardKsp);
    CardIdentifier card(kCardKsp, L"card", Wide(Reader()));
    api.UseCard(&card);
    std::unique_ptr<PrivateKeyCNG> key;
    std::string name;
    for (const CNGApi::KeyInfo& info : api.EnumerateKeys(0)) {
        std::unique_ptr<PrivateKeyCNG> candidate(api.OpenKey(info.name, 0, 0));
        if (candidate != nullptr && ModulusOf(candidate->GetPublicEVP_PKEY()) == modulus) {
            key = std::move(candidate);
            name.assign(info.name.begin(), info.name.end());
        }
    }
    ASSERT_NE(key, nullptr) << "no key of the container";
    // The provider names the card's key by its container, as the minidriver
    // does; its token label opens it too.
    EXPECT_EQ(name, "Object");
    EXPECT_NE(std::unique_ptr<PrivateKeyCNG>(api.OpenKey(L"Key pair #1", 0, 0)), nullptr);
    const std::string id = KeyId(dir.Path(), "Key pair #1", kPin);
    const std::vector<uint8_t> original = TokenCertificate(dir.Path(), id);
    ASSERT_FALSE(original.empty()) << "the image's key has a certificate";
    TestSupport::WriteFile(dir / "card.der", original);
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-inform", "DER", "-in", "card.der", "-pubkey", "-noout", "-out",
                                           "card.pub"}));

    // No PIN was given to the key: the host's prompt gives it, once per signature.
    int asked = 0;
    qelwin::SetCardPinPrompt([&](const std::string& container, std::string& pin) {
        ++asked;
        EXPECT_EQ(container, name);
        pin = kPin;
        return true;
    });
    IPrivateKey::Bytes digest(32);
    SHA256(reinterpret_cast<const unsigned char*>("card"), 4, digest.data());
    IPrivateKey::Bytes signature;
    key->SignData("Sha256", 1, digest, signature);
    EXPECT_EQ(asked, 1);
    TestSupport::WriteFile(dir / "digest.bin", std::vector<uint8_t>(digest.begin(), digest.end()));
    TestSupport::WriteFile(dir / "signature.bin", std::vector<uint8_t>(signature.begin(), signature.end()));
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"pkeyutl", "-verify", "-pubin", "-inkey", "card.pub", "-in", "digest.bin",
                                           "-sigfile", "signature.bin", "-pkeyopt", "digest:sha256"}));

    // A cancelled prompt signs nothing.
    qelwin::SetCardPinPrompt([](const std::string&, std::string&) { return false; });
    EXPECT_THROW(key->SignData("Sha256", 1, digest, signature), QelPKI2Exception);
    qelwin::SetCardPinPrompt([](const std::string&, std::string& pin) {
        pin = kPin;
        return true;
    });

    // A certificate of the authority set as the key's "SmartCardKeyCertificate":
    // pkcs11-tool reads it from the token.
    const std::vector<uint8_t> issued = TestSupport::IssueForKey(dir, "card.pub", "authority", "/CN=Card KSP holder");
    key->ImportCertificate(IPrivateKey::Bytes(issued.begin(), issued.end()));
    EXPECT_EQ(TokenCertificate(dir.Path(), id), issued);

    // With the card served by the minidriver the certificate goes to the
    // minidriver's container of the key, which the key's name names: one
    // whose root the card lacks is refused with 221, the authority's is
    // stored.
    qelwin::NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(qelwin::NCryptOpenStorageProvider(&provider, kCardKsp, 0), 0);
    qelwin::NCRYPT_KEY_HANDLE handle = 0;
    ASSERT_EQ(qelwin::NCryptOpenKey(provider, &handle, Wide("\\\\.\\" + Reader() + "\\" + name).c_str(), 0, 0), 0);
    PrivateKeyCNG container(static_cast<PrivateKeyCNG::KeyHandle>(handle), Wide(name));
    MinidriverCardKsp served;
    container.SetProvider(&served);
    TestSupport::MakeRoot(dir, "stranger", "Stranger Root");
    const std::vector<uint8_t> orphan = TestSupport::IssueForKey(dir, "card.pub", "stranger", "/CN=Orphan");
    const QelPKI2Exception noRoot =
        Caught([&] { container.ImportCertificate(IPrivateKey::Bytes(orphan.begin(), orphan.end())); });
    EXPECT_EQ(noRoot.GetErrorNumber(), 221);
    const std::vector<uint8_t> stored =
        TestSupport::IssueForKey(dir, "card.pub", "authority", "/CN=Through the minidriver");
    container.ImportCertificate(IPrivateKey::Bytes(stored.begin(), stored.end()));
    const std::string listing = Pkcs11Tool(dir.Path(), {"-O", "--type", "cert"});
    EXPECT_TRUE(HasCertificate(listing, "CN=Through the minidriver", id)) << listing;
    qelwin::NCryptFreeObject(provider);
    api.RemoveCard();
}

// A key the provider makes on the card the minidriver serves is the
// minidriver's key of a container of the key's name: opened by that name
// and listed under it, it signs (PKCS #1 v1.5 and PSS) and deciphers, by
// the handle that made it (through the minidriver) and by one opened again,
// as openssl checks with its public key. This minidriver asks for the PIN itself (its own window,
// here the PIN it remembered): the provider's window does not show for it.
// A silent call without a PIN does nothing; a second key of the name is
// refused.
TEST_F(CardKsp, NewKeyIsTheMinidriversContainerOfItsName)
{
    UseOurModuleBehindTheCardKsp();
    RememberCardPin();
    int asked = 0;
    qelwin::SetCardPinPrompt([&asked](const std::string& container, std::string& pin) {
        ++asked;
        EXPECT_EQ(container, "New card key");
        pin = kPin;
        return true;
    });
    qelwin::NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(qelwin::NCryptOpenStorageProvider(&provider, kCardKsp, 0), 0);
    const std::wstring fullName = Wide("\\\\.\\" + Reader() + "\\New card key");
    qelwin::NCRYPT_KEY_HANDLE made = 0;
    ASSERT_EQ(qelwin::NCryptCreatePersistedKey(provider, &made, qelwin::BCRYPT_RSA_ALGORITHM, fullName.c_str(), 0, 0),
              0);
    ASSERT_EQ(qelwin::NCryptFinalizeKey(made, 0), 0);
    EXPECT_EQ(asked, 0);
    const std::vector<uint8_t> modulus = ContainerKeyModulus(u"New card key");
    ASSERT_FALSE(modulus.empty()) << "no container of the key's name";

    CNGApi api(kCardKsp);
    CardIdentifier card(kCardKsp, L"card", Wide(Reader()));
    api.UseCard(&card);
    std::unique_ptr<PrivateKeyCNG> opened(api.OpenKey(L"New card key", 0, 0));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(ModulusOf(opened->GetPublicEVP_PKEY()), modulus);
    bool listed = false;
    for (const CNGApi::KeyInfo& info : api.EnumerateKeys(0))
        listed = listed || info.name == L"New card key";
    EXPECT_TRUE(listed);
    TestSupport::TempDir dir;
    {
        EVP_PKEY* publicKey = opened->GetPublicEVP_PKEY();
        FILE* file = std::fopen((dir / "new.pub").c_str(), "w");
        ASSERT_NE(file, nullptr);
        PEM_write_PUBKEY(file, publicKey);
        std::fclose(file);
        EVP_PKEY_free(publicKey);
    }
    api.RemoveCard();

    // Signatures of both paddings by the made handle and by one opened again.
    qelwin::NCRYPT_KEY_HANDLE reopened = 0;
    ASSERT_EQ(qelwin::NCryptOpenKey(provider, &reopened, L"New card key", 0, 0), 0);
    std::vector<uint8_t> digest(32);
    SHA256(reinterpret_cast<const unsigned char*>("new card key"), 12, digest.data());
    TestSupport::WriteFile(dir / "digest.bin", digest);
    qelwin::BCRYPT_PKCS1_PADDING_INFO pkcs1{L"SHA256"};
    qelwin::BCRYPT_PSS_PADDING_INFO pss{L"SHA256", 32};
    const struct {
        qelwin::NCRYPT_KEY_HANDLE key;
        void* padding;
        qelwin::DWORD flags;
        std::vector<std::string> options;
    } signatures[] = {
        {made, &pkcs1, qelwin::NCRYPT_PAD_PKCS1_FLAG, {"-pkeyopt", "digest:sha256"}},
        {reopened, &pss, qelwin::NCRYPT_PAD_PSS_FLAG,
         {"-pkeyopt", "digest:sha256", "-pkeyopt", "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:32"}},
    };
    for (const auto& c : signatures) {
        const int before = asked;
        std::vector<uint8_t> signature(256);
        qelwin::DWORD size = 0;
        ASSERT_EQ(qelwin::NCryptSignHash(c.key, c.padding, digest.data(), 32, signature.data(), 256, &size, c.flags), 0);
        signature.resize(size);
        TestSupport::WriteFile(dir / "signature.bin", signature);
        std::vector<std::string> verify = {"pkeyutl", "-verify", "-pubin", "-inkey", "new.pub", "-in", "digest.bin",
                                           "-sigfile", "signature.bin"};
        verify.insert(verify.end(), c.options.begin(), c.options.end());
        EXPECT_TRUE(TestSupport::OpenSsl(dir, verify)) << c.flags;
        if (c.key == made) {
            EXPECT_EQ(asked, before);
        }
    }

    // A cryptogram openssl made with the public key.
    TestSupport::WriteText(dir / "plain.txt", "session key");
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"pkeyutl", "-encrypt", "-pubin", "-inkey", "new.pub", "-in", "plain.txt",
                                           "-out", "cipher.bin"}));
    const std::vector<uint8_t> cipher = TestSupport::ReadFileBytes(dir / "cipher.bin");
    for (qelwin::NCRYPT_KEY_HANDLE handle : {made, reopened}) {
        const int before = asked;
        std::vector<uint8_t> plain(256);
        qelwin::DWORD plainSize = 0;
        ASSERT_EQ(qelwin::NCryptDecrypt(handle, cipher.data(), static_cast<qelwin::DWORD>(cipher.size()), nullptr,
                                        plain.data(), 256, &plainSize, qelwin::NCRYPT_PAD_PKCS1_FLAG),
                  0);
        EXPECT_EQ(std::string(plain.begin(), plain.begin() + plainSize), "session key");
        if (handle == made) {
            EXPECT_EQ(asked, before);
        }
    }

    // Silent and without a PIN: no prompt, no signature.
    std::vector<uint8_t> signature(256);
    qelwin::DWORD size = 0;
    EXPECT_EQ(qelwin::NCryptSignHash(reopened, &pkcs1, digest.data(), 32, signature.data(), 256, &size,
                                     qelwin::NCRYPT_PAD_PKCS1_FLAG | qelwin::NCRYPT_SILENT_FLAG),
              qelwin::NTE_SILENT_CONTEXT);

    // The name is taken.
    qelwin::NCRYPT_KEY_HANDLE again = 0;
    ASSERT_EQ(qelwin::NCryptCreatePersistedKey(provider, &again, qelwin::BCRYPT_RSA_ALGORITHM, fullName.c_str(), 0, 0),
              0);
    EXPECT_EQ(qelwin::NCryptFinalizeKey(again, 0), qelwin::NTE_EXISTS);
    for (qelwin::NCRYPT_KEY_HANDLE handle : {made, reopened, again})
        qelwin::NCryptFreeObject(handle);
    qelwin::NCryptFreeObject(provider);
    RemoveContainer(u"New card key");
}

} // namespace
