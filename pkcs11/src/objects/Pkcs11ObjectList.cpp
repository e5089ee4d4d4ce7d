/*
 * Answers PKCS#11 attribute queries and template searches for the objects loaded from one card.
 * GetPkcs11AttributeValue chooses a helper by the object's C++ type; the helper either writes a
 * result through WriteBytes or returns kNotAnswered, which passes the query on to a set of general
 * attributes. Labels, stored identifiers and flags come from the card record looked up for the
 * query, while usage bits come from the object's AttributeBlock. FindNextMatchingObject sends
 * template entries down the same path, first for the length and then for the bytes.
 * AddAllObjectsFromCard fills the list and sets the identifiers while it holds the card open.
 */
#include "objects/Pkcs11ObjectList.h"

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
#include "lists/LockableEntry.h"
#include "logging/Pkcs11Log.h"
#include "objects/CardRecordLookup.h"
#include "objects/AsymPrivateKey.h"
#include "objects/AttributeBlock.h"
#include "objects/CryptokiId.h"
#include "objects/FileStorage.h"
#include "objects/ObjectKinds.h"
#include "pkcs11/ConfigPkcs11.h"
#include "pkcs11/TarnelPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

// Key types of the card core that no key of a card has: an RSA key pair
// and RC4.
constexpr uint32_t kTypeRsaKeyPair = 2;
constexpr uint32_t kTypeRc4 = 6;
// Bit of a key record's flags. KeyAttribute reports a key as local when this bit is clear, and the
// answer to CKA_NEVER_EXTRACTABLE builds on that.
constexpr uint32_t kKeyImported = 0x04;
// The three certificate bits may be set together; CKA_CERTIFICATE_CATEGORY tests root first, then
// client, then partner, and the first hit decides.
constexpr uint32_t kCertRoot = 0x08;
constexpr uint32_t kCertClient = 0x40;
constexpr uint32_t kCertPartner = 0x20;

// Works with the OpenSSL i2d functions, which return the length when given no output and write the
// encoding when given one. Null or a failed encoding gives an empty vector, so the attribute is
// then answered as empty and not as an error.
template <typename T, int (*Encode)(const T*, unsigned char**)>
std::vector<uint8_t> Der(const T* value)
{
    const int length = value == nullptr ? -1 : Encode(value, nullptr);
    if (length <= 0)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    // The encoder moves the pointer it is given past the written bytes, so it gets a copy and the
    // vector's own pointer stays at the start.
    unsigned char* out = bytes.data();
    Encode(value, &out);
    return bytes;
}

// The parts of a certificate the attributes answer.
struct CertificateParts {
    std::vector<uint8_t> issuer, subject, serial;
    bool selfIssued = false;
};

// Encodes all the parts on each call, even when the caller uses just one. A certificate without a
// parsed X509 leaves them empty and selfIssued false.
CertificateParts PartsOf(const Core::Certificate& certificate)
{
    CertificateParts parts;
    X509* x509 = certificate.GetX509();
    if (x509 == nullptr)
        return parts;
    // The names and the serial number are borrowed from the X509, so nothing is freed here; Der
    // copies them out as complete DER values, tag and length included.
    parts.issuer = Der<X509_NAME, i2d_X509_NAME>(X509_get_issuer_name(x509));
    parts.subject = Der<X509_NAME, i2d_X509_NAME>(X509_get_subject_name(x509));
    parts.serial = Der<ASN1_INTEGER, i2d_ASN1_INTEGER>(X509_get0_serialNumber(x509));
    // EXFLAG_SI means that the subject and issuer names are equal. It says nothing about which key
    // made the signature.
    parts.selfIssued = (X509_get_extension_flags(x509) & EXFLAG_SI) != 0;
    return parts;
}

