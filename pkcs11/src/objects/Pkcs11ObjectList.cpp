#include "objects/Pkcs11ObjectList.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>

#include "common/CoreResult.h"
#include "core/Card.h"
#include "core/CardCertificate.h"
#include "core/CardFileStorage.h"
#include "core/CardPublicKey.h"
#include "core/CardRecords.h"
#include "core/Certificate.h"
#include "core/CoreTextConv.h"
#include "core/EccPublicKey.h"
#include "core/ReaderCardPair.h"
#include "core/RsaPublicKey.h"
#include "logging/Pkcs11Log.h"
#include "objects/CardRecordLookup.h"
#include "objects/CoreObjects.h"
#include "objects/KeyIdentifier.h"
#include "pkcs11/ConfigPkcs11.h"
#include "pkcs11/TarnelPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

constexpr uint32_t kKeyEsign = 0x80;
constexpr uint32_t kKeyApplication = 0x40;
constexpr uint32_t kKeySignature = 0x10;
constexpr uint32_t kKeyImported = 0x04;
constexpr uint32_t kCertRoot = 0x08;
constexpr uint32_t kCertClient = 0x40;
constexpr uint32_t kCertPartner = 0x20;
constexpr uint32_t kFilePrivate = 0x02;
constexpr uint32_t kFileExcluded = 0x04;

std::vector<uint8_t> BnParam(const EVP_PKEY* key, const char* name)
{
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, bytes.data());
    BN_free(bn);
    return bytes;
}

template <typename T, int (*Encode)(const T*, unsigned char**)>
std::vector<uint8_t> Der(const T* value)
{
    const int length = value == nullptr ? -1 : Encode(value, nullptr);
    if (length <= 0)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    unsigned char* out = bytes.data();
    Encode(value, &out);
    return bytes;
}

// The certificate's parts and its public key's identifier; false when the
// DER does not parse.
bool LoadCertificate(Pkcs11Object& object, const uint8_t* der, uint32_t length)
{
    const unsigned char* in = der;
    X509* x509 = d2i_X509(nullptr, &in, static_cast<long>(length));
    if (x509 == nullptr)
        return false;
    object.value.assign(der, der + length);
    object.issuer = Der<X509_NAME, i2d_X509_NAME>(X509_get_issuer_name(x509));
    object.subject = Der<X509_NAME, i2d_X509_NAME>(X509_get_subject_name(x509));
    object.serial = Der<ASN1_INTEGER, i2d_ASN1_INTEGER>(X509_get0_serialNumber(x509));
    char cn[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(x509), NID_commonName, cn, sizeof cn) > 0)
        object.commonName = cn;
    const uint32_t flags = X509_get_extension_flags(x509);
    object.isCa = (flags & EXFLAG_CA) != 0;
    object.selfIssued = (flags & EXFLAG_SI) != 0;
    const EVP_PKEY* key = X509_get0_pubkey(x509);
    if (key != nullptr && EVP_PKEY_is_a(key, "RSA")) {
        object.modulus = BnParam(key, OSSL_PKEY_PARAM_RSA_N);
        object.exponent = BnParam(key, OSSL_PKEY_PARAM_RSA_E);
        object.id = GetRSAKeyIdentifier(object.modulus.data(), static_cast<uint32_t>(object.modulus.size()),
                                        object.exponent.data(), static_cast<uint32_t>(object.exponent.size()));
    } else if (key != nullptr && EVP_PKEY_is_a(key, "EC")) {
        size_t pointLength = 0;
        if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &pointLength) == 1) {
            object.point.resize(pointLength);
            EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, object.point.data(), pointLength,
                                            &pointLength);
        }
        object.id = GetECCKeyIdentifier(object.point.data(), static_cast<uint32_t>(object.point.size()));
    }
    X509_free(x509);
    return true;
}

