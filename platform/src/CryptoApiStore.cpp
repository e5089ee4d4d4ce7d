/*
 * Offers CryptoAPI certificate stores as handles that each hold a shared_ptr to a CertStore. A
 * store is opened empty in memory, filled from a decoded message, or opened as a system store by
 * name. Enumeration and lookup by issuer and serial both run through CertFindCertificateInStore,
 * which works on a list taken at each call and resumes after the context passed in.
 * CryptGetMessageCertificates ties the parts together: it decodes a blob, then opens a store on
 * the resulting message.
 */
#include "platform/CryptoApiStore.h"

#include <cstring>
#include <vector>

#include "platform/CertStore.h"
#include "platform/CryptoApiMsg.h"
#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelwin {

// Duplicated handles share the store; the last one closed ends it.
struct CertStoreHandle {
    std::shared_ptr<CertStore> store;
};

namespace {

bool SameBlob(const CRYPTOAPI_BLOB& a, const CRYPTOAPI_BLOB& b) {
    // Lengths are compared first, and memcmp is skipped for empty blobs, whose pointers may be
    // null.
    return a.cbData == b.cbData && (a.cbData == 0 || std::memcmp(a.pbData, b.pbData, a.cbData) == 0);
}

bool SameKey(const CERT_PUBLIC_KEY_INFO& a, const CERT_PUBLIC_KEY_INFO& b) {
    // A key without an algorithm OID matches nothing, not even another such key. The algorithm's
    // parameters take no part in the comparison.
    return a.Algorithm.pszObjId && b.Algorithm.pszObjId && std::strcmp(a.Algorithm.pszObjId, b.Algorithm.pszObjId) == 0 &&
           a.PublicKey.cbData == b.PublicKey.cbData &&
           std::memcmp(a.PublicKey.pbData, b.PublicKey.pbData, a.PublicKey.cbData) == 0;
}

// The type behind `para` depends on `findType`, so the casts hold only if the caller passed the
// matching structure. CertFindCertificateInStore has already refused a null `para` for all but
// CERT_FIND_ANY.
bool Matches(PCCERT_CONTEXT candidate, DWORD findType, const void* para) {
    const CERT_INFO& info = *candidate->pCertInfo;
    switch (findType) {
    case CERT_FIND_ANY: return true;
    case CERT_FIND_SUBJECT_CERT: {
        const auto* id = static_cast<const CERT_INFO*>(para);
        // Issuer and serial are compared as raw bytes, so the id must use the byte order of
        // CERT_INFO, with the serial's least significant byte first.
        return SameBlob(info.Issuer, id->Issuer) && SameBlob(info.SerialNumber, id->SerialNumber);
    }
    case CERT_FIND_PUBLIC_KEY: return SameKey(info.SubjectPublicKeyInfo, *static_cast<const CERT_PUBLIC_KEY_INFO*>(para));
    case CERT_FIND_SHA1_HASH: {
        const auto* hash = static_cast<const CRYPT_HASH_BLOB*>(para);
        const CertContext* certificate = PlatformCertificate(candidate);
        // The length test comes first, so a hash of another size is a mismatch and memcmp stays
        // within both buffers.
        return certificate && hash->cbData == certificate->Sha1Hash().size() &&
               std::memcmp(hash->pbData, certificate->Sha1Hash().data(), hash->cbData) == 0;
    }
    case CERT_FIND_EXISTING: {
        const auto* other = static_cast<PCCERT_CONTEXT>(para);
        return other->cbCertEncoded == candidate->cbCertEncoded &&
               std::memcmp(other->pbCertEncoded, candidate->pbCertEncoded, other->cbCertEncoded) == 0;
    }
    default: return false;
    }
}

// The position after `previous` in the store's order (0 without one).
size_t StartAfter(const std::vector<CertContext>& all, PCCERT_CONTEXT previous) {
    // The previous certificate is found again by its SHA-1 hash, because every search builds new
    // contexts and their addresses say nothing about position. With three certificates and the
    // second as `previous`, i is 1 and the search goes on at 2.
    const CertContext* before = previous ? PlatformCertificate(previous) : nullptr;
    if (before == nullptr)
        return 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].Sha1Hash() == before->Sha1Hash())
            return i + 1;
    // The previous certificate is no longer in the store: the search ends here instead of starting
    // over and repeating results.
    return all.size();
}

} // namespace

HCERTSTORE StoreHandleOf(std::unique_ptr<CertStore> store) {
    // A null store gives a null handle, and the last error is left as the failed opening set it.
    if (!store)
        return nullptr;
    auto* handle = new CertStoreHandle();
    handle->store = std::move(store);
    return handle;
}

