/*
 * Presents a key pair on a PKCS#11 token as an IPrivateKey, although the object it holds is the
 * public half. Name, id and usage flags are read from that object on construction, while signing,
 * deletion and access to the private half go through LiveProvider, which checks the session first.
 * The origin proof and the certificate are fetched on demand and cached in m_proof and m_cert.
 * Methods that change the card's certificate drop the cached one. Steps that open the private half
 * or log in to the card end with a logout where the code here asks for it.
 */
#include "pki2/PrivateKeyPkcs11.h"

#include "pki2/CertificatePkcs11.h"
#include "pki2/ICertStore.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Holders.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <certmgr/Exceptions.h>
#include <certmgr/Object.h>
#include <crypt2/X509Certificate.h>
#include <pkcs11/TarnelPkcs11.h>
#include <platform/SecureWipe.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace QelPKI2Lib {
namespace {

struct KeyParamBuildFree {
    void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
};
struct KeyParamFree {
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct KeyPkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

// The private key of a public key and its secret number (RSA d, EC scalar),
// through OpenSSL's parameters; null when OpenSSL refuses it.
EVP_PKEY* PublicKeyWithSecret(const EVP_PKEY* publicKey, const IPrivateKey::Bytes& secret)
{
    const bool rsa = EVP_PKEY_get_base_id(publicKey) == EVP_PKEY_RSA;
    std::unique_ptr<OSSL_PARAM_BLD, KeyParamBuildFree> builder(OSSL_PARAM_BLD_new());
    // BN_secure_new marks `d` as secret, and the parameter builder then places its value in
    // OpenSSL's secure heap, if the process has set one up.
    BIGNUM_Holder n, e, d(BN_secure_new());
    if (!builder || !d.get() || !BN_bin2bn(secret.data(), static_cast<int>(secret.size()), d.get()))
        return nullptr;
    // The builder keeps only pointers to what is pushed until OSSL_PARAM_BLD_to_param copies the
    // values. These buffers, like `n`, `e` and `d`, therefore have to outlive the branches below.
    char group[80] = {0};
    unsigned char point[200];
    size_t pointLength = 0;
    if (rsa) {
        BIGNUM* number = nullptr;
        if (EVP_PKEY_get_bn_param(publicKey, OSSL_PKEY_PARAM_RSA_N, &number) != 1)
            return nullptr;
        n.reset(number);
        // EVP_PKEY_get_bn_param allocates a number only for a null pointer. Without this reset it
        // would write the exponent into the number that `n` already owns, and two holders would
        // free it.
        number = nullptr;
        if (EVP_PKEY_get_bn_param(publicKey, OSSL_PKEY_PARAM_RSA_E, &number) != 1)
            return nullptr;
        e.reset(number);
        if (OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
            OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1 ||
            OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) != 1)
            return nullptr;
    } else {
        // An uncompressed point on a 521-bit curve takes 1 + 2 * 66 = 133 bytes and fits; a longer
        // value makes the call fail and the result null.
        if (EVP_PKEY_get_utf8_string_param(publicKey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr) != 1 ||
            EVP_PKEY_get_octet_string_param(publicKey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &pointLength) !=
                1)
            return nullptr;
        if (OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) != 1 ||
            OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point, pointLength) != 1 ||
            OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1)
            return nullptr;
    }
    std::unique_ptr<OSSL_PARAM, KeyParamFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    std::unique_ptr<EVP_PKEY_CTX, KeyPkeyContextFree> context(
        EVP_PKEY_CTX_new_from_name(nullptr, rsa ? "RSA" : "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1)
        return nullptr;
    return key;
}

std::wstring KeyIdText(const IPrivateKey::Bytes& id)
{
    return Utils::MultiByte2WideChar(Utils::Bin2HexStr(id.data(), id.size(), 0, nullptr), "UTF-8");
}

} // namespace

