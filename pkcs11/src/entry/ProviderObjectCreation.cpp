// Objects written to the card through PKCS#11: certificates (personal,
// partner and CA), public data files and imported RSA private keys. A
// creation that fails part-way takes back what it wrote, so no
// half-written object or key container stays on the card.
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/CardRecords.h"
#include "core/CardType.h"
#include "core/Certificate.h"
#include "core/CoreTextConv.h"
#include "core/Hash.h"
#include "core/ReaderCardPair.h"
#include "core/RsaPrivateKeyData.h"
#include "core/RsaPublicKey.h"
#include "core/SignedPackages.h"
#include "entry/CaVerificationKeys.h"
#include "entry/CardWork.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/Pkcs11Log.h"
#include "logging/Pkcs11Template.h"
#include "objects/AttributeBlock.h"
#include "objects/CryptokiId.h"
#include "objects/FileStorage.h"
#include "objects/ObjectKinds.h"
#include "objects/Pkcs11ObjectList.h"
#include "pkcs11/ConfigPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

// Longest CKA_ID taken, in bytes: 32 passes and 33 ends the creation with
// CKR_ATTRIBUTE_VALUE_INVALID, whereas an over-long label is merely dropped.
constexpr size_t kMaxIdLength = 32;
constexpr uint32_t kCertRoot = 0x08;
constexpr uint32_t kCertPartner = 0x20;

using Bytes = std::vector<uint8_t>;

// What a creation template asks for.
struct CreateRequest {
    unsigned kind = 0; // Pkcs11Template kind bits
    bool token = false;
    bool isPrivate = false;
    // Tells an absent CKA_ID from an empty one: a zero-length CKA_ID in the template sets this
    // flag and leaves id empty.
    bool hasId = false;
    Bytes id;
    // Stays false when the label was too long for the card, so the later steps behave as if no
    // label had been given.
    bool hasLabel = false;
    std::string label;
    bool hasDecrypt = false;
    bool hasSign = false;
    // 0 stands for "no wish", and ImportCertificate then lets the certificate itself and the keys
    // on the token decide. Otherwise the PKCS#11 categories apply: 1 token user, 2 authority, 3
    // other entity.
    CK_ULONG category = 0;
    Bytes value;       // the certificate's DER or the data
    // The whole package is kept, not just the certificate taken out of it, because
    // VerifyCaCertificate checks the signature on the package. Empty means the value was no such
    // package.
    Bytes cmfPackage;  // the certificate came in a QELCMF package
    bool sig1 = false; // ... or in a QELSIG1 blob
    // Meaningful when sig1 is set; for a plain DER value, Parse was tried on it and did not
    // succeed.
    Core::SignedBlob blob;
    Core::RsaPrivateKeyData key;
    // One flag for each row of the table in TakeKeyPart, in the same order. ImportPrivateKey wants
    // all eight set.
    bool keyParts[8] = {};
};

// Longest label in bytes, not characters, so accented UTF-8 letters use it up faster. The range
// test includes both ends and relies on the order of the card type values; a card type outside the
// range gets 40.
size_t LabelLimit(uint32_t cardType)
{
    return cardType >= Core::CardTypeStarcos35 && cardType <= Core::CardTypeStarcos37 ? 80 : 40;
}

// Logs the reason and hands the code straight back, so a failed check can be written as a single
// return statement.
CK_RV Refuse(int level, CK_RV rv, const char* text)
{
    LogPkcs11(level, "Pkcs11Provider::C_CreateObject(): %s", text);
    return rv;
}

// The certificate inside a CKA_VALUE: a QELCMF package, a QELSIG1 blob or
// the DER itself; it must be a SEQUENCE with a two-byte length.
CK_RV DecodeCertificateValue(const uint8_t* value, size_t length, CreateRequest& request)
{
    // A null CKA_VALUE arrives here with length 0: the package test is then skipped by its length
    // check, and an empty certificate is turned down by the size test further down.
    const Bytes bytes(value, value + length);
    Bytes certificate;
    if (length >= 6 && std::memcmp(value, "QELCMF", 6) == 0) {
        const int split = Core::SplitCmfFile(bytes, nullptr, &certificate);
        if (split != 0) {
            // Read for the log message alone: four bytes after the six-byte mark, lowest first, so
            // 00 01 00 00 gives 256. A package shorter than 10 bytes does not hold them and is
            // logged as 0.
            const uint32_t signatureLength = length >= 10 ? (value[6] | value[7] << 8 | value[8] << 16 |
                                                             static_cast<uint32_t>(value[9]) << 24)
                                                          : 0;
            LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): chybna delka CMF podpisu %d",
                      static_cast<int>(signatureLength));
            return CKR_DATA_INVALID;
        }
        request.cmfPackage = bytes;
    } else if (request.blob.Parse(bytes) == 0) {
        // Data() is the payload inside the blob. The blob itself stays in the request, since a CA
        // certificate has its signature checked later, in VerifyCaCertificate, and other
        // certificates do not need it.
        certificate = request.blob.Data();
        request.sig1 = true;
    } else {
        certificate = bytes;
    }
    LogPkcs11Dump(3, value, length < 6 ? length : 6, "Pkcs11Provider::C_CreateObject(): prvnich 6 bajtu certifikatu");
    // At least four bytes are needed before the length can be read below. 0x82 says that two
    // length bytes follow; a certificate with the short form or with 0x81 is refused here.
    if (certificate.size() < 4 || certificate[0] != 0x30 || certificate[1] != 0x82) {
        LogPkcs11Dump(1, certificate.data(), certificate.size() < 2 ? certificate.size() : 2,
                      "Pkcs11Provider::C_CreateObject(): chybna data (logujeme prvni dva bajty)");
        return CKR_DATA_INVALID;
    }
    // Content length, high byte first, plus the four header bytes: 30 82 03 E8 gives 0x03E8 =
    // 1000, so 1004 bytes in all.
    const size_t derLength = (static_cast<size_t>(certificate[2]) << 8 | certificate[3]) + 4;
    LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): der_len=%d, cert_len=%d", static_cast<int>(derLength),
              static_cast<int>(certificate.size()));
    // The header promises more bytes than came in, so the value is truncated. The resize below can
    // therefore only shorten the buffer, not pad it with zeros.
    if (derLength > certificate.size())
        return CKR_DATA_INVALID;
    // Cuts off whatever follows the DER: 1010 bytes with a header for 1004 lose the last 6. The
    // duplicate search, the hash compared with the card's root hashes and the write to the card
    // all work on these exact bytes.
    certificate.resize(derLength);
    request.value = std::move(certificate);
    return CKR_OK;
}

