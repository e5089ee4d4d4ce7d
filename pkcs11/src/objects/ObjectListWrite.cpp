// The object list's writing side: objects the module adds to or removes
// from the card, and the attributes written back into card records.
#include <cstring>

#include "common/CoreResult.h"
#include "core/CardFileStorage.h"
#include "core/CardRecords.h"
#include "core/Key.h"
#include "core/ReaderCardPair.h"
#include "entry/CardWork.h"
#include "logging/Pkcs11Log.h"
#include "objects/CardRecordLookup.h"
#include "objects/AsymPrivateKey.h"
#include "objects/AttributeBlock.h"
#include "objects/CryptokiId.h"
#include "objects/FileStorage.h"
#include "objects/ObjectKinds.h"
#include "objects/Pkcs11ObjectList.h"
#include "platform/TextConv.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

// The longest CKA_ID in bytes: 32 is accepted, 33 refused.
constexpr size_t kMaxIdLength = 32;

// The label limit of the card's records: 80 bytes on Starcos 3.5, 3.5
// eSign and 3.7, 40 on Starcos 3.0.
size_t LabelLimit(const Core::ReaderCardPair& pair)
{
    const uint32_t type = pair.GetCardType();
    return type >= 2 && type <= 4 ? 80 : 40;
}

// A null pointer leaves that field alone, while a non-null one of length 0 is still passed on as
// an empty value. The identifier goes first, so when the label is refused the record may already
// hold the new identifier; a caller that must undo this needs a copy of the old fields.
bool SetIdAndLabel(Core::CardRecord& record, const uint8_t* id, size_t idLength, const char* label,
                   size_t labelLength)
{
    if (id != nullptr && !record.SetCryptokiId(id, idLength))
        return false;
    return label == nullptr || record.SetLabelBytes(reinterpret_cast<const uint8_t*>(label), labelLength);
}

} // namespace

// Ownership moves only once the list has issued a handle. On 0 the unique_ptr still holds the
// object and destroys it on return, so the caller has nothing to free in either case.
CK_OBJECT_HANDLE Pkcs11ObjectList::AddObject(std::unique_ptr<Core::CoreObject> object)
{
    const uint32_t handle = Add(object.get());
    if (handle != 0)
        object.release();
    return handle;
}

bool Pkcs11ObjectList::RemoveObject(CK_OBJECT_HANDLE handle)
{
    // Checked before the cast below, because a handle type wider than 32 bits would be cut:
    // 0x100000001 would turn into 1 and remove another object.
    if (handle > Core::List<Core::CoreObject*>::kMaxId)
        return false;
    // Taken out of the list before waiting for the object's lock, so no new search can find it
    // meanwhile.
    Core::CoreObject* object = Detach(static_cast<uint32_t>(handle));
    if (object == nullptr)
        return false;
    // A holder of the object's lock finishes with it first.
    object->Lock();
    delete object;
    return true;
}

// Writes the identifier and label into both card records, then makes the two list objects from
// them. Both handles are set on CKR_OK and both are 0 on every failure, so a caller never gets
// half a pair.
CK_RV Pkcs11ObjectList::AddKeyPair(Core::ReaderCardPair& pair, Core::CardPublicKeyRecord* publicRecord,
                                   Core::CardPrivateKeyRecord* privateRecord, CK_OBJECT_HANDLE& publicHandle,
                                   CK_OBJECT_HANDLE& privateHandle, const std::vector<uint8_t>& id,
                                   const std::string& label)
{
    publicHandle = privateHandle = 0;
    if (publicRecord == nullptr || privateRecord == nullptr)
        return CKR_FUNCTION_FAILED;
    if (!id.empty() || !label.empty()) {
        // An empty identifier or label becomes null, which leaves the record's own value in place;
        // with both empty the card write is skipped altogether.
        const uint8_t* idBytes = id.empty() ? nullptr : id.data();
        const char* labelBytes = label.empty() ? nullptr : label.data();
        if (!SetIdAndLabel(*publicRecord, idBytes, id.size(), labelBytes, label.size()) ||
            !SetIdAndLabel(*privateRecord, idBytes, id.size(), labelBytes, label.size()) ||
            pair.UpdateKeyPairAttr(privateRecord, publicRecord) != Core::OK) {
            // Starcos 3.0 records keep no identifier.
            LogPkcs11(1, "Pkcs11ObjectList::AddKeyPair(): CKA_ID / CKA_LABEL nelze ulozit do zaznamu klicu");
            return CKR_FUNCTION_FAILED;
        }
    }
    Core::AsymPublicKey* made = nullptr;
    if (NewPublicKey(pair, *publicRecord, made) != Core::OK)
        return CKR_HOST_MEMORY;
    // NewPublicKey can report OK and still give no key, so the pointer is checked apart from the
    // result and has its own error code.
    std::unique_ptr<Core::CoreObject> publicKey(made);
    if (!publicKey)
        return CKR_FUNCTION_FAILED;
    // Done before AddObject, while the object cannot yet be reached through the list.
    Core::SetCryptokiID(*publicKey, &pair);
    publicHandle = AddObject(std::move(publicKey));
    if (publicHandle == 0)
        return CKR_HOST_MEMORY;
    std::unique_ptr<Core::CoreObject> privateKey(NewPrivateKey(*privateRecord));
    if (privateKey)
        Core::SetCryptokiID(*privateKey, &pair);
    privateHandle = privateKey ? AddObject(std::move(privateKey)) : 0;
    if (privateHandle == 0) {
        // The public key is already in the list and must go again. This takes back only the list
        // entry; the card records stay as written above.
        RemoveObject(publicHandle);
        publicHandle = 0;
        return CKR_HOST_MEMORY;
    }
    return CKR_OK;
}

