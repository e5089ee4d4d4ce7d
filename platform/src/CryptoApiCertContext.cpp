/*
 * Hands out CERT_CONTEXT handles for parsed certificates and keeps the objects behind them in one
 * process-wide, reference-counted table. A handle is the address of the CERT_CONTEXT inside its
 * table entry, so calls that take one look it up first and an unknown pointer is refused without
 * being read. Creating, duplicating and freeing move the reference count, and the last free
 * destroys the entry with everything the context points to. Properties live in the entry and are
 * read and changed here under a second mutex. The remaining functions work on plain CERT_INFO
 * parts and need no handle.
 */
#include "platform/CryptoApiCertContext.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "CryptoApiObjects.h"
#include "DecodeArena.h"
#include "DerReader.h"
#include "platform/CryptoApiDecode.h"
#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

// What a handle stands for. The pointers in `context` lead into `encoded` and `info`, so neither
// vector may be resized or replaced once they are set, and the object must stay at its heap
// address. `references` starts at 1 for the caller who gets the new handle.
struct ContextObject {
    CERT_CONTEXT context{};
    std::optional<CertContext> certificate;
    std::vector<uint8_t> encoded;
    std::vector<uint64_t> info; // CERT_INFO and what it points to, aligned
    // Unset means that there is no such property; an empty string is a name that was set to
    // nothing.
    std::optional<std::u16string> friendlyName;
    int references = 1;
};

class ContextTable {
public:
    // The handle is taken before the move. Moving the unique_ptr leaves the object where it is, so
    // the address stays valid as key and handle.
    PCCERT_CONTEXT Add(std::unique_ptr<ContextObject> object) {
        std::lock_guard<std::mutex> lock(m_mutex);
        PCCERT_CONTEXT handle = &object->context;
        m_objects[handle] = std::move(object);
        return handle;
    }
    // The mutex is released on return, so the pointer holds only while the caller's reference
    // keeps the object in the table.
    ContextObject* Find(PCCERT_CONTEXT context) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(context);
        return it == m_objects.end() ? nullptr : it->second.get();
    }
    bool AddReference(PCCERT_CONTEXT context) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(context);
        if (it == m_objects.end())
            return false;
        ++it->second->references;
        return true;
    }
    bool Release(PCCERT_CONTEXT context) {
        // Declared before the lock and so destroyed after it: the last reference's object is torn
        // down with the table's mutex already free.
        std::unique_ptr<ContextObject> last;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(context);
        if (it == m_objects.end())
            return false;
        if (--it->second->references == 0) {
            last = std::move(it->second);
            m_objects.erase(it);
        }
        return true;
    }
    // One mutex for the properties of all contexts. It is apart from the table's mutex, so copying
    // a property does not hold up lookups.
    std::mutex& PropertyMutex() { return m_propertyMutex; }

private:
    std::mutex m_mutex;
    std::mutex m_propertyMutex;
    std::map<PCCERT_CONTEXT, std::unique_ptr<ContextObject>> m_objects;
};

ContextTable& Contexts() {
    // Never deleted, so that contexts can still be looked up and freed while static objects are
    // being destroyed at exit.
    static auto* table = new ContextTable();
    return *table;
}

ContextObject* Lookup(PCCERT_CONTEXT context) {
    ContextObject* object = context ? Contexts().Find(context) : nullptr;
    if (object == nullptr)
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
    return object;
}

std::u16string Utf16(const std::wstring& text) { return WideToUtf16(text).value_or(std::u16string()); }

std::wstring Wide(const WCHAR* text) {
    std::u16string utf16;
    for (; text != nullptr && *text != 0; ++text)
        utf16 += *text;
    return Utf16ToWide(utf16).value_or(std::wstring());
}

// The RSAPublicKey of a public-key info as a PUBLICKEYBLOB.
bool PublicKeyBlob(const CERT_PUBLIC_KEY_INFO* info, std::vector<uint64_t>& blob) {
    // Only rsaEncryption keys pass; another algorithm gives NTE_BAD_ALGID before anything is
    // decoded.
    if (info == nullptr || info->Algorithm.pszObjId == nullptr ||
        std::strcmp(info->Algorithm.pszObjId, "1.2.840.113549.1.1.1") != 0) {
        SetLastError(static_cast<uint32_t>(NTE_BAD_ALGID));
        return false;
    }
    blob = CryptDecodeObjectToBuffer(RSA_CSP_PUBLICKEYBLOB, info->PublicKey.pbData, info->PublicKey.cbData);
    return !blob.empty();
}

} // namespace