// Stores the attribute if it is one of the eight RSA parts. An attribute of another type is passed
// over and still gives true; false means that SetPart refused the value, which the caller reports
// as CKR_TEMPLATE_INCONSISTENT.
bool TakeKeyPart(const CK_ATTRIBUTE& attribute, CreateRequest& request)
{
    // The row number is also the index into keyParts, so a new row needs a larger array and a
    // larger loop bound as well.
    static const struct {
        CK_ATTRIBUTE_TYPE type;
        Core::RsaPrivateKeyData::Part part;
    } parts[] = {{CKA_MODULUS, Core::RsaPrivateKeyData::Modulus},
                 {CKA_PUBLIC_EXPONENT, Core::RsaPrivateKeyData::PublicExponent},
                 {CKA_PRIVATE_EXPONENT, Core::RsaPrivateKeyData::PrivateExponent},
                 {CKA_PRIME_1, Core::RsaPrivateKeyData::Prime1},
                 {CKA_PRIME_2, Core::RsaPrivateKeyData::Prime2},
                 {CKA_EXPONENT_1, Core::RsaPrivateKeyData::Exponent1},
                 {CKA_EXPONENT_2, Core::RsaPrivateKeyData::Exponent2},
                 {CKA_COEFFICIENT, Core::RsaPrivateKeyData::Coefficient}};
    for (size_t i = 0; i < 8; ++i) {
        if (parts[i].type != attribute.type)
            continue;
        // The flag in keyParts is not set here, and this is what makes ImportPrivateKey stop with
        // CKR_FUNCTION_FAILED before it touches the card.
        if (attribute.pValue == nullptr || attribute.ulValueLen == 0)
            return true; // empty: refused after the walk
        if (!request.key.SetPart(parts[i].part, static_cast<const uint8_t*>(attribute.pValue),
                                 static_cast<uint32_t>(attribute.ulValueLen)))
            return false;
        request.keyParts[i] = true;
    }
    return true;
}