// The public key's parts and identifier from the card's key.
void TakePublicKey(Pkcs11Object& object, const Core::CardPublicKey& key, bool ec)
{
    if (ec) {
        if (const auto* eccKey = dynamic_cast<const Core::CardPublicKeyECC*>(&key)) {
            object.point.assign(eccKey->GetPoint(), eccKey->GetPoint() + eccKey->GetPointLength());
            object.id = GetECCKeyIdentifier(eccKey->GetPoint(), eccKey->GetPointLength());
        }
        return;
    }
    if (const auto* rsaKey = dynamic_cast<const Core::CardPublicKeyRSA*>(&key)) {
        object.modulus.assign(rsaKey->GetModulus(), rsaKey->GetModulus() + rsaKey->GetModulusLength());
        object.exponent.assign(rsaKey->GetExponent(), rsaKey->GetExponent() + rsaKey->GetExponentLength());
        object.id = GetRSAKeyIdentifier(rsaKey->GetModulus(), rsaKey->GetModulusLength(), rsaKey->GetExponent(),
                                        rsaKey->GetExponentLength());
    }
}

// The writers of the four forms: a null value asks for the length, a short
// buffer gets CK_UNAVAILABLE_INFORMATION and CKR_BUFFER_TOO_SMALL.
CK_RV WriteBytes(CK_ATTRIBUTE& attribute, const void* value, size_t length)
{
    if (attribute.pValue == nullptr) {
        LogPkcs11(3, "        attr->pValue: NULL");
        attribute.ulValueLen = length;
        return CKR_OK;
    }
    if (attribute.ulValueLen < length) {
        attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_BUFFER_TOO_SMALL;
    }
    if (length > 0)
        std::memcpy(attribute.pValue, value, length);
    attribute.ulValueLen = length;
    return CKR_OK;
}

CK_RV WriteBytes(CK_ATTRIBUTE& attribute, const std::vector<uint8_t>& bytes)
{
    return WriteBytes(attribute, bytes.data(), bytes.size());
}

CK_RV WriteNumber(CK_ATTRIBUTE& attribute, CK_ULONG number)
{
    LogPkcs11(3, "        attr->pValue: %d (0x%x)", static_cast<int>(number), static_cast<unsigned>(number));
    return WriteBytes(attribute, &number, sizeof number);
}

CK_RV WriteBool(CK_ATTRIBUTE& attribute, bool value)
{
    LogPkcs11(3, "        attr->pValue: %s", value ? "true" : "false");
    const CK_BBOOL flag = value ? CK_TRUE : CK_FALSE;
    return WriteBytes(attribute, &flag, sizeof flag);
}

CK_RV WriteDate(CK_ATTRIBUTE& attribute)
{
    CK_DATE date;
    std::memcpy(date.year, "0000", 4);
    std::memcpy(date.month, "00", 2);
    std::memcpy(date.day, "00", 2);
    return WriteBytes(attribute, &date, sizeof date);
}

CK_RV WriteLabel(CK_ATTRIBUTE& attribute, const Core::CardRecord* record)
{
    char label[81] = {};
    const size_t length = record == nullptr ? 0 : record->GetLabelText(label);
    return WriteBytes(attribute, label, length);
}

// The identifier stored in the object's card record, else the computed one.
CK_RV WriteId(CK_ATTRIBUTE& attribute, const Pkcs11Object& object, const Core::CardRecord* record)
{
    uint8_t stored[32];
    const size_t length = record == nullptr ? 0 : record->GetCryptokiId(stored);
    return length != 0 ? WriteBytes(attribute, stored, length) : WriteBytes(attribute, object.id);
}

constexpr CK_RV kNotAnswered = static_cast<CK_RV>(-1);

// The uses a key record's flags mark: an eSign key, an application key,
// and for both (an application key only when it signs) no encryption or
// decryption, `cipher` being the key half's one.
void TakeKeyFlags(Pkcs11Object& object, uint32_t flags, bool& cipher)
{
    if (flags & kKeyEsign) {
        object.esign = true;
        cipher = false;
    }
    if (flags & kKeyApplication) {
        object.application = true;
        if (flags & kKeySignature)
            cipher = false;
    }
}