// The writers of the four forms: a null value asks for the length, a short
// buffer gets CK_UNAVAILABLE_INFORMATION and CKR_BUFFER_TOO_SMALL.
CK_RV WriteBytes(CK_ATTRIBUTE& attribute, const void* value, size_t length)
{
    // The null test must come before the length test, because a length query may carry any
    // ulValueLen. For a 3-byte value, a null pointer answers 3, a buffer of 2 is too small, and a
    // buffer of 10 gets 3 bytes with ulValueLen set to 3.
    if (attribute.pValue == nullptr) {
        LogPkcs11(3, "        attr->pValue: NULL");
        attribute.ulValueLen = length;
        return CKR_OK;
    }
    if (attribute.ulValueLen < length) {
        attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_BUFFER_TOO_SMALL;
    }
    // Empty attributes are passed as a null pointer with length 0, and memcpy must not be given a
    // null pointer even for no bytes.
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
    // The value has the width of CK_ULONG on the platform, for example 8 bytes on 64-bit Linux. A
    // caller's buffer or search template must use that same width.
    return WriteBytes(attribute, &number, sizeof number);
}

CK_RV WriteBool(CK_ATTRIBUTE& attribute, bool value)
{
    LogPkcs11(3, "        attr->pValue: %s", value ? "true" : "false");
    const CK_BBOOL flag = value ? CK_TRUE : CK_FALSE;
    return WriteBytes(attribute, &flag, sizeof flag);
}

// Answers one fixed date, eight ASCII zeros without a terminator, for certificates and keys alike.
// The validity period in a certificate is not consulted.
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
    // A missing record is answered as an empty label with CKR_OK, not as an error. The reported
    // length leaves out the terminator.
    char label[81] = {};
    const size_t length = record == nullptr ? 0 : record->GetLabelText(label);
    return WriteBytes(attribute, label, length);
}

// The identifier stored in the object's card record, else the computed one.
CK_RV WriteId(CK_ATTRIBUTE& attribute, const Core::CoreObject& object, const Core::CardRecord* record)
{
    uint8_t stored[32];
    // A length of 0 covers both a missing record and a record with no stored identifier; both fall
    // back to the computed one.
    const size_t length = record == nullptr ? 0 : record->GetCryptokiId(stored);
    return length != 0 ? WriteBytes(attribute, stored, length) : WriteBytes(attribute, Core::GetCryptokiIdBytes(object));
}

// Internal marker for "this helper does not know the attribute". GetPkcs11AttributeValue replaces
// it with a general answer or a PKCS#11 code, so a helper may return it freely, but it must not be
// passed to a caller of the module.
constexpr CK_RV kNotAnswered = static_cast<CK_RV>(-1);

// The card record of a certificate: a CA certificate's by its bytes, any
// other by its object id.
Core::CardCertificateRecord* CertificateRecord(const Core::Certificate& object, Core::ReaderCardPair& pair)
{
    Core::List<Core::CardCertificateRecord>* list = pair.GetCertificateList(false);
    // The byte comparison below needs a list to walk, so a null list takes the lookup by id even
    // for a CA certificate.
    if (!object.IsCA() || list == nullptr)
        return RecordById(list, object.GetCardObjectId());
    uint32_t id = 0;
    for (Core::CardCertificateRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        const Core::CardCertificate* certificate = pair.GetCardCertificate(record, false);
        // Lengths are compared first, so that memcmp reads no further than the end of either
        // certificate.
        if (certificate != nullptr && certificate->Length() == object.GetDerLength() &&
            std::memcmp(certificate->Data(), object.GetDer(), object.GetDerLength()) == 0)
            return record;
    }
    return nullptr;
}

