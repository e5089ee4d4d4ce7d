#include "Provider/Pkcs11KeyTemplates.h"

#include "pki2/QelPKI2Exception.h"

#include <openssl/err.h>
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

} // namespace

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
