// The key side of the PKCS#11 provider: lookups by name and KeyFlags, the
// pairing of public keys, private keys and certificates, logins for the
// private half, signatures, generation and import.
// The import takes OpenSSL 3's RSA and EC_KEY objects.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pki2/ProviderPkcs11.h"

#include "Provider/Pkcs11KeyTemplates.h"
#include "framework/OpenSSL_EcKey.h"
#include "Provider/Pkcs11SignMechanisms.h"
#include "pki2/CertificatePkcs11.h"
#include "Provider/Pkcs11SessionGuards.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Holders.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/PrivateKeyPkcs11.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <certmgr/Exceptions.h>
#include <certmgr/MechanismParameter.h>
#include <certmgr/Object.h>
#include <pkcs11/TarnelPkcs11.h>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

namespace QelPKI2Lib {
namespace {

using QelCertMgrc::AttributeBase;
using Template = qelstd::QelVector<const AttributeBase*>;
using ObjectClass = QelCertMgrc::ObjectClass::Class;

// PKCS#11 leaves attribute types with the top bit set to vendors, so this one has a meaning only
// for the cards that IsEOPCardAndProvider accepts.
constexpr CK_ATTRIBUTE_TYPE kEopKeyOriginData = 0x80000007UL;

// True only when the token reports the vendor flag and it is set.
bool ReadFlag(const QelCertMgrc::Object& object, CK_ATTRIBUTE_TYPE type)
{
    QelCertMgrc::BoolAttribute flag(type);
    return object.ReadAttribute(flag) && flag.HasValue() && flag.GetValue();
}

// This looks only at the value the object already holds and does not ask the token, unlike
// ReadFlag. An unset attribute counts as false.
bool IsTrue(const QelCertMgrc::BoolAttribute& attribute)
{
    return attribute.HasValue() && attribute.GetValue();
}

// Bits 0x08 and 0x10 decide alone: if one is asked for, its vendor flag settles the answer and the
// lower bits are not looked at. Bits 0x02 and 0x01 are alternatives. With flags 0x03, a key that
// verifies but does not encrypt fails the first test and passes the second. With 0x01 alone, a key
// that can also encrypt is refused. Flags of 0 match no key.
bool PassesKeyFlags(const QelCertMgrc::PublicKey& key, uint32_t flags)
{
    Log::Debug() << "Key found, checking KeyFlags (" << flags << ")";
    if (flags & 0x08) {
        const bool matched = ReadFlag(key, CKA_ESIGN);
        Log::Debug() << "ESign flag " << (matched ? "matched!" : "not matched!");
        return matched;
    }
    if (flags & 0x10) {
        const bool matched = ReadFlag(key, CKA_QELAPP);
        Log::Debug() << "Sign_QELAPP flag " << (matched ? "matched!" : "not matched!");
        return matched;
    }
    if ((flags & 0x02) && IsTrue(key.Encrypt)) {
        Log::Debug() << "SignDecrypt flag matched!";
        return true;
    }
    if ((flags & 0x01) && IsTrue(key.Verify)) {
        const bool onlySign = !IsTrue(key.Encrypt);
        Log::Debug() << "Sign flag matched! OnlySign == " << (onlySign ? "true" : "false");
        return onlySign;
    }
    return false;
}

std::string Lower(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The names serve the log only. A type that is not in the table gives an empty string, so its line
// shows "()" after the number.
const char* AttributeName(CK_ATTRIBUTE_TYPE type)
{
    switch (type) {
    case CKA_CLASS: return "CKA_CLASS";
    case CKA_TOKEN: return "CKA_TOKEN";
    case CKA_PRIVATE: return "CKA_PRIVATE";
    case CKA_LABEL: return "CKA_LABEL";
    case CKA_TRUSTED: return "CKA_TRUSTED";
    case CKA_KEY_TYPE: return "CKA_KEY_TYPE";
    case CKA_SENSITIVE: return "CKA_SENSITIVE";
    case CKA_ENCRYPT: return "CKA_ENCRYPT";
    case CKA_DECRYPT: return "CKA_DECRYPT";
    case CKA_WRAP: return "CKA_WRAP";
    case CKA_UNWRAP: return "CKA_UNWRAP";
    case CKA_SIGN: return "CKA_SIGN";
    case CKA_VERIFY: return "CKA_VERIFY";
    case CKA_MODULUS: return "CKA_MODULUS";
    case CKA_MODULUS_BITS: return "CKA_MODULUS_BITS";
    case CKA_PUBLIC_EXPONENT: return "CKA_PUBLIC_EXPONENT";
    case CKA_EC_PARAMS: return "CKA_EC_PARAMS";
    case CKA_EXTRACTABLE: return "CKA_EXTRACTABLE";
    case CKA_MODIFIABLE: return "CKA_MODIFIABLE";
    case CKA_WRAP_WITH_TRUSTED: return "CKA_WRAP_WITH_TRUSTED";
    case CKA_DUORA: return "CKA_DUORA";
    case CKA_ESIGN: return "CKA_ESIGN";
    case CKA_QELAPP: return "CKA_QELAPP";
    default: return "";
    }
}

// "\t0x<type> (<name>) == <value>" for each attribute with a value; private
// values (more than four bytes, not listed) are never written.
std::string LogAttributes(const QelCertMgrc::Object& object)
{
    Template attributes;
    object.GetAttributes(attributes);
    std::string text;
    for (const AttributeBase* attribute : attributes) {
        if (!attribute->HasValue())
            continue;
        char type[32];
        // The buffer has room to spare: a 64-bit type number takes at most 16 hex digits.
        std::snprintf(type, sizeof type, "%lx", static_cast<unsigned long>(attribute->GetType()));
        std::string value;
        // An attribute that fits none of these branches is logged with its type but an empty
        // value, which is how key material stays out of the log. A new branch for byte arrays in
        // general would break that. For a 2048-bit template the size appears as "0x121
        // (CKA_MODULUS_BITS) == 2048".
        if (const auto* label = dynamic_cast<const QelCertMgrc::WStringAttribute*>(attribute)) {
            value = Utils::WideChar2String(label->GetValue().c_str(), "UTF-8");
        } else if (attribute->GetType() == CKA_EC_PARAMS || attribute->GetType() == CKA_PUBLIC_EXPONENT) {
            // The cast is unchecked and relies on both of these types being held as byte arrays.
            const auto& bytes = static_cast<const QelCertMgrc::ByteArrayAttribute*>(attribute)->GetValue();
            value = "0x" + Utils::Bin2HexStr(bytes.data(), bytes.size(), 0, nullptr);
        } else if (const auto* flag = dynamic_cast<const QelCertMgrc::BoolAttribute*>(attribute)) {
            value = flag->GetValue() ? "1" : "0";
        } else if (const auto* number = dynamic_cast<const QelCertMgrc::ULongAttribute*>(attribute)) {
            // The mask makes the text the same whether unsigned long has 32 or 64 bits: a value
            // with all bits set prints as 4294967295 on either.
            value = std::to_string(number->GetValue() & 0xFFFFFFFFUL);
        } else if (const auto* enumeration =
                       dynamic_cast<const QelCertMgrc::EnumAttribute<QelCertMgrc::KeyType::Type>*>(attribute)) {
            value = std::to_string(static_cast<unsigned long>(enumeration->GetValue()));
        } else if (const auto* objectClass = dynamic_cast<const QelCertMgrc::EnumAttribute<ObjectClass>*>(attribute)) {
            value = std::to_string(static_cast<unsigned long>(objectClass->GetValue()));
        }
        text += "\n\t0x" + std::string(type) + " (" + AttributeName(attribute->GetType()) + ") == " + value;
    }
    return text;
}

void AddVendorFlags(QelCertMgrc::Object& publicTemplate, QelCertMgrc::Object& privateTemplate, uint32_t flags)
{
    // The bits are those PassesKeyFlags tests later, so a pair generated with 0x08 is found again
    // by a lookup with 0x08.
    const struct {
        uint32_t bit;
        CK_ATTRIBUTE_TYPE type;
    } vendor[] = {{0x04, CKA_DUORA}, {0x08, CKA_ESIGN}, {0x10, CKA_QELAPP}};
    for (const auto& v : vendor) {
        // A flag that was not asked for is left out of the templates and not written as false, so
        // a token without these vendor types is not confronted with them. Flags 0x18 add CKA_ESIGN
        // and CKA_QELAPP to both halves.
        if ((flags & v.bit) == 0)
            continue;
        const QelCertMgrc::BoolAttribute set(v.type, true);
        publicTemplate.AddAttribute(set);
        privateTemplate.AddAttribute(set);
    }
}

// The bytes of a vendor attribute of the key; empty when unset.
IProvider::Bytes ReadBytes(const QelCertMgrc::Object& object, CK_ATTRIBUTE_TYPE type)
{
    QelCertMgrc::ByteArrayAttribute value(type);
    if (!object.ReadAttribute(value) || !value.HasValue())
        return {};
    return value.GetValue();
}

[[noreturn]] void RefuseImportedKey()
{
    QelPKI2Exception::ThrowAndLog(102, L"Imported key has wrong type or is not valid!");
}

// An OpenSSL key that gives the caller's legacy key's parameters as any key
// does, made without encoding the key (an encoding and a decoding leave
// copies of it behind in freed memory). RSA: over the key itself.
EVP_PKEY* OwnKeyOf(const RSA* rsa)
{
    // EVP_PKEY_set1_RSA takes a reference of its own, so the caller keeps its RSA key and both may
    // be freed in any order. The const_cast is needed because OpenSSL's parameter is not const.
    // The caller has to free the returned key.
    EVP_PKEY_Holder key(EVP_PKEY_new());
    if (rsa == nullptr || key.get() == nullptr || EVP_PKEY_set1_RSA(key.get(), const_cast<RSA*>(rsa)) != 1)
        RefuseImportedKey();
    return key.release();
}

// EC: a key of its own from the curve, the point and the scalar. The
// scalar goes in a number marked secure, so that OpenSSL keeps it only in
// memory it clears.
EVP_PKEY* OwnKeyOf(const EC_KEY* ec)
{
    // The get0 functions lend pointers that belong to the caller's key, so none of them is freed
    // here. A null key leaves all three null and is refused below together with a key that lacks a
    // part, such as one without a private scalar.
    const EC_GROUP* group = ec != nullptr ? EC_KEY_get0_group(ec) : nullptr;
    const EC_POINT* point = ec != nullptr ? EC_KEY_get0_public_key(ec) : nullptr;
    const BIGNUM* scalar = ec != nullptr ? EC_KEY_get0_private_key(ec) : nullptr;
    BIGNUM_Holder secret(BN_secure_new());
    // The order of the tests matters: BN_copy runs only when both the scalar and the secure number
    // exist, and MakeEc only when the copy succeeded.
    EVP_PKEY* key = group != nullptr && point != nullptr && scalar != nullptr && secret.get() != nullptr &&
                            BN_copy(secret.get(), scalar) != nullptr
                        ? MakeEc(group, point, secret.get())
                        : nullptr;
    if (key == nullptr)
        RefuseImportedKey();
    return key;
}

// What a failed import or generation created is removed again: a half
// pair is offered by no listing and no cleanup. A failing removal is only
// logged, the first fault is the caller's.
void DestroyCreated(QelCertMgrc::Card& card, const QelCertMgrc::Object* object)
{
    // Null means that this half was never created, or that its ownership has already moved on.
    if (object == nullptr)
        return;
    try {
        card.DestroyObject(object);
    } catch (const qelstd::QelException& e) {
        Log::Error() << "Created object can not be removed: " << e.GetDescription();
    }
}

// An imported pair and its certificate are found by the key's SHA-1 key
// identifier as their CKA_ID.
void SetImportId(const EVP_PKEY* key, QelCertMgrc::KeyObject& publicTemplate, QelCertMgrc::KeyObject& privateTemplate)
{
    // Both halves get the same identifier, since GetCorrespondingPrivateKey pairs them by nothing
    // else. It depends on the key alone, so importing the same key again gives the same
    // identifier.
    const Bytes id = GetPublicKeyHash(key);
    publicTemplate.Id.SetValue(id);
    privateTemplate.Id.SetValue(id);
}

} // namespace

// Lookups -------------------------------------------------------------------

std::shared_ptr<IPrivateKey> ProviderPkcs11::GetKey(const WString& name, int keySpec)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::GetKey", Log::LevelDebug);
    CheckCardValid();
    // Despite its name the parameter is read as KeyFlags, not as a Windows key spec: 2 asks for a
    // key that encrypts.
    const uint32_t flags = static_cast<uint32_t>(keySpec);
    const QelCertMgrc::EnumAttribute<ObjectClass> publicClass(CKA_CLASS, ObjectClass::PublicKey);
    // Several keys may share a label or an identifier, so the flags choose among them and the
    // first that passes is returned. The objects not taken stay with found.
    auto pick = [&](const AttributeBase& criterion) -> std::unique_ptr<QelCertMgrc::PublicKey> {
        Pkcs11FoundObjects found;
        found.objects = m_card.FindObjects(Template{&publicClass, &criterion});
        for (size_t i = 0; i < found.objects.size(); ++i) {
            const auto* key = dynamic_cast<const QelCertMgrc::PublicKey*>(found.objects[i]);
            if (key != nullptr && PassesKeyFlags(*key, flags))
                return found.Take<QelCertMgrc::PublicKey>(i);
        }
        return nullptr;
    };
    Log::Debug() << "Finding key with CKA_LABEL: " << name;
    // A label has priority. The name is tried as a hexadecimal CKA_ID only if no key with that
    // label passes the flags, so "0A1F" is first a label and then the bytes 0x0A 0x1F.
    std::unique_ptr<QelCertMgrc::PublicKey> key = pick(QelCertMgrc::WStringAttribute(CKA_LABEL, name));
    if (!key) {
        Bytes id;
        Utils::HexStr2Bin(Utils::WideChar2String(name.c_str(), "UTF-8"), id);
        Log::Debug() << "Can not find key by CKA_LABEL!";
        Log::Debug() << "Finding key with CKA_ID: 0x" << name;
        // A name that yields no bytes is not searched for, as an empty identifier does not single
        // out a key.
        if (!id.empty())
            key = pick(QelCertMgrc::ByteArrayAttribute(CKA_ID, id));
    }
    Log::Debug() << "Key " << (key ? "found!" : "not found!");
    if (!key)
        return nullptr;
    // Only the public half has been found so far. The private half is looked up after a login,
    // when a signature needs it, so a key can be returned here and still fail in SignData.
    return std::make_shared<PrivateKeyPkcs11>(this, std::move(key), Bytes());
}

IProvider::KeyList ProviderPkcs11::GetAllKeysImpl()
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::GetAllKeysImpl", Log::LevelDebug);
    CheckCardValid();
    // Listing goes by public keys because a token shows them without a login; private keys would
    // stay hidden.
    const QelCertMgrc::EnumAttribute<ObjectClass> publicClass(CKA_CLASS, ObjectClass::PublicKey);
    Pkcs11FoundObjects found;
    found.objects = m_card.FindObjects(Template{&publicClass});
    Log::Debug() << "Found " << found.objects.size();
    KeyList keys;
    unsigned unnamed = 0;
    for (size_t i = 0; i < found.objects.size(); ++i) {
        std::unique_ptr<QelCertMgrc::PublicKey> object = found.Take<QelCertMgrc::PublicKey>(i);
        if (!object)
            continue;
        auto key = std::make_shared<PrivateKeyPkcs11>(this, std::move(object), Bytes());
        // The counter moves for nameless keys only. Keys named "A", "", "B", "" come out as "A",
        // "Key pair #1", "B", "Key pair #2". The number follows the order of the search and is no
        // lasting identity of a key.
        if (key->GetName().empty())
            key->SetName(L"Key pair #" + std::to_wstring(++unnamed));
        keys.push_back(key);
    }
    return keys;
}