// The card record of a certificate: a CA certificate's by its bytes, any
// other by its object id.
Core::CardCertificateRecord* CertificateRecord(const Pkcs11Object& object, Core::ReaderCardPair& pair)
{
    Core::List<Core::CardCertificateRecord>* list = pair.GetCertificateList(false);
    if (!object.isCa || list == nullptr)
        return RecordById(list, object.objectId);
    uint32_t id = 0;
    for (Core::CardCertificateRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        const Core::CardCertificate* certificate = pair.GetCardCertificate(record, false);
        if (certificate != nullptr && certificate->Length() == object.value.size() &&
            std::memcmp(certificate->Data(), object.value.data(), object.value.size()) == 0)
            return record;
    }
    return nullptr;
}

// The card's proof of origin of a private key, computed for the key's
// public-key record.
CK_RV ReadProof(const Pkcs11Object& object, CK_ATTRIBUTE& attribute, Core::ReaderCardPair& pair)
{
    Core::CardPrivateKeyRecord* record = RecordById(pair.GetPrivateKeyList(false), object.objectId);
    Core::CardPublicKeyRecord* publicRecord = record == nullptr ? nullptr : pair.FindPublicKeyOfPrivateKey(record);
    if (publicRecord == nullptr)
        return CKR_FUNCTION_FAILED;
    if (pair.OpenCard() != 0)
        return CKR_FUNCTION_FAILED;
    std::vector<uint8_t> proof(1024);
    uint32_t length = static_cast<uint32_t>(proof.size());
    const int32_t result = pair.ComputeProof(publicRecord, proof.data(), &length);
    pair.CloseCard();
    if (result == 107) {
        LogPkcs11(1, "Dukaz o puvodu klice nelze vytvorit.");
        return CKR_ATTRIBUTE_SENSITIVE;
    }
    if (result != 0) {
        LogPkcs11(1, "Tarnel::Core::ReaderCardPair:ComputeProof(): error %d", static_cast<int>(result));
        return CKR_FUNCTION_FAILED;
    }
    return WriteBytes(attribute, proof.data(), length < proof.size() ? length : proof.size());
}

} // namespace

Core::CardRecord* Pkcs11ObjectList::RecordOf(const Pkcs11Object& object, Core::ReaderCardPair& pair)
{
    switch (object.kind) {
    case Pkcs11Object::Certificate:
        return CertificateRecord(object, pair);
    case Pkcs11Object::FileStorage:
        return RecordById(pair.GetFileStorageList(false), object.objectId);
    case Pkcs11Object::Key:
        if (object.keyType == Pkcs11Object::RsaPublic || object.keyType == Pkcs11Object::EccPublic)
            return RecordById(pair.GetPublicKeyList(false), object.objectId);
        return PrivateKeyRecord(object, pair);
    default:
        return nullptr;
    }
}

CK_OBJECT_HANDLE Pkcs11ObjectList::Add(std::unique_ptr<Pkcs11Object> object)
{
    CK_OBJECT_HANDLE handle = lastHandle_;
    do {
        handle = handle >= 65535 ? 1 : handle + 1;
    } while (FindObject(handle) != nullptr && handle != lastHandle_);
    if (FindObject(handle) != nullptr)
        return 0;
    objects_.emplace_back(handle, std::move(object));
    lastHandle_ = handle;
    return handle;
}

Pkcs11Object* Pkcs11ObjectList::FindObject(CK_OBJECT_HANDLE handle) const
{
    for (const auto& entry : objects_)
        if (entry.first == handle)
            return entry.second.get();
    return nullptr;
}

CK_RV Pkcs11ObjectList::AddCertificates(Core::ReaderCardPair& pair)
{
    Core::List<Core::CardCertificateRecord>* list = pair.GetCertificateList(false);
    if (list == nullptr)
        return CKR_FUNCTION_FAILED;
    uint32_t id = 0;
    for (Core::CardCertificateRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        Core::CardCertificate* certificate = pair.GetCardCertificate(record, false);
        if (certificate == nullptr) {
            LogPkcs11(2, "CoreObjectList::AddAllCertificateFromCard: nepodarilo se nacist certifikat z "
                         "CardCertificateRecord, certifikat preskakuji");
            continue;
        }
        auto object = std::make_unique<Pkcs11Object>();
        object->kind = Pkcs11Object::Certificate;
        object->objectId = record->GetObjectId();
        object->exportable = true;
        if (!LoadCertificate(*object, certificate->Data(), certificate->Length()))
            return CKR_FUNCTION_FAILED;
        if (Add(std::move(object)) == 0)
            return CKR_HOST_MEMORY;
    }
    return CKR_OK;
}