// The card's proof of origin of a private key, computed for the key's
// public-key record.
CK_RV ReadProof(const Core::AsymPrivateKey& key, CK_ATTRIBUTE& attribute, Core::ReaderCardPair& pair)
{
    // The proof is made for the public-key record, so the path goes from the key to its private
    // record and from there to the matching public one. Either missing ends the read before the
    // card is opened.
    Core::CardPrivateKeyRecord* record = key.FindCardRecord(&pair);
    Core::CardPublicKeyRecord* publicRecord = record == nullptr ? nullptr : pair.FindPublicKeyOfPrivateKey(record);
    if (publicRecord == nullptr)
        return CKR_FUNCTION_FAILED;
    if (pair.OpenCard() != 0)
        return CKR_FUNCTION_FAILED;
    std::vector<uint8_t> proof(1024);
    // Passed in as the buffer's capacity and read back as the length of the proof.
    uint32_t length = static_cast<uint32_t>(proof.size());
    // This also runs when the caller only asks for the length, so the usual two calls, one for the
    // size and one for the data, compute the proof twice.
    const int32_t result = pair.ComputeProof(publicRecord, proof.data(), &length);
    // Closing comes before the result is examined, so every return below leaves the card closed.
    pair.CloseCard();
    // This result gets its own code, CKR_ATTRIBUTE_SENSITIVE, which lets the caller tell a proof
    // that cannot be made from other failures of the card.
    if (result == 107) {
        LogPkcs11(1, "Dukaz o puvodu klice nelze vytvorit.");
        return CKR_ATTRIBUTE_SENSITIVE;
    }
    if (result != 0) {
        LogPkcs11(1, "Tarnel::Core::ReaderCardPair:ComputeProof(): error %d", static_cast<int>(result));
        return CKR_FUNCTION_FAILED;
    }
    // The reported length is capped at the buffer's size, so the copy cannot read past the vector.
    return WriteBytes(attribute, proof.data(), length < proof.size() ? length : proof.size());
}

// CKA_EC_POINT: the DER OCTET STRING of the uncompressed point.
CK_RV WriteEcPoint(CK_ATTRIBUTE& attribute, const Core::EccPublicKey& key)
{
    std::vector<uint8_t> point(key.GetPoint(), key.GetPoint() + key.GetPointLength());
    // A full uncompressed point is 04, X, Y and so has an odd length. Bare coordinates get the 04
    // put in front; the parity test also catches a 64-byte X and Y pair whose first byte happens
    // to be 04.
    if (point.empty() || point[0] != 0x04 || point.size() % 2 == 0)
        point.insert(point.begin(), 0x04);
    std::vector<uint8_t> der{0x04};
    // DER lengths from 128 up need the long form, where 81 announces one length byte. A 65-byte
    // P-256 point starts 04 41 04, a 133-byte P-521 point 04 81 85 04.
    if (point.size() >= 0x80)
        der.push_back(0x81);
    der.push_back(static_cast<uint8_t>(point.size()));
    der.insert(der.end(), point.begin(), point.end());
    return WriteBytes(attribute, der);
}

