/*
 * Builds the common key operations on a few basic calls of the key object. GetPrivateEVP_PKEY
 * feeds the DER and PEM export; GetPublicEVP_PKEY feeds the public key hash and the callback-bound
 * key with which CmsSign signs; ImportCertificateImpl does an import that may be repeated after a
 * card cleanup. Failures travel as QelPKI2Exception, and its number steers the flow: 229 starts
 * the cleanup, 224 marks a cancel by the user. The EVP_PKEY pointers received here are owned by
 * EvpKey and freed at the end of the scope.
 */
#include "pki2/IPrivateKey.h"

#include "DeleteOld/CardFullCleanup.h"

#include "Key/KeyCallbacks.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <cms/SignedCms.h>
#include <platform/SecureWipe.h>
#include <crypt2/Base64.h>
#include <crypt2/CryptKey.h>
#include <crypt2/SignerCms.h>
#include <crypt2/X509Certificate.h>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

namespace QelPKI2Lib {

namespace {

constexpr uint32_t kKeyUseBits = 0x1F;

struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

// The message's signature checks with the signer's certificate it carries;
// the certificate's path is not the signer's concern here.
bool SignatureVerifies(const IPrivateKey::Bytes& message)
{
    // The decoder moves the pointer it is given, so it gets a copy. If decoding fails, cms is null
    // and the result is false.
    const unsigned char* cursor = message.data();
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(message.size())), CMS_ContentInfo_free);
    // No separate content is passed, so the message has to carry its data inside. CMS_BINARY keeps
    // line ends in that data from being translated before the digest is checked.
    const bool ok = cms && CMS_verify(cms.get(), nullptr, nullptr, nullptr, nullptr,
                                      CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1;
    // Leaves no entry of a failed decode or check in OpenSSL's error queue, where later code could
    // take it for its own error.
    ERR_clear_error();
    return ok;
}

} // namespace

IPrivateKey::IPrivateKey() = default;

IPrivateKey::IPrivateKey(WString fullContainerName)
{
    WString container;
    Utils::SplitFullContainerName(fullContainerName, m_readerName, container);
    m_keyName = container;
}

IPrivateKey& IPrivateKey::operator=(const IPrivateKey& other)
{
    if (this != &other) {
        m_keyFlags = other.m_keyFlags;
        m_keySize = other.m_keySize;
        m_keyName = other.m_keyName;
        m_providerName = other.m_providerName;
        m_providerType = other.m_providerType;
        m_algorithm = other.m_algorithm;
        m_hasCert = other.m_hasCert;
        m_cert = other.m_cert;
        m_readerName = other.m_readerName;
    }
    return *this;
}

IPrivateKey::~IPrivateKey() = default;

std::string IPrivateKey::ExportRequest()
{
    QelPKI2Exception::Throw(210, L"This function is not supported by this provider.");
}

void IPrivateKey::DeleteRequest()
{
    QelPKI2Exception::Throw(210, L"This function is not supported by this provider.");
}

void IPrivateKey::SetAsDefaultContainer()
{
    QelPKI2Exception::Throw(210, L"This function is not supported by this provider.");
}

// Stores SignEsign as plain Sign, so that later comparisons of the use bits have one signing flag
// to deal with. The other bits are kept as given.
void IPrivateKey::SetKeySpec(uint32_t flags)
{
    if ((flags & SignEsign) != 0)
        flags = (flags & ~static_cast<uint32_t>(SignEsign)) | Sign;
    m_keyFlags = flags;
}

bool IPrivateKey::IsKeySpecMatche(uint32_t a, uint32_t b)
{
    // One shared use bit is enough: 0x03 and 0x01 match. Bits above 0x1F do not count by
    // themselves, so 0x21 and 0x20 do not match, but equal values do, including 0 and 0.
    return (a & b & kKeyUseBits) != 0 || a == b;
}

bool IPrivateKey::IsKeySpecMatche(uint32_t requested) const
{
    return IsKeySpecMatche(requested, GetKeySpec()) || IsKeySpecMatche(requested, GetKeySpecExtended());
}

bool IPrivateKey::Equals(const WString& name, uint32_t flags) const
{
    if (name == GetName() || name == GetKeyID())
        return IsKeySpecMatche(flags);
    return false;
}

// Exports the private key as DER. A null key, a type other than RSA or EC, and a failed encoding
// all leave der empty and end in the same error 101.
IPrivateKey::Bytes IPrivateKey::GetPrivateKey()
{
    Bytes der;
    try {
        EvpKey key(GetPrivateEVP_PKEY());
        const int type = key ? EVP_PKEY_get_base_id(key.get()) : EVP_PKEY_NONE;
        if (type == EVP_PKEY_RSA || type == EVP_PKEY_EC) {
            unsigned char* encoded = nullptr;
            const int length = i2d_PrivateKey(key.get(), &encoded);
            if (length > 0)
                der.assign(encoded, encoded + length);
            // The buffer was allocated by i2d_PrivateKey and holds the plain key, so it is
            // overwritten before it is freed. A negative length is turned into 0 before the cast
            // to size_t.
            OPENSSL_clear_free(encoded, length > 0 ? static_cast<size_t>(length) : 0);
        }
    } catch (const QelPKI2Exception& e) {
        if (e.GetErrorNumber() == 224)
            Log::Info() << e.GetErrorMessage();
        throw;
    }
    if (der.empty())
        QelPKI2Exception::Throw(101, L"Error while getting key from openssl EVP_PKEY!");
    return der;
}