std::vector<IProvider::WString> ProviderPkcs11::EnumerateContainersImpl()
{
    std::vector<WString> names;
    // The names come from the full listing, so they include the numbered ones given to keys
    // without a name.
    for (const std::shared_ptr<IPrivateKey>& key : GetAllKeysImpl())
        names.push_back(key->GetName());
    return names;
}

// Pairing -------------------------------------------------------------------

std::unique_ptr<QelCertMgrc::PrivateKey>
ProviderPkcs11::GetCorrespondingPrivateKey(const QelCertMgrc::KeyObject* publicKey)
{
    // Without an identifier the halves of a pair cannot be told apart.
    if (!publicKey->Id.HasValue() || publicKey->Id.GetValue().empty())
        return nullptr;
    const QelCertMgrc::EnumAttribute<ObjectClass> privateClass(CKA_CLASS, ObjectClass::PrivateKey);
    Pkcs11FoundObjects found;
    // The session must be logged in at this point: otherwise the token hides the private objects
    // and the null result looks the same as a missing key. DeleteObject and GetPrivateKeyHandle
    // both log in first.
    found.objects = m_card.FindObjects(Template{&publicKey->Id, &privateClass});
    for (size_t i = 0; i < found.objects.size(); ++i)
        if (std::unique_ptr<QelCertMgrc::PrivateKey> key = found.Take<QelCertMgrc::PrivateKey>(i))
            return key;
    return nullptr;
}