PrivateKeyPkcs11::PrivateKeyPkcs11(ProviderPkcs11* provider, std::unique_ptr<QelCertMgrc::PublicKey> publicKey,
                                   Bytes proof)
    : IPrivateKey(), Pkcs11Object(provider->GetObjectTracker(), std::move(publicKey)), m_provider(provider),
      m_proof(std::move(proof))
{
    const QelCertMgrc::PublicKey* object = GetPublicKeyObject();
    if (object->Label.HasValue())
        m_keyName = object->Label.GetValue();
    if (object->Id.HasValue())
        m_keyId = KeyIdText(object->Id.GetValue());
    // A key without a label goes by its id in hexadecimal; with neither, the name stays empty.
    if (m_keyName.empty())
        m_keyName = m_keyId;
    m_readerName = provider->GetReaderName();
    m_providerName.clear();
    // The PKCS#11 type: a token key is no Windows provider's key, so a
    // request of it leaves no "REQUEST" placeholder behind.
    m_providerType = IProvider::Pkcs11;
    // Called for its side effect: the flags are cached in m_keyFlags while the object is alive.
    // Read first on a dead object, the two vendor flags would count as unset.
    GetKeySpec();
}

PrivateKeyPkcs11::~PrivateKeyPkcs11()
{
    qelwin::SecureWipe(m_proof.data(), m_proof.size());
}

// The key does not own its provider, so the session check comes before the pointer is followed.
// Methods that use the provider should get it here and not from m_provider.
ProviderPkcs11& PrivateKeyPkcs11::LiveProvider() const
{
    RequireAlive();
    return *m_provider;
}

const QelCertMgrc::PublicKey* PrivateKeyPkcs11::GetPublicKeyObject() const
{
    // The unchecked cast holds because the constructor accepts nothing but a PublicKey for the
    // base class to keep.
    return static_cast<const QelCertMgrc::PublicKey*>(GetObject());
}

void PrivateKeyPkcs11::DeleteKey()
{
    // The card object goes first. If its deletion throws, this key stays alive and listed in the
    // tracker.
    LiveProvider().DeleteObject(static_cast<Pkcs11Object*>(this));
    MarkDead();
}

std::unique_ptr<IPrivateKey> PrivateKeyPkcs11::Clone() const
{
    ProviderPkcs11::CheckObjectSession(this);
    std::unique_ptr<QelCertMgrc::Object> copy(GetObject()->Clone());
    std::unique_ptr<QelCertMgrc::PublicKey> publicKey(static_cast<QelCertMgrc::PublicKey*>(copy.release()));
    // The clone has its own copy of the public key object and its own entry in the provider's
    // tracker. The proof is not carried over, so the clone starts with an empty one; the key flags
    // are taken from this key.
    auto clone = std::make_unique<PrivateKeyPkcs11>(m_provider, std::move(publicKey), Bytes());
    clone->m_keyName = m_keyName;
    clone->SetKeySpec(GetKeySpec());
    return clone;
}

uint32_t PrivateKeyPkcs11::GetKeySpec() const
{
    // Zero means not read yet, so a key for which no flag is set is examined again on each call.
    if (m_keyFlags != 0)
        return m_keyFlags;
    const QelCertMgrc::PublicKey* object = GetPublicKeyObject();
    auto vendorFlag = [&](CK_ATTRIBUTE_TYPE type) {
        QelCertMgrc::BoolAttribute flag(type);
        // The order matters: a dead object stops at IsAlive, and the attribute is not read from an
        // ended session.
        return IsAlive() && object->ReadAttribute(flag) && flag.HasValue() && flag.GetValue();
    };
    uint32_t flags = 0;
    if (vendorFlag(CKA_ESIGN))
        flags |= ESign;
    if (vendorFlag(CKA_QELAPP))
        flags |= Sign_QELAPP;
    // Unlike the vendor flags, these come from attributes the object already holds. The flags add
    // up: a public key that may encrypt and verify gives SignDecrypt and Sign together.
    if (object->Encrypt.HasValue() && object->Encrypt.GetValue())
        flags |= SignDecrypt;
    if (object->Verify.HasValue() && object->Verify.GetValue())
        flags |= Sign;
    const_cast<PrivateKeyPkcs11*>(this)->m_keyFlags = flags;
    return flags;
}

