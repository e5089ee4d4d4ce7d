#include "MessageSigner.h"

#include <openssl/cms.h>
#include <openssl/evp.h>

#include <algorithm>

#include "CryptoApiCardCsp.h"
#include "CryptoApiObjects.h"
#include "MessageOwners.h"
#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/WinErrorStorage.h"

namespace qelwin {
// Helpers of this file (a namespace of their own: unity builds join files).
namespace signerparts {

CMS_ContentInfo* Decode(const std::vector<uint8_t>& der) {
    const unsigned char* p = der.data();
    return d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size()));
}

BOOL Encode(CMS_ContentInfo* cms, std::vector<uint8_t>& der) {
    unsigned char* encoded = nullptr;
    const int length = i2d_CMS_ContentInfo(cms, &encoded);
    if (length <= 0)
        return FailWithLastError(NTE_FAIL);
    der.assign(encoded, encoded + length);
    OPENSSL_free(encoded);
    return 1;
}

// A certificate that names the signer (issuer, serial number) and carries
// its public key: what the signer info is made from.
X509Owner SignerStandIn(const CERT_INFO& info, EVP_PKEY* key) {
    X509Owner x509(X509_new());
    const unsigned char* p = info.Issuer.pbData;
    X509_NAME* issuer = info.Issuer.pbData ? d2i_X509_NAME(nullptr, &p, static_cast<long>(info.Issuer.cbData)) : nullptr;
    std::vector<uint8_t> serial(info.SerialNumber.pbData, info.SerialNumber.pbData + info.SerialNumber.cbData);
    std::vector<uint8_t> bigEndian(serial.rbegin(), serial.rend());
    BIGNUM* number = bigEndian.empty() ? nullptr : BN_bin2bn(bigEndian.data(), static_cast<int>(bigEndian.size()), nullptr);
    ASN1_INTEGER* integer = number ? BN_to_ASN1_INTEGER(number, nullptr) : nullptr;
    const bool ok = x509 && issuer && integer && X509_set_issuer_name(x509.get(), issuer) == 1 &&
                    X509_set_subject_name(x509.get(), issuer) == 1 && X509_set_serialNumber(x509.get(), integer) == 1 &&
                    X509_set_pubkey(x509.get(), key) == 1;
    X509_NAME_free(issuer);
    ASN1_INTEGER_free(integer);
    BN_free(number);
    return ok ? std::move(x509) : nullptr;
}

} // namespace signerparts

// One attribute with its values as they are encoded.
X509_ATTRIBUTE* X509AttributeOf(const CRYPT_ATTRIBUTE& attribute) {
    if (attribute.pszObjId == nullptr || (attribute.cValue != 0 && attribute.rgValue == nullptr))
        return nullptr;
    ASN1_OBJECT* oid = OBJ_txt2obj(attribute.pszObjId, 1);
    if (oid == nullptr)
        return nullptr;
    X509_ATTRIBUTE* result = X509_ATTRIBUTE_new();
    bool ok = result != nullptr && X509_ATTRIBUTE_set1_object(result, oid) == 1;
    ASN1_OBJECT_free(oid);
    for (DWORD i = 0; ok && i < attribute.cValue; ++i) {
        const CRYPT_ATTR_BLOB& value = attribute.rgValue[i];
        // The value must be one whole universal DER element: a SEQUENCE or
        // SET is kept as it is, a primitive one by its content.
        const unsigned char* p = value.pbData;
        long length = 0;
        int tag = 0, cls = 0;
        const int info = value.pbData != nullptr && value.cbData > 0
                             ? ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(value.cbData))
                             : 0x80;
        ok = (info & 0x80) == 0 && cls == V_ASN1_UNIVERSAL && p + length == value.pbData + value.cbData;
        if (ok && (info & V_ASN1_CONSTRUCTED) != 0)
            ok = (tag == V_ASN1_SEQUENCE || tag == V_ASN1_SET) &&
                 X509_ATTRIBUTE_set1_data(result, tag, value.pbData, static_cast<int>(value.cbData)) == 1;
        else if (ok)
            ok = X509_ATTRIBUTE_set1_data(result, tag, p, static_cast<int>(length)) == 1;
    }
    if (!ok) {
        X509_ATTRIBUTE_free(result);
        return nullptr;
    }
    return result;
}