CK_RV CertificateAttribute(const Core::Certificate& object, CK_ATTRIBUTE& attribute, Core::ReaderCardPair& pair)
{
    Core::CardCertificateRecord* record = CertificateRecord(object, pair);
    // Without a record the flags read as 0. CKA_TRUSTED and the category therefore test the record
    // again and fail, so that a missing record is not reported as "not trusted" or "unspecified".
    const uint32_t flags = record == nullptr ? 0 : record->common.flags;
    const std::vector<uint8_t> der(object.GetDer(), object.GetDer() + object.GetDerLength());
    switch (attribute.type) {
    case CKA_LABEL: {
        // An empty label, or one the card profile made up, gives way to
        // the subject's name and the object id.
        char label[81] = {};
        constexpr uint32_t kCertificateKind = 0x02;
        // The order of the tests matters: the record is checked before it is used, and
        // GetLabelText fills the label that IsDefaultLabel then compares. The label is converted
        // as ANSI text for card type 1 and as UTF-8 for the others.
        if (record == nullptr || record->GetLabelText(label) == 0 ||
            (pair.GetCard() != nullptr &&
             pair.GetCard()->IsDefaultLabel(record->common.cardType == 1 ? Core::AnsiToWide(label)
                                                                         : Core::Utf8ToWide(label),
                                            record->recordNumber, kCertificateKind))) {
            char text[300];
            const int length = std::snprintf(text, sizeof text, "%s (%lx)", object.GetSubjectCN().c_str(),
                                             static_cast<unsigned long>(object.GetCardObjectId()));
            return WriteBytes(attribute, text, length < 0 ? 0 : static_cast<size_t>(length));
        }
        return WriteBytes(attribute, label, std::strlen(label));
    }
    case CKA_VALUE:
        return WriteBytes(attribute, der);
    case CKA_CERTIFICATE_TYPE:
        return WriteNumber(attribute, CKC_X_509);
    case CKA_JAVA_MIDP_SECURITY_DOMAIN:
        return WriteNumber(attribute, 0);
    case CKA_ISSUER:
        return WriteBytes(attribute, PartsOf(object).issuer);
    case CKA_SERIAL_NUMBER: {
        const std::vector<uint8_t> serial = PartsOf(object).serial;
        // The limit applies to the DER encoding, tag and length included; serial number 5 is
        // answered as 02 01 05. A longer encoding is answered as empty with CKR_OK.
        return serial.size() > 256 ? WriteBytes(attribute, nullptr, 0) : WriteBytes(attribute, serial);
    }
    case CKA_SUBJECT:
        return WriteBytes(attribute, PartsOf(object).subject);
    case CKA_ID:
        return WriteId(attribute, object, record);
    case CKA_TRUSTED:
        return record == nullptr ? CKR_FUNCTION_FAILED : WriteBool(attribute, (flags & kCertRoot) != 0);
    case CKA_CERTIFICATE_CATEGORY: {
        // PKCS#11 categories: 0 unspecified, 1 token user, 2 authority, 3 other entity. Flags 0x60
        // carry both client and partner and give 1, because client is tested first. With 0x20
        // alone the result is 2 for a CA or self-issued certificate and 3 otherwise.
        CK_ULONG category = 0;
        if (flags & kCertRoot)
            category = 2;
        else if (flags & kCertClient)
            category = 1;
        else if (flags & kCertPartner)
            category = object.IsCA() || PartsOf(object).selfIssued ? 2 : 3;
        return record == nullptr ? CKR_FUNCTION_FAILED : WriteNumber(attribute, category);
    }
    case CKA_URL:
    case CKA_HASH_OF_SUBJECT_PUBLIC_KEY:
    case CKA_HASH_OF_ISSUER_PUBLIC_KEY:
        return WriteBytes(attribute, nullptr, 0);
    case CKA_CHECK_VALUE: {
        // The check value is the first three bytes of the SHA-1 of the whole DER, but SHA1 writes
        // all 20, so the buffer must hold the full digest.
        uint8_t digest[SHA_DIGEST_LENGTH];
        SHA1(der.data(), der.size(), digest);
        return WriteBytes(attribute, digest, 3);
    }
    case CKA_START_DATE:
    case CKA_END_DATE:
        return WriteDate(attribute);
    default:
        return kNotAnswered;
    }
}

CK_RV FileStorageAttribute(const Core::FileStorage& object, CK_ATTRIBUTE& attribute, Core::ReaderCardPair& pair)
{
    switch (attribute.type) {
    case CKA_LABEL:
        return WriteLabel(attribute, RecordById(pair.GetFileStorageList(false), object.GetCardObjectId()));
    case CKA_VALUE:
        return WriteBytes(attribute, object.Data());
    case CKA_APPLICATION:
    case CKA_OBJECT_ID:
        return WriteBytes(attribute, nullptr, 0);
    default:
        return kNotAnswered;
    }
}

CK_RV PublicKeyAttribute(const Core::CoreObject& object, const Core::AttributeBlock& block, CK_ATTRIBUTE& attribute)
{
    // The casts decide which algorithm's attributes apply. Asking an EC key for a modulus, or an
    // RSA key for a point, yields kNotAnswered and reaches the caller as
    // CKR_ATTRIBUTE_TYPE_INVALID.
    const auto* rsa = dynamic_cast<const Core::RsaPublicKey*>(&object);
    const auto* ecc = dynamic_cast<const Core::EccPublicKey*>(&object);
    switch (attribute.type) {
    case CKA_MODULUS:
        return rsa == nullptr ? kNotAnswered : WriteBytes(attribute, rsa->GetModulus(), rsa->GetModulusLength());
    case CKA_PUBLIC_EXPONENT:
        return rsa == nullptr ? kNotAnswered : WriteBytes(attribute, rsa->GetExponent(), rsa->GetExponentLength());
    case CKA_MODULUS_BITS:
        // Counted from the byte length, not from the highest set bit: a 256-byte modulus answers
        // 2048.
        return rsa == nullptr ? kNotAnswered : WriteNumber(attribute, CK_ULONG{rsa->GetModulusLength()} * 8);
    case CKA_EC_POINT:
        return ecc == nullptr ? kNotAnswered : WriteEcPoint(attribute, *ecc);
    case CKA_WRAP_TEMPLATE:
        return WriteBytes(attribute, nullptr, 0);
    case CKA_TRUSTED:
        return WriteBool(attribute, !block.exportable);
    case CKA_ENCRYPT:
        return WriteBool(attribute, block.encrypt);
    case CKA_VERIFY:
        return WriteBool(attribute, block.verify);
    case CKA_WRAP:
    case CKA_VERIFY_RECOVER:
        return WriteBool(attribute, false);
    default:
        return kNotAnswered;
    }
}

