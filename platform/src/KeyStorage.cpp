#include "KeyStorage.h"

#include <openssl/evp.h>

#include <cstring>
#include <cwchar>

namespace qelwin {

SECURITY_STATUS StoredKey::GetProperty(const std::wstring&, KeyBytes&) const
{
    return NTE_NOT_SUPPORTED;
}

SECURITY_STATUS StoredKey::SetProperty(const std::wstring&, const KeyBytes&)
{
    return NTE_NOT_SUPPORTED;
}

SECURITY_STATUS StoredKey::Finalize()
{
    return NTE_INVALID_PARAMETER; // kept already
}

SECURITY_STATUS StoredKey::Delete()
{
    return NTE_NOT_SUPPORTED;
}

SECURITY_STATUS KeyStorage::GetProviderProperty(const std::wstring&, KeyBytes&) const
{
    return NTE_NOT_SUPPORTED;
}

SECURITY_STATUS KeyStorage::SetProviderProperty(const std::wstring&, const KeyBytes&)
{
    return NTE_NOT_SUPPORTED;
}

SECURITY_STATUS KeyStorage::Create(const std::wstring&, const std::wstring&, DWORD, DWORD,
                                   std::unique_ptr<StoredKey>&)
{
    return NTE_NOT_SUPPORTED;
}

std::wstring CngAlgorithmOf(EVP_PKEY* key)
{
    if (key == nullptr)
        return std::wstring();
    if (EVP_PKEY_is_a(key, "RSA"))
        return BCRYPT_RSA_ALGORITHM;
    if (!EVP_PKEY_is_a(key, "EC"))
        return std::wstring();
    char group[64] = {};
    size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, &length) != 1)
        return std::wstring();
    if (std::strcmp(group, "prime256v1") == 0)
        return BCRYPT_ECDSA_P256_ALGORITHM;
    if (std::strcmp(group, "secp384r1") == 0)
        return BCRYPT_ECDSA_P384_ALGORITHM;
    if (std::strcmp(group, "secp521r1") == 0)
        return L"ECDSA_P521";
    return std::wstring();
}

const EVP_MD* DigestOfCngName(const wchar_t* name)
{
    if (name == nullptr)
        return nullptr;
    static const struct {
        const wchar_t* cng;
        const EVP_MD* (*digest)();
    } kDigests[] = {{L"MD5", EVP_md5},       {L"SHA1", EVP_sha1},     {L"SHA256", EVP_sha256},
                    {L"SHA384", EVP_sha384}, {L"SHA512", EVP_sha512}};
    for (const auto& entry : kDigests)
        if (std::wcscmp(entry.cng, name) == 0)
            return entry.digest();
    return nullptr;
}

} // namespace qelwin