std::unique_ptr<IPrivateKey> ProviderPkcs11::GetCorrespondingPrivateKey(const CertificatePkcs11* certificate)
{
    return GetCorrespondingPrivateKey(certificate, m_card);
}

std::unique_ptr<IPrivateKey> ProviderPkcs11::GetCorrespondingPrivateKey(const CertificatePkcs11* certificate,
                                                                        QelCertMgrc::Card& card)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::GetCorrespondingPrivateKey",
                                    Log::LevelDebug);
    CheckObjectSession(certificate);
    const auto* object = dynamic_cast<const QelCertMgrc::X509Certificate*>(certificate->GetObject());
    if (object == nullptr || !object->Id.HasValue() || object->Id.GetValue().empty())
        return nullptr;
    // The search is for the public half, which works without a login. The result therefore shows
    // that a key with the certificate's CKA_ID is on the card, not that its private half is there
    // too.
    const QelCertMgrc::EnumAttribute<ObjectClass> publicClass(CKA_CLASS, ObjectClass::PublicKey);
    Pkcs11FoundObjects found;
    found.objects = card.FindObjects(Template{&publicClass, &object->Id});
    for (size_t i = 0; i < found.objects.size(); ++i)
        if (std::unique_ptr<QelCertMgrc::PublicKey> key = found.Take<QelCertMgrc::PublicKey>(i))
            return std::make_unique<PrivateKeyPkcs11>(this, std::move(key), Bytes());
    return nullptr;
}