// Checks the kind and its required attributes, then walks the template.
CK_RV ReadCreateTemplate(const CK_ATTRIBUTE* attributes, CK_ULONG count, CK_STATE state, uint32_t cardType,
                         CreateRequest& request)
{
    // Settled before the walk, because the meaning of CKA_VALUE and of the key parts depends on
    // it. The application may therefore list CKA_CLASS after them. The switch takes a single kind;
    // a mixture of bits ends in the default branch.
    request.kind = Pkcs11Template::GetObjectKinds(attributes, count);
    switch (request.kind) {
    case Pkcs11Template::kKindCertificate:
        if (!Pkcs11Template::ContainsAll(attributes, count, {CKA_CLASS, CKA_CERTIFICATE_TYPE, CKA_VALUE, CKA_TOKEN}))
            return CKR_TEMPLATE_INCOMPLETE;
        if (Pkcs11Template::GetCertificateType(attributes, count) != static_cast<long>(CKC_X_509))
            return CKR_ATTRIBUTE_VALUE_INVALID;
        break;
    case Pkcs11Template::kKindData:
        if (!Pkcs11Template::ContainsAll(attributes, count, {CKA_CLASS, CKA_TOKEN, CKA_VALUE}))
            return CKR_TEMPLATE_INCOMPLETE;
        break;
    case Pkcs11Template::kKindPrivateKey: {
        // Class and key type come first, so a key of another type is told that its value is wrong
        // rather than that its RSA parts are missing.
        if (!Pkcs11Template::ContainsAll(attributes, count, {CKA_CLASS, CKA_KEY_TYPE}))
            return CKR_TEMPLATE_INCOMPLETE;
        if (Pkcs11Template::GetKeyType(attributes, count) != static_cast<long>(CKK_RSA))
            return CKR_ATTRIBUTE_VALUE_INVALID;
        if (!Pkcs11Template::ContainsAll(attributes, count,
                                         {CKA_MODULUS, CKA_PRIVATE_EXPONENT, CKA_PUBLIC_EXPONENT, CKA_PRIME_1,
                                          CKA_PRIME_2, CKA_EXPONENT_1, CKA_EXPONENT_2, CKA_COEFFICIENT}))
            return CKR_TEMPLATE_INCOMPLETE;
        break;
    }
    default:
        LogPkcs11(1, "Pkcs11Provider::C_CreateObject() - dany typ objektu neni podporovan");
        return CKR_ATTRIBUTE_VALUE_INVALID;
    }
    // A security officer's session counts as neither read-only nor user: it passes the CKA_TOKEN
    // check, but CKA_PRIVATE set to true gives CKR_USER_NOT_LOGGED_IN.
    const bool readOnly = state == CKS_RO_PUBLIC_SESSION || state == CKS_RO_USER_FUNCTIONS;
    const bool user = state == CKS_RO_USER_FUNCTIONS || state == CKS_RW_USER_FUNCTIONS;
    for (CK_ULONG i = 0; i < count; ++i) {
        const CK_ATTRIBUTE& attribute = attributes[i];
        const auto* bytes = static_cast<const uint8_t*>(attribute.pValue);
        // A null pointer counts as zero bytes whatever ulValueLen says, so the cases below do not
        // read through it.
        const size_t length = bytes == nullptr ? 0 : attribute.ulValueLen;
        CK_RV rv = CKR_OK;
        // The first attribute that fails ends the walk, so with two bad attributes the order in
        // the template decides which code is returned. When CKA_TOKEN, CKA_PRIVATE or CKA_ID is
        // repeated, the last one counts.
        switch (attribute.type) {
        case CKA_TOKEN:
            request.token = Pkcs11Template::GetBool(attribute);
            if (request.token && readOnly)
                rv = CKR_SESSION_READ_ONLY;
            break;
        case CKA_PRIVATE:
            request.isPrivate = Pkcs11Template::GetBool(attribute);
            if (request.isPrivate && !user)
                rv = CKR_USER_NOT_LOGGED_IN;
            break;
        case CKA_LABEL:
            // A label that is too long does not fail the creation. On a Starcos 3.5 card 80 bytes
            // are kept, while 81 leave hasLabel false and just write a log line.
            if (length <= LabelLimit(cardType)) {
                request.hasLabel = true;
                request.label.assign(reinterpret_cast<const char*>(bytes), length);
            } else {
                LogPkcs11(2, "Pkcs11Provider::C_CreateObject(): atribut CKA_LABEL atribut nelze ulozit na token ani do "
                             "pameti (prilis dlouhy LABEL nebo nepodporovany typ objektu); vracen bude vypocteny LABEL");
            }
            break;
        case CKA_ID:
            if (length > kMaxIdLength) {
                LogPkcs11(1, "Pkcs11Provider::C_CreateObject: prilis dlouhe CKA_ID: %d bajtu", static_cast<int>(length));
                rv = CKR_ATTRIBUTE_VALUE_INVALID;
            } else {
                request.hasId = true;
                request.id.assign(bytes, bytes + length);
            }
            break;
        case CKA_DECRYPT:
            request.hasDecrypt = true;
            break;
        case CKA_SIGN:
            request.hasSign = true;
            break;
        case CKA_CERTIFICATE_CATEGORY:
            request.category = Pkcs11Template::GetULong(attribute);
            break;
        case CKA_VALUE:
            // For a private key CKA_VALUE is ignored, since the key comes from its eight parts.
            // For a certificate the decoded and trimmed DER ends up in request.value.
            if (request.kind == Pkcs11Template::kKindCertificate)
                rv = DecodeCertificateValue(bytes, length, request);
            else if (request.kind == Pkcs11Template::kKindData)
                request.value.assign(bytes, bytes + length);
            break;
        default:
            // Attributes not handled above are let through without an error for certificates and
            // data. For a private key this is where its parts are collected.
            if (request.kind == Pkcs11Template::kKindPrivateKey && !TakeKeyPart(attribute, request))
                rv = CKR_TEMPLATE_INCONSISTENT;
            break;
        }
        if (rv != CKR_OK)
            return rv;
    }
    return CKR_OK;
}

// One creation, with the token's objects, its card (open) and the
// session's state.
class ObjectCreation {
public:
    // Holds references alone, so the group, the pair and the request must outlive it.
    // C_CreateObject declares it after them and keeps the locks and the open card for as long as
    // it is used.
    ObjectCreation(SessionGroup& group, Core::ReaderCardPair& pair, CreateRequest& request)
        : group_(group), pair_(pair), request_(request)
    {
    }

    // The three creations give a result code and, on CKR_OK, a handle. On failure the handle's
    // content does not matter, because the caller copies it out for CKR_OK alone.
    CK_RV CreateData(CK_OBJECT_HANDLE& handle);
    CK_RV ImportPrivateKey(CK_OBJECT_HANDLE& handle);
    CK_RV ImportCertificate(CK_OBJECT_HANDLE& handle);

private:
    CK_RV WriteCertificate(std::unique_ptr<Core::Certificate> object, CK_OBJECT_HANDLE& handle, int kind,
                           Core::CardPublicKeyRecord* publicRecord);
    CK_RV VerifyCaCertificate();
    CK_RV CheckIssuerOnToken(const Bytes& der);
    CK_OBJECT_HANDLE FindPublicKey(const Bytes& modulus, const Bytes& exponent) const;
    CK_OBJECT_HANDLE FindCertificate(const Bytes& der) const;

    SessionGroup& group_;
    Core::ReaderCardPair& pair_;
    CreateRequest& request_;
};