BOOL AddMessageSigner(std::vector<uint8_t>& der, const std::vector<uint8_t>* detachedContent,
                      const CMSG_SIGNER_ENCODE_INFO& signer) {
    using namespace signerparts;
    if (signer.pCertInfo == nullptr || signer.HashAlgorithm.pszObjId == nullptr ||
        (signer.cAuthAttr != 0 && signer.rgAuthAttr == nullptr) ||
        (signer.cUnauthAttr != 0 && signer.rgUnauthAttr == nullptr))
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    ASN1_OBJECT* hashOid = OBJ_txt2obj(signer.HashAlgorithm.pszObjId, 1);
    const EVP_MD* digest = hashOid != nullptr ? EVP_get_digestbyobj(hashOid) : nullptr;
    ASN1_OBJECT_free(hashOid);
    if (digest == nullptr)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_ALGID));
    HCRYPTKEY keyHandle = 0;
    if (!CryptGetUserKey(signer.hCryptProv, signer.dwKeySpec, &keyHandle))
        return 0;
    std::shared_ptr<KeyObject> key = KeyHandles().Get(keyHandle);
    CryptDestroyKey(keyHandle);
    if (!key || !key->key)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    // A card key signs on its token.
    EvpKey cardKey(key->card ? CardPrivateKey(*key) : nullptr);
    if (key->card && !cardKey)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    EVP_PKEY* signingKey = cardKey ? cardKey.get() : key->key.get();
    CmsOwner cms(Decode(der));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    std::vector<uint8_t> content;
    ASN1_OCTET_STRING** carried = CMS_get0_content(cms.get());
    if (carried != nullptr && *carried != nullptr)
        content.assign((*carried)->data, (*carried)->data + (*carried)->length);
    else if (detachedContent != nullptr)
        content = *detachedContent;
    else
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    X509Owner standIn = SignerStandIn(*signer.pCertInfo, signingKey);
    if (!standIn)
        return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    const bool withAttributes = signer.cAuthAttr != 0;
    const unsigned flags = CMS_PARTIAL | CMS_NOCERTS | CMS_NOSMIMECAP | (withAttributes ? 0u : CMS_NOATTR);
    CMS_SignerInfo* info = CMS_add1_signer(cms.get(), standIn.get(), signingKey, digest, flags);
    if (info == nullptr)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    for (DWORD i = 0; i < signer.cAuthAttr + signer.cUnauthAttr; ++i) {
        const bool isSigned = i < signer.cAuthAttr;
        X509_ATTRIBUTE* attribute =
            X509AttributeOf(isSigned ? signer.rgAuthAttr[i] : signer.rgUnauthAttr[i - signer.cAuthAttr]);
        const int added = attribute == nullptr ? 0
                          : isSigned           ? CMS_signed_add1_attr(info, attribute)
                                               : CMS_unsigned_add1_attr(info, attribute);
        X509_ATTRIBUTE_free(attribute);
        if (added != 1)
            return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int valueLength = 0;
    if (EVP_Digest(content.data(), content.size(), value, &valueLength, digest, nullptr) != 1)
        return FailWithLastError(NTE_FAIL);
    if (withAttributes) {
        if (CMS_signed_add1_attr_by_NID(info, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                        const_cast<ASN1_OBJECT*>(CMS_get0_eContentType(cms.get())), -1) != 1 ||
            CMS_signed_add1_attr_by_NID(info, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, value,
                                        static_cast<int>(valueLength)) != 1 ||
            CMS_SignerInfo_sign(info) != 1)
            return FailWithLastError(NTE_FAIL);
    } else {
        // The signature over the content itself.
        std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree> context(EVP_MD_CTX_new());
        size_t length = 0;
        if (!context || EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, signingKey) != 1 ||
            EVP_DigestSign(context.get(), nullptr, &length, content.data(), content.size()) != 1)
            return FailWithLastError(NTE_FAIL);
        std::vector<uint8_t> signature(length);
        if (EVP_DigestSign(context.get(), signature.data(), &length, content.data(), content.size()) != 1 ||
            ASN1_STRING_set(CMS_SignerInfo_get0_signature(info), signature.data(), static_cast<int>(length)) != 1)
            return FailWithLastError(NTE_FAIL);
    }
    return Encode(cms.get(), der);
}

BOOL AddMessageCertificate(std::vector<uint8_t>& der, const CRYPTOAPI_BLOB& certificate) {
    using namespace signerparts;
    const unsigned char* p = certificate.pbData;
    X509Owner x509(certificate.pbData ? d2i_X509(nullptr, &p, static_cast<long>(certificate.cbData)) : nullptr);
    CmsOwner cms(Decode(der));
    if (!x509 || !cms)
        return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    // A certificate the message carries already stays once.
    X509StackOwner carried(CMS_get1_certs(cms.get()));
    for (int i = 0; carried && i < sk_X509_num(carried.get()); ++i)
        if (X509_cmp(sk_X509_value(carried.get(), i), x509.get()) == 0)
            return 1;
    if (CMS_add1_cert(cms.get(), x509.get()) != 1)
        return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    return Encode(cms.get(), der);
}

