// The card CSP of the CryptoAPI stand-in over our PKCS#11 module, on the
// simulated Starcos 3.5 card behind a private pcscd.
#include <platform/CertContext.h>
#include <platform/CryptoApiHash.h>
#include <platform/CryptoApiProvider.h>
#include <platform/CryptoApiSessionKey.h>
#include <platform/LastError.h>
#include <platform/Registry.h>

#include "CardProgramFolder.h"
#include "Pkcs11ToolOutput.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kPin[] = "123456";

class CspCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = CardProgramFolder::Make("qel-cspcard");
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override { CardProgramFolder::Remove(m_folder); }

    std::string m_folder;
};

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The card CSP over our module replaces a key's certificate: the card holds
// one per key, so the old one goes first, and comes back when the card
// refuses the new one (here one whose issuer is not on the card).
TEST_F(CspCardTest, CardCspReplacesTheKeysCertificateAndKeepsItWhenRefused)
{
    Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--keypairgen", "--key-type", "rsa:2048", "--label",
                          "CSP card key", "--id", "4e03"});
    Pkcs11Tool(m_folder, {"--read-object", "--type", "pubkey", "--id", "4e03", "-o", m_folder + "/pub.der"});
    const std::string make =
        "cd " + m_folder + " && openssl pkey -pubin -inform DER -in pub.der -out pub.pem && "
        "openssl req -new -newkey rsa:2048 -nodes -keyout other.key -subj /CN=other -out other.csr 2>/dev/null && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=Elsewhere -days 5 -out ca.pem "
        "2>/dev/null && "
        "for n in first second; do openssl x509 -req -in other.csr -force_pubkey pub.pem -signkey other.key "
        "-subj /CN=$n -days 5 -outform DER -out $n.der 2>/dev/null || exit 1; done && "
        "openssl x509 -req -in other.csr -force_pubkey pub.pem -CA ca.pem -CAkey ca.key -set_serial 3 -days 5 "
        "-outform DER -out issued.der 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--write-object", m_folder + "/first.der", "--type", "cert",
                          "--id", "4e03"});
    const std::vector<uint8_t> first = FileBytes(m_folder + "/first.der");
    ASSERT_EQ(TokenCertificate(m_folder, "4e03"), first);

    qelwin::HCRYPTPROV provider = 0;
    ASSERT_TRUE(qelwin::CryptAcquireContextA(&provider, "CSP card key", "TarnelCSP", qelwin::PROV_RSA_FULL, 0));
    qelwin::HCRYPTKEY key = 0;
    ASSERT_TRUE(qelwin::CryptGetUserKey(provider, qelwin::AT_KEYEXCHANGE, &key) ||
                qelwin::CryptGetUserKey(provider, qelwin::AT_SIGNATURE, &key));
    ASSERT_TRUE(qelwin::CryptSetProvParam(provider, qelwin::PP_KEYEXCHANGE_PIN,
                                          reinterpret_cast<const qelwin::BYTE*>(kPin), 0));
    ASSERT_TRUE(qelwin::CryptSetProvParam(provider, qelwin::PP_SIGNATURE_PIN,
                                          reinterpret_cast<const qelwin::BYTE*>(kPin), 0));
    const std::vector<uint8_t> second = FileBytes(m_folder + "/second.der");
    EXPECT_TRUE(qelwin::CryptSetKeyParam(key, qelwin::KP_CERTIFICATE, second.data(), 0))
        << std::hex << qelwin::GetLastError();
    EXPECT_EQ(TokenCertificate(m_folder, "4e03"), second);

    const std::vector<uint8_t> issued = FileBytes(m_folder + "/issued.der");
    EXPECT_FALSE(qelwin::CryptSetKeyParam(key, qelwin::KP_CERTIFICATE, issued.data(), 0));
    EXPECT_EQ(TokenCertificate(m_folder, "4e03"), second);
    qelwin::CryptDestroyKey(key);
    qelwin::CryptReleaseContext(provider, 0);
    Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--delete-object", "--type", "privkey", "--id", "4e03"});
}

std::vector<uint8_t> PublicBlob(qelwin::HCRYPTKEY key)
{
    qelwin::DWORD size = 0;
    if (!qelwin::CryptExportKey(key, 0, qelwin::PUBLICKEYBLOB, 0, nullptr, &size))
        return {};
    std::vector<uint8_t> blob(size);
    if (!qelwin::CryptExportKey(key, 0, qelwin::PUBLICKEYBLOB, 0, blob.data(), &size))
        return {};
    blob.resize(size);
    return blob;
}

// The card's signing keys decipher as well (the module shows them with
// CKA_ENCRYPT): a key set made for a signature key still signs with
// AT_SIGNATURE, also in a context opened afterwards, and its key of that
// spec is there once.
TEST_F(CspCardTest, ASignatureKeyMadeOnTheCardSignsAsTheSignatureKey)
{
    using namespace qelwin;
    const char* const container = "CSP signature key";
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, container, "TarnelCSP", PROV_RSA_FULL, CRYPT_NEWKEYSET))
        << std::hex << GetLastError();
    ASSERT_TRUE(CryptSetProvParam(provider, PP_SIGNATURE_PIN, reinterpret_cast<const BYTE*>(kPin), 0));
    HCRYPTKEY made = 0;
    ASSERT_TRUE(CryptGenKey(provider, AT_SIGNATURE, 1024u << 16, &made)) << std::hex << GetLastError();
    HCRYPTKEY second = 0;
    EXPECT_FALSE(CryptGenKey(provider, AT_SIGNATURE, 1024u << 16, &second));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_EXISTS));

    HCRYPTPROV later = 0;
    ASSERT_TRUE(CryptAcquireContextA(&later, container, "TarnelCSP", PROV_RSA_FULL, 0));
    HCRYPTKEY opened = 0;
    EXPECT_TRUE(CryptGetUserKey(later, AT_SIGNATURE, &opened)) << std::hex << GetLastError();
    EXPECT_EQ(PublicBlob(opened), PublicBlob(made));
    // It deciphers as well: the container keeps it as its exchange key.
    DWORD keptAs = 0;
    DWORD length = sizeof keptAs;
    EXPECT_TRUE(CryptGetKeyParam(opened, KP_KEYSPEC_EXTENDED, reinterpret_cast<BYTE*>(&keptAs), &length, 0));
    EXPECT_EQ(keptAs, AT_KEYEXCHANGE);
    for (HCRYPTPROV context : {provider, later}) {
        HCRYPTHASH hash = 0;
        ASSERT_TRUE(CryptCreateHash(context, CALG_SHA_256, 0, 0, &hash));
        ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("signed"), 6, 0));
        std::vector<uint8_t> signature(128);
        DWORD size = static_cast<DWORD>(signature.size());
        EXPECT_TRUE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature.data(), &size))
            << std::hex << GetLastError();
        EXPECT_TRUE(CryptVerifySignatureA(hash, signature.data(), size, made, nullptr, 0))
            << std::hex << GetLastError();
        CryptDestroyHash(hash);
    }
    CryptDestroyKey(opened);
    CryptDestroyKey(made);
    CryptReleaseContext(later, 0);
    // Removed while the context that logged in lives.
    HCRYPTPROV removed = 0;
    EXPECT_TRUE(CryptAcquireContextA(&removed, container, "TarnelCSP", PROV_RSA_FULL, CRYPT_DELETEKEYSET))
        << std::hex << GetLastError();
    CryptReleaseContext(provider, 0);
}

} // namespace