std::unique_ptr<Pkcs11Object> Pkcs11ObjectList::MakePublicKeyObject(Core::CardPublicKeyRecord& record,
                                                                  Core::ReaderCardPair& pair)
{
    Core::CardPublicKey* key = pair.GetCardPublicKey(&record, false);
    if (key == nullptr)
        return nullptr;
    auto object = std::make_unique<Pkcs11Object>();
    object->kind = Pkcs11Object::Key;
    const bool ec = record.IsEllipticCurve();
    object->keyType = ec ? Pkcs11Object::EccPublic : Pkcs11Object::RsaPublic;
    object->objectId = record.GetObjectId();
    object->exportable = object->encrypt = object->verify = true;
    TakeKeyFlags(*object, record.common.flags, object->encrypt);
    TakePublicKey(*object, *key, ec);
    return object;
}

std::unique_ptr<Pkcs11Object> Pkcs11ObjectList::MakePrivateKeyObject(Core::CardPrivateKeyRecord& record,
                                                                   Core::ReaderCardPair& pair)
{
    auto object = std::make_unique<Pkcs11Object>();
    object->kind = Pkcs11Object::Key;
    const uint32_t flags = record.common.flags;
    const bool ec = (flags & 0x200) != 0;
    object->keyType = ec ? Pkcs11Object::EccPrivate : Pkcs11Object::RsaPrivate;
    object->objectId = record.GetObjectId();
    object->isPrivate = object->decrypt = object->sign = true;
    TakeKeyFlags(*object, flags, object->decrypt);
    Core::CardPublicKeyRecord* publicRecord = pair.FindPublicKeyOfPrivateKey(&record);
    Core::CardPublicKey* key = publicRecord == nullptr ? nullptr : pair.GetCardPublicKey(publicRecord, false);
    if (key != nullptr)
        TakePublicKey(*object, *key, ec);
    else
        LogPkcs11(2, "CoreObject::SetCryptokiID(): nepodarilo se dohledat public klic k privatnimu klici, "
                     "CKA_ID pro tento privatni klic nebude funkcni");
    return object;
}

Core::CoreObject* Pkcs11ObjectList::CoreObjectOf(const Pkcs11Object& object, Core::ReaderCardPair& pair)
{
    if (object.core)
        return object.core.get();
    switch (object.kind) {
    case Pkcs11Object::Certificate: {
        auto certificate = std::make_unique<Core::Certificate>();
        if (certificate->LoadFromCardRecord(object.objectId, object.value.data(),
                                            static_cast<uint32_t>(object.value.size())) == Core::OK)
            object.core = std::move(certificate);
        break;
    }
    case Pkcs11Object::FileStorage:
        object.core = std::make_unique<Core::FileStorage>(object.objectId, object.value);
        break;
    case Pkcs11Object::Key: {
        const bool ec = object.keyType == Pkcs11Object::EccPublic || object.keyType == Pkcs11Object::EccPrivate;
        if (!object.IsPublicKey()) {
            if (ec)
                object.core = std::make_unique<Core::EccPrivateKey>(object.objectId);
            else
                object.core = std::make_unique<Core::RsaPrivateKey>(object.objectId);
            break;
        }
        Core::CardPublicKeyRecord* record = RecordById(pair.GetPublicKeyList(false), object.objectId);
        const Core::CardPublicKey* cardKey = record == nullptr ? nullptr : pair.GetCardPublicKey(record, false);
        std::unique_ptr<Core::AsymPublicKey> key;
        if (ec)
            key = std::make_unique<Core::EccPublicKey>();
        else
            key = std::make_unique<Core::RsaPublicKey>();
        if (cardKey != nullptr && key->LoadFromCardPublicKey(cardKey) == Core::OK) {
            key->SetCardObjectId(object.objectId);
            object.core = std::move(key);
        }
        break;
    }
    default:
        break;
    }
    return object.core.get();
}

