#include "SignerDerParts.h"

#include "crypt2/CadesAsn1.h"

#include <algorithm>
#include <memory>

namespace QelCrypt2Lib {

namespace {

bool Der(const void* value, const ASN1_ITEM* item, ByteArray& out)
{
    unsigned char* der = nullptr;
    const int size = ASN1_item_i2d(static_cast<ASN1_VALUE*>(const_cast<void*>(value)), &der, item);
    if (size <= 0 || !der)
        return false;
    out.assign(der, der + size);
    OPENSSL_free(der);
    return true;
}

bool VersionDer(long version, ByteArray& out)
{
    std::unique_ptr<ASN1_INTEGER, void (*)(ASN1_INTEGER*)> integer(ASN1_INTEGER_new(), ASN1_INTEGER_free);
    return integer && ASN1_INTEGER_set(integer.get(), version) && Der(integer.get(), ASN1_ITEM_rptr(ASN1_INTEGER), out);
}

bool SameBytes(const ASN1_OCTET_STRING* s, const ByteArray& bytes)
{
    return s && static_cast<size_t>(ASN1_STRING_length(s)) == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), ASN1_STRING_get0_data(s));
}

} // namespace

bool ReadSignerDerParts(const ByteArray& der, const ByteArray& signature, SignerDerParts& out)
{
    std::unique_ptr<CADES_ContentInfo, void (*)(CADES_ContentInfo*)> info(
        DecodeCadesContentInfo(der.data(), static_cast<long>(der.size())), FreeCadesContentInfo);
    if (!info || !info->d.signedData || !info->d.signedData->encapContentInfo)
        return false;
    const CADES_SignedData* signedData = info->d.signedData;
    const CADES_SignerInfo* signer = nullptr;
    for (int i = 0; !signer && i < sk_CADES_SignerInfo_num(signedData->signerInfos); ++i)
        if (SameBytes(sk_CADES_SignerInfo_value(signedData->signerInfos, i)->signature, signature))
            signer = sk_CADES_SignerInfo_value(signedData->signerInfos, i);
    if (!signer)
        return false;
    SignerDerParts parts;
    const CMS_EncapsulatedContentInfo* encap = signedData->encapContentInfo;
    if (!Der(encap, ASN1_ITEM_rptr(CMS_EncapsulatedContentInfo), parts.encapContentInfo) ||
        !Der(encap->eContentType, ASN1_ITEM_rptr(ASN1_OBJECT), parts.contentType))
        return false;
    parts.detached = encap->eContent == nullptr;
    if (encap->eContent)
        parts.content.assign(ASN1_STRING_get0_data(encap->eContent),
                             ASN1_STRING_get0_data(encap->eContent) + ASN1_STRING_length(encap->eContent));
    if (signedData->certificates && sk_CADES_CertificateChoices_num(signedData->certificates) > 0 &&
        !Der(signedData->certificates, ASN1_ITEM_rptr(CADES_Certificates), parts.certificates))
        return false;
    if (signedData->crls && sk_CMS_RevocationInfoChoice_num(signedData->crls) > 0 &&
        !Der(signedData->crls, ASN1_ITEM_rptr(CADES_Crls), parts.crls))
        return false;
    if (signer->signedAttrs && sk_X509_ATTRIBUTE_num(signer->signedAttrs) > 0 &&
        !Der(signer->signedAttrs, ASN1_ITEM_rptr(CADES_SignedAttributes), parts.signedAttrs))
        return false;
    if (!VersionDer(signer->version, parts.version) || !Der(signer->sid, ASN1_ITEM_rptr(CMS_SignerIdentifier), parts.sid) ||
        !Der(signer->digestAlgorithm, ASN1_ITEM_rptr(X509_ALGOR), parts.digestAlgorithm) ||
        !Der(signer->signatureAlgorithm, ASN1_ITEM_rptr(X509_ALGOR), parts.signatureAlgorithm) ||
        !Der(signer->signature, ASN1_ITEM_rptr(ASN1_OCTET_STRING), parts.signature))
        return false;
    out = std::move(parts);
    return true;
}

} // namespace QelCrypt2Lib