// The caller has already looked up the card record, so only the two facts drawn from it, local and
// hasRecord, are passed in.
CK_RV PrivateKeyAttribute(const Core::AsymPrivateKey& key, const Core::AttributeBlock& block, bool local,
                          bool hasRecord, CK_ATTRIBUTE& attribute, Core::ReaderCardPair& pair)
{
    const bool rsa = key.GetKeyType() == Core::Key::TypeRsaPrivate;
    switch (attribute.type) {
    case CKA_MODULUS:
    case CKA_PUBLIC_EXPONENT: {
        if (!rsa)
            return kNotAnswered;
        // The modulus and exponent come from the public half. The temporary key owns the bytes,
        // and WriteBytes copies them before it is destroyed at the end of this case.
        const std::unique_ptr<Core::AsymPublicKey> publicKey = key.GetPublicKey(&pair);
        const auto* rsaKey = dynamic_cast<const Core::RsaPublicKey*>(publicKey.get());
        if (rsaKey == nullptr)
            return kNotAnswered;
        return attribute.type == CKA_MODULUS ? WriteBytes(attribute, rsaKey->GetModulus(), rsaKey->GetModulusLength())
                                             : WriteBytes(attribute, rsaKey->GetExponent(), rsaKey->GetExponentLength());
    }
    case CKA_UNWRAP_TEMPLATE:
        return WriteBytes(attribute, nullptr, 0);
    case CKA_SENSITIVE:
        return WriteBool(attribute, true);
    case CKA_DECRYPT:
        return WriteBool(attribute, block.decrypt);
    case CKA_SIGN:
        return WriteBool(attribute, block.sign);
    case CKA_UNWRAP:
    case CKA_SIGN_RECOVER:
    case CKA_WRAP_WITH_TRUSTED:
        return WriteBool(attribute, false);
    case CKA_PRIVATE_EXPONENT:
    case CKA_PRIME_1:
    case CKA_PRIME_2:
    case CKA_EXPONENT_1:
    case CKA_EXPONENT_2:
    case CKA_COEFFICIENT:
        // For RSA the private parts are refused whatever the exportable bit says, and the caller's
        // buffer is left untouched. An EC key has no such attributes, so there the type is
        // invalid.
        return rsa ? CKR_ATTRIBUTE_SENSITIVE : kNotAnswered;
    case CKA_EXTRACTABLE:
        return WriteBool(attribute, block.exportable);
    case CKA_NEVER_EXTRACTABLE:
    case CKA_ALWAYS_SENSITIVE:
        // True needs a key that was not imported and is not exportable: record flags 0x04 make
        // local false and so the answer false. Without a record the origin is unknown, and the
        // query fails.
        return hasRecord ? WriteBool(attribute, local && !block.exportable) : CKR_FUNCTION_FAILED;
    case CKA_ALWAYS_AUTHENTICATE:
        // An esign key asks for the PIN at each use, unless the configuration lets that PIN be
        // cached.
        return WriteBool(attribute, block.esign && !GetConfigPkcs11().GetEnableEsignPinCache());
    case CKA_TARNEL_PROOF:
        return rsa ? ReadProof(key, attribute, pair) : kNotAnswered;
    default:
        return kNotAnswered;
    }
}