std::unique_ptr<QelCertMgrc::PrivateKey> ProviderPkcs11::GetPrivateKeyHandle(const PrivateKeyPkcs11* key, bool logOut)
{
    auto scope =
        Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::GetPrivateKeyHandle", Log::LevelDebug);
    CheckObjectSession(key);
    // The login comes before the search because private objects are visible to a logged-in user
    // only. If it throws, there is nothing to undo.
    m_card.Login(CKU_USER);
    std::unique_ptr<QelCertMgrc::PrivateKey> privateKey;
    try {
        privateKey = GetCorrespondingPrivateKey(key->GetPublicKeyObject());
    } catch (...) {
        // The guard goes out of scope as the exception leaves this handler, so a failed search
        // does not leave the session logged in, whatever logOut says.
        Pkcs11Logout logout(m_card);
        throw;
    }
    // The guard is the whole body of the if, so it logs out at once and not at the end of the
    // method. PKCS#11 makes handles of private objects invalid at logout, so a caller that wants
    // to use the key passes false and ends the login itself, as SignData does.
    if (logOut)
        Pkcs11Logout logout(m_card);
    return privateKey;
}

// Signing -------------------------------------------------------------------

void ProviderPkcs11::SignData(PrivateKeyPkcs11* key, const std::string& hashName, int padding, const Bytes& data,
                              Bytes& signature)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::SignData", Log::LevelDebug);
    CheckObjectSession(key);
    // Which kind of key it is, before anything is asked of the user.
    const QelCertMgrc::PublicKey* publicKey = key->GetPublicKeyObject();
    // A key of another type is refused before the login, so the user is not asked for a PIN in
    // vain.
    const QelCertMgrc::KeyType::Type keyType = publicKey->KeyType.GetValue();
    if (keyType != QelCertMgrc::KeyType::Type::Rsa && keyType != QelCertMgrc::KeyType::Type::Ec)
        QelPKI2Exception::ThrowAndLog(210, L"PKCS11 provider can sign only with RSA and EC keys");
    std::unique_ptr<QelCertMgrc::PrivateKey> privateKey = GetPrivateKeyHandle(key, false);
    // The login made by GetPrivateKeyHandle is still open, and this guard takes it over. It stands
    // directly after the call so that the throws below, the one for a missing private half
    // included, end the login too.
    Pkcs11Logout logout(m_card);
    if (!privateKey)
        QelPKI2Exception::ThrowAndLog(213, L"The private half of this key is not on the card");

    // EC keys keep these defaults: the data is signed as it came, and hash name and padding are
    // not looked at.
    CK_MECHANISM_TYPE mechanism = CKM_ECDSA;
    Bytes input = data;
    QelCertMgrc::MechanismParameterRsaPss pss;
    const QelCertMgrc::MechanismParameter* parameter = nullptr;
    if (keyType == QelCertMgrc::KeyType::Type::Rsa) {
        const std::string hash = Lower(hashName);
        if (padding == 1) {
            // CKM_RSA_PKCS pads its input but does not say which hash it is, so the DigestInfo has
            // to be put in front here. For SHA-256 the 32 hash bytes become 51, as the prefix
            // takes 19.
            input = InsertDigestInfoToHashData(hash, data);
            mechanism = CKM_RSA_PKCS;
        } else if (padding == 6) {
            PrepareMechanismParametersRSAPSS(6, hash, &pss);
            // The salt is made as long as the data, so a 32-byte hash gets a 32-byte salt. This is
            // set after the preparation call so that it is the value that counts.
            pss.SetSaltLength(data.size());
            // The pointer refers to the local pss, which is declared outside this branch so that
            // it still exists when Sign runs.
            parameter = &pss;
            mechanism = CKM_RSA_PKCS_PSS;
        } else {
            QelPKI2Exception::ThrowAndLog(210, L"PKCS11 provider doesn't support this padding");
        }
    }
    signature = m_card.Sign(mechanism, privateKey.get(), input, parameter);
}

