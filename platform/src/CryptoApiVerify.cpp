/*
 * Verifies one signer of a CMS SignedData message, with the content inside the message, given in
 * pieces, or read from a file descriptor. The three public functions only prepare the content;
 * VerifySigner does the work. It parses the message, names the signer by issuer and serial, gets a
 * certificate from the caller's callback or the message itself, then checks the signature and the
 * content digest. Decoded content and the signer's certificate are handed out only after both
 * checks have passed.
 */
#include "platform/CryptoApiVerify.h"

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "CryptoApiObjects.h"
#include "MessageOwners.h"
#include "platform/CryptoApiStore.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/WinErrorStorage.h"

namespace qelwin {
// Helpers of this file (a namespace of their own: unity builds join files).
namespace verifyparts {

// The default lookup: the certificates the message carries.
PCCERT_CONTEXT FromMessageStore(void*, DWORD encoding, CERT_INFO* id, HCERTSTORE messageStore) {
    return messageStore == nullptr ? nullptr : CertGetSubjectCertificateFromStore(messageStore, encoding, id);
}

// The signer id as CryptoAPI names it: the issuer's DER name and the serial
// number least significant byte first.
bool SignerId(CMS_SignerInfo* signer, std::vector<uint8_t>& issuer, std::vector<uint8_t>& serial) {
    ASN1_OCTET_STRING* keyId = nullptr;
    X509_NAME* name = nullptr;
    ASN1_INTEGER* number = nullptr;
    // These pointers belong to the signer and are not freed here. A signer named by key identifier
    // has no issuer and serial, and so fails.
    if (CMS_SignerInfo_get0_signer_id(signer, &keyId, &name, &number) != 1 || name == nullptr || number == nullptr)
        return false;
    unsigned char* der = nullptr;
    const int length = i2d_X509_NAME(name, &der);
    if (length <= 0)
        return false;
    issuer.assign(der, der + length);
    OPENSSL_free(der);
    unsigned char* integer = nullptr;
    const int integerLength = i2d_ASN1_INTEGER(number, &integer);
    // The shortest INTEGER takes three bytes: tag, length and one content byte.
    if (integerLength <= 2) {
        OPENSSL_free(integer);
        return false;
    }
    // Skip the tag and length of the INTEGER.
    const unsigned char* p = integer;
    long contentLength = 0;
    int tag = 0, cls = 0;
    // Moves `p` to the content; bit 0x80 in the result marks a malformed header.
    const int info = ASN1_get_object(&p, &contentLength, &tag, &cls, integerLength);
    if ((info & 0x80) == 0 && contentLength > 0)
        serial.assign(p, p + contentLength);
    OPENSSL_free(integer);
    // DER stores the most significant byte first: 500 is encoded as 02 02 01 F4, and the serial
    // becomes F4 01.
    std::reverse(serial.begin(), serial.end());
    return !serial.empty();
}

BOOL VerifySigner(const CRYPT_VERIFY_MESSAGE_PARA* para, DWORD signerIndex, const BYTE* blob, DWORD blobLength,
                  bool detachedGiven, BioOwner given, BYTE* decoded, DWORD* decodedLength,
                  PCCERT_CONTEXT* signerCertificate) {
    // Cleared before any check, so a failed call never leaves an old pointer there.
    if (signerCertificate != nullptr)
        *signerCertificate = nullptr;
    if (para == nullptr || (blob == nullptr && blobLength != 0))
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    // The parser advances `p`, while `blob` keeps the start for reading the certificates later.
    const unsigned char* p = blob;
    CmsOwner cms(
        blobLength == 0 ? nullptr : d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(blobLength)));
    if (!cms)
        return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return FailWithLastError(0x8009200A /* CRYPT_E_UNEXPECTED_MSG_TYPE */);
    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    // Detached messages have no content in them. A message of the other kind than the caller's
    // function expects is refused, so content supplied from outside is never mixed with content
    // inside.
    const bool detached = content == nullptr || *content == nullptr;
    if (detached != detachedGiven || (detachedGiven && !given))
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    // The cast turns an index above INT_MAX negative, for example 0xFFFFFFFF into -1, and the
    // first test refuses it before the comparison with the count.
    if (signers == nullptr || static_cast<int>(signerIndex) < 0 ||
        static_cast<int>(signerIndex) >= sk_CMS_SignerInfo_num(signers))
        return FailWithLastError(CRYPT_E_NO_SIGNER);
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, static_cast<int>(signerIndex));

