// A PKCS#11 module loaded once per process, the sessions on its tokens and
// what the key providers over it read from them.
#pragma once

#include <p11-kit/pkcs11.h>

#include <openssl/evp.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Pkcs11Library.h"

namespace qelwin {

using Pkcs11Bytes = std::vector<uint8_t>;

// Attribute values a token reports are bounded: labels and ids are short,
// certificates a few kilobytes, moduli at most 16384 bits.
constexpr CK_ULONG kAttributeLimit = 64 * 1024;
constexpr CK_ULONG kMaxObjects = 1024;
constexpr CK_ULONG kMaxSlots = 256;

class Session {
public:
    Session(const LibraryPtr& library, CK_SLOT_ID slot, bool readWrite = false) : m_library(library)
    {
        const CK_FLAGS flags = CKF_SERIAL_SESSION | (readWrite ? CKF_RW_SESSION : 0);
        if ((*library)->C_OpenSession(slot, flags, nullptr, nullptr, &m_session) != CKR_OK)
            m_session = CK_INVALID_HANDLE;
    }
    ~Session()
    {
        if (m_session != CK_INVALID_HANDLE)
            (*m_library)->C_CloseSession(m_session);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    bool IsOpen() const { return m_session != CK_INVALID_HANDLE; }
    CK_SESSION_HANDLE Handle() const { return m_session; }

    // The value of one attribute; nullopt when unset or unreadable. The
    // length of the second answer is checked against the first.
    std::optional<Pkcs11Bytes> Attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const
    {
        CK_ATTRIBUTE attribute = {type, nullptr, 0};
        if ((*m_library)->C_GetAttributeValue(m_session, object, &attribute, 1) != CKR_OK ||
            attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION || attribute.ulValueLen > kAttributeLimit)
            return std::nullopt;
        Pkcs11Bytes value(attribute.ulValueLen);
        const CK_ULONG allocated = attribute.ulValueLen;
        attribute.pValue = value.data();
        if ((*m_library)->C_GetAttributeValue(m_session, object, &attribute, 1) != CKR_OK ||
            attribute.ulValueLen > allocated)
            return std::nullopt;
        value.resize(attribute.ulValueLen);
        return value;
    }

    std::vector<CK_OBJECT_HANDLE> Objects(CK_OBJECT_CLASS objectClass, const Pkcs11Bytes* id = nullptr) const
    {
        std::vector<CK_ATTRIBUTE> pattern = {{CKA_CLASS, &objectClass, sizeof objectClass}};
        if (id != nullptr)
            pattern.push_back({CKA_ID, const_cast<uint8_t*>(id->data()), id->size()});
        std::vector<CK_OBJECT_HANDLE> objects;
        if ((*m_library)->C_FindObjectsInit(m_session, pattern.data(), pattern.size()) != CKR_OK)
            return objects;
        CK_OBJECT_HANDLE batch[32];
        CK_ULONG count = 0;
        while (objects.size() < kMaxObjects &&
               (*m_library)->C_FindObjects(m_session, batch, 32, &count) == CKR_OK && count > 0 && count <= 32)
            objects.insert(objects.end(), batch, batch + count);
        (*m_library)->C_FindObjectsFinal(m_session);
        return objects;
    }

private:
    LibraryPtr m_library;
    CK_SESSION_HANDLE m_session = CK_INVALID_HANDLE;
};

// The module the card key storage and the card CSPs work with, as the
// machine's settings name it; empty when none is set (CardKeyStorage.cpp).
std::string CardModulePath();
// The slots that hold a token; none when they cannot be listed.
std::vector<CK_SLOT_ID> TokenSlots(const LibraryPtr& library);
// The RSA public key of a modulus and exponent (big-endian); null when they
// make none.
EVP_PKEY* RsaPublicKey(const Pkcs11Bytes& modulus, const Pkcs11Bytes& exponent);
// The DER DigestInfo of a hash, as PKCS#1 v1.5 signs it.
std::optional<Pkcs11Bytes> DigestInfo(const EVP_MD* md, const Pkcs11Bytes& hash);

// A DER certificate as the caller gave it, its own length deciding how far
// the bytes go; its subject, issuer and serial for the token object.
struct CertificateParts {
    Pkcs11Bytes der, subject, issuer, serial;
    std::string commonName;
};
// The certificate at `data`, of at most `limit` bytes; false when none.
bool ReadCertificateParts(const uint8_t* data, size_t limit, CertificateParts& parts);
// A token certificate object of the parts, labelled, of `id` unless empty,
// of the category (1 the token user's, 2 an authority's); `created` (when
// given) is the object the token answers with.
CK_RV CreateCertificateObject(const LibraryPtr& library, const Session& session, const CertificateParts& parts,
                              const std::string& label, const Pkcs11Bytes& id, CK_ULONG category,
                              CK_OBJECT_HANDLE* created = nullptr);
// A key's token certificates `old` replaced by the token user's certificate
// `parts` (none: only removed). The new one is made first and the old ones
// go once it exists, so that the key is never without one. A card that
// holds one certificate per key refuses a second: then the old ones go
// first and are written back when the new one cannot be written. The first
// failure is the result.
CK_RV ReplaceCertificates(const LibraryPtr& library, const Session& session, const std::vector<CK_OBJECT_HANDLE>& old,
                          const CertificateParts* parts, const std::string& label, const Pkcs11Bytes& id);

} // namespace qelwin