HCERTSTORE CertOpenStore(LPCSTR storeProvider, DWORD, HCRYPTPROV, DWORD flags, const void* para) {
    // The provider is compared as a pointer value, not as text: these constants are small numbers
    // cast to a string pointer.
    if (storeProvider == CERT_STORE_PROV_MEMORY)
        return StoreHandleOf(CertStore::OpenMemory());
    if (storeProvider == CERT_STORE_PROV_MSG && para != nullptr) {
        auto store = CertStore::OpenMemory();
        // The certificates are added to a memory store of its own, which is what lets
        // CryptGetMessageCertificates close the message afterwards.
        for (const CertContext& certificate : MessageCertificates(static_cast<HCRYPTMSG>(const_cast<void*>(para))))
            store->Add(certificate, CERT_STORE_ADD_USE_EXISTING);
        return StoreHandleOf(std::move(store));
    }
    if (storeProvider == CERT_STORE_PROV_SYSTEM_W && para != nullptr) {
        std::u16string name;
        for (const auto* p = static_cast<const WCHAR*>(para); *p != 0; ++p)
            name += *p;
        auto wide = Utf16ToWide(name);
        if (!wide) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return StoreHandleOf(CertStore::OpenSystem(*wide, flags));
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

HCERTSTORE CertDuplicateStore(HCERTSTORE store) {
    if (store == nullptr)
        return nullptr;
    // The new handle needs its own CertCloseStore; closing it does not affect the handle it came
    // from.
    auto* handle = new CertStoreHandle();
    handle->store = store->store;
    return handle;
}

BOOL CertCloseStore(HCERTSTORE store, DWORD) {
    // Deleting null does nothing, so closing a null handle also reports success.
    delete store;
    return 1;
}

// Takes over `previous` and frees it on every path, failures included, so a caller must not touch
// it after the call. The context returned is the caller's, to free or to pass in as the next
// `previous`.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD, DWORD, DWORD findType, const void* para,
                                          PCCERT_CONTEXT previous) {
    if (store == nullptr || (findType != CERT_FIND_ANY && para == nullptr)) {
        CertFreeCertificateContext(previous);
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return nullptr;
    }
    const std::vector<CertContext> all = store->store->Enumerate();
    // The start must be worked out before `previous` is freed, since its hash is read here.
    const size_t start = StartAfter(all, previous);
    CertFreeCertificateContext(previous);
    for (size_t i = start; i < all.size(); ++i) {
        // Matches reads the decoded CERT_INFO, so a context is made for each candidate and freed
        // at once if it does not match. A certificate that yields no context is passed over.
        PCCERT_CONTEXT candidate = ContextOfCertificate(all[i], store);
        if (candidate == nullptr)
            continue;
        if (Matches(candidate, findType, para))
            return candidate;
        CertFreeCertificateContext(candidate);
    }
    // This is also how an enumeration ends: null with CRYPT_E_NOT_FOUND.
    SetLastError(CRYPT_E_NOT_FOUND);
    return nullptr;
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous) {
    return CertFindCertificateInStore(store, kSignerEncoding, 0, CERT_FIND_ANY, nullptr, previous);
}

PCCERT_CONTEXT CertGetSubjectCertificateFromStore(HCERTSTORE store, DWORD encoding, const CERT_INFO* id) {
    if (id == nullptr) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return nullptr;
    }
    return CertFindCertificateInStore(store, encoding, 0, CERT_FIND_SUBJECT_CERT, id, nullptr);
}

BOOL CertAddCertificateContextToStore(HCERTSTORE store, PCCERT_CONTEXT context, DWORD disposition,
                                      PCCERT_CONTEXT* stored) {
    if (stored != nullptr)
        *stored = nullptr;
    const CertContext* certificate = context ? PlatformCertificate(context) : nullptr;
    if (store == nullptr || certificate == nullptr) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return 0;
    }
    // Add receives `kept` as its output, and the context handed back is built from that rather
    // than from the caller's certificate.
    CertContext kept = *certificate;
    if (!store->store->Add(*certificate, disposition, &kept))
        return 0;
    if (stored != nullptr)
        *stored = ContextOfCertificate(kept, store);
    return 1;
}

HCERTSTORE CryptGetMessageCertificates(DWORD encoding, HCRYPTPROV provider, DWORD, const BYTE* signedBlob,
                                       DWORD signedBlobLength) {
    if (signedBlob == nullptr || signedBlobLength == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the certificates are asked for: without a provider the message
    // is decoded with one that knows every digest the messages may use.
    HCRYPTPROV decoding = 0;
    // Failing to get a provider is not fatal: decoding is then tried with provider 0.
    if (provider == 0 && !CryptAcquireContextA(&decoding, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        decoding = 0;
    HCRYPTMSG message = CryptMsgOpenToDecode(encoding, 0, 0, provider != 0 ? provider : decoding, nullptr, nullptr);
    HCERTSTORE store = nullptr;
    if (message != nullptr) {
        // The blob goes in as one piece, with the final flag set.
        if (CryptMsgUpdate(message, signedBlob, signedBlobLength, 1))
            store = CertOpenStore(CERT_STORE_PROV_MSG, encoding, provider, 0, message);
        // Closing may change the last error, so the one from decoding or opening is put back
        // afterwards.
        const uint32_t error = GetLastError();
        CryptMsgClose(message);
        SetLastError(error);
    }
    if (decoding != 0) {
        const uint32_t error = GetLastError();
        // The provider is released only after the message that was opened with it has been closed.
        CryptReleaseContext(decoding, 0);
        SetLastError(error);
    }
    return store;
}

} // namespace qelwin