CK_RV KeyAttribute(const Core::CoreObject& object, const Core::AttributeBlock& block, CK_ATTRIBUTE& attribute,
                   Core::ReaderCardPair& pair)
{
    const Core::CardRecord* record = Pkcs11ObjectList::RecordOf(object, pair);
    // A missing record also makes this false, which is why CKA_LOCAL below checks the record
    // before it answers.
    const bool local = record != nullptr && (record->common.flags & kKeyImported) == 0;
    switch (attribute.type) {
    case CKA_KEY_TYPE:
        return WriteNumber(attribute, Pkcs11ObjectList::GetPkcs11KeyType(object));
    case CKA_LABEL:
        return WriteLabel(attribute, record);
    case CKA_ID:
        return WriteId(attribute, object, record);
    case CKA_SUBJECT:
        return WriteBytes(attribute, nullptr, 0);
    case CKA_LOCAL:
        return record == nullptr ? CKR_FUNCTION_FAILED : WriteBool(attribute, local);
    case CKA_ESIGN:
        return WriteBool(attribute, block.esign);
    case CKA_START_DATE:
    case CKA_END_DATE:
        return WriteDate(attribute);
    case CKA_DERIVE:
        return WriteBool(attribute, false);
    default:
        break;
    }
    // What both halves of a pair share has been answered above; only now does the half matter. A
    // key that is neither private nor public here gets just the general attributes.
    if (const auto* privateKey = dynamic_cast<const Core::AsymPrivateKey*>(&object))
        return PrivateKeyAttribute(*privateKey, block, local, record != nullptr, attribute, pair);
    if (IsPublicKey(object))
        return PublicKeyAttribute(object, block, attribute);
    return kNotAnswered;
}

} // namespace

Pkcs11ObjectList::~Pkcs11ObjectList() = default;

// Each kind has its own lookup: certificates through CertificateRecord, private keys through the
// key itself, data files and public keys by object id within the list of their kind. Callers must
// be ready for null.
Core::CardRecord* Pkcs11ObjectList::RecordOf(const Core::CoreObject& object, Core::ReaderCardPair& pair)
{
    if (const auto* certificate = dynamic_cast<const Core::Certificate*>(&object))
        return CertificateRecord(*certificate, pair);
    if (IsFileStorage(object))
        return RecordById(pair.GetFileStorageList(false), object.GetCardObjectId());
    if (const auto* key = dynamic_cast<const Core::AsymPrivateKey*>(&object))
        return key->FindCardRecord(&pair);
    if (IsPublicKey(object))
        return RecordById(pair.GetPublicKeyList(false), object.GetCardObjectId());
    return nullptr;
}

Core::CoreObject* Pkcs11ObjectList::FindObject(CK_OBJECT_HANDLE handle, bool lock)
{
    // Handles beyond the list's numbering are unknown, not cut short.
    if (handle > Core::List<Core::CoreObject*>::kMaxId)
        return nullptr;
    // After the range check the narrowing loses nothing. Without it, a 64-bit handle 0x100000001
    // would become 1 and name a different object.
    return CoreObjectList::FindObject(static_cast<uint32_t>(handle), lock);
}

CK_OBJECT_CLASS Pkcs11ObjectList::GetPkcs11KeyClass(const Core::CoreObject& object)
{
    if (IsCertificate(object))
        return CKO_CERTIFICATE;
    const uint32_t type = KeyTypeOf(object);
    if (type == kNotAKey)
        return CKO_DATA;
    switch (type) {
    case Core::Key::TypeRsaPublic:
        return CKO_PUBLIC_KEY;
    case Core::Key::TypeRsaPrivate:
        return CKO_PRIVATE_KEY;
    case kTypeRsaKeyPair:
        LogPkcs11(1, "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - KeyTypeRsaKeyPair");
        return 0;
    default:
        LogPkcs11(1, "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - 0x%x",
                  static_cast<unsigned>(type));
        return 0;
    }
}