// Generation and import -----------------------------------------------------

std::shared_ptr<IPrivateKey> ProviderPkcs11::GenerateKeyPair(unsigned long mechanism,
                                                             QelCertMgrc::PublicKey& publicTemplate,
                                                             QelCertMgrc::PrivateKey& privateTemplate, uint32_t flags)
{
    CheckCardValid();
    AddVendorFlags(publicTemplate, privateTemplate, flags);
    // The halves of a pair find each other by CKA_ID; the authority's
    // module gives its pairs their own, any other token gets a fresh one.
    if (!IsTarnel() && !publicTemplate.Id.HasValue()) {
        // The identifier is random because there is no key yet to derive it from. Both halves must
        // get the same 20 bytes, or GetCorrespondingPrivateKey would not find the private one. A
        // template that already has an identifier keeps it.
        Bytes id(20);
        if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1)
            QelPKI2Exception::ThrowAndLog(101, L"No random identifier for the key pair");
        publicTemplate.Id.SetValue(id);
        privateTemplate.Id.SetValue(id);
    }
    // The templates are logged after the vendor flags and the identifier were added, so the log
    // shows what the token is asked for.
    Log::Debug() << "Public template atributes: " << LogAttributes(publicTemplate);
    Log::Debug() << "Private template atributes: " << LogAttributes(privateTemplate);
    m_card.Login(CKU_USER);
    Pkcs11Logout logout(m_card);
    QelCertMgrc::Object* createdPublic = nullptr;
    QelCertMgrc::Object* createdPrivate = nullptr;
    try {
        m_card.GenerateKeyPair(mechanism, &publicTemplate, &privateTemplate, &createdPublic, &createdPrivate);
    } catch (const QelCertMgrc::Exceptions::CardOutOfMemory& e) {
        QelPKI2Exception::ThrowAndLog(229, e.GetDescription());
    } catch (const QelCertMgrc::Exceptions::CardError& e) {
        // Gemalto modules may report a full card as a general card error, so for them it becomes
        // 229 as well. For other modules the bare throw passes the original exception on.
        if (!IsGemalto())
            throw;
        QelPKI2Exception::ThrowAndLog(229, L"Gemalto card throwed CardError exception. Possibly card is out of memory, "
                                           L"rethrowing as cardOutOfMemory exception. Original excetion: " +
                                               e.GetDescription());
    }
    // The smart pointers free the objects in memory only. Removing them from the token takes
    // DestroyCreated in the handler below.
    std::unique_ptr<QelCertMgrc::Object> publicObject(createdPublic);
    std::unique_ptr<QelCertMgrc::Object> privateObject(createdPrivate);
    try {
        // The proof is read while the login is still open, as it sits on the private key. Both
        // readers turn a certmgr exception into empty bytes, so a proof that cannot be read does
        // not undo the new pair.
        Bytes proof;
        if (auto* privateKey = dynamic_cast<QelCertMgrc::PrivateKey*>(privateObject.get())) {
            if (IsTarnel())
                proof = GetAttributeSmartCardInfo(privateKey);
            if (IsEOPCardAndProvider())
                proof = GetAttribute_eOPCardKOVData(privateKey);
        }
        if (dynamic_cast<QelCertMgrc::PublicKey*>(publicObject.get()) == nullptr)
            throw QelCertMgrc::Exceptions::InternalError(0, L"The module gave no public key object");
        // The check above makes the static cast valid. Nothing between this line and the release
        // can throw, so the object never gets deleted by two owners.
        std::unique_ptr<QelCertMgrc::PublicKey> publicKey(static_cast<QelCertMgrc::PublicKey*>(publicObject.get()));
        publicObject.release();
        auto key = std::make_shared<PrivateKeyPkcs11>(this, std::move(publicKey), std::move(proof));
        key->SetKeySpec(flags);
        return key;
    } catch (...) {
        // The logout guard belongs to the enclosing scope, so the session is still logged in here
        // and may destroy the private object.
        DestroyCreated(m_card, privateObject.get());
        DestroyCreated(m_card, publicObject.get());
        throw;
    }
}

