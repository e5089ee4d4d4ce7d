#include "platform/CryptoApiEnvelope.h"

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CertificateKey.h"
#include "CryptoApiObjects.h"
#include "MessageOwners.h"
#include "platform/CryptoApiProvider.h"
#include "platform/CryptoApiStore.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/WinErrorStorage.h"

namespace qelwin {
// Helpers of this file (a namespace of their own: unity builds join files).
namespace envelope {

struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};

// The OpenSSL cipher of a content-encryption OID; null with the last error
// set when there is none.
const char* CipherName(const char* oid, const void* auxInfo) {
    if (std::strcmp(oid, "1.3.14.3.2.7") == 0)
        return "DES-CBC";
    if (std::strcmp(oid, "1.2.840.113549.3.7") == 0)
        return "DES-EDE3-CBC";
    if (std::strcmp(oid, "1.2.840.113549.3.4") == 0)
        return "RC4";
    if (std::strcmp(oid, "1.2.840.113549.3.2") == 0) {
        DWORD bits = 40;
        if (auxInfo != nullptr) {
            const auto* rc2 = static_cast<const CMSG_RC2_AUX_INFO*>(auxInfo);
            if (rc2->cbSize < sizeof(CMSG_RC2_AUX_INFO)) {
                SetLastError(static_cast<uint32_t>(E_INVALIDARG));
                return nullptr;
            }
            bits = rc2->dwBitLen;
        }
        switch (bits) {
        case 40: return "RC2-40-CBC";
        case 64: return "RC2-64-CBC";
        case 128: return "RC2-CBC";
        default: SetLastError(static_cast<uint32_t>(NTE_BAD_FLAGS)); return nullptr;
        }
    }
    SetLastError(CRYPT_E_UNKNOWN_ALGO);
    return nullptr;
}

// Decrypts with the first recipient certificate of the stores whose key
// can be had; the content goes to `out`.
bool DecryptWithStores(CMS_ContentInfo* cms, const CRYPT_DECRYPT_MESSAGE_PARA& para, BIO* out,
                       PCCERT_CONTEXT* used) {
    STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(cms);
    uint32_t failure = CRYPT_E_NO_DECRYPT_CERT;
    for (DWORD s = 0; s < para.cMsgCertStore; ++s) {
        HCERTSTORE store = para.rghMsgCertStore[s];
        if (store == nullptr)
            continue;
        for (PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr); context != nullptr;
             context = CertEnumCertificatesInStore(store, context)) {
            X509Owner x509 = X509OfContext(context);
            if (!x509)
                continue;
            bool named = false;
            for (int i = 0; i < sk_CMS_RecipientInfo_num(infos) && !named; ++i) {
                CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
                named = CMS_RecipientInfo_type(info) == CMS_RECIPINFO_TRANS &&
                        CMS_RecipientInfo_ktri_cert_cmp(info, x509.get()) == 0;
            }
            if (!named)
                continue;
            CertificateKey key;
            if (!key.Open(context)) {
                // A certificate without a key link is no candidate.
                if (GetLastError() != CRYPT_E_NO_KEY_PROPERTY)
                    failure = GetLastError();
                continue;
            }
            // A card key's failure (a PIN cancelled, a wrong one) is the card's
            // last error. OpenSSL takes a key transport that fails for one that
            // gave a random content key, whose content now and then even has
            // the right padding: what the card refused is a failure whatever
            // the content's decryption answered.
            SetLastError(0);
            const bool decrypted = CMS_decrypt_set1_pkey_and_peer(cms, key.Key(), x509.get(), nullptr) == 1 &&
                                   CMS_decrypt(cms, nullptr, nullptr, nullptr, out, CMS_BINARY) == 1;
            const uint32_t refused = key.Failure();
            if (!decrypted || refused != 0) {
                CertFreeCertificateContext(context);
                if (refused != 0)
                    SetLastError(refused);
                else if (GetLastError() == 0)
                    SetLastError(static_cast<uint32_t>(NTE_BAD_DATA));
                return false;
            }
            *used = context;
            return true;
        }
    }
    SetLastError(failure);
    return false;
}

} // namespace envelope