// Builds the entry in two steps: the outer SEQUENCE is opened to reach its first element, the
// to-be-signed part, and that part is decoded into CERT_INFO. Nothing enters the table unless both
// succeed. The store handle is only noted in the context.
PCCERT_CONTEXT ContextOfCertificate(const CertContext& certificate, HCERTSTORE store) {
    const CertBytes& der = certificate.Encoded();
    DerReader outer(der.data(), der.size());
    DerElement whole;
    DerElement tbs;
    if (!outer.Next(0x30, whole)) {
        SetLastError(CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    DerReader inner(whole.content, whole.contentLength);
    if (!inner.Next(0x30, tbs)) {
        SetLastError(CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    auto object = std::make_unique<ContextObject>();
    // The decoder wants the complete element with its tag and length, hence start and totalLength
    // instead of the content.
    object->info = CryptDecodeObjectToBuffer(X509_CERT_TO_BE_SIGNED, tbs.start, static_cast<DWORD>(tbs.totalLength));
    if (object->info.empty())
        return nullptr;
    object->certificate = certificate;
    object->encoded = der;
    object->context.dwCertEncodingType = X509_ASN_ENCODING;
    // The pointers are set only after both buffers have reached their final place in the object.
    object->context.pbCertEncoded = object->encoded.data();
    object->context.cbCertEncoded = static_cast<DWORD>(object->encoded.size());
    object->context.pCertInfo = reinterpret_cast<CERT_INFO*>(object->info.data());
    object->context.hCertStore = store;
    return Contexts().Add(std::move(object));
}

PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD encodedLength) {
    // Only the X.509 bit is tested, so a caller may combine it with other encoding bits.
    if ((encoding & X509_ASN_ENCODING) == 0 || encoded == nullptr) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return nullptr;
    }
    std::optional<CertContext> certificate = CertContext::FromDer(CertBytes(encoded, encoded + encodedLength));
    if (!certificate)
        return nullptr;
    return ContextOfCertificate(*certificate, nullptr);
}

// The duplicate is the same pointer with one more reference. After one creation and one
// duplication the count is 2, and the entry goes with the second free.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
    if (context == nullptr || !Contexts().AddReference(context))
        return nullptr;
    return context;
}

// Succeeds for null and for an unknown handle too.
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
    if (context != nullptr)
        Contexts().Release(context);
    return 1;
}

// The result is borrowed from the table entry and ends with the context's last reference. Null
// comes with E_INVALIDARG as the last error.
const CertContext* PlatformCertificate(PCCERT_CONTEXT context) {
    ContextObject* object = Lookup(context);
    return object ? &*object->certificate : nullptr;
}

BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, void* data, DWORD* dataLength) {
    ContextObject* object = Lookup(context);
    if (object == nullptr)
        return 0;
    if (propId == CERT_SHA1_HASH_PROP_ID) {
        const CertBytes& hash = object->certificate->Sha1Hash();
        return DeliverBytes(hash.data(), hash.size(), static_cast<BYTE*>(data), dataLength);
    }
    if (propId == CERT_FRIENDLY_NAME_PROP_ID) {
        std::u16string name;
        {
            std::lock_guard<std::mutex> lock(Contexts().PropertyMutex());
            if (!object->friendlyName) {
                SetLastError(CRYPT_E_NOT_FOUND);
                return 0;
            }
            // The terminator is part of the property: a name of two units is delivered as 6 bytes.
            // The copy is made under the lock so that delivery can run without it.
            name = *object->friendlyName + u'\0';
        }
        return DeliverBytes(reinterpret_cast<const uint8_t*>(name.data()), name.size() * sizeof(char16_t),
                            static_cast<BYTE*>(data), dataLength);
    }
    if (propId != CERT_KEY_PROV_INFO_PROP_ID) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return 0;
    }
    std::optional<CertKeyProvInfo> info;
    {
        std::lock_guard<std::mutex> lock(Contexts().PropertyMutex());
        info = object->certificate->KeyProvInfo();
    }
    if (!info) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return 0;
    }
    // The structure and its strings go into one block, so the caller frees or reuses a single
    // buffer. Both strings are copied with their terminators because the structure carries no
    // lengths for them.
    DecodeArena arena;
    const size_t at = arena.Place<CRYPT_KEY_PROV_INFO>();
    const std::u16string container = Utf16(info->containerName) + u'\0';
    const std::u16string provider = Utf16(info->providerName) + u'\0';
    arena.Point(at + offsetof(CRYPT_KEY_PROV_INFO, pwszContainerName),
                arena.Copy(container.data(), container.size() * sizeof(WCHAR)));
    arena.Point(at + offsetof(CRYPT_KEY_PROV_INFO, pwszProvName),
                arena.Copy(provider.data(), provider.size() * sizeof(WCHAR)));
    arena.Set<DWORD>(at + offsetof(CRYPT_KEY_PROV_INFO, dwProvType), info->providerType);
    arena.Set<DWORD>(at + offsetof(CRYPT_KEY_PROV_INFO, dwFlags), info->flags);
    arena.Set<DWORD>(at + offsetof(CRYPT_KEY_PROV_INFO, dwKeySpec), info->keySpec);
    return arena.Deliver(data, dataLength) ? 1 : 0;
}