bool PrivateKeyPkcs11::IsEsignKey()
{
    return LiveProvider().IsEsignKey(GetName(), GetKeySpecExtended());
}

IPrivateKey::KeyGenerateAlgorithms PrivateKeyPkcs11::GetAlg() const
{
    const QelCertMgrc::PublicKey* object = GetPublicKeyObject();
    if (!object->KeyType.HasValue())
        return AlgUnknown;
    switch (object->KeyType.GetValue()) {
    case QelCertMgrc::KeyType::Type::Rsa:
        return AlgRSA;
    case QelCertMgrc::KeyType::Type::Ec:
        return AlgECC;
    default:
        return AlgUnknown;
    }
}

int PrivateKeyPkcs11::GetKeySize()
{
    if (GetAlg() != AlgRSA)
        QelPKI2Exception::ThrowAndLog(210, L"Can not get key size for ECC key!");
    // The key type attribute and the C++ class are separate facts, so an RSA type alone does not
    // prove that the object has a modulus.
    const auto* rsa = dynamic_cast<const QelCertMgrc::RSAPublicKey*>(GetPublicKeyObject());
    if (rsa == nullptr)
        QelPKI2Exception::ThrowAndLog(101, L"RSA key not castable to RSASPublicKey");
    return static_cast<int>(rsa->ModulusBits.GetValue());
}

void PrivateKeyPkcs11::SignData(const std::string& hashName, int padding, const Bytes& data, Bytes& signature)
{
    // The OpenSSL callbacks also end here: RSA signing passes a hash name and a padding number,
    // ECDSA an empty name and -1.
    LiveProvider().SignData(this, hashName, padding, data, signature);
}

EVP_PKEY* PrivateKeyPkcs11::GetPublicEVP_PKEY()
{
    // Works from the attributes held in memory and needs no live session. The class of the object
    // decides, not its type attribute, and the caller owns the returned key.
    const QelCertMgrc::PublicKey* object = GetPublicKeyObject();
    if (const auto* rsa = dynamic_cast<const QelCertMgrc::RSAPublicKey*>(object))
        return MakeRSAPublicKey(rsa->Modulus.GetValue(), rsa->PublicExponent.GetValue());
    if (const auto* ec = dynamic_cast<const QelCertMgrc::ECPublicKey*>(object))
        return MakeECCPublicKeyFromPKCS11(ec->EcParams.GetValue(), ec->EcPoint.GetValue());
    // Reached only when neither class matched. A type attribute that claims RSA or EC is then a
    // contradiction and throws, while other key types give null.
    if (GetAlg() == AlgRSA)
        QelPKI2Exception::Throw(101, L"Cast failed on RSA key");
    if (GetAlg() == AlgECC)
        QelPKI2Exception::Throw(101, L"Cast failed on EC key");
    return nullptr;
}