bool Pkcs11ObjectList::LoadCertificateObject(Pkcs11Object& object, const uint8_t* der, uint32_t length)
{
    return LoadCertificate(object, der, length);
}

CK_RV Pkcs11ObjectList::AddPublicKeys(Core::ReaderCardPair& pair)
{
    Core::List<Core::CardPublicKeyRecord>* list = pair.GetPublicKeyList(false);
    if (list == nullptr)
        return CKR_FUNCTION_FAILED;
    uint32_t id = 0;
    for (Core::CardPublicKeyRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        std::unique_ptr<Pkcs11Object> object = MakePublicKeyObject(*record, pair);
        if (!object) {
            LogPkcs11(2, "CoreObjectList::AddAllPublicKeyFromCard: nepodarilo se nacist verejny klic z "
                         "CardPublicKeyRecord, klic preskakuji");
            continue;
        }
        if (Add(std::move(object)) == 0)
            return CKR_HOST_MEMORY;
    }
    return CKR_OK;
}

CK_RV Pkcs11ObjectList::AddPrivateKeys(Core::ReaderCardPair& pair)
{
    Core::List<Core::CardPrivateKeyRecord>* list = pair.GetPrivateKeyList(false);
    if (list == nullptr)
        return CKR_FUNCTION_FAILED;
    uint32_t id = 0;
    for (Core::CardPrivateKeyRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id))
        if (Add(MakePrivateKeyObject(*record, pair)) == 0)
            return CKR_HOST_MEMORY;
    return CKR_OK;
}

CK_RV Pkcs11ObjectList::AddFileStorages(Core::ReaderCardPair& pair)
{
    Core::List<Core::CardFileStorageRecord>* list = pair.GetFileStorageList(false);
    if (list == nullptr)
        return CKR_FUNCTION_FAILED;
    uint32_t id = 0;
    for (Core::CardFileStorageRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        if (record->common.flags & (kFilePrivate | kFileExcluded))
            continue;
        Core::CardFileStorage* storage = pair.GetCardFileStorage(record, false);
        if (storage == nullptr) {
            // A file the card keeps behind its PIN: the other objects are
            // still offered.
            LogPkcs11(2, "CoreObjectList::AddAllFileStorageFromCard: nepodarilo se nacist data z "
                         "CardFileStorageRecord, objekt preskakuji");
            continue;
        }
        auto object = std::make_unique<Pkcs11Object>();
        object->kind = Pkcs11Object::FileStorage;
        object->objectId = record->GetObjectId();
        object->exportable = true;
        object->value.assign(storage->Data(), storage->Data() + storage->Length());
        if (Add(std::move(object)) == 0)
            return CKR_HOST_MEMORY;
    }
    return CKR_OK;
}

CK_RV Pkcs11ObjectList::AddAllObjectsFromCard(Core::ReaderCardPair& pair)
{
    if (pair.OpenCard() != 0)
        return CKR_FUNCTION_FAILED;
    CK_RV rv = AddCertificates(pair);
    if (rv == CKR_OK)
        rv = AddPublicKeys(pair);
    if (rv == CKR_OK)
        rv = AddPrivateKeys(pair);
    if (rv == CKR_OK)
        rv = AddFileStorages(pair);
    pair.CloseCard();
    // What was loaded stays; the list is not loaded twice.
    loaded_ = true;
    return rv;
}

Core::CardPrivateKeyRecord* Pkcs11ObjectList::PrivateKeyRecord(const Pkcs11Object& object, Core::ReaderCardPair& pair)
{
    return RecordById(pair.GetPrivateKeyList(false), object.objectId);
}

uint32_t Pkcs11ObjectList::KeyAuthCode(const Core::CardPrivateKeyRecord& record)
{
    const uint32_t code = record.common.accessClass;
    return code >= 1 && code <= 5 ? code : 1;
}