CK_RV ObjectCreation::CreateData(CK_OBJECT_HANDLE& handle)
{
    // Data files are stored as public token objects here, so both a session object and a private
    // one are refused before the card is written.
    if (!request_.token || request_.isPrivate)
        return CKR_TEMPLATE_INCONSISTENT;
    // The card's data store takes at most 16 kB: the pair refuses a larger
    // value with 120 before any card command (CKR_DEVICE_MEMORY).
    if (request_.value.empty())
        return CKR_FUNCTION_FAILED;
    LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): public datafile");
    // The label becomes the name of the stored file, converted from UTF-8. Without a label, or
    // after one that was too long, the name is empty.
    const std::wstring name =
        request_.hasLabel ? Core::Utf8ToWideN(request_.label.data(), request_.label.size()) : std::wstring();
    Core::CardFileStorageRecord* record = nullptr;
    const int32_t result = pair_.CreateFileStorage(name, 0, 0, request_.value.data(),
                                                   FileStorageLength(request_.value.size()), &record, false);
    if (result != Core::OK || record == nullptr) {
        LogPkcs11(1, "Pkcs11Provider::C_CreateObject():CreateFileStorage(): error %d", static_cast<int>(result));
        return CardWriteResult(pair_, result);
    }
    auto object = std::make_unique<Core::FileStorage>();
    // The object in the list carries the record's id, which ties it to the file just written on
    // the card.
    object->SetFileStorage(record->GetObjectId(), request_.value.data(), static_cast<uint32_t>(request_.value.size()));
    Core::AttributeBlock block;
    block.token = block.exportable = true;
    Core::SetAttributes(*object, block);
    if (request_.hasId)
        Core::SetCryptokiIdBytes(*object, request_.id.data(), static_cast<uint32_t>(request_.id.size()));
    // The card is written first and the list second. If the list gives no handle, the file is
    // deleted again, so the card does not keep a file that the application was told had failed.
    handle = group_.Objects().AddObject(std::move(object));
    if (handle == 0) {
        pair_.DeleteFileStorage(record);
        return CKR_FUNCTION_FAILED;
    }
    return CKR_OK;
}

// Finds a public key on the token by comparing modulus and exponent byte for byte, so the same
// number with an extra leading zero byte does not match. Session keys are passed over. 0 means
// none was found, as PKCS#11 uses 0 for an invalid handle.
CK_OBJECT_HANDLE ObjectCreation::FindPublicKey(const Bytes& modulus, const Bytes& exponent) const
{
    for (CK_OBJECT_HANDLE handle : group_.Objects().Handles()) {
        const auto* key = dynamic_cast<const Core::RsaPublicKey*>(group_.Objects().FindObject(handle));
        if (key != nullptr && Core::AttributeBlock::Of(*key).token &&
            Bytes(key->GetModulus(), key->GetModulus() + key->GetModulusLength()) == modulus &&
            Bytes(key->GetExponent(), key->GetExponent() + key->GetExponentLength()) == exponent)
            return handle;
    }
    return 0;
}

// Looks for the very same certificate by its full DER. Session objects and private certificates
// are left out, so a copy held as private does not count as a duplicate.
CK_OBJECT_HANDLE ObjectCreation::FindCertificate(const Bytes& der) const
{
    for (CK_OBJECT_HANDLE handle : group_.Objects().Handles()) {
        const auto* certificate = dynamic_cast<const Core::Certificate*>(group_.Objects().FindObject(handle));
        if (certificate == nullptr)
            continue;
        const Core::AttributeBlock block = Core::AttributeBlock::Of(*certificate);
        if (block.token && !block.isPrivate &&
            Bytes(certificate->GetDer(), certificate->GetDer() + certificate->GetDerLength()) == der)
            return handle;
    }
    return 0;
}

