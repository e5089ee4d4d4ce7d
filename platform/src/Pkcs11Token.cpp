/*
 * Connects PKCS#11 tokens with OpenSSL's types: it lists slots, encodes hashes for signing and
 * writes certificates to a token. ReadCertificateParts splits a DER certificate into the fields
 * that CreateCertificateObject sends as attributes. ReplaceCertificates builds on both, and
 * chooses by the token's answer between adding before removing and removing before adding. The
 * functions that touch objects work in a session the caller supplies.
 */
#include "Pkcs11Token.h"

#include "platform/PlatformLog.h"
#include "platform/RsaPublicKeyFromParts.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <algorithm>

namespace qelwin {

std::vector<CK_SLOT_ID> TokenSlots(const LibraryPtr& library)
{
    CK_ULONG count = 0;
    if ((*library)->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count > kMaxSlots)
        return {};
    std::vector<CK_SLOT_ID> slots(count);
    const CK_ULONG allocated = count;
    // Tokens may come or go between the two calls. If the list grew, the module reports an error
    // and the result is empty; if it shrank, the vector is cut, so 3 allocated and 2 answered
    // gives 2. With a count of zero data() may be null, which would only ask for the count again.
    if (count != 0 && ((*library)->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK || count > allocated))
        return {};
    slots.resize(count);
    return slots;
}

EVP_PKEY* RsaPublicKey(const Pkcs11Bytes& modulus, const Pkcs11Bytes& exponent)
{
    return RsaPublicKeyFromParts(modulus.data(), modulus.size(), exponent.data(), exponent.size());
}

std::optional<Pkcs11Bytes> DigestInfo(const EVP_MD* md, const Pkcs11Bytes& hash)
{
    X509_SIG* sig = X509_SIG_new();
    if (sig == nullptr)
        return std::nullopt;
    X509_ALGOR* algorithm = nullptr;
    ASN1_OCTET_STRING* digest = nullptr;
    // Both pointers lead into sig, which keeps ownership, so X509_SIG_free releases them as well.
    X509_SIG_getm(sig, &algorithm, &digest);
    std::optional<Pkcs11Bytes> encoded;
    // The algorithm carries explicit NULL parameters, which are part of the signed bytes. A
    // 32-byte SHA-256 hash becomes 51 bytes: a 19-byte prefix, then the hash.
    if (X509_ALGOR_set0(algorithm, OBJ_nid2obj(EVP_MD_get_type(md)), V_ASN1_NULL, nullptr) == 1 &&
        ASN1_OCTET_STRING_set(digest, hash.data(), static_cast<int>(hash.size())) == 1) {
        unsigned char* der = nullptr;
        const int length = i2d_X509_SIG(sig, &der);
        if (length > 0)
            encoded = Pkcs11Bytes(der, der + length);
        OPENSSL_free(der);
    }
    X509_SIG_free(sig);
    return encoded;
}

namespace {

// Runs an i2d encoder with a null output pointer, which makes OpenSSL allocate the buffer; it is
// freed on either outcome. On failure `out` keeps its earlier content.
template <class F>
bool Encoded(F encode, const void* object, Pkcs11Bytes& out)
{
    unsigned char* der = nullptr;
    const int length = encode(object, &der);
    if (length > 0)
        out.assign(der, der + length);
    OPENSSL_free(der);
    return length > 0;
}

} // namespace

bool ReadCertificateParts(const uint8_t* data, size_t limit, CertificateParts& parts)
{
    const unsigned char* cursor = data;
    // Capping the limit keeps the cast to long in range. A certificate longer than the cap fails
    // to parse.
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(std::min<size_t>(limit, kAttributeLimit)));
    if (certificate == nullptr)
        return false;
    // d2i_X509 has moved cursor just past the certificate: for 900 bytes of certificate in a
    // 4096-byte buffer, der gets 900 and the rest is ignored.
    parts.der.assign(data, cursor);
    const auto name = [](const void* n, unsigned char** out) {
        return i2d_X509_NAME(static_cast<const X509_NAME*>(n), out);
    };
    const auto serial = [](const void* s, unsigned char** out) {
        return i2d_ASN1_INTEGER(static_cast<const ASN1_INTEGER*>(s), out);
    };
    const bool ok = Encoded(name, X509_get_subject_name(certificate), parts.subject) &&
                    Encoded(name, X509_get_issuer_name(certificate), parts.issuer) &&
                    Encoded(serial, X509_get0_serialNumber(certificate), parts.serial);
    // A missing common name does not fail the call, and at most 255 bytes fit beside the
    // terminator.
    char cn[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, cn, sizeof cn) > 0)
        parts.commonName = cn;
    X509_free(certificate);
    return ok;
}