CK_RV Pkcs11ObjectList::GetPkcs11AttributeValue(const Pkcs11Object& object, CK_ATTRIBUTE& attribute,
                                                Core::ReaderCardPair& pair) const
{
    LogPkcs11(3, "    attribute 0x%p:", static_cast<void*>(&attribute));
    const CK_ATTRIBUTE_TYPE type = attribute.type;
    CK_RV rv = kNotAnswered;
    const CK_OBJECT_CLASS objectClass = object.Class();
    if (type == CKA_CLASS) {
        if (object.kind == Pkcs11Object::Key && objectClass == 0)
            LogPkcs11(1, "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - 0x%x",
                      static_cast<unsigned>(object.keyType));
        rv = WriteNumber(attribute, objectClass);
    } else if (object.kind == Pkcs11Object::Certificate) {
        Core::CardCertificateRecord* record = CertificateRecord(object, pair);
        const uint32_t flags = record == nullptr ? 0 : record->common.flags;
        switch (type) {
        case CKA_LABEL: {
            // An empty label, or one the card profile made up, gives way to
            // the subject's name and the object id.
            char label[81] = {};
            constexpr uint32_t kCertificateKind = 0x02;
            if (record == nullptr || record->GetLabelText(label) == 0 ||
                (pair.GetCard() != nullptr &&
                 pair.GetCard()->IsDefaultLabel(record->common.cardType == 1 ? Core::AnsiToWide(label)
                                                                             : Core::Utf8ToWide(label),
                                                record->recordNumber, kCertificateKind))) {
                char text[300];
                const int length = std::snprintf(text, sizeof text, "%s (%lx)", object.commonName.c_str(),
                                                 static_cast<unsigned long>(object.objectId));
                rv = WriteBytes(attribute, text, length < 0 ? 0 : static_cast<size_t>(length));
            } else {
                rv = WriteBytes(attribute, label, std::strlen(label));
            }
            break;
        }
        case CKA_VALUE:
            rv = WriteBytes(attribute, object.value);
            break;
        case CKA_CERTIFICATE_TYPE:
            rv = WriteNumber(attribute, CKC_X_509);
            break;
        case CKA_JAVA_MIDP_SECURITY_DOMAIN:
            rv = WriteNumber(attribute, 0);
            break;
        case CKA_ISSUER:
            rv = WriteBytes(attribute, object.issuer);
            break;
        case CKA_SERIAL_NUMBER:
            rv = object.serial.size() > 256 ? WriteBytes(attribute, nullptr, 0) : WriteBytes(attribute, object.serial);
            break;
        case CKA_SUBJECT:
            rv = WriteBytes(attribute, object.subject);
            break;
        case CKA_ID:
            rv = WriteId(attribute, object, record);
            break;
        case CKA_TRUSTED:
            rv = record == nullptr ? CKR_FUNCTION_FAILED : WriteBool(attribute, (flags & kCertRoot) != 0);
            break;
        case CKA_CERTIFICATE_CATEGORY: {
            CK_ULONG category = 0;
            if (flags & kCertRoot)
                category = 2;
            else if (flags & kCertClient)
                category = 1;
            else if (flags & kCertPartner)
                category = object.isCa || object.selfIssued ? 2 : 3;
            rv = record == nullptr ? CKR_FUNCTION_FAILED : WriteNumber(attribute, category);
            break;
        }
        case CKA_URL:
        case CKA_HASH_OF_SUBJECT_PUBLIC_KEY:
        case CKA_HASH_OF_ISSUER_PUBLIC_KEY:
            rv = WriteBytes(attribute, nullptr, 0);
            break;
        case CKA_CHECK_VALUE: {
            uint8_t digest[SHA_DIGEST_LENGTH];
            SHA1(object.value.data(), object.value.size(), digest);
            rv = WriteBytes(attribute, digest, 3);
            break;
        }
        case CKA_START_DATE:
        case CKA_END_DATE:
            rv = WriteDate(attribute);
            break;
        default:
            break;
        }
    } else if (object.kind == Pkcs11Object::FileStorage) {
        switch (type) {
        case CKA_LABEL:
            rv = WriteLabel(attribute, RecordById(pair.GetFileStorageList(false), object.objectId));
            break;
        case CKA_VALUE:
            rv = WriteBytes(attribute, object.value);
            break;
        case CKA_APPLICATION:
        case CKA_OBJECT_ID:
            rv = WriteBytes(attribute, nullptr, 0);
            break;
        default:
            break;
        }
    } else if (object.kind == Pkcs11Object::Key) {
        const bool isPublic = object.IsPublicKey();
        const bool rsa = object.PkcsKeyType() == CKK_RSA;
        const Core::CardRecord* record =
            isPublic ? static_cast<const Core::CardRecord*>(RecordById(pair.GetPublicKeyList(false), object.objectId))
                     : static_cast<const Core::CardRecord*>(PrivateKeyRecord(object, pair));
        const bool local = record != nullptr && (record->common.flags & kKeyImported) == 0;
        switch (type) {
        case CKA_KEY_TYPE:
            if (object.PkcsKeyType() == CKK_VENDOR_DEFINED)
                LogPkcs11(1, "Pkcs11ObjectList::GetPkcs11KeyType(): nepodporovany PKCS11 typ klice - 0x%x",
                          static_cast<unsigned>(object.keyType));
            rv = WriteNumber(attribute, object.PkcsKeyType());
            break;
        case CKA_LABEL:
            rv = WriteLabel(attribute, record);
            break;
        case CKA_ID:
            rv = WriteId(attribute, object, record);
            break;
        case CKA_SUBJECT:
            rv = WriteBytes(attribute, nullptr, 0);
            break;
        case CKA_LOCAL:
            rv = record == nullptr ? CKR_FUNCTION_FAILED : WriteBool(attribute, local);
            break;
        case CKA_ESIGN:
            rv = WriteBool(attribute, object.esign);
            break;
        case CKA_START_DATE:
        case CKA_END_DATE:
            rv = WriteDate(attribute);
            break;
        case CKA_DERIVE:
            rv = WriteBool(attribute, false);
            break;
        case CKA_MODULUS:
            if (rsa)
                rv = WriteBytes(attribute, object.modulus);
            break;
        case CKA_PUBLIC_EXPONENT:
            if (rsa)
                rv = WriteBytes(attribute, object.exponent);
            break;
        case CKA_EC_POINT:
            if (!rsa && isPublic) {
                // DER OCTET STRING of the uncompressed point.
                std::vector<uint8_t> point = object.point;
                if (point.empty() || point[0] != 0x04 || point.size() % 2 == 0)
                    point.insert(point.begin(), 0x04);
                std::vector<uint8_t> der{0x04};
                if (point.size() >= 0x80)
                    der.push_back(0x81);
                der.push_back(static_cast<uint8_t>(point.size()));
                der.insert(der.end(), point.begin(), point.end());
                rv = WriteBytes(attribute, der);
            }
            break;
        default:
            break;
        }
        if (rv == kNotAnswered && isPublic) {
            switch (type) {
            case CKA_WRAP_TEMPLATE:
                rv = WriteBytes(attribute, nullptr, 0);
                break;
            case CKA_TRUSTED:
                rv = WriteBool(attribute, !object.exportable);
                break;
            case CKA_ENCRYPT:
                rv = WriteBool(attribute, object.encrypt);
                break;
            case CKA_VERIFY:
                rv = WriteBool(attribute, object.verify);
                break;
            case CKA_WRAP:
            case CKA_VERIFY_RECOVER:
                rv = WriteBool(attribute, false);
                break;
            case CKA_MODULUS_BITS:
                if (rsa)
                    rv = WriteNumber(attribute, object.modulus.size() * 8);
                break;
            default:
                break;
            }
        } else if (rv == kNotAnswered) {
            switch (type) {
            case CKA_UNWRAP_TEMPLATE:
                rv = WriteBytes(attribute, nullptr, 0);
                break;
            case CKA_SENSITIVE:
                rv = WriteBool(attribute, true);
                break;
            case CKA_DECRYPT:
                rv = WriteBool(attribute, object.decrypt);
                break;
            case CKA_SIGN:
                rv = WriteBool(attribute, object.sign);
                break;
            case CKA_UNWRAP:
            case CKA_SIGN_RECOVER:
            case CKA_WRAP_WITH_TRUSTED:
                rv = WriteBool(attribute, false);
                break;
            case CKA_PRIVATE_EXPONENT:
            case CKA_PRIME_1:
            case CKA_PRIME_2:
            case CKA_EXPONENT_1:
            case CKA_EXPONENT_2:
            case CKA_COEFFICIENT:
                if (rsa)
                    rv = CKR_ATTRIBUTE_SENSITIVE;
                break;
            case CKA_EXTRACTABLE:
                rv = WriteBool(attribute, object.exportable);
                break;
            case CKA_NEVER_EXTRACTABLE:
            case CKA_ALWAYS_SENSITIVE:
                rv = record == nullptr ? CKR_FUNCTION_FAILED : WriteBool(attribute, local && !object.exportable);
                break;
            case CKA_ALWAYS_AUTHENTICATE:
                rv = WriteBool(attribute, object.esign && !GetConfigPkcs11().GetEnableEsignPinCache());
                break;
            case CKA_TARNEL_PROOF:
                if (rsa)
                    rv = ReadProof(object, attribute, pair);
                break;
            default:
                break;
            }
        }
    }
    if (rv == kNotAnswered) {
        switch (type) {
        case CKA_TOKEN:
            rv = WriteBool(attribute, object.token);
            break;
        case CKA_PRIVATE:
            rv = WriteBool(attribute, object.isPrivate);
            break;
        case CKA_LABEL:
            rv = WriteBytes(attribute, nullptr, 0);
            break;
        case CKA_MODIFIABLE:
            rv = WriteBool(attribute, false);
            break;
        case CKA_CORE_OBJECT: {
            const void* address = CoreObjectOf(object, pair);
            rv = address == nullptr ? CKR_FUNCTION_FAILED : WriteBytes(attribute, &address, sizeof address);
            break;
        }
        default: {
            const bool vendor = (type & CKA_VENDOR_DEFINED) != 0;
            LogPkcs11(vendor ? 3 : 1, "        attr->type: nepodporovany typ attributu (0x%x)%s",
                      static_cast<unsigned>(type), vendor ? " - vendor defined " : "");
            attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            return vendor ? CKR_OK : CKR_ATTRIBUTE_TYPE_INVALID;
        }
        }
    }
    if (rv != CKR_OK)
        attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
    LogPkcs11(3, "        attr->ulValueLen: %d", static_cast<int>(attribute.ulValueLen));
    return rv;
}