CK_RV ObjectCreation::ImportPrivateKey(CK_OBJECT_HANDLE& handle)
{
    if (!request_.token)
        return Refuse(1, CKR_TEMPLATE_INCONSISTENT, "CKA_TOKEN atribut privatniho klice nesmi byt FALSE");
    if (!request_.isPrivate)
        return Refuse(1, CKR_TEMPLATE_INCONSISTENT, "CKA_PRIVATE atribut privatniho klice nesmi byt FALSE");
    // Catches the parts that TakeKeyPart found empty; the container is not created until this has
    // passed.
    for (bool present : request_.keyParts)
        if (!present)
            return CKR_FUNCTION_FAILED;
    const Core::RsaPrivateKeyData& key = request_.key;
    uint32_t flags = 0;
    // The length is in bytes: 128 is a 1024-bit key and adds no size flag, 256 is 2048 bits and
    // 512 is 4096 bits.
    switch (key.GetModulusLength()) {
    case 128:
        break;
    case 256:
        flags = 0x20;
        break;
    case 512:
        flags = 0x400;
        break;
    default:
        return Refuse(1, CKR_TEMPLATE_INCONSISTENT,
                      "nepodporovana velikost klice - musi byt 1024, 2048, nebo 4096 bitu");
    }
    // Adds the use of the key to its size: a 2048-bit key with CKA_DECRYPT gives 0x20 | 0x08 =
    // 0x28, and with CKA_SIGN alone 0x20 | 0x10 = 0x30. If both attributes are in the template,
    // decryption is the one chosen.
    if (request_.hasDecrypt)
        flags |= 0x08;
    else if (request_.hasSign)
        flags |= 0x10;
    else
        return Refuse(1, CKR_TEMPLATE_INCONSISTENT,
                      "neznamy typ privatniho klice (nenastaven ani jeden z atributu CKA_DECRYPT a CKA_SIGN)");
    // Both numbers are copied for the comparison in FindPublicKey. A match ends the import before
    // a container is made, so the card is written just for a key pair that was not found on the
    // token.
    const Bytes modulus(key.GetModulus(), key.GetModulus() + key.GetModulusLength());
    const Bytes exponent(key.GetPublicExponent(), key.GetPublicExponent() + key.GetPublicExponentLength());
    handle = FindPublicKey(modulus, exponent);
    if (handle != 0)
        return CKR_OK;
    Core::CardContainerRecord* container = nullptr;
    // The key pair needs a container to live in, so this comes first. From here on each failure
    // has to remove the container again.
    int32_t result = pair_.CreateContainer(std::wstring(), 0, 0, &container, false);
    if (result != Core::OK || container == nullptr) {
        LogPkcs11(1, "Pkcs11Provider::C_CreateObject():CreateContainer(): error %d", static_cast<int>(result));
        return CardWriteResult(pair_, result);
    }
    Core::CardPrivateKeyRecord* privateRecord = nullptr;
    Core::CardPublicKeyRecord* publicRecord = nullptr;
    // Despite the name of the call, the last argument passes in the key from the template, so it
    // is that key which is put into the container.
    result = pair_.GenerateKeyPair(container, flags, &privateRecord, &publicRecord, &key);
    CK_RV rv = CKR_OK;
    if (result != Core::OK) {
        LogPkcs11(1, "Pkcs11Provider::C_CreateObject():GenerateKeyPair(): error %d", static_cast<int>(result));
        // A full card is reported as such first; any other error is checked against the card
        // having been pulled out, and what remains is a general failure.
        rv = result == Core::ERR_CARD_NO_MEMORY ? CKR_DEVICE_MEMORY
             : CardHasLeft(pair_, result)      ? CKR_DEVICE_REMOVED
                                               : CKR_FUNCTION_FAILED;
    } else {
        CK_OBJECT_HANDLE publicHandle = 0;
        // Makes the two list objects for the new records. Only the private key's handle goes back
        // to the application. An id or label missing from the template is passed on as empty.
        rv = group_.Objects().AddKeyPair(pair_, publicRecord, privateRecord, publicHandle, handle, request_.id,
                                         request_.label);
        if (rv != CKR_OK) {
            // The keys are removed here and their container below. After a failed GenerateKeyPair
            // this step is not taken and the container alone is deleted. Whatever code AddKeyPair
            // gave, the application sees CKR_FUNCTION_FAILED.
            pair_.DeleteKeyPair(privateRecord, publicRecord);
            rv = CKR_FUNCTION_FAILED;
        }
    }
    if (rv != CKR_OK)
        pair_.DeleteContainer(container, true, false);
    return rv;
}

// Decides whether a CA certificate may be stored. The form in which it came picks one proof: the
// signature of the package, the signature of the blob, or, for bare DER, a SHA-1 hash listed on
// the card. A failed signature is final; there is no second try with the hash list.
CK_RV ObjectCreation::VerifyCaCertificate()
{
    LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): CA certifikat - spoustim overeni podpisu");
    Core::HashSha1 hash(request_.value.data(), static_cast<uint32_t>(request_.value.size()));
    const CaVerificationKeys keys = CaVerificationKeys::Load();
    if (!request_.cmfPackage.empty()) {
        const int result = Core::VerifyCmfFile(request_.cmfPackage, keys.cmfKeyPem, nullptr);
        if (result != 0) {
            LogPkcs11(1, "Pkcs11Provider::C_CreateObject(): chyba overeni podpisu CMF %d => import zakazan", result);
            return CKR_SIGNATURE_INVALID;
        }
        LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): overeni podpisu CMF => OK");
        return CKR_OK;
    }
    if (request_.sig1) {
        int result = 0;
        // Each signer's key is tried in turn and the first that fits is enough. The result keeps
        // the last signer's error for the log. With no signers it stays 0, yet the import is still
        // refused, because success returns from inside the loop.
        for (const CaVerificationKeys::Signer& signer : keys.signers) {
            result = request_.blob.Verify(signer.keyId, signer.keyPem);
            if (result == 0) {
                LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): overeni podpisu OXB [%s] => OK", signer.name);
                return CKR_OK;
            }
        }
        LogPkcs11(1, "Pkcs11Provider::C_CreateObject(): chyba overeni podpisu OXB %d => import zakazan", result);
        return CKR_SIGNATURE_INVALID;
    }
    Core::List<Core::CardHashRecord>* hashes = pair_.GetRootHashList(false);
    uint32_t at = 0;
    // A missing list is treated like an empty one: the loop does not run and the import is
    // refused.
    for (Core::CardHashRecord* entry = hashes == nullptr ? nullptr : hashes->GetFirst(&at); entry != nullptr;
         entry = hashes->GetNext(&at)) {
        LogPkcs11Dump(3, entry->hash, entry->hashLength, "Pkcs11Provider::C_CreateObject(): root hash na karte");
        // The lengths are compared first, so memcmp does not run past the shorter of the two; a
        // SHA-1 hash has 20 bytes, and an entry of another length cannot match.
        if (entry->hashLength == hash.GetLength() && std::memcmp(entry->hash, hash.GetValue(), entry->hashLength) == 0) {
            LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): hash na karte nalezen");
            return CKR_OK;
        }
    }
    LogPkcs11Dump(1, hash.GetValue(), hash.GetLength(),
                  "Pkcs11Provider::C_CreateObject(): hash neni na karte => import zakazan");
    return CKR_FUNCTION_FAILED;
}

