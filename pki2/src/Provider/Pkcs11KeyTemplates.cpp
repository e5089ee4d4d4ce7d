#include "Provider/Pkcs11KeyTemplates.h"

#include "pki2/QelPKI2Exception.h"

#include <platform/SecureWipe.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <pkcs11/TarnelPkcs11.h>

#include <string>

namespace QelPKI2Lib {
namespace {

// The attributes both kinds of key share, and the vendor flags of the
// authority's module as extra attributes of both.
void Fill(Pkcs11KeyTemplates& t, const std::wstring& name, uint32_t flags)
{
    QelCertMgrc::PublicKey& pub = *t.publicKey;
    QelCertMgrc::PrivateKey& priv = *t.privateKey;
    const bool sign = (flags & 0x3) != 0;
    const bool decrypt = (flags & 0x2) != 0;
    const bool wrap = (flags & 0x4000) != 0;
    const bool extractable = (flags & 0x20) != 0;
    pub.Token.SetValue(true);
    priv.Token.SetValue(true);
    pub.Private.SetValue(false);
    priv.Private.SetValue(true);
    pub.Modifiable.SetValue(false);
    priv.Modifiable.SetValue(false);
    pub.Label.SetValue(qelstd::QelBasicString<wchar_t>(name));
    priv.Label.SetValue(qelstd::QelBasicString<wchar_t>(name));
    pub.Verify.SetValue(sign);
    priv.Sign.SetValue(sign);
    pub.Encrypt.SetValue(decrypt);
    priv.Decrypt.SetValue(decrypt);
    pub.Wrap.SetValue(wrap);
    priv.Unwrap.SetValue(wrap);
    if (flags & 0x10000)
        pub.Trusted.SetValue(true);
    priv.Extractable.SetValue(extractable);
    priv.Sensitive.SetValue(!extractable);
    if (flags & 0x8000)
        priv.WrapWithTrusted.SetValue(true);
    const struct {
        uint32_t flag;
        CK_ATTRIBUTE_TYPE type;
    } vendor[] = {{0x4, CKA_DUORA}, {0x8, CKA_ESIGN}, {0x10, CKA_QELAPP}};
    for (const auto& v : vendor) {
        if (flags & v.flag) {
            pub.AddAttribute(QelCertMgrc::BoolAttribute(v.type, true));
            priv.AddAttribute(QelCertMgrc::BoolAttribute(v.type, true));
        }
    }
}

// The import's usage attributes over the common ones: signing and
// decryption by their own bits, trust flags always sent.
void FillImport(Pkcs11KeyTemplates& t, const std::wstring& name, uint32_t flags)
{
    Fill(t, name, flags & ~(0x4u | 0x8u | 0x10u));
    t.publicKey->Verify.SetValue((flags & 0x1) != 0);
    t.privateKey->Sign.SetValue((flags & 0x1) != 0);
    t.publicKey->Trusted.SetValue((flags & 0x10000) != 0);
    t.privateKey->WrapWithTrusted.SetValue((flags & 0x8000) != 0);
}

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn Param(const EVP_PKEY* key, const char* name)
{
    BIGNUM* value = nullptr;
    EVP_PKEY_get_bn_param(key, name, &value);
    return Bn(value);
}

// Unsigned big-endian bytes without leading zeros, into the attribute; the
// scratch copy is wiped.
void SetNumber(QelCertMgrc::ByteArrayAttribute& attribute, const BIGNUM* value)
{
    qelstd::QelArray<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(value)));
    BN_bn2bin(value, bytes.data());
    attribute.SetValue(bytes);
    qelwin::SecureWipe(bytes.data(), bytes.size());
}

void WipeValue(QelCertMgrc::ByteArrayAttribute& attribute)
{
    if (!attribute.HasValue())
        return;
    const qelstd::QelArray<unsigned char>& value = attribute.GetValue();
    qelwin::SecureWipe(const_cast<unsigned char*>(value.data()), value.size());
}

} // namespace

Pkcs11KeyTemplates::Pkcs11KeyTemplates(std::unique_ptr<QelCertMgrc::PublicKey> pub,
                                       std::unique_ptr<QelCertMgrc::PrivateKey> priv)
    : publicKey(std::move(pub)), privateKey(std::move(priv))
{
}

Pkcs11KeyTemplates::~Pkcs11KeyTemplates()
{
    if (auto* rsa = dynamic_cast<QelCertMgrc::RSAPrivateKey*>(privateKey.get()))
        WipeValue(rsa->PrivateExponent);
    if (auto* ec = dynamic_cast<QelCertMgrc::ECPrivateKey*>(privateKey.get()))
        WipeValue(ec->Value);
}

Pkcs11KeyTemplates MakeRsaImportTemplates(const EVP_PKEY* key, const std::wstring& name, uint32_t flags)
{
    Bn n = Param(key, OSSL_PKEY_PARAM_RSA_N);
    Bn e = Param(key, OSSL_PKEY_PARAM_RSA_E);
    Bn d = Param(key, OSSL_PKEY_PARAM_RSA_D);
    if (!n || !e || !d)
        QelPKI2Exception::ThrowAndLog(102, L"RSA key without modulus, public or private exponent");
    auto pub = std::make_unique<QelCertMgrc::RSAPublicKey>();
    auto priv = std::make_unique<QelCertMgrc::RSAPrivateKey>();
    SetNumber(pub->Modulus, n.get());
    SetNumber(priv->Modulus, n.get());
    // No CKA_MODULUS_BITS: PKCS#11 lets a token derive it from the modulus
    // and refuse it in C_CreateObject, as softhsm2 does.
    SetNumber(pub->PublicExponent, e.get());
    // The private half carries the public exponent too: a token whose
    // signing needs it (softhsm2 does) takes the key and then fails every
    // signature without it.
    SetNumber(priv->PublicExponent, e.get());
    SetNumber(priv->PrivateExponent, d.get());
    Pkcs11KeyTemplates t{std::move(pub), std::move(priv)};
    FillImport(t, name, flags);
    return t;
}

