// The archive time stamp v2 of a CAdES signer (CAdES-A): the digest over
// the content, the SignedData's certificates and CRLs and every part of the
// signer up to its last unsigned attribute, and the token obtained for it.
#include "cms/SignedCades.h"

#include "SignerDerParts.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"

#include <tsp/TspClient.h>

#include <openssl/cms.h>

namespace QelCrypt2Lib {

void SignedCades::SignerInfo::AddArchiveTimeStampV2(QelTsp2Lib::TspClient* tspClient)
{
    m_pCadesLogger->Debug(L"Adding archive timestamp v2...");
    if (!tspClient) {
        m_pCadesLogger->Error(L"AddArchiveTimeStampV2: Bad parameter - pTspClient is null");
        ThrowCryptException(102, L"SignedCades::SignerInfo - pTspClient=NULL");
    }
    DefaultClientHash(tspClient, L"AddArchiveTimeStampV2: Bad parameter - Hash algorithm not set");
    const ByteArray digest = ComputeArchiveV2Hash(m_pCades->GetCms(), GetCmsSigner(), tspClient->m_eHashAlg);
    // Embedded only once the token passed the client's checks against its
    // request (imprint, nonce) and its signature.
    QelTsp2Lib::TspTimeStamp token;
    tspClient->TimeStamp(token, digest.data(), digest.size(), true);
    AddUnsignedAttribute(TimeStampAttribute::CreateFromTimeStamp(1, token));
    ParseArchiveTimeStampsV2();
    if (m_vArchiveV2TimeStamps.empty())
        return;
    m_nCadesLevel = 6;
    m_vProfiles.push_back(3);
    if (CarriesRevocationData())
        m_vProfiles.push_back(6);
}

ByteArray SignedCades::SignerInfo::ComputeArchiveV2Hash(CMS_ContentInfo* cms, CMS_SignerInfo* signer, int hashAlg)
{
    const auto fail = [&](const wchar_t* line, int code, const wchar_t* text = L"") {
        m_pCadesLogger->Error(line);
        ThrowCryptException(code, text);
    };
    if (!cms)
        fail(L"ComputeArchiveV2Hash: Bad parameter - pCades is null", 102, L"SignedCades - pCades=NULL");
    if (!signer)
        fail(L"ComputeArchiveV2Hash: Bad parameter - pSigner is null", 102, L"SignedCades::SignerInfo - pSigner=NULL");
    if (!CMS_get0_SignerInfos(cms))
        fail(L"ComputeArchiveV2Hash: Bad format - pSignedData is null", 114);
    const bool detached = CMS_is_detached(cms) == 1;
    // Without the content the check below could only report a digest
    // mismatch; the missing content is the fault.
    if (detached && m_pCades->GetContent().empty())
        fail(L"ComputeArchiveV2Hash: Signature is detached and no content is present", 121);
    VerifyContent(signer);

    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(cms, &der);
    ByteArray message;
    if (size > 0 && der)
        message.assign(der, der + size);
    OPENSSL_free(der);
    const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(signer);
    ByteArray signatureValue;
    if (signature)
        signatureValue.assign(ASN1_STRING_get0_data(signature),
                              ASN1_STRING_get0_data(signature) + ASN1_STRING_length(signature));
    SignerDerParts parts;
    if (!ReadSignerDerParts(message, signatureValue, parts))
        fail(L"ComputeArchiveV2Hash: SignedData.encapContentInfo - pData is null", 108);
    if (parts.signedAttrs.empty())
        fail(L"ComputeArchiveV2Hash: SignedData.SignerInfo.signedAttrs - pData=NULL", 108);
    // The unsigned attributes in the order the signer holds them, each
    // Attribute's DER without the list's own tag and length.
    ByteArray unsignedAttrs;
    for (int i = 0; i < CMS_unsigned_get_attr_count(signer); ++i) {
        unsigned char* attribute = nullptr;
        const int length = i2d_X509_ATTRIBUTE(CMS_unsigned_get_attr(signer, i), &attribute);
        if (length <= 0 || !attribute)
            fail(L"ComputeArchiveV2Hash: SignedData.SignerInfo.unsignedAttrs - pData=NULL", 108);
        unsignedAttrs.insert(unsignedAttrs.end(), attribute, attribute + length);
        OPENSSL_free(attribute);
    }
    if (unsignedAttrs.empty())
        fail(L"ComputeArchiveV2Hash: SignedData.SignerInfo.unsignedAttrs - pBer=NULL", 108);

    CryptHash hash(hashAlg);
    hash.Update(parts.encapContentInfo);
    if (detached)
        hash.Update(m_pCades->GetContent());
    for (const ByteArray* part : {&parts.certificates, &parts.crls, &parts.version, &parts.sid,
                                  &parts.digestAlgorithm, &parts.signedAttrs, &parts.signatureAlgorithm,
                                  &parts.signature, &unsignedAttrs})
        if (!part->empty())
            hash.Update(*part);
    ByteArray digest;
    hash.Final(digest);
    return digest;
}

} // namespace QelCrypt2Lib
