// The object list's writing side: objects the module adds to or removes
// from the card, and the attributes written back into card records.
#include <cstring>

#include "common/CoreResult.h"
#include "core/CardFileStorage.h"
#include "core/CardRecords.h"
#include "core/ReaderCardPair.h"
#include "entry/CardWork.h"
#include "logging/Pkcs11Log.h"
#include "objects/CardRecordLookup.h"
#include "objects/Pkcs11ObjectList.h"
#include "platform/TextConv.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

constexpr size_t kMaxIdLength = 32;

// The label limit of the card's records: 80 bytes on Starcos 3.5, 3.5
// eSign and 3.7, 40 on Starcos 3.0.
size_t LabelLimit(const Core::ReaderCardPair& pair)
{
    const uint32_t type = pair.GetCardType();
    return type >= 2 && type <= 4 ? 80 : 40;
}

bool SetIdAndLabel(Core::CardRecord& record, const uint8_t* id, size_t idLength, const char* label,
                   size_t labelLength)
{
    if (id != nullptr && !record.SetCryptokiId(id, idLength))
        return false;
    return label == nullptr || record.SetLabelBytes(reinterpret_cast<const uint8_t*>(label), labelLength);
}

} // namespace

bool Pkcs11ObjectList::RemoveObject(CK_OBJECT_HANDLE handle)
{
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
        if (it->first == handle) {
            objects_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<CK_OBJECT_HANDLE> Pkcs11ObjectList::Handles() const
{
    std::vector<CK_OBJECT_HANDLE> handles;
    handles.reserve(objects_.size());
    for (const auto& entry : objects_)
        handles.push_back(entry.first);
    return handles;
}

CK_RV Pkcs11ObjectList::AddKeyPair(Core::ReaderCardPair& pair, Core::CardPublicKeyRecord* publicRecord,
                                   Core::CardPrivateKeyRecord* privateRecord, CK_OBJECT_HANDLE& publicHandle,
                                   CK_OBJECT_HANDLE& privateHandle, const std::vector<uint8_t>& id,
                                   const std::string& label)
{
    publicHandle = privateHandle = 0;
    if (publicRecord == nullptr || privateRecord == nullptr)
        return CKR_FUNCTION_FAILED;
    if (!id.empty() || !label.empty()) {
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
    std::unique_ptr<Pkcs11Object> publicKey = MakePublicKeyObject(*publicRecord, pair);
    if (!publicKey)
        return CKR_FUNCTION_FAILED;
    publicHandle = Add(std::move(publicKey));
    if (publicHandle == 0)
        return CKR_HOST_MEMORY;
    privateHandle = Add(MakePrivateKeyObject(*privateRecord, pair));
    if (privateHandle == 0) {
        RemoveObject(publicHandle);
        publicHandle = 0;
        return CKR_HOST_MEMORY;
    }
    return CKR_OK;
}

CK_RV Pkcs11ObjectList::StoreCryptokiAndLabel(Pkcs11Object& object, Core::ReaderCardPair& pair, const uint8_t* id,
                                              size_t idLength, const char* label, size_t labelLength)
{
    if (id == nullptr && label == nullptr)
        return CKR_OK;
    const bool rsaKey = object.kind == Pkcs11Object::Key &&
                        (object.keyType == Pkcs11Object::RsaPublic || object.keyType == Pkcs11Object::RsaPrivate);
    if (object.kind != Pkcs11Object::Certificate && object.kind != Pkcs11Object::FileStorage && !rsaKey) {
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
    const bool set = SetIdAndLabel(*record, object.kind == Pkcs11Object::FileStorage ? nullptr : id, idLength, label,
                                   labelLength);
    int32_t result = Core::ERR_INVALID_PARAMETER;
    if (set) {
        if (object.kind == Pkcs11Object::Certificate)
            result = pair.UpdateCertificateAttr(static_cast<Core::CardCertificateRecord*>(record));
        else if (object.kind == Pkcs11Object::FileStorage)
            result = pair.UpdateFileStorageAttr(static_cast<Core::CardFileStorageRecord*>(record));
        else if (object.keyType == Pkcs11Object::RsaPublic)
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

CK_RV Pkcs11ObjectList::SetPkcs11AttributeValue(Pkcs11Object& object, const CK_ATTRIBUTE& attribute,
                                                Core::ReaderCardPair& pair,
                                                const std::function<CK_RV()>& loginFromCache)
{
    const bool rsaKey = object.kind == Pkcs11Object::Key &&
                        (object.keyType == Pkcs11Object::RsaPublic || object.keyType == Pkcs11Object::RsaPrivate);
    const char* value = static_cast<const char*>(attribute.pValue);
    const size_t length = value == nullptr ? 0 : attribute.ulValueLen;
    switch (attribute.type) {
    case CKA_LABEL:
        if ((object.kind == Pkcs11Object::Certificate || object.kind == Pkcs11Object::FileStorage || rsaKey) &&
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
        if (object.kind == Pkcs11Object::Certificate || rsaKey)
            return StoreCryptokiAndLabel(object, pair, reinterpret_cast<const uint8_t*>(value == nullptr ? "" : value),
                                         length, nullptr, 0);
        LogPkcs11(2, "Pkcs11Provider::C_CreateObject(): atribut CKA_ID je prilis dlouhy (nebo jde o nepodporovany typ "
                     "objektu) pro ulozeni na token, bude ulozen pouze do pameti; po znovunacteni karty bude vraceno "
                     "vypoctene ID");
        object.id.assign(value, value + length);
        return CKR_OK;
    case CKA_VALUE: {
        if (length == 0)
            return CKR_ATTRIBUTE_VALUE_INVALID;
        if (object.kind != Pkcs11Object::FileStorage)
            return CKR_ATTRIBUTE_TYPE_INVALID;
        const CK_RV login = loginFromCache();
        if (login != CKR_OK)
            return login;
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
            Core::CardFileStorageRecord* created = nullptr;
            int32_t result = pair.CreateFileStorage(name, 0, 0, reinterpret_cast<const uint8_t*>(value),
                                                    FileStorageLength(length), &created, false);
            if (result != Core::OK || created == nullptr) {
                LogPkcs11(1, "Pkcs11Provider::C_SetAttributeValue():CreateFileStorage(): error %d",
                          static_cast<int>(result));
                rv = CardWriteResult(result);
            } else {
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
                    object.objectId = newId;
                    object.value.assign(value, value + length);
                    // The data file's core object goes with the old data.
                    object.core.reset();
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