Pkcs11KeyTemplates MakeEcImportTemplates(const EVP_PKEY* key, const std::wstring& name, uint32_t flags)
{
    char group[80] = {};
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr) != 1)
        QelPKI2Exception::ThrowAndLog(102, L"Couldn't decode EC_KEY curve OID");
    int nid = OBJ_sn2nid(group);
    if (nid == NID_undef)
        nid = OBJ_ln2nid(group);
    unsigned char* oid = nullptr;
    const int oidLength = nid == NID_undef ? 0 : i2d_ASN1_OBJECT(OBJ_nid2obj(nid), &oid);
    if (oidLength <= 0) {
        OPENSSL_free(oid);
        QelPKI2Exception::ThrowAndLog(102, L"Couldn't decode EC_KEY curve OID");
    }
    qelstd::QelArray<unsigned char> params(oid, static_cast<size_t>(oidLength));
    OPENSSL_free(oid);

    size_t pointLength = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &pointLength) != 1 ||
        pointLength == 0)
        QelPKI2Exception::ThrowAndLog(102, L"Failed to get bufsize for EC pubkey");
    qelstd::QelArray<unsigned char> point(pointLength);
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &pointLength) !=
            1 ||
        pointLength != point.size() || point[0] != 0x04)
        QelPKI2Exception::ThrowAndLog(102, L"Failed to convert EC pubkey");
    // CKA_EC_POINT of PKCS#11 2.20 is the DER OCTET STRING of the point.
    ASN1_OCTET_STRING* wrapper = ASN1_OCTET_STRING_new();
    unsigned char* der = nullptr;
    const int derLength = wrapper && ASN1_OCTET_STRING_set(wrapper, point.data(), static_cast<int>(point.size())) == 1
                              ? i2d_ASN1_OCTET_STRING(wrapper, &der)
                              : 0;
    ASN1_OCTET_STRING_free(wrapper);
    if (derLength <= 0) {
        OPENSSL_free(der);
        QelPKI2Exception::ThrowAndLog(102, L"Failed to convert EC pubkey");
    }
    qelstd::QelArray<unsigned char> ecPoint(der, static_cast<size_t>(derLength));
    OPENSSL_free(der);

    Bn scalar = Param(key, OSSL_PKEY_PARAM_PRIV_KEY);
    if (!scalar)
        QelPKI2Exception::ThrowAndLog(102, L"EC key without private scalar");
    auto pub = std::make_unique<QelCertMgrc::ECPublicKey>();
    auto priv = std::make_unique<QelCertMgrc::ECPrivateKey>();
    pub->EcParams.SetValue(params);
    // PKCS#11 asks for the curve at the creation of an EC private key too;
    // without it the token refuses the template.
    priv->EcParams.SetValue(params);
    pub->EcPoint.SetValue(ecPoint);
    SetNumber(priv->Value, scalar.get());
    Pkcs11KeyTemplates t{std::move(pub), std::move(priv)};
    FillImport(t, name, flags);
    return t;
}

Pkcs11KeyTemplates MakeRsaGenerationTemplates(unsigned long keyBits, const std::wstring& name, uint32_t flags)
{
    auto pub = std::make_unique<QelCertMgrc::RSAPublicKey>();
    pub->ModulusBits.SetValue(keyBits);
    pub->PublicExponent.SetValue(qelstd::QelArray<unsigned char>{0x01, 0x00, 0x01});
    Pkcs11KeyTemplates t{std::move(pub), std::make_unique<QelCertMgrc::RSAPrivateKey>()};
    Fill(t, name, flags);
    return t;
}

Pkcs11KeyTemplates MakeEcGenerationTemplates(const std::string& curveOid, const std::wstring& name, uint32_t flags)
{
    ASN1_OBJECT* object = OBJ_txt2obj(curveOid.c_str(), 1);
    unsigned char* der = nullptr;
    const int length = object ? i2d_ASN1_OBJECT(object, &der) : 0;
    ASN1_OBJECT_free(object);
    if (length <= 0) {
        OPENSSL_free(der);
        QelPKI2Exception::ThrowAndLog(101, L"i2d_ASN1_OBJECT failed. CRYPTO error: " +
                                               std::to_wstring(ERR_get_error()));
    }
    auto pub = std::make_unique<QelCertMgrc::ECPublicKey>();
    pub->EcParams.SetValue(qelstd::QelArray<unsigned char>(der, static_cast<size_t>(length)));
    OPENSSL_free(der);
    Pkcs11KeyTemplates t{std::move(pub), std::make_unique<QelCertMgrc::ECPrivateKey>()};
    Fill(t, name, flags);
    return t;
}

} // namespace QelPKI2Lib