// Searches the token for a CA certificate that issued this one. One direct issuer is enough; the
// chain is not followed further up. A certificate that OpenSSL cannot parse gets the same refusal
// as one without an issuer.
CK_RV ObjectCreation::CheckIssuerOnToken(const Bytes& der)
{
    LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): klientsky certifikat - spoustim kontrolu na root cert");
    // d2i_X509 moves the pointer it is given past what it has read, so it gets a local copy. The
    // X509 it returns belongs to the caller, hence the unique_ptr.
    const unsigned char* in = der.data();
    std::unique_ptr<X509, decltype(&X509_free)> subject(d2i_X509(nullptr, &in, static_cast<long>(der.size())),
                                                        X509_free);
    if (subject) {
        for (CK_OBJECT_HANDLE handle : group_.Objects().Handles()) {
            const auto* object = dynamic_cast<const Core::Certificate*>(group_.Objects().FindObject(handle));
            if (object == nullptr || Core::AttributeBlock::Of(*object).isPrivate)
                continue;
            CK_ULONG category = 0;
            CK_ATTRIBUTE attribute{CKA_CERTIFICATE_CATEGORY, &category, sizeof category};
            // Category 2 is the PKCS#11 value for a certificate authority; partner and client
            // certificates cannot serve as issuer here.
            if (group_.Objects().GetPkcs11AttributeValue(*object, attribute, pair_) != CKR_OK || category != 2)
                continue;
            X509* issuer = object->GetX509();
            // X509_check_issued compares the issuer's name and the related extensions. X509_V_OK
            // is the value for a match, so the result must not be tested like a boolean.
            if (issuer != nullptr && X509_check_issued(issuer, subject.get()) == X509_V_OK) {
                LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): kontrola na root cert => OK");
                return CKR_OK;
            }
        }
    }
    return Refuse(1, CKR_FUNCTION_FAILED, "token neobsahuje prislusny certifikat vydavatele => import zakazan");
}

// Writes the certificate as a root (kind 0), partner (1) or client (2)
// certificate with the template's id and label; a failure after the write
// deletes it again.
CK_RV ObjectCreation::WriteCertificate(std::unique_ptr<Core::Certificate> object, CK_OBJECT_HANDLE& handle, int kind,
                                       Core::CardPublicKeyRecord* publicRecord)
{
    // Indexed by kind, so kind must be 0, 1 or 2. publicRecord is used for kind 2 alone, and the
    // other callers pass null.
    static const char* const names[] = {"CreateCertificateRoot", "CreateCertificatePartner",
                                        "CreateCertificateClient"};
    const Bytes& der = request_.value;
    const uint32_t length = static_cast<uint32_t>(der.size());
    Core::CardCertificateRecord* record = nullptr;
    const int32_t result = kind == 0   ? pair_.CreateCertificateRoot(der.data(), length, &record)
                           : kind == 1 ? pair_.CreateCertificatePartner(der.data(), length, &record)
                                       : pair_.CreateCertificateClient(der.data(), length, publicRecord, &record);
    if (result != Core::OK || record == nullptr) {
        LogPkcs11(1, "Pkcs11Provider::C_CreateObject():%s(): error %d", names[kind], static_cast<int>(result));
        return CardWriteResult(pair_, result);
    }
    // Ties the list object to its card record. ImportCertificate later relies on this id to find
    // the object of a certificate that it replaces.
    object->SetCardObjectId(record->GetObjectId());
    bool written = true;
    if (request_.hasId || request_.hasLabel) {
        // The id and label are first put into the record and then written to the card by a single
        // update. The chain stops at the first step that fails, so a refused value does not reach
        // the update. Without id and label the update is skipped.
        written = (!request_.hasId || record->SetCryptokiId(request_.id.data(), request_.id.size())) &&
                  (!request_.hasLabel ||
                   record->SetLabelBytes(reinterpret_cast<const uint8_t*>(request_.label.data()),
                                         request_.label.size())) &&
                  pair_.UpdateCertificateAttr(record) == Core::OK;
    }
    if (written) {
        // Replaces the identifier that ImportCertificate had worked out, so the list object shows
        // the CKA_ID the application asked for.
        if (request_.hasId)
            Core::SetCryptokiIdBytes(*object, request_.id.data(), static_cast<uint32_t>(request_.id.size()));
        // The object now belongs to the list and must not be used after this line; the clean-up
        // below works with the card record alone.
        handle = group_.Objects().AddObject(std::move(object));
        written = handle != 0;
    }
    // Reached both when the attributes could not be written and when the list gave no handle. In
    // either case the certificate is already on the card and has to be removed.
    if (!written) {
        LogPkcs11(1, "Pkcs11Provider::C_CreateObject(): zapis atributu certifikatu selhal, certifikat odstranen");
        pair_.DeleteCertificate(record);
        return CKR_FUNCTION_FAILED;
    }
    return CKR_OK;
}

