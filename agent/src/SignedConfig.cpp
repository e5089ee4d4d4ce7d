#include "agent/SignedConfig.h"
#include "agent/WinRegistry.h"

#include <platform/CryptoApiHash.h>
#include <platform/CryptoApiProvider.h>
#include <platform/CryptoApiString.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace QelREVOduroruVodu {

namespace {

constexpr qelwin::DWORD kPublicKeyBlobBytes = 276;

} // namespace

std::string ProductKeyId()
{
    return WinRegistry::getSecurityString("ProductKeyId");
}

std::string DevelopmentKeyId()
{
    return WinRegistry::getSecurityString("DevelopmentKeyId");
}

SignedConfig::SignedConfig() : m_log(L"Config")
{
    std::memset(magic, 0, sizeof magic);
    std::memset(signerName, 0, sizeof signerName);
    std::memset(keyId, 0, sizeof keyId);
}

SignedConfig::~SignedConfig()
{
    std::memset(magic, 0, sizeof magic);
    std::memset(signerName, 0, sizeof signerName);
    std::memset(keyId, 0, sizeof keyId);
    signatureLength = 0;
    dataLength = 0;
}

int SignedConfig::ParseFile(const std::vector<unsigned char>& file)
{
    m_log.Debug(L"ParseFile: start");
    const size_t n = file.size();
    if (n <= 6)
        return 1;
    std::memcpy(magic, file.data(), sizeof magic);
    if (std::memcmp(magic, "QELSIG1", sizeof magic) != 0 || n <= 26)
        return 1;
    std::memcpy(signerName, file.data() + 7, sizeof signerName);
    if (n <= 66)
        return 1;
    std::memcpy(keyId, file.data() + 27, sizeof keyId);
    if (n <= 70)
        return 1;
    signatureLength = static_cast<uint32_t>(file[67]) | static_cast<uint32_t>(file[68]) << 8 |
                      static_cast<uint32_t>(file[69]) << 16 | static_cast<uint32_t>(file[70]) << 24;
    // The signature must lie inside the file, so no buffer is ever asked
    // for more than the file holds.
    if (n - kSignedHeaderBytes < signatureLength)
        return 1;
    try {
        signature.assign(file.begin() + kSignedHeaderBytes, file.begin() + kSignedHeaderBytes + signatureLength);
        std::reverse(signature.begin(), signature.end());
        dataLength = static_cast<uint32_t>(n - kSignedHeaderBytes - signatureLength);
        data.assign(file.begin() + kSignedHeaderBytes + signatureLength, file.end());
    } catch (const std::bad_alloc&) {
        m_log.ErrorF(L"ParseFile: error when allocating data buffer of size %lu",
                     static_cast<unsigned long>(n - kSignedHeaderBytes - signatureLength));
        return 2;
    }
    m_log.Debug(L"ParseFile: end");
    return 0;
}

int SignedConfig::VerifySignature() const
{
    using namespace qelwin;
    m_log.Debug(L"VerifySignature: start");
    const std::string product = ProductKeyId();
    if (product.size() != kKeyIdBytes || std::memcmp(keyId, product.data(), kKeyIdBytes) != 0)
        return 3;
    m_log.Debug(L"VerifySignature: verifying with CryptoAPI");
    const std::string keyText = WinRegistry::getSecurityString("ProductPublicKey");
    std::vector<BYTE> blob(kPublicKeyBlobBytes);
    DWORD blobLength = kPublicKeyBlobBytes;
    int result = 0;
    if (keyText.empty() || !CryptStringToBinaryA(keyText.c_str(), static_cast<DWORD>(keyText.size()),
                                                 CRYPT_STRING_BASE64, blob.data(), &blobLength, nullptr, nullptr))
        result = 4;
    HCRYPTPROV provider = 0;
    HCRYPTKEY key = 0;
    HCRYPTHASH hash = 0;
    if (result == 0 && !CryptAcquireContextA(&provider, nullptr, "Microsoft Enhanced RSA and AES Cryptographic Provider",
                                             PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        result = 6;
    if (result == 0 && !CryptImportKey(provider, blob.data(), blobLength, 0, 0, &key))
        result = 7;
    if (result == 0 && !CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash))
        result = 8;
    if (result == 0 && !CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0))
        result = 9;
    if (result == 0 && !CryptVerifySignatureA(hash, signature.data(), static_cast<DWORD>(signature.size()), key,
                                              nullptr, 0))
        result = 10;
    if (hash)
        CryptDestroyHash(hash);
    if (key)
        CryptDestroyKey(key);
    if (provider)
        CryptReleaseContext(provider, 0);
    m_log.Debug(L"VerifySignature: end");
    return result;
}

} // namespace QelREVOduroruVodu
