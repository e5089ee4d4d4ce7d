// A signature key set made through the card CSP of the CryptoAPI stand-in
// over our PKCS#11 module, on the simulated Starcos 3.5 card behind a
// private pcscd, whose signature keys decipher as well. A program of its
// own: our module in this process keeps its view of the card, so a key
// another program puts on the card afterwards is not seen here.
#include <platform/CertContext.h>
#include <platform/CryptoApiHash.h>
#include <platform/CryptoApiProvider.h>
#include <platform/CryptoApiSessionKey.h>
#include <platform/LastError.h>
#include <platform/WinError.h>

#include "CardProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const char kPin[] = "123456";
constexpr char kFolderPrefix[] = "qel-cspsign";
using CspCardSignatureTest = CardProgramFolderTest<kFolderPrefix>;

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
TEST_F(CspCardSignatureTest, ASignatureKeyMadeOnTheCardSignsAsTheSignatureKey)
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