// Null for id or label means "do not touch", so each can be written alone. An object of an
// unsupported type, such as an ECC key, gives CKR_OK with only a warning in the log.
CK_RV Pkcs11ObjectList::StoreCryptokiAndLabel(Core::CoreObject& object, Core::ReaderCardPair& pair, const uint8_t* id,
                                              size_t idLength, const char* label, size_t labelLength)
{
    if (id == nullptr && label == nullptr)
        return CKR_OK;
    if (!IsCertificate(object) && !IsFileStorage(object) && !IsRsaKey(object)) {
        LogPkcs11(2, "Pkcs11ObjectList::StoreCryptokiAndLabel():UpdateXxxAttr(): nepodporovany typ objektu; CKA_ID / "
                     "CKA_LABEL nebudou ulozeny");
        return CKR_OK;
    }
    Core::CardRecord* record = RecordOf(object, pair);
    if (record == nullptr)
        return CKR_FUNCTION_FAILED;
    // A data file keeps only its label; a refused or failed write leaves
    // the record as it was.
    const Core::CardRecordCommon saved = record->common;
    const bool set = SetIdAndLabel(*record, IsFileStorage(object) ? nullptr : id, idLength, label, labelLength);
    // This preset stands when SetIdAndLabel refuses a value, so a refusal takes the same restoring
    // path below as a failed card write.
    int32_t result = Core::ERR_INVALID_PARAMETER;
    if (set) {
        // The casts rely on RecordOf giving the record type that matches the object. After the
        // type check above, the last branch is left with RSA private keys alone; the null argument
        // stands for the half of the pair that is not updated.
        if (IsCertificate(object))
            result = pair.UpdateCertificateAttr(static_cast<Core::CardCertificateRecord*>(record));
        else if (IsFileStorage(object))
            result = pair.UpdateFileStorageAttr(static_cast<Core::CardFileStorageRecord*>(record));
        else if (IsPublicKey(object))
            result = pair.UpdateKeyPairAttr(nullptr, static_cast<Core::CardPublicKeyRecord*>(record));
        else
            result = pair.UpdateKeyPairAttr(static_cast<Core::CardPrivateKeyRecord*>(record), nullptr);
    }
    if (result != Core::OK) {
        record->common = saved;
        LogPkcs11(1, "Pkcs11ObjectList::StoreCryptokiAndLabel(): chyba %d", static_cast<int>(result));
        return CKR_FUNCTION_FAILED;
    }
    return CKR_OK;
}