// Sorts the certificate by the keys on the token. Without its public key there, a CA certificate
// becomes a root and any other a partner certificate. With the key there it is a client
// certificate, even if it is marked as a CA. The category in the template does not choose the
// kind; it can only lead to a refusal.
CK_RV ObjectCreation::ImportCertificate(CK_OBJECT_HANDLE& handle)
{
    const Bytes& der = request_.value;
    if (der.empty())
        return CKR_FUNCTION_FAILED;
    if (!request_.token)
        return CKR_TEMPLATE_INCONSISTENT;
    auto object = std::make_unique<Core::Certificate>();
    const int parsed = object->Parse(der.data(), static_cast<uint32_t>(der.size()));
    if (parsed != Core::OK) {
        LogPkcs11(1, "Pkcs11Provider::C_CreateObject():SetCertificate(): error %d", parsed);
        return CKR_FUNCTION_FAILED;
    }
    Core::AttributeBlock block;
    block.token = block.exportable = true;
    block.isPrivate = request_.isPrivate;
    // The certificate is matched with the token's keys by RSA modulus and exponent, so one with
    // another type of key could not be sorted and is refused.
    const auto* certificateKey = dynamic_cast<const Core::RsaPublicKey*>(object->GetPublicKey());
    if (certificateKey == nullptr)
        return Refuse(1, CKR_DATA_INVALID, "Got cert with non-RSA pubkey. Not supported");
    Core::SetAttributes(*object, block);
    // The identifier a certificate loaded from the card gets.
    if (Core::SetCryptokiID(*object, &pair_) != Core::OK)
        return CKR_FUNCTION_FAILED;
    // EXFLAG_SI says that the subject and issuer names are the same. Such a certificate has no
    // separate issuer to look for, so it skips CheckIssuerOnToken further down.
    const bool selfIssued = (X509_get_extension_flags(object->GetX509()) & EXFLAG_SI) != 0;
    const Bytes modulus(certificateKey->GetModulus(), certificateKey->GetModulus() + certificateKey->GetModulusLength());
    const Bytes exponent(certificateKey->GetExponent(),
                         certificateKey->GetExponent() + certificateKey->GetExponentLength());
    const CK_ULONG requested = request_.category;
    const CK_OBJECT_HANDLE duplicate = FindCertificate(der);
    if (duplicate != 0) {
        CK_ULONG found = 0;
        CK_ATTRIBUTE attribute{CKA_CERTIFICATE_CATEGORY, &found, sizeof found};
        const bool known = group_.Objects().GetPkcs11AttributeValue(*group_.Objects().FindObject(duplicate),
                                                                    attribute, pair_) == CKR_OK;
        // The stored copy is accepted when nothing special was asked, when its category cannot be
        // read or when it is the one asked for. A client certificate (1) also satisfies a request
        // for a partner one (3). In other cases, say 2 asked and 3 found, the import goes on
        // through the checks below.
        if (requested == 0 || !known || found == requested || (requested == 3 && found == 1)) {
            LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): totozny certifikat je jiz na karte ulozen");
            handle = duplicate;
            return CKR_OK;
        }
    }
    const CK_OBJECT_HANDLE publicKey = FindPublicKey(modulus, exponent);
    if (publicKey == 0 && object->IsCA()) {
        if (requested != 0 && requested != 2)
            return Refuse(1, CKR_TEMPLATE_INCONSISTENT, "CA cert neimportovany jako CA cert => zatrhnem");
        // Must come before the write: a root stored on the token is afterwards accepted by
        // CheckIssuerOnToken as an issuer of client certificates.
        const CK_RV rv = VerifyCaCertificate();
        if (rv != CKR_OK)
            return rv;
        LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): CA certifikat");
        return WriteCertificate(std::move(object), handle, 0, nullptr);
    }
    if (publicKey == 0) {
        // With no key on the token and no CA mark, a self-issued certificate is not taken as a
        // partner's.
        if (selfIssued)
            return Refuse(1, CKR_FUNCTION_FAILED, "self-signed certifikat bez privatniho klice => import zakazan");
        LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): partner certifikat");
        if (requested != 0 && requested != 3)
            return Refuse(1, CKR_FUNCTION_FAILED, "Pozadovany typ certifikatu neni partnersky => import zakazan");
        return WriteCertificate(std::move(object), handle, 1, nullptr);
    }
    // The issuer must already be on the token, so the CA certificate has to be imported before the
    // client's. Self-issued certificates and cards of type CardTypeStarcos37 are exempt.
    if (!selfIssued && pair_.GetCardType() != Core::CardTypeStarcos37) {
        const CK_RV rv = CheckIssuerOnToken(der);
        if (rv != CKR_OK)
            return rv;
    }
    LogPkcs11(3, selfIssued ? "Pkcs11Provider::C_CreateObject(): self-signed klientsky certifikat"
                                   : "Pkcs11Provider::C_CreateObject(): klientsky certifikat");
    // Category 3 is let through although the certificate is written as a client one, in line with
    // the duplicate check above. Category 2 is refused on this path.
    if (requested != 0 && requested != 1 && requested != 3)
        return Refuse(1, CKR_FUNCTION_FAILED, "Pozadovany typ certu neni klientsky ani partnersky => import zakazan");
    // publicKey is not 0 here, since both branches for a missing key have returned. The card
    // record behind the object is needed to find the certificate that goes with this key and to
    // attach the new one.
    const Core::CoreObject* keyObject = group_.Objects().FindObject(publicKey);
    auto* publicRecord = static_cast<Core::CardPublicKeyRecord*>(Pkcs11ObjectList::RecordOf(*keyObject, pair_));
    if (publicRecord == nullptr)
        return CKR_FUNCTION_FAILED;
    Core::CardCertificateRecord* present = pair_.FindCertificateOfPublicKey(publicRecord);
    // Replacing an existing certificate takes both the configured mode and a certificate that is
    // not self-issued; a self-issued one does not push out what is already there.
    if (present != nullptr && !selfIssued && GetConfigPkcs11().GetEzqMode()) {
        LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): v registrech zjisten priznak pro Ezq rezim");
        LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): non self-signed certifikat - zapinam rezim kontrol a "
                     "premazani puvodniho certifikatu");
        LogPkcs11(3, "Pkcs11Provider::C_CreateObject(): nalezen certifikat ve stejnem kontejneru jako public klic, "
                     "mazu jej");
        // Read while the record still exists; it is needed after the deletion to find the matching
        // object in the list.
        const uint32_t replacedId = present->GetObjectId();
        const int32_t result = pair_.DeleteCertificate(present);
        if (result != Core::OK) {
            LogPkcs11(1, "Pkcs11Provider::C_CreateObject():DeleteCertificate(): chyba 0x%X",
                      static_cast<unsigned>(result));
            return CKR_FUNCTION_FAILED;
        }
        // The replaced certificate's object goes with it.
        for (CK_OBJECT_HANDLE other : group_.Objects().Handles()) {
            const Core::CoreObject* old = group_.Objects().FindObject(other);
            // The test for a certificate keeps the removal away from other kinds of objects,
            // whatever card id they carry.
            if (old != nullptr && IsCertificate(*old) && old->GetCardObjectId() == replacedId)
                group_.Objects().RemoveObject(other);
        }
        // Asked again because present pointed to the deleted record. Should the key have yet
        // another certificate, the test below refuses the import.
        present = pair_.FindCertificateOfPublicKey(publicRecord);
    }
    // Also reached when the mode is off or the new certificate is self-issued: a certificate
    // already stored for this key then blocks the import and stays as it was.
    if (present != nullptr)
        return Refuse(3, CKR_FUNCTION_FAILED, "certifikat je jiz na karte v totoznem kontejneru ulozen");
    return WriteCertificate(std::move(object), handle, 2, publicRecord);
}

} // namespace