CK_RV CreateCertificateObject(const LibraryPtr& library, const Session& session, const CertificateParts& parts,
                              const std::string& label, const Pkcs11Bytes& id, CK_ULONG category,
                              CK_OBJECT_HANDLE* created)
{
    CK_OBJECT_CLASS certificate = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE x509 = CKC_X_509;
    CK_BBOOL yes = CK_TRUE;
    // The entries point into the arguments and locals, which must outlive the C_CreateObject call.
    // The const_casts are needed because pValue is not const, although creation only reads the
    // template.
    std::vector<CK_ATTRIBUTE> attributes = {
        {CKA_CLASS, &certificate, sizeof certificate},
        {CKA_CERTIFICATE_TYPE, &x509, sizeof x509},
        {CKA_TOKEN, &yes, sizeof yes},
        {CKA_CERTIFICATE_CATEGORY, &category, sizeof category},
        {CKA_LABEL, const_cast<char*>(label.data()), label.size()},
        {CKA_VALUE, const_cast<uint8_t*>(parts.der.data()), parts.der.size()},
        {CKA_SUBJECT, const_cast<uint8_t*>(parts.subject.data()), parts.subject.size()},
        {CKA_ISSUER, const_cast<uint8_t*>(parts.issuer.data()), parts.issuer.size()},
        {CKA_SERIAL_NUMBER, const_cast<uint8_t*>(parts.serial.data()), parts.serial.size()},
    };
    if (!id.empty())
        attributes.push_back({CKA_ID, const_cast<uint8_t*>(id.data()), id.size()});
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    const CK_RV rv = (*library)->C_CreateObject(session.Handle(), attributes.data(), attributes.size(), &object);
    // Set on failure too, so that the caller is not left with an old handle.
    if (created != nullptr)
        *created = rv == CKR_OK ? object : CK_INVALID_HANDLE;
    return rv;
}

namespace {

// The answers of a token that keeps one certificate per key to a second
// one: our module refuses it, a full card has no room for it.
bool HoldsOnePerKey(CK_RV rv) { return rv == CKR_FUNCTION_FAILED || rv == CKR_DEVICE_MEMORY; }

// Goes on after a failure, so that one stubborn object does not keep the others, and returns the
// first error. Passing CK_INVALID_HANDLE as `keep` spares none.
CK_RV DestroyAll(const LibraryPtr& library, const Session& session, const std::vector<CK_OBJECT_HANDLE>& objects,
                 CK_OBJECT_HANDLE keep)
{
    CK_RV first = CKR_OK;
    for (CK_OBJECT_HANDLE object : objects) {
        if (object == keep)
            continue;
        const CK_RV rv = (*library)->C_DestroyObject(session.Handle(), object);
        // One the token replaced itself is gone already.
        if (first == CKR_OK && rv != CKR_OBJECT_HANDLE_INVALID)
            first = rv;
    }
    return first;
}

// The old ones first, written back when the new one is refused.
CK_RV ReplaceInPlace(const LibraryPtr& library, const Session& session, const std::vector<CK_OBJECT_HANDLE>& old,
                     const CertificateParts& parts, const std::string& label, const Pkcs11Bytes& id)
{
    struct Saved {
        CertificateParts parts;
        std::string label;
    };
    std::vector<Saved> saved;
    CK_RV rv = CKR_OK;
    for (CK_OBJECT_HANDLE certificate : old) {
        // Value and label must be read before C_DestroyObject, after which the handle is no longer
        // valid.
        const std::optional<Pkcs11Bytes> der = session.Attribute(certificate, CKA_VALUE);
        const std::optional<Pkcs11Bytes> oldLabel = session.Attribute(certificate, CKA_LABEL);
        Saved entry;
        if (der && !der->empty() && ReadCertificateParts(der->data(), der->size(), entry.parts)) {
            if (oldLabel)
                entry.label.assign(oldLabel->begin(), oldLabel->end());
            saved.push_back(std::move(entry));
        }
        rv = (*library)->C_DestroyObject(session.Handle(), certificate);
        if (rv != CKR_OK)
            break;
    }
    if (rv == CKR_OK) {
        rv = CreateCertificateObject(library, session, parts, label, id, 1 /* token user */);
        // rv keeps the refusal of the new certificate even when the old ones are restored, so the
        // caller still sees a failure. The restored objects get `id` and new handles.
        if (rv != CKR_OK)
            for (const Saved& entry : saved)
                if (CreateCertificateObject(library, session, entry.parts, entry.label, id, 1) != CKR_OK)
                    PlatformLog("The card key's previous certificate could not be written back");
    }
    return rv;
}

} // namespace

CK_RV ReplaceCertificates(const LibraryPtr& library, const Session& session, const std::vector<CK_OBJECT_HANDLE>& old,
                          const CertificateParts* parts, const std::string& label, const Pkcs11Bytes& id)
{
    if (parts == nullptr)
        return DestroyAll(library, session, old, CK_INVALID_HANDLE);
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    const CK_RV rv = CreateCertificateObject(library, session, *parts, label, id, 1 /* token user */, &created);
    if (rv == CKR_OK)
        // A token may answer with the certificate it already holds: that one stays.
        return DestroyAll(library, session, old, created);
    // Removing first can help only when there is something to remove and the token refused for
    // want of a place. After other errors the old certificates stay untouched.
    if (old.empty() || !HoldsOnePerKey(rv))
        return rv;
    return ReplaceInPlace(library, session, old, *parts, label, id);
}

} // namespace qelwin