std::shared_ptr<IPrivateKey> ProviderPkcs11::GenerateKeyRSA(int, int keyBits, const WString& keyName,
                                                            unsigned keyFlags, void*)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::GenerateKeyRSA", Log::LevelDebug);
    CheckCardValid();
    Pkcs11KeyTemplates templates =
        MakeRsaGenerationTemplates(static_cast<unsigned long>(keyBits), keyName, keyFlags);
    // The flags are used twice: they shaped the templates above, and GenerateKeyPair adds the
    // vendor attributes from them. The templates object owns both halves and has to live until the
    // call returns.
    return GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN, *templates.publicKey, *templates.privateKey, keyFlags);
}

std::shared_ptr<IPrivateKey> ProviderPkcs11::GenerateKeyECC(int, const Text& curveOid, const WString& keyName,
                                                            unsigned keyFlags, void*)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::GenerateKeyECC", Log::LevelDebug);
    // The check comes first, so a missing card is reported before the curve name is looked at.
    // GenerateKeyPair repeats it for its own sake.
    CheckCardValid();
    Pkcs11KeyTemplates templates = MakeEcGenerationTemplates(curveOid, keyName, keyFlags);
    return GenerateKeyPair(CKM_EC_KEY_PAIR_GEN, *templates.publicKey, *templates.privateKey, keyFlags);
}