bool StartEncoding(EncodeState& state, DWORD flags, const CMSG_SIGNED_ENCODE_INFO& info,
                   const CMSG_STREAM_INFO& stream) {
    if (info.cSigners != 1 || info.rgSigners == nullptr || info.cCrlEncoded != 0 ||
        (info.cCertEncoded != 0 && info.rgCertEncoded == nullptr) || stream.pfnStreamOutput == nullptr)
        return false;
    const CMSG_SIGNER_ENCODE_INFO& signer = info.rgSigners[0];
    if (signer.pCertInfo == nullptr || signer.HashAlgorithm.pszObjId == nullptr || signer.cAuthAttr != 0 ||
        signer.cUnauthAttr != 0)
        return false;
    const CERT_INFO& id = *signer.pCertInfo;
    state.detached = (flags & CMSG_DETACHED_FLAG) != 0;
    state.issuer.assign(id.Issuer.pbData, id.Issuer.pbData + id.Issuer.cbData);
    state.serial.assign(id.SerialNumber.pbData, id.SerialNumber.pbData + id.SerialNumber.cbData);
    state.provider = signer.hCryptProv;
    state.keySpec = signer.dwKeySpec;
    state.hashOid = signer.HashAlgorithm.pszObjId;
    for (DWORD i = 0; i < info.cCertEncoded; ++i)
        state.certificates.emplace_back(info.rgCertEncoded[i].pbData,
                                        info.rgCertEncoded[i].pbData + info.rgCertEncoded[i].cbData);
    state.stream = stream;
    return true;
}

BOOL UpdateEncoding(EncodeState& state, const BYTE* data, DWORD length, BOOL final) {
    using namespace signerparts;
    if (state.done)
        return FailWithLastError(CRYPT_E_STREAM_MSG_NOT_READY);
    if (data == nullptr && length != 0)
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    if (length != 0)
        state.content.insert(state.content.end(), data, data + length);
    if (!final)
        return 1;
    state.done = true;
    // The message without signer, then its signer and certificates.
    const unsigned shape = CMS_BINARY | CMS_PARTIAL | (state.detached ? CMS_DETACHED : 0u);
    CmsOwner cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, shape));
    if (!cms || CMS_set_detached(cms.get(), state.detached ? 1 : 0) != 1)
        return FailWithLastError(NTE_FAIL);
    if (!state.detached) {
        ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
        if (content == nullptr || (*content == nullptr && (*content = ASN1_OCTET_STRING_new()) == nullptr) ||
            ASN1_OCTET_STRING_set(*content, state.content.data(), static_cast<int>(state.content.size())) != 1)
            return FailWithLastError(NTE_FAIL);
    }
    std::vector<uint8_t> der;
    if (!Encode(cms.get(), der))
        return 0;
    CERT_INFO id{};
    id.Issuer = {static_cast<DWORD>(state.issuer.size()), state.issuer.data()};
    id.SerialNumber = {static_cast<DWORD>(state.serial.size()), state.serial.data()};
    CMSG_SIGNER_ENCODE_INFO signer{};
    signer.cbSize = sizeof(signer);
    signer.pCertInfo = &id;
    signer.hCryptProv = state.provider;
    signer.dwKeySpec = state.keySpec;
    signer.HashAlgorithm.pszObjId = const_cast<LPSTR>(state.hashOid.c_str());
    if (!AddMessageSigner(der, state.detached ? &state.content : nullptr, signer))
        return 0;
    for (std::vector<uint8_t>& certificate : state.certificates)
        if (!AddMessageCertificate(der, {static_cast<DWORD>(certificate.size()), certificate.data()}))
            return 0;
    constexpr size_t kBlock = 32768;
    for (size_t at = 0; at < der.size() || at == 0; at += kBlock) {
        const size_t length = std::min(kBlock, der.size() - at);
        const bool last = at + length >= der.size();
        if (!state.stream.pfnStreamOutput(state.stream.pvArg, der.data() + at, static_cast<DWORD>(length), last))
            return FailWithLastError(static_cast<uint32_t>(GetLastError() != 0 ? GetLastError() : NTE_FAIL));
        if (last)
            break;
    }
    return 1;
}

} // namespace qelwin