// Null `data` removes the property; otherwise the values are copied, and the caller's memory is
// not needed after the call.
BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, DWORD, const void* data) {
    ContextObject* object = Lookup(context);
    if (object == nullptr)
        return 0;
    if (propId == CERT_FRIENDLY_NAME_PROP_ID) {
        std::optional<std::u16string> name;
        if (data != nullptr) {
            const auto* blob = static_cast<const CRYPT_DATA_BLOB*>(data);
            name.emplace();
            // The blob holds UTF-16 with the low byte first. Reading stops at a terminator or at
            // the end, and an odd last byte is ignored: 41 00 42 00 00 00 gives "AB". A blob
            // without bytes sets an empty name and does not remove the property.
            for (DWORD i = 0; blob->pbData != nullptr && i + 1 < blob->cbData; i += 2) {
                const char16_t unit = static_cast<char16_t>(blob->pbData[i] | (blob->pbData[i + 1] << 8));
                if (unit == u'\0')
                    break;
                name->push_back(unit);
            }
        }
        std::lock_guard<std::mutex> lock(Contexts().PropertyMutex());
        object->friendlyName = name;
        return 1;
    }
    if (propId != CERT_KEY_PROV_INFO_PROP_ID) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return 0;
    }
    std::optional<CertKeyProvInfo> info;
    if (data != nullptr) {
        const auto* given = static_cast<const CRYPT_KEY_PROV_INFO*>(data);
        CertKeyProvInfo copy;
        copy.containerName = Wide(given->pwszContainerName);
        copy.providerName = Wide(given->pwszProvName);
        copy.providerType = given->dwProvType;
        copy.flags = given->dwFlags;
        copy.keySpec = given->dwKeySpec;
        info = copy;
    }
    std::lock_guard<std::mutex> lock(Contexts().PropertyMutex());
    object->certificate->SetKeyProvInfo(info);
    return 1;
}

// Issuer and serial number together identify a certificate, so nothing else is compared. The
// lengths come first, which keeps memcmp within both buffers. The last error is 0 for a plain
// mismatch.
BOOL CertCompareCertificate(DWORD, const CERT_INFO* first, const CERT_INFO* second) {
    SetLastError(0);
    if (first == nullptr || second == nullptr)
        return 0;
    return first->Issuer.cbData == second->Issuer.cbData && first->SerialNumber.cbData == second->SerialNumber.cbData &&
           std::memcmp(first->Issuer.pbData, second->Issuer.pbData, first->Issuer.cbData) == 0 &&
           std::memcmp(first->SerialNumber.pbData, second->SerialNumber.pbData, first->SerialNumber.cbData) == 0;
}

BOOL CertCompareCertificateName(DWORD, const CERT_NAME_BLOB* first, const CERT_NAME_BLOB* second) {
    SetLastError(0);
    if (first == nullptr || second == nullptr)
        return 0;
    // Two empty names are equal, and their data pointers, which may be null, are then not handed
    // to memcmp.
    return first->cbData == second->cbData &&
           (first->cbData == 0 || std::memcmp(first->pbData, second->pbData, first->cbData) == 0);
}

// The first match wins. The last error is written only when nothing is found, so callers that
// treat absence as normal have to reset it.
CERT_EXTENSION* CertFindExtension(LPCSTR oid, DWORD count, CERT_EXTENSION* extensions) {
    for (DWORD i = 0; oid != nullptr && extensions != nullptr && i < count; ++i)
        if (extensions[i].pszObjId != nullptr && std::strcmp(extensions[i].pszObjId, oid) == 0)
            return &extensions[i];
    SetLastError(CRYPT_E_NOT_FOUND);
    return nullptr;
}

DWORD CertGetPublicKeyLength(DWORD, const CERT_PUBLIC_KEY_INFO* publicKey) {
    std::vector<uint64_t> blob;
    if (!PublicKeyBlob(publicKey, blob))
        return 0;
    RSAPUBKEY rsa;
    // In a PUBLICKEYBLOB the RSAPUBKEY follows directly after the BLOBHEADER, and its bitlen is
    // the length of the modulus in bits.
    std::memcpy(&rsa, reinterpret_cast<const uint8_t*>(blob.data()) + sizeof(BLOBHEADER), sizeof rsa);
    return rsa.bitlen;
}

BOOL CryptImportPublicKeyInfo(HCRYPTPROV provider, DWORD, const CERT_PUBLIC_KEY_INFO* info, HCRYPTKEY* key) {
    std::vector<uint64_t> blob;
    if (!PublicKeyBlob(info, blob))
        return 0;
    return CryptImportKey(provider, reinterpret_cast<const BYTE*>(blob.data()),
                          static_cast<DWORD>(blob.size() * sizeof(uint64_t)), 0, 0, key);
}

} // namespace qelwin