// Label and identifier go into the existing card record, while CKA_VALUE replaces the whole file
// on the card. Only CKA_VALUE calls loginFromCache, and it alone ends with a Logout.
CK_RV Pkcs11ObjectList::SetPkcs11AttributeValue(Core::CoreObject& object, const CK_ATTRIBUTE& attribute,
                                                Core::ReaderCardPair& pair,
                                                const std::function<CK_RV()>& loginFromCache)
{
    const bool rsaKey = IsRsaKey(object);
    const char* value = static_cast<const char*>(attribute.pValue);
    // A null value counts as empty, whatever length the caller gave.
    const size_t length = value == nullptr ? 0 : attribute.ulValueLen;
    switch (attribute.type) {
    case CKA_LABEL:
        // The limit depends on the card: a 60-byte label passes for card type 3 and is refused for
        // type 1. A null value is handed on as "", since a null label would make
        // StoreCryptokiAndLabel do nothing.
        if ((IsCertificate(object) || IsFileStorage(object) || rsaKey) &&
            length <= LabelLimit(pair))
            return StoreCryptokiAndLabel(object, pair, nullptr, 0, value == nullptr ? "" : value, length);
        LogPkcs11(2, "Pkcs11Provider::C_CreateObject(): atribut CKA_LABEL atribut nelze ulozit na token ani do pameti "
                     "(prilis dlouhy LABEL nebo nepodporovany typ objektu); vracen bude vypocteny LABEL");
        return CKR_ATTRIBUTE_VALUE_INVALID;
    case CKA_ID:
        if (length > kMaxIdLength) {
            LogPkcs11(1, "Pkcs11ObjectList::SetPkcs11AttributeValue(): prilis dlouhe CKA_ID: %d bajtu",
                      static_cast<int>(length));
            return CKR_ATTRIBUTE_VALUE_INVALID;
        }
        if (IsCertificate(object) || rsaKey)
            return StoreCryptokiAndLabel(object, pair, reinterpret_cast<const uint8_t*>(value == nullptr ? "" : value),
                                         length, nullptr, 0);
        LogPkcs11(2, "Pkcs11Provider::C_CreateObject(): atribut CKA_ID je prilis dlouhy (nebo jde o nepodporovany typ "
                     "objektu) pro ulozeni na token, bude ulozen pouze do pameti; po znovunacteni karty bude vraceno "
                     "vypoctene ID");
        // The length was checked above, so it is the object's type that leads here, for example an
        // ECC key or a data file. The identifier is kept in the attribute block only.
        Core::SetCryptokiIdBytes(object, reinterpret_cast<const uint8_t*>(value), static_cast<uint32_t>(length));
        return CKR_OK;
    case CKA_VALUE: {
        // An empty value and an object that is not a data file are both refused before the login,
        // so neither touches the card.
        if (length == 0)
            return CKR_ATTRIBUTE_VALUE_INVALID;
        auto* storage = dynamic_cast<Core::FileStorage*>(&object);
        if (storage == nullptr)
            return CKR_ATTRIBUTE_TYPE_INVALID;
        const CK_RV login = loginFromCache();
        if (login != CKR_OK)
            return login;
        // From here on failures are collected in rv instead of returning, so every path after a
        // successful login reaches the Logout.
        CK_RV rv = CKR_OK;
        auto* record = static_cast<Core::CardFileStorageRecord*>(RecordOf(object, pair));
        if (record == nullptr) {
            LogPkcs11(1, "Pkcs11Provider::C_SetAttributeValue():GetCardFileStorageRecord(): chyba pri dohledani "
                         "zaznamu objektu");
            rv = CKR_FUNCTION_FAILED;
        } else {
            // The new file is written first and the old one deleted after it,
            // so a failure leaves the object's data on the card.
            const std::wstring name = record->GetLabel();
            // Until the old file is deleted the card holds two files with the same label, so it
            // needs room for both.
            Core::CardFileStorageRecord* created = nullptr;
            int32_t result = pair.CreateFileStorage(name, 0, 0, reinterpret_cast<const uint8_t*>(value),
                                                    FileStorageLength(length), &created, false);
            // The new record is needed for its object id, so OK without a record counts as a
            // failure too.
            if (result != Core::OK || created == nullptr) {
                LogPkcs11(1, "Pkcs11Provider::C_SetAttributeValue():CreateFileStorage(): error %d",
                          static_cast<int>(result));
                rv = CardWriteResult(pair, result);
            } else {
                // The id is copied before the deletion; the undo step then finds the new record by
                // this id in the current list instead of reusing the earlier pointer.
                const uint32_t newId = created->GetObjectId();
                result = pair.DeleteFileStorage(record);
                if (result != Core::OK) {
                    LogPkcs11(1, "Pkcs11Provider::C_SetAttributeValue():DeleteFileStorage(): chyba 0x%x",
                              static_cast<unsigned>(result));
                    // The new file goes again: the object stays as it was.
                    Core::CardFileStorageRecord* again = RecordById(pair.GetFileStorageList(false), newId);
                    if (again != nullptr)
                        pair.DeleteFileStorage(again);
                    rv = CKR_FUNCTION_FAILED;
                } else {
                    LogPkcs11(3, "Pkcs11Provider::C_SetAttributeValue():DeleteFileStorage(): datafile smazan");
                    // The object in memory changes only after both card steps have succeeded. It
                    // keeps its handle and from now on names the new record, as the old id no
                    // longer exists on the card.
                    storage->SetFileStorage(newId, reinterpret_cast<const uint8_t*>(value),
                                            static_cast<uint32_t>(length));
                }
            }
        }
        pair.Logout();
        return rv;
    }
    default:
        LogPkcs11(1, "        attr->type: nepodporovany typ attributu (0x%x)", static_cast<unsigned>(attribute.type));
        return CKR_ATTRIBUTE_TYPE_INVALID;
    }
}

} // namespace Pkcs11
} // namespace Tarnel