EVP_PKEY* PrivateKeyPkcs11::GetPrivateEVP_PKEY()
{
    // Exports the key only if the card lets its secret number be read. The public half comes from
    // this object, the secret from the private key's attribute, and PublicKeyWithSecret joins them
    // into one OpenSSL key owned by the caller.
    std::unique_ptr<QelCertMgrc::PrivateKey> privateKey = LiveProvider().GetPrivateKeyHandle(this, true);
    if (!privateKey)
        QelPKI2Exception::ThrowAndLog(213, L"The private half of this key is not on the card");
    if (privateKey->Sensitive.GetValue())
        QelPKI2Exception::ThrowAndLog(213, L"The private half of this key cannot be exported");
    EVP_PKEY_Holder publicKey(GetPublicEVP_PKEY());
    if (!publicKey.get())
        return nullptr;
    Bytes secret;
    if (auto* rsa = dynamic_cast<QelCertMgrc::RSAPrivateKey*>(privateKey.get())) {
        if (!rsa->PrivateExponent.HasValue())
            QelPKI2Exception::ThrowAndLog(213, L"Failed to get RSA private exponent.");
        secret = rsa->PrivateExponent.GetValue();
        Bytes wiped = secret;
        rsa->PrivateExponent.SetValue(Bytes(wiped.size(), 0));
        qelwin::SecureWipe(wiped.data(), wiped.size());
    } else if (auto* ec = dynamic_cast<QelCertMgrc::ECPrivateKey*>(privateKey.get())) {
        if (!ec->Value.HasValue())
            QelPKI2Exception::ThrowAndLog(213, L"Failed to get EC private key from privatekey attribute.");
        secret = ec->Value.GetValue();
        Bytes wiped = secret;
        ec->Value.SetValue(Bytes(wiped.size(), 0));
        qelwin::SecureWipe(wiped.data(), wiped.size());
    } else {
        return nullptr;
    }
    EVP_PKEY* key = PublicKeyWithSecret(publicKey.get(), secret);
    // Wiped before the result is examined, so the exception below does not leave the secret in
    // this buffer.
    qelwin::SecureWipe(secret.data(), secret.size());
    if (key == nullptr)
        QelPKI2Exception::ThrowAndLog(213, L"OpenSSL refused the private key of the card");
    return key;
}

void PrivateKeyPkcs11::GetAttributeSmartCardInfo(std::string& oid, Bytes& value)
{
    QELPKI2_FUNC_SCOPE();
    if (!LiveProvider().IsTarnel())
        QelPKI2Exception::ThrowAndLog(212, L"The key origin proof is not available for this key");
    // A proof handed to the constructor or fetched earlier is used as it is, and the card is not
    // asked again.
    if (m_proof.empty()) {
        std::unique_ptr<Pkcs11PinPadArmGuard> arm = LiveProvider().SetPinPadDlgArm(false);
        std::unique_ptr<QelCertMgrc::PrivateKey> privateKey = LiveProvider().GetPrivateKeyHandle(this, false);
        try {
            // Without a private key m_proof stays empty, and the next call asks the card again.
            // The logout follows on both paths, also when the proof cannot be read.
            if (privateKey)
                m_proof = LiveProvider().GetAttributeSmartCardInfo(privateKey.get());
        } catch (...) {
            LiveProvider().GetCurrentCard().Logout();
            throw;
        }
        LiveProvider().GetCurrentCard().Logout();
    }
    IPrivateKey::GetAttributeSmartCardInfo(m_proof, oid, value);
}

void PrivateKeyPkcs11::GetAttribute_eOPCardKOVData(std::string& oid, Bytes& data)
{
    QELPKI2_FUNC_SCOPE();
    if (!LiveProvider().IsEOPCardAndProvider()) {
        Log::Warning() << "Trying to get eOPCardKOVData for wrong provider or card! Provider: "
                       << LiveProvider().GetProviderName();
        QelPKI2Exception::ThrowAndLog(212, L"The key origin proof is not available for this key");
    }
    oid = "1.2.203.7064.1.1.12.20180406";
    if (m_proof.empty()) {
        std::unique_ptr<QelCertMgrc::PrivateKey> privateKey = LiveProvider().GetPrivateKeyHandle(this, false);
        try {
            if (privateKey)
                m_proof = LiveProvider().GetAttribute_eOPCardKOVData(privateKey.get());
        } catch (...) {
            LiveProvider().GetCurrentCard().Logout();
            throw;
        }
        LiveProvider().GetCurrentCard().Logout();
        // An empty proof is reported as an error, so a caller that gets `data` back has at least
        // one byte in it.
        if (m_proof.empty())
            QelPKI2Exception::ThrowAndLog(212, L"The key origin proof is not available for this key. The proof is "
                                               L"probably available only right after key generation!");
    }
    data = m_proof;
    Log::Debug() << "Key proof have size: " << data.size();
}