CK_RV Pkcs11Provider::C_CreateObject(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount,
                                     CK_OBJECT_HANDLE_PTR phObject)
{
    static const char* const member = "C_CreateObject";
    LogPkcs11(3, "Pkcs11Provider::C_CreateObject(0x%X, %p, %d, %p)", static_cast<unsigned>(hSession),
              static_cast<void*>(pTemplate), static_cast<int>(ulCount), static_cast<void*>(phObject));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (hSession == 0 || phObject == nullptr || (pTemplate == nullptr && ulCount > 0))
        return Result(member, CKR_ARGUMENTS_BAD);
    *phObject = 0;
    CK_RV rv = CKR_OK;
    // Keeps the session and its group locked until the function returns, and reports failure
    // through rv. The state, the object list and the card are all used under this lock.
    LockedSessionAndGroup locked = LockSessionAndGroup(hSession, true, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    // The token's objects must be in the list before anything is created, because the searches for
    // duplicates, matching keys and issuers look there and not on the card.
    rv = LoadObjectsOnce(*this, group);
    if (rv != CKR_OK)
        return Result(member, rv);
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(group));
    if (!pair)
        return Result(member, CKR_FUNCTION_FAILED);
    Pkcs11Template::LogTemplate(pTemplate, ulCount, "sablona", 3);
    const CK_STATE state = locked.State();
    auto request = std::make_unique<CreateRequest>();
    // The template is checked in full before the card is opened, so a bad one is refused without
    // starting a creation. The card type is needed for the label limit.
    rv = ReadCreateTemplate(pTemplate, ulCount, state, pair->GetCardType(), *request);
    if (rv != CKR_OK)
        return Result(member, rv);
    // Must stay in scope until the creation is over, clean-up included, since ObjectCreation
    // expects an open card.
    OpenCardScope card(*pair);
    if (!card.IsOpen())
        return Result(member, CKR_FUNCTION_FAILED);
    ObjectCreation creation(group, *pair, *request);
    CK_OBJECT_HANDLE handle = 0;
    // ReadCreateTemplate lets through three kinds, so what is neither data nor a private key is a
    // certificate.
    if (request->kind == Pkcs11Template::kKindData)
        rv = creation.CreateData(handle);
    else if (request->kind == Pkcs11Template::kKindPrivateKey)
        rv = creation.ImportPrivateKey(handle);
    else
        rv = creation.ImportCertificate(handle);
    // Wipes the imported key parts as soon as the creation is over, whether it succeeded or not.
    request->key.Clear();
    // On failure the application keeps the 0 stored at the start, not a handle left over from a
    // creation that was taken back.
    if (rv == CKR_OK)
        *phObject = handle;
    // Called for its effect alone, ahead of the handle's log line; the code itself is returned
    // below.
    Result(member, rv);
    if (rv == CKR_OK)
        LogPkcs11(3, "    handle: 0x%X", static_cast<unsigned>(handle));
    return rv;
}

} // namespace Pkcs11
} // namespace Tarnel