// An algorithm other than RSA or ECC gives an empty string, not an exception. The labels belong to
// the traditional key forms that i2d_PrivateKey writes for these two types.
std::string IPrivateKey::GetPrivateKeyPEM()
{
    const char* label = GetAlg() == AlgRSA ? "RSA PRIVATE KEY" : GetAlg() == AlgECC ? "EC PRIVATE KEY" : nullptr;
    if (label == nullptr)
        return std::string();
    Bytes der = GetPrivateKey();
    // Room enough up front: no copy of the key is left behind by a growing buffer.
    std::string body;
    // For 1190 bytes this reserves 1584 + 20 + 8 = 1612 characters. Base64 needs 1588 of them,
    // which leaves 24 for line breaks.
    body.reserve(der.size() / 3 * 4 + der.size() / 57 + 8);
    QelCrypt2Lib::Base64Encode(der, body, 2);
    qelwin::SecureWipe(der.data(), der.size());
    while (!body.empty() && body.back() == '\n')
        body.pop_back();
    std::string pem;
    // The two marker lines take at most 62 characters with their line breaks, so 80 extra are
    // enough for pem not to grow while the key is being appended.
    pem.reserve(body.size() + 80);
    pem.append("-----BEGIN ").append(label).append("-----\n").append(body);
    pem.append("\n-----END ").append(label).append("-----");
    qelwin::SecureWipe(body);
    return pem;
}

IPrivateKey::Bytes IPrivateKey::GetPublicKeyHash()
{
    EvpKey key(GetPublicEVP_PKEY());
    return QelPKI2Lib::GetPublicKeyHash(key.get());
}

bool IPrivateKey::HasCert()
{
    try {
        return !GetCorrespondingCert().empty();
    } catch (const QelPKI2Exception&) {
        return false;
    }
}

void IPrivateKey::ImportCertificate(const Bytes& certificateDer)
{
    try {
        ImportCertificateImpl(certificateDer);
    } catch (const QelPKI2Exception& e) {
        // A full card: the cleanup before an import, for every key.
        if (e.GetErrorNumber() != 229 || RunCardFullCleanup(GetProviderName(), m_readerName, 2, nullptr, false) < 1)
            throw;
        Log::Debug() << "Calling certificate import again.";
        ImportCertificateImpl(certificateDer);
    }
}

std::unique_ptr<QelCrypt2Lib::CryptKey> IPrivateKey::GetCryptKey()
{
    EvpKey publicKey(GetPublicEVP_PKEY());
    // The bound key is made with a pointer to this object, so the object must stay alive as long
    // as the returned CryptKey is in use.
    EvpKey bound(BindKeyToCallbacks(publicKey.get(), this));
    if (!bound)
        QelPKI2Exception::Throw(102, L"Unknown key supplied.");
    return std::unique_ptr<QelCrypt2Lib::CryptKey>(QelCrypt2Lib::CryptKey::FromEvpPkey(bound.get()));
}

IPrivateKey::Bytes IPrivateKey::CmsSign(QelCrypt2Lib::X509Certificate& certificate, const Bytes& data)
{
    QELPKI2_FUNC_SCOPE();
    std::unique_ptr<QelCrypt2Lib::CryptKey> cryptKey = GetCryptKey();
    certificate.SetPrivateKey(cryptKey.get());
    const int signatureNid = OBJ_txt2nid(certificate.GetSignatureAlgorithmOid().c_str());
    // The hash is derived from the algorithm with which the certificate itself was signed. An
    // algorithm without a known hash stops the call here, before the user is asked.
    const int hashNid = SignatureNidToHashNid(signatureNid);
    if (hashNid == NID_undef)
        QelPKI2Exception::Throw(210, L"Unsupported sign algorithm");
    const int hashAlgorithm = HashNidToHashAlgorithm(hashNid);
    // The confirmation must stay ahead of Sign, the step that uses the key. A refusal ends with
    // 224, the number GetPrivateKey logs as information only.
    if (!QelPKI2_GUI::GetInstance().CreateSignConfirmMsgBox())
        QelPKI2Exception::ThrowAndLog(224, L"User canceled sign operation.");

    QelCrypt2Lib::SignerCms signer;
    signer.SetCertificate(certificate);
    signer.SetHashAlgorithm(hashAlgorithm);
    signer.SetCertificateOption(1);
    QelCrypt2Lib::SignedCms message(data);
    message.Sign(signer, 1, false);
    Bytes encoded = message.Encode();
    // A card can answer with a signature of the right length that is still
    // wrong; the caller gets only a message that verifies.
    if (!SignatureVerifies(encoded))
        QelPKI2Exception::ThrowAndLog(101, L"CmsSign: the signature made by the key does not verify.");
    return encoded;
}

} // namespace QelPKI2Lib
