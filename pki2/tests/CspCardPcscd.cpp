// The card CSP of the CryptoAPI stand-in over our PKCS#11 module, on the
// simulated Starcos 3.5 card behind a private pcscd.
#include <platform/CertContext.h>
#include <platform/CryptoApiProvider.h>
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
// A template argument must be an object with static storage; a string literal cannot be passed
// there directly.
constexpr char kFolderPrefix[] = "qel-cspcard";
using CspCardTest = CardProgramFolderTest<kFolderPrefix>;

// A file that cannot be opened gives an empty vector and no error.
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
    // The id 4e03 ties together the key pair, its public key object and the certificates written
    // later.
    Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--keypairgen", "--key-type", "rsa:2048", "--label",
                          "CSP card key", "--id", "4e03"});
    Pkcs11Tool(m_folder, {"--read-object", "--type", "pubkey", "--id", "4e03", "-o", m_folder + "/pub.der"});
    // openssl lacks the card's private key, so the request is signed with other.key and
    // -force_pubkey puts the card's public key into all three certificates. first and second
    // differ in their names; issued comes from ca.pem, which is not written to the card. The loop
    // needs its own exit, since its status would otherwise be that of the last round alone.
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
    // Either key spec will do: the test does not presume under which of the two the container
    // shows the card's key. The PIN is set for both specs below for the same reason, and before
    // the first write.
    ASSERT_TRUE(qelwin::CryptGetUserKey(provider, qelwin::AT_KEYEXCHANGE, &key) ||
                qelwin::CryptGetUserKey(provider, qelwin::AT_SIGNATURE, &key));
    ASSERT_TRUE(qelwin::CryptSetProvParam(provider, qelwin::PP_KEYEXCHANGE_PIN,
                                          reinterpret_cast<const qelwin::BYTE*>(kPin), 0));
    ASSERT_TRUE(qelwin::CryptSetProvParam(provider, qelwin::PP_SIGNATURE_PIN,
                                          reinterpret_cast<const qelwin::BYTE*>(kPin), 0));
    const std::vector<uint8_t> second = FileBytes(m_folder + "/second.der");
    EXPECT_TRUE(qelwin::CryptSetKeyParam(key, qelwin::KP_CERTIFICATE, second.data(), 0))
        << std::hex << qelwin::GetLastError();
    // TokenCertificate takes no provider handle, so the comparison is with what the card holds and
    // not with what the provider remembers.
    EXPECT_EQ(TokenCertificate(m_folder, "4e03"), second);

    const std::vector<uint8_t> issued = FileBytes(m_folder + "/issued.der");
    EXPECT_FALSE(qelwin::CryptSetKeyParam(key, qelwin::KP_CERTIFICATE, issued.data(), 0));
    // The survivor has to be second, the certificate present at the time of the refused call, and
    // not first.
    EXPECT_EQ(TokenCertificate(m_folder, "4e03"), second);
    qelwin::CryptDestroyKey(key);
    qelwin::CryptReleaseContext(provider, 0);
    Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--delete-object", "--type", "privkey", "--id", "4e03"});
}

} // namespace