CK_OBJECT_HANDLE Pkcs11ObjectList::FindNextMatchingObject(CK_OBJECT_HANDLE handle,
                                                          const std::vector<CK_ATTRIBUTE>& pattern,
                                                          bool privateSession, Core::ReaderCardPair& pair) const
{
    size_t index = 0;
    if (handle != 0) {
        while (index < objects_.size() && objects_[index].first != handle)
            ++index;
        ++index;
    }
    for (; index < objects_.size(); ++index) {
        const Pkcs11Object& object = *objects_[index].second;
        if (object.isPrivate && !privateSession)
            continue;
        bool match = true;
        // The attribute reads of a search stay out of the log but for errors.
        const Pkcs11LogErrorsOnly quiet;
        for (const CK_ATTRIBUTE& wanted : pattern) {
            CK_ATTRIBUTE probe{wanted.type, nullptr, 0};
            if (GetPkcs11AttributeValue(object, probe, pair) != CKR_OK || probe.ulValueLen == CK_UNAVAILABLE_INFORMATION ||
                probe.ulValueLen != wanted.ulValueLen) {
                match = false;
                break;
            }
            std::vector<uint8_t> value(probe.ulValueLen);
            probe.pValue = value.data();
            if (GetPkcs11AttributeValue(object, probe, pair) != CKR_OK ||
                (probe.ulValueLen > 0 && std::memcmp(value.data(), wanted.pValue, probe.ulValueLen) != 0)) {
                match = false;
                break;
            }
        }
        if (match)
            return objects_[index].first;
    }
    return 0;
}

} // namespace Pkcs11
} // namespace Tarnel