    std::vector<uint8_t> issuer, serial;
    if (!SignerId(signer, issuer, serial))
        return FailWithLastError(static_cast<uint32_t>(CRYPT_E_NOT_FOUND));
    // The id only points into `issuer` and `serial`, so both vectors must stay unchanged until the
    // lookup returns.
    CERT_INFO id{};
    id.Issuer = {static_cast<DWORD>(issuer.size()), issuer.data()};
    id.SerialNumber = {static_cast<DWORD>(serial.size()), serial.data()};
    // A null store is not an error yet: a caller's callback may find the certificate elsewhere,
    // while the default lookup answers null.
    HCERTSTORE messageStore = CryptGetMessageCertificates(kSignerEncoding, 0, 0, blob, blobLength);
    const PFN_CRYPT_GET_SIGNER_CERTIFICATE lookup =
        para->pfnGetSignerCertificate != nullptr ? para->pfnGetSignerCertificate : &FromMessageStore;
    PCCERT_CONTEXT certificate = lookup(para->pvGetArg, kSignerEncoding, &id, messageStore);
    if (messageStore != nullptr)
        CertCloseStore(messageStore, 0);
    if (certificate == nullptr)
        return FailWithLastError(static_cast<uint32_t>(CRYPT_E_NOT_FOUND));
    // From here on the certificate is owned by this function, and every failure must free it.
    const auto failWith = [certificate](uint32_t code) {
        CertFreeCertificateContext(certificate);
        return FailWithLastError(code);
    };
    X509Owner x509 = X509OfContext(certificate);
    if (!x509)
        return failWith(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    // Both checks below use this certificate's public key. The signer takes its own reference, so
    // `x509` may still free its own.
    CMS_SignerInfo_set1_signer_cert(signer, x509.get());

    // The count is negative when the signer has no signed attributes. With attributes the
    // signature covers them and is checked here; the content is then tied to it by the digest
    // among those attributes. Without them the signature covers the content and is checked after
    // reading.
    if (CMS_signed_get_attr_count(signer) >= 0 && CMS_SignerInfo_verify(signer) != 1)
        return failWith(static_cast<uint32_t>(NTE_BAD_SIGNATURE));
    // Returns a chain of digest filters on top of the content: the caller's source if given, else
    // the content in the message. On failure `given` keeps its source and frees it.
    BIO* data = CMS_dataInit(cms.get(), given.get());
    if (data == nullptr)
        return failWith(ERROR_OUTOFMEMORY);
    // Without the release the source would be freed twice, by `given` and by `chain`.
    if (given)
        given.release(); // now at the end of the chain `data` heads
    BioOwner chain(data);
    std::vector<uint8_t> read;
    unsigned char buffer[4096];
    // The content is hashed as it is read; it is kept only when asked for.
    for (int got; (got = BIO_read(chain.get(), buffer, sizeof buffer)) > 0;)
        if (decodedLength != nullptr)
            read.insert(read.end(), buffer, buffer + got);
    // Valid only once the loop has read the chain to its end, since the digests are complete only
    // then. The error tells which check failed: the content's hash when there are signed
    // attributes, the signature itself when there are none.
    if (CMS_SignerInfo_verify_content(signer, chain.get()) != 1)
        return failWith(CMS_signed_get_attr_count(signer) >= 0 ? CRYPT_E_HASH_VALUE
                                                               : static_cast<uint32_t>(NTE_BAD_SIGNATURE));
    // failWith is not used here, because it would replace the error DeliverBytes left, such as
    // that for a too small buffer.
    if (decodedLength != nullptr && !DeliverBytes(read.data(), read.size(), decoded, decodedLength)) {
        CertFreeCertificateContext(certificate);
        return 0;
    }
    // Ownership passes to the caller if asked for; otherwise the context ends here.
    if (signerCertificate != nullptr)
        *signerCertificate = certificate;
    else
        CertFreeCertificateContext(certificate);
    return 1;
}

} // namespace verifyparts

BOOL CryptVerifyMessageSignature(const CRYPT_VERIFY_MESSAGE_PARA* para, DWORD signerIndex, const BYTE* signedBlob,
                                 DWORD signedBlobLength, BYTE* decoded, DWORD* decodedLength,
                                 PCCERT_CONTEXT* signerCertificate) {
    return verifyparts::VerifySigner(para, signerIndex, signedBlob, signedBlobLength, false, BioOwner(), decoded,
                                     decodedLength, signerCertificate);
}

BOOL CryptVerifyDetachedMessageSignature(const CRYPT_VERIFY_MESSAGE_PARA* para, DWORD signerIndex,
                                         const BYTE* signature, DWORD signatureLength, DWORD contentCount,
                                         const BYTE* const* contents, const DWORD* contentLengths,
                                         PCCERT_CONTEXT* signerCertificate) {
    std::vector<uint8_t> content;
    for (DWORD i = 0; i < contentCount; ++i) {
        if (contents == nullptr || contentLengths == nullptr || (contents[i] == nullptr && contentLengths[i] != 0)) {
            SetLastError(static_cast<uint32_t>(E_INVALIDARG));
            return 0;
        }
        content.insert(content.end(), contents[i], contents[i] + contentLengths[i]);
    }
    // The BIO reads from `content` without copying it, so the vector must live until VerifySigner
    // returns.
    BioOwner given(BIO_new_mem_buf(content.empty() ? "" : reinterpret_cast<const char*>(content.data()),
                                   static_cast<int>(content.size())));
    if (!given) {
        SetLastError(ERROR_OUTOFMEMORY);
        return 0;
    }
    return verifyparts::VerifySigner(para, signerIndex, signature, signatureLength, true, std::move(given), nullptr,
                                     nullptr, signerCertificate);
}

BOOL VerifyDetachedMessageSignatureOfFile(const CRYPT_VERIFY_MESSAGE_PARA* para, DWORD signerIndex,
                                          const BYTE* signature, DWORD signatureLength, int contentFd,
                                          PCCERT_CONTEXT* signerCertificate) {
    // The file is read from its current position in blocks, so its size does not matter for
    // memory. BIO_NOCLOSE leaves the descriptor open for the caller.
    BioOwner given(BIO_new_fd(contentFd, BIO_NOCLOSE));
    if (!given) {
        SetLastError(ERROR_OUTOFMEMORY);
        return 0;
    }
    return verifyparts::VerifySigner(para, signerIndex, signature, signatureLength, true, std::move(given), nullptr,
                                     nullptr, signerCertificate);
}

} // namespace qelwin