IPrivateKey::Bytes PrivateKeyPkcs11::GetCorrespondingCert()
{
    // Only the first call needs the provider; later ones return the cached DER bytes until an
    // import or a deletion clears them.
    if (m_cert.empty()) {
        std::unique_ptr<ICertificate> certificate = LiveProvider().GetCorrespondingCert(this);
        if (!certificate)
            QelPKI2Exception::Throw(220, L"GetCorrespondingCert(): Key probably has no cert!");
        m_cert = certificate->GetParsedCertificate().Export();
        m_hasCert = 1;
    }
    return m_cert;
}

void PrivateKeyPkcs11::DeleteCorrespondingCert()
{
    if (!IsAlive())
        QelPKI2Exception::ThrowAndLog(205, L"Session in which this object was created has been ended");
    // A key without a certificate is no error here: nothing is deleted, and the cache is reset all
    // the same.
    if (std::unique_ptr<ICertificate> certificate = LiveProvider().GetCorrespondingCert(this))
        certificate->DeleteCertificate();
    m_cert.clear();
    m_hasCert = 0;
}

void PrivateKeyPkcs11::ImportRequest(const qelstd::QelBasicString<char>&)
{
    QelPKI2Exception::ThrowAndLog(226, L"Importing requests via PKCS11 is not implemented yet");
}

bool PrivateKeyPkcs11::GetPublicKeyBlobStruc(Bytes&)
{
    if (GetAlg() == AlgRSA) {
        if (dynamic_cast<const QelCertMgrc::RSAPublicKey*>(GetPublicKeyObject()) == nullptr)
            QelPKI2Exception::ThrowAndLog(101, L"RSA key not castable to RSASPublicKey");
        QelPKI2Exception::ThrowAndLog(210, L"Export of pubkey blobs not supported yet in PKCS11");
    }
    QelPKI2Exception::ThrowAndLog(210, L"ECC and other keys are not supported yet");
}

void PrivateKeyPkcs11::ImportCertificateImpl(const Bytes& certificateDer)
{
    const QelCrypt2Lib::X509Certificate parsed(certificateDer.data(), static_cast<int>(certificateDer.size()));
    if (std::unique_ptr<ICertStore> store = LiveProvider().GetUserCertStore()) {
        // A certificate already in the store ends the import quietly, before any login, and leaves
        // the cached certificate untouched.
        if (store->FindCertificate(parsed)) {
            Log::Debug() << "Importing certificate aleready exists!";
            return;
        }
    }
    QelCertMgrc::X509Certificate object;
    // A token object is stored on the card; without this attribute PKCS#11 would make a session
    // object that vanishes with the session.
    object.Token.SetValue(true);
    object.Value.SetValue(certificateDer);
    object.Subject.SetValue(parsed.GetSubjectRawData());
    // The certificate joins its key's group: the card pairs them by CKA_ID.
    const QelCertMgrc::PublicKey* publicKey = GetPublicKeyObject();
    if (publicKey->Id.HasValue())
        object.Id.SetValue(publicKey->Id.GetValue());
    // The guard is created before the login and held to the end of the method, so the arming
    // covers the whole card operation.
    std::unique_ptr<Pkcs11PinPadArmGuard> arm = LiveProvider().SetPinPadDlgArm(!LiveProvider().IsTarnel());
    QelCertMgrc::Card& card = LiveProvider().GetCurrentCard();
    try {
        card.Login(CKU_USER);
        // The inner handler logs out and passes the error on, and the outer one then turns a full
        // card into error 229. A failed login skips the logout, since it happens outside the inner
        // block.
        try {
            LiveProvider().CreateObject(object);
        } catch (...) {
            card.Logout();
            throw;
        }
        card.Logout();
    } catch (const QelCertMgrc::Exceptions::CardOutOfMemory& e) {
        QelPKI2Exception::ThrowAndLog(229, e.GetDescription(), static_cast<int>(e.GetErrorNumber()));
    }
    // The next GetCorrespondingCert has to look the certificate up again. The -1 differs from the
    // 1 set after a successful lookup and the 0 set after a deletion.
    m_cert.clear();
    m_hasCert = -1;
}

} // namespace QelPKI2Lib