BOOL CryptEncryptMessage(const CRYPT_ENCRYPT_MESSAGE_PARA* para, DWORD recipientCount,
                         const PCCERT_CONTEXT* recipients, const BYTE* content, DWORD contentLength, BYTE* encrypted,
                         DWORD* encryptedLength) {
    using namespace envelope;
    if (para == nullptr || encryptedLength == nullptr || recipientCount == 0 || recipients == nullptr ||
        para->dwFlags != 0 || para->dwInnerContentType != 0 || para->ContentEncryptionAlgorithm.pszObjId == nullptr ||
        (content == nullptr && contentLength != 0))
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    const char* name = CipherName(para->ContentEncryptionAlgorithm.pszObjId, para->pvEncryptionAuxInfo);
    if (name == nullptr)
        return 0;
    OSSL_LIB_CTX* library = LegacyLibraryContext();
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(library ? EVP_CIPHER_fetch(library, name, nullptr) : nullptr);
    if (!cipher)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_ALGID));
    X509StackOwner certificates(sk_X509_new_null());
    if (!certificates)
        return FailWithLastError(ERROR_OUTOFMEMORY);
    for (DWORD i = 0; i < recipientCount; ++i) {
        X509Owner x509 = X509OfContext(recipients[i]);
        if (!x509)
            return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
        if (sk_X509_push(certificates.get(), x509.get()) <= 0)
            return FailWithLastError(ERROR_OUTOFMEMORY);
        x509.release();
    }
    static const BYTE empty = 0;
    BioOwner in(BIO_new_mem_buf(content != nullptr ? content : &empty, static_cast<int>(contentLength)));
    if (!in)
        return FailWithLastError(ERROR_OUTOFMEMORY);
    CmsOwner cms(CMS_encrypt_ex(certificates.get(), in.get(), cipher.get(), CMS_BINARY, library, nullptr));
    if (!cms)
        return FailWithLastError(NTE_BAD_PUBLIC_KEY);
    unsigned char* der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms.get(), &der);
    if (length <= 0)
        return FailWithLastError(NTE_FAIL);
    const BOOL ok = DeliverBytes(der, static_cast<size_t>(length), encrypted, encryptedLength);
    OPENSSL_free(der);
    return ok;
}

BOOL CryptDecryptMessage(const CRYPT_DECRYPT_MESSAGE_PARA* para, const BYTE* encrypted, DWORD encryptedLength,
                         BYTE* content, DWORD* contentLength, PCCERT_CONTEXT* exchangeCertificate) {
    using namespace envelope;
    if (exchangeCertificate != nullptr)
        *exchangeCertificate = nullptr;
    if (para == nullptr || contentLength == nullptr || (encrypted == nullptr && encryptedLength != 0) ||
        (para->cMsgCertStore != 0 && para->rghMsgCertStore == nullptr))
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    OSSL_LIB_CTX* library = LegacyLibraryContext();
    CMS_ContentInfo* raw = CMS_ContentInfo_new_ex(library, nullptr);
    if (raw == nullptr)
        return FailWithLastError(ERROR_OUTOFMEMORY);
    const unsigned char* p = encrypted;
    if (encryptedLength == 0 || d2i_CMS_ContentInfo(&raw, &p, static_cast<long>(encryptedLength)) == nullptr) {
        CMS_ContentInfo_free(raw);
        return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    }
    CmsOwner cms(raw);
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped)
        return FailWithLastError(CRYPT_E_UNEXPECTED_MSG_TYPE);
    if (content == nullptr) {
        // A size query opens no key: a card key would ask for its PIN here
        // and again for the content. The content is never longer than its
        // encryption; at least one byte, so that the call with the buffer
        // is no size query again and does decrypt.
        ASN1_OCTET_STRING** sealed = CMS_get0_content(cms.get());
        const int sealedLength = sealed != nullptr && *sealed != nullptr ? ASN1_STRING_length(*sealed) : 0;
        *contentLength = static_cast<DWORD>(sealedLength > 0 ? sealedLength : 1);
        return 1;
    }
    // The content is wiped when the buffer is freed.
    BioOwner out(BIO_new(BIO_s_secmem()));
    if (!out)
        return FailWithLastError(ERROR_OUTOFMEMORY);
    PCCERT_CONTEXT used = nullptr;
    if (!DecryptWithStores(cms.get(), *para, out.get(), &used))
        return 0;
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(out.get(), &bytes);
    const BOOL ok = DeliverBytes(bytes, length > 0 ? static_cast<size_t>(length) : 0, content, contentLength);
    if (ok && exchangeCertificate != nullptr)
        *exchangeCertificate = used;
    else
        CertFreeCertificateContext(used);
    return ok;
}

} // namespace qelwin
