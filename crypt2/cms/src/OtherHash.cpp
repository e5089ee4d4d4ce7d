/*
 * Converts between digests and the OtherHash choice, which has a short form for SHA-1 and a form
 * naming its algorithm for other digests. The certificate and revocation references use one
 * function to build the hash and another to read it back, and ItemDer encodes the finished
 * structures. Making a hash reports failure by null, whereas encoding throws.
 */
#include "OtherHash.h"

#include "crypt2/CryptException.h"

#include <openssl/evp.h>
#include <openssl/objects.h>

#include <memory>

namespace QelCrypt2Lib {

ESI_OTHER_HASH* MakeOtherHash(const EVP_MD* md, const unsigned char* der, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!md || !EVP_Digest(der, size, digest, &length, md, nullptr))
        return nullptr;
    std::unique_ptr<ESI_OTHER_HASH, Asn1ItemFree<ESI_OTHER_HASH>> hash(
        reinterpret_cast<ESI_OTHER_HASH*>(ASN1_item_new(ASN1_ITEM_rptr(ESI_OTHER_HASH))),
        Asn1ItemFree<ESI_OTHER_HASH>{ASN1_ITEM_rptr(ESI_OTHER_HASH)});
    if (!hash)
        return nullptr;
    if (EVP_MD_get_type(md) == NID_sha1) {
        // The type selects the arm of the union, so it is set before the arm is filled; freeing
        // the item on a failed exit then reaches the right member.
        hash->type = 0;
        hash->d.sha1Hash = ASN1_OCTET_STRING_new();
        if (!hash->d.sha1Hash || !ASN1_OCTET_STRING_set(hash->d.sha1Hash, digest, static_cast<int>(length)))
            return nullptr;
        return hash.release();
    }
    hash->type = 1;
    hash->d.otherHash = QEL_ESI_OTHER_HASH_ALG_AND_VALUE_new();
    if (!hash->d.otherHash)
        return nullptr;
    QEL_ESI_OTHER_HASH_ALG_AND_VALUE* other = hash->d.otherHash;
    // Members the new structure did not bring along are created here, so the calls below can fill
    // them.
    if (!other->hashAlgorithm)
        other->hashAlgorithm = X509_ALGOR_new();
    if (!other->hashValue)
        other->hashValue = ASN1_OCTET_STRING_new();
    if (!other->hashAlgorithm || !other->hashValue ||
        !X509_ALGOR_set0(other->hashAlgorithm, OBJ_nid2obj(EVP_MD_get_type(md)), V_ASN1_UNDEF, nullptr) ||
        !ASN1_OCTET_STRING_set(other->hashValue, digest, static_cast<int>(length)))
        return nullptr;
    return hash.release();
}

OtherHashRead ReadOtherHash(const ESI_OTHER_HASH* hash)
{
    OtherHashRead read;
    if (!hash)
        return read;
    const auto bytes = [](const ASN1_OCTET_STRING* s) {
        return ByteArray(ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + ASN1_STRING_length(s));
    };
    if (hash->type == 0) {
        // The short form carries no algorithm, so the name is supplied here, as OpenSSL's short
        // name "SHA1".
        read.algorithm = OBJ_nid2sn(NID_sha1);
        if (hash->d.sha1Hash)
            read.value = bytes(hash->d.sha1Hash);
        read.complete = true;
        return read;
    }
    const QEL_ESI_OTHER_HASH_ALG_AND_VALUE* other = hash->d.otherHash;
    if (!other || !other->hashAlgorithm)
        return read;
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, other->hashAlgorithm);
    char name[100];
    // With 0 as last argument OpenSSL prefers the long name, such as "sha256", and falls back to
    // the dotted form for an object it does not know.
    if (object && OBJ_obj2txt(name, sizeof name, object, 0) > 0)
        read.algorithm = name;
    // The algorithm read so far is kept, but complete stays false.
    if (!other->hashValue)
        return read;
    read.value = bytes(other->hashValue);
    read.complete = true;
    return read;
}

ByteArray ItemDer(const void* value, const ASN1_ITEM* item)
{
    unsigned char* der = nullptr;
    const int size = ASN1_item_i2d(static_cast<const ASN1_VALUE*>(value), &der, item);
    if (size <= 0 || !der)
        ThrowCryptException(108, L"");
    // The bytes are copied so that OpenSSL's buffer can be freed with its own function.
    ByteArray out(der, der + size);
    OPENSSL_free(der);
    return out;
}

} // namespace QelCrypt2Lib
