// The providers behind the NCrypt calls: each opens, lists and (where it can)
// creates keys; a key signs, decrypts and answers its properties.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/NCrypt.h"

namespace qelwin {

using KeyBytes = std::vector<uint8_t>;

class StoredKey {
public:
    virtual ~StoredKey() = default;
    const std::wstring& Name() const { return m_name; }
    // The CNG algorithm name ("RSA", "ECDSA_P256", ...).
    const std::wstring& Algorithm() const { return m_algorithm; }
    DWORD LegacyKeySpec() const { return m_legacyKeySpec; }
    // The public key; null before a new key is finalised.
    virtual EVP_PKEY* PublicKey() const = 0;
    virtual SECURITY_STATUS Sign(const void* paddingInfo, DWORD flags, const KeyBytes& hash, KeyBytes& signature) = 0;
    virtual SECURITY_STATUS Decrypt(const void* paddingInfo, DWORD flags, const KeyBytes& input, KeyBytes& output) = 0;
    // Properties beyond name, length and algorithm.
    virtual SECURITY_STATUS GetProperty(const std::wstring& property, KeyBytes& value) const;
    virtual SECURITY_STATUS SetProperty(const std::wstring& property, const KeyBytes& value);
    virtual SECURITY_STATUS Finalize();
    virtual SECURITY_STATUS Delete();

protected:
    StoredKey(std::wstring name, std::wstring algorithm, DWORD legacyKeySpec)
        : m_name(std::move(name)), m_algorithm(std::move(algorithm)), m_legacyKeySpec(legacyKeySpec)
    {
    }

private:
    std::wstring m_name;
    std::wstring m_algorithm;
    DWORD m_legacyKeySpec;
};

struct KeyListing {
    std::wstring name;
    std::wstring algorithm;
    DWORD legacyKeySpec;
    DWORD flags;
};

class KeyStorage {
public:
    virtual ~KeyStorage() = default;
    virtual SECURITY_STATUS Open(const std::wstring& name, DWORD legacyKeySpec, DWORD flags,
                                 std::unique_ptr<StoredKey>& key) = 0;
    virtual SECURITY_STATUS Create(const std::wstring& algorithm, const std::wstring& name, DWORD legacyKeySpec,
                                   DWORD flags, std::unique_ptr<StoredKey>& key);
    // The keys of every card, or of the card in `reader` when it is named.
    virtual SECURITY_STATUS List(const std::wstring& reader, DWORD flags, std::vector<KeyListing>& keys) = 0;
    // Provider properties beyond name and version.
    virtual SECURITY_STATUS GetProviderProperty(const std::wstring& property, KeyBytes& value) const;
    virtual SECURITY_STATUS SetProviderProperty(const std::wstring& property, const KeyBytes& value);
};

// The CNG algorithm name of a key ("RSA", "ECDSA_P256", "ECDSA_P384",
// "ECDSA_P521"); empty for other kinds.
std::wstring CngAlgorithmOf(EVP_PKEY* key);
// The digest a CNG hash name ("SHA256", ...) names, or null.
const EVP_MD* DigestOfCngName(const wchar_t* name);

} // namespace qelwin