CK_KEY_TYPE Pkcs11ObjectList::GetPkcs11KeyType(const Core::CoreObject& object)
{
    const uint32_t type = KeyTypeOf(object);
    switch (type) {
    case Core::Key::TypeRsaPublic:
    case Core::Key::TypeRsaPrivate:
    case kTypeRsaKeyPair:
        return CKK_RSA;
    case Core::Key::TypeDes:
        return CKK_DES;
    case Core::Key::TypeTripleDes:
        return CKK_DES3;
    case Core::Key::TypeRc2:
        return CKK_RC2;
    case kTypeRc4:
        return CKK_RC4;
    // EC keys have no case above, so they end here: each query of their key type writes this log
    // line and answers CKK_VENDOR_DEFINED.
    default:
        LogPkcs11(1, "Pkcs11ObjectList::GetPkcs11KeyType(): nepodporovany PKCS11 typ klice - 0x%x",
                  static_cast<unsigned>(type));
        return CKK_VENDOR_DEFINED;
    }
}

CK_RV Pkcs11ObjectList::AddAllObjectsFromCard(Core::ReaderCardPair& pair)
{
    // Once the card is open, the method runs to its single exit, so CloseCard is reached after
    // failures too; a new early return would have to close the card itself.
    if (pair.OpenCard() != 0)
        return CKR_FUNCTION_FAILED;
    const int loaded = AddAllFromCard(&pair);
    CK_RV rv = loaded == Core::OK ? CKR_OK : loaded == Core::ERR_NO_MEMORY ? CKR_HOST_MEMORY : CKR_FUNCTION_FAILED;
    // What was loaded stays; the kinds loaded in whole are not loaded
    // again by the next attempt. Once the loading went through, a failed
    // identifier leaves the list loaded.
    if (rv == CKR_OK) {
        // Every kind is marked, also one of which the card holds no object, so an empty kind still
        // counts as loaded.
        loadedMask_ = LoadedCertificates | LoadedPrivateKeys | LoadedPublicKeys | LoadedData;
        uint32_t handle = 0;
        for (Core::CoreObject* object = GetFirstObject(handle, true); object != nullptr;
             object = GetNextObject(handle, true)) {
            const int result = Core::SetCryptokiID(*object, &pair);
            // The iteration hands out each object locked. Unlocking before the result is tested
            // means that the break below leaves no lock behind.
            object->Unlock();
            if (result != Core::OK) {
                LogPkcs11(1, "Pkcs11ObjectList::AddAllObjectsFromCard() chyba pri nastavovani cryptoki ID objektu "
                             "hObject=0x%x",
                          static_cast<unsigned>(handle));
                rv = result == Core::ERR_NO_MEMORY ? CKR_HOST_MEMORY : CKR_FUNCTION_FAILED;
                break;
            }
        }
    }
    pair.CloseCard();
    return rv;
}