std::shared_ptr<IPrivateKey> ProviderPkcs11::ImportKeyPair(QelCertMgrc::PublicKey& publicTemplate,
                                                           QelCertMgrc::PrivateKey& privateTemplate)
{
    // Private objects are created in a user session only.
    m_card.Login(CKU_USER);
    Pkcs11Logout logout(m_card);
    // Both pointers are declared outside the try block so that the handlers can see which objects
    // already exist on the token.
    std::unique_ptr<QelCertMgrc::Object> privateObject;
    std::unique_ptr<QelCertMgrc::Object> publicObject;
    try {
        // Should the second creation fail, the card holds a lone private object. GetAllKeysImpl
        // goes by public keys and would not show it, so the handlers remove it.
        privateObject = CreateObject(privateTemplate);
        publicObject = CreateObject(publicTemplate);
        if (dynamic_cast<QelCertMgrc::PublicKey*>(publicObject.get()) == nullptr)
            throw QelCertMgrc::Exceptions::InternalError(0, L"The module gave no public key object");
        std::unique_ptr<QelCertMgrc::PublicKey> publicKey(static_cast<QelCertMgrc::PublicKey*>(publicObject.get()));
        publicObject.release();
        return std::make_shared<PrivateKeyPkcs11>(this, std::move(publicKey), Bytes());
    } catch (const QelCertMgrc::Exceptions::CardOutOfMemory& e) {
        // A full card is reported by one of the two creations, when publicObject is not yet
        // assigned, so only the private half can need removal.
        DestroyCreated(m_card, privateObject.get());
        QelPKI2Exception::ThrowAndLog(229, e.GetDescription());
    } catch (...) {
        DestroyCreated(m_card, privateObject.get());
        DestroyCreated(m_card, publicObject.get());
        throw;
    }
}

std::shared_ptr<IPrivateKey> ProviderPkcs11::ImportRSAKey(const RSA* key, int, const WString& name, uint32_t flags)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::ImportRSAKey", Log::LevelDebug);
    CheckCardValid();
    // OwnKeyOf refuses a null or unusable key by throwing, so the lines below have a valid one.
    // The holder frees it on each way out.
    EVP_PKEY_Holder pkey(OwnKeyOf(key));
    Pkcs11KeyTemplates templates = MakeRsaImportTemplates(pkey.get(), name, flags);
    // The identifier goes into the templates before anything is created, so the objects carry it
    // from the start.
    SetImportId(pkey.get(), *templates.publicKey, *templates.privateKey);
    return ImportKeyPair(*templates.publicKey, *templates.privateKey);
}

std::shared_ptr<IPrivateKey> ProviderPkcs11::ImportECCKey(const EC_KEY* key, int, const WString& name, uint32_t flags)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::ProviderPkcs11::ImportECCKey", Log::LevelDebug);
    CheckCardValid();
    // Here the holder owns a separate copy of the key, secret scalar included, and the caller's
    // EC_KEY stays untouched.
    EVP_PKEY_Holder pkey(OwnKeyOf(key));
    Pkcs11KeyTemplates templates = MakeEcImportTemplates(pkey.get(), name, flags);
    SetImportId(pkey.get(), *templates.publicKey, *templates.privateKey);
    return ImportKeyPair(*templates.publicKey, *templates.privateKey);
}

// Key-origin data -----------------------------------------------------------

IProvider::Bytes ProviderPkcs11::GetAttributeSmartCardInfo(const QelCertMgrc::PrivateKey* key)
{
    if (!IsTarnel()) {
        // The used card can be null at this point: GetCardFromReader sets a card without recording
        // a CardIdentifier, hence the test before the name is read.
        Log::Debug() << "Can not get AttributeSmartCardInfo for this provider or card! Provider: " << m_providerName
                     << " cardName: " << (m_usedCard ? m_usedCard->GetCardName() : WString());
        return {};
    }
    Log::Debug() << "Loading AttributeSmartCardInfo.";
    // The proof is optional for callers: an attribute that is not set gives a warning, a certmgr
    // exception an error, and both end in empty bytes.
    try {
        Bytes proof = ReadBytes(*key, CKA_TARNEL_PROOF);
        if (proof.empty())
            Log::Warning() << "AttributeSmartCardInfo is not SET!";
        else
            Log::Debug() << "AttributeSmartCardInfo loaded successfuly. Data size: " << proof.size();
        return proof;
    } catch (const qelstd::QelException& e) {
        Log::Error() << "Error while loading AttributeSmartCardInfo: " << e.GetDescription();
        return {};
    }
}

IProvider::Bytes ProviderPkcs11::GetAttribute_eOPCardKOVData(const QelCertMgrc::PrivateKey* key)
{
    // The base class decides this by card and provider together, where GetAttributeSmartCardInfo
    // asks for the module alone.
    if (!IsEOPCardAndProvider()) {
        Log::Debug() << "Can not get eOPCardKOVData for this provider or card! Provider: " << m_providerName
                     << " cardName: " << (m_usedCard ? m_usedCard->GetCardName() : WString());
        return {};
    }
    Log::Debug() << "Loading eOPCardKOVData.";
    try {
        // ReadBytes gives empty bytes both for an attribute the token does not report and for one
        // without a value, so the warning below covers the two cases.
        Bytes data = ReadBytes(*key, kEopKeyOriginData);
        if (data.empty())
            Log::Warning() << "eOPCardKOVData is not SET!";
        else
            Log::Debug() << "eOPCardKOVData loaded successfuly. Data size: " << data.size();
        return data;
    } catch (const qelstd::QelException& e) {
        Log::Error() << "Error while loading eOPCardKOVData: " << e.GetDescription();
        return {};
    }
}

} // namespace QelPKI2Lib