CK_RV Pkcs11ObjectList::GetPkcs11AttributeValue(const Core::CoreObject& object, CK_ATTRIBUTE& attribute,
                                                Core::ReaderCardPair& pair) const
{
    LogPkcs11(3, "    attribute 0x%p:", static_cast<void*>(&attribute));
    const CK_ATTRIBUTE_TYPE type = attribute.type;
    // Read once per query and shared by the key helpers and the general answers below.
    const Core::AttributeBlock block = Core::AttributeBlock::Of(object);
    CK_RV rv = kNotAnswered;
    // The class is settled before the helpers are tried, so none of them has a case for CKA_CLASS.
    if (type == CKA_CLASS)
        rv = WriteNumber(attribute, GetPkcs11KeyClass(object));
    else if (const auto* certificate = dynamic_cast<const Core::Certificate*>(&object))
        rv = CertificateAttribute(*certificate, attribute, pair);
    else if (const auto* storage = dynamic_cast<const Core::FileStorage*>(&object))
        rv = FileStorageAttribute(*storage, attribute, pair);
    else if (KeyTypeOf(object) != kNotAKey)
        rv = KeyAttribute(object, block, attribute, pair);
    // The general answers come second, so a helper that knows an attribute takes precedence over
    // them.
    if (rv == kNotAnswered) {
        switch (type) {
        case CKA_TOKEN:
            rv = WriteBool(attribute, block.token);
            break;
        case CKA_PRIVATE:
            rv = WriteBool(attribute, block.isPrivate);
            break;
        // Reached only by an object that is neither a certificate, a data file nor a key, since
        // the helpers of those kinds all answer the label.
        case CKA_LABEL:
            rv = WriteBytes(attribute, nullptr, 0);
            break;
        case CKA_MODIFIABLE:
            rv = WriteBool(attribute, false);
            break;
        case CKA_CORE_OBJECT: {
            // The object itself, for programs that share the card core.
            const void* address = &object;
            // The value is the pointer's own bytes, 8 on a 64-bit platform, not a copy of the
            // object. It has meaning only inside this process and while the object exists, and it
            // passes no ownership.
            rv = WriteBytes(attribute, &address, sizeof address);
            break;
        }
        default: {
            const bool vendor = (type & CKA_VENDOR_DEFINED) != 0;
            LogPkcs11(vendor ? 3 : 1, "        attr->type: nepodporovany typ attributu (0x%x)%s",
                      static_cast<unsigned>(type), vendor ? " - vendor defined " : "");
            // An unknown vendor attribute returns CKR_OK, so the return code alone does not prove
            // that a value was written; callers must look at ulValueLen as well.
            attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            return vendor ? CKR_OK : CKR_ATTRIBUTE_TYPE_INVALID;
        }
        }
    }
    // WriteBytes has already done this for a short buffer; here it is made to hold for the other
    // failures too.
    if (rv != CKR_OK)
        attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
    LogPkcs11(3, "        attr->ulValueLen: %d", static_cast<int>(attribute.ulValueLen));
    return rv;
}

CK_OBJECT_HANDLE Pkcs11ObjectList::FindNextMatchingObject(CK_OBJECT_HANDLE handle,
                                                          const std::vector<CK_ATTRIBUTE>& pattern,
                                                          bool privateSession, Core::ReaderCardPair& pair)
{
    if (handle > Core::List<Core::CoreObject*>::kMaxId)
        return 0;
    uint32_t position = static_cast<uint32_t>(handle);
    // The position is updated by each step and doubles as the handle to return. Passing the last
    // returned handle back in resumes the search just after it.
    for (Core::CoreObject* object = position == 0 ? GetFirstObject(position, true) : GetNextObject(position, true);
         object != nullptr; object = GetNextObject(position, true)) {
        // The object stays locked for the whole iteration, which can also end through the continue
        // or the return below.
        const EntryLock<Core::CoreObject> held(object);
        // Private objects are passed over before any attribute is read, so the search gives no
        // sign that they exist.
        if (Core::AttributeBlock::Of(*object).isPrivate && !privateSession)
            continue;
        bool match = true;
        // The attribute reads of a search stay out of the log but for errors.
        const Pkcs11LogErrorsOnly quiet;
        // All entries must match, so an empty template matches each object the session may see. An
        // attribute that cannot be read counts as a mismatch and does not stop the search.
        for (const CK_ATTRIBUTE& wanted : pattern) {
            CK_ATTRIBUTE probe{wanted.type, nullptr, 0};
            // The length is compared before any bytes are fetched. The test for
            // CK_UNAVAILABLE_INFORMATION is needed beside the return code because unknown vendor
            // attributes come back as CKR_OK.
            if (GetPkcs11AttributeValue(*object, probe, pair) != CKR_OK ||
                probe.ulValueLen == CK_UNAVAILABLE_INFORMATION || probe.ulValueLen != wanted.ulValueLen) {
                match = false;
                break;
            }
            std::vector<uint8_t> value(probe.ulValueLen);
            probe.pValue = value.data();
            // For a length of 0 the comparison is skipped, so an empty template value with a null
            // pointer matches an attribute that is empty.
            if (GetPkcs11AttributeValue(*object, probe, pair) != CKR_OK ||
                (probe.ulValueLen > 0 && std::memcmp(value.data(), wanted.pValue, probe.ulValueLen) != 0)) {
                match = false;
                break;
            }
        }
        if (match)
            return position;
    }
    return 0;
}

} // namespace Pkcs11
} // namespace Tarnel
