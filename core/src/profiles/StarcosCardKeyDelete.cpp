// Key-pair deletion record by record, removing exactly the card files that
// no remaining record needs, and writing changed key records back.
#include <cstdint>
#include <vector>

#include "common/CoreResult.h"
#include "core/AuditLogRecord.h"
#include "core/CoreLog.h"
#include "core/StarcosCard.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "base/LogHex.h"

namespace Tarnel {
namespace Core {

namespace {

constexpr uint32_t kFlagImported = 0x04;
constexpr uint16_t kPublicKeyFile = 0x0E01;
constexpr uint16_t kPrivateKeyFile = 0x0F01;

// The key-pair directory: the third and fourth byte of the data path.
uint32_t DirectoryOf(const uint8_t* dataPath)
{
    return (static_cast<uint32_t>(dataPath[2]) << 8) | dataPath[3];
}

template <typename T>
void RemoveFromList(List<T>* list, T* record)
{
    const uint32_t id = list->FindIdByRecord(record);
    if (id != 0)
        list->Remove(id);
}

} // namespace

// One key file of a key-pair directory whose other file stays.
int32_t StarcosCard::DeleteKeyFile(uint32_t directoryId, uint16_t fileId, int32_t* lastWscResult)
{
    std::vector<uint32_t> path{0x3F00, 0x3F20, directoryId, fileId};
    if (IsEsign())
        path.insert(path.begin() + 1, 0x3F50);
    const int32_t result = SelectPath(path, 0);
    if (result != OK)
        return result;
    *lastWscResult = wsc_->DeleteFile(0x01, fileId);
    if (*lastWscResult == 0)
        return OK;
    Wsc::CoreLogResult(*lastWscResult,
                       fileId == kPublicKeyFile ? "Wsc::DeleteFile(EF public key)" : "Wsc::DeleteFile(EF private key)");
    StoreLastError(*lastWscResult);
    return RefusalResult(*lastWscResult);
}

int32_t StarcosCard::DeleteKeyPair(CardPrivateKeyRecord* privateKey, CardPublicKeyRecord* publicKey)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::DeleteKeyPair(0x%X, 0x%X)", ClassName(), Hex(privateKey), Hex(publicKey));
    int32_t result = OK;
    int32_t lastWsc = 0;
    List<CardPrivateKeyRecord>* privateKeys = nullptr;
    List<CardPublicKeyRecord>* publicKeys = nullptr;
    if (privateKey == nullptr && publicKey == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if (privateKey != nullptr && publicKey != nullptr && privateKey->GetSetId() != publicKey->GetSetId())
        result = ERR_INVALID_PARAMETER;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    else if ((privateKeys = GetPrivateKeyList(false)) == nullptr || (publicKeys = GetPublicKeyList(false)) == nullptr)
        result = ERR_OPERATION_FAILED;
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();

    // The public record first, so that a pair given whole goes as: public
    // file, public record, then the directory and the private record.
    if (result == OK && publicKey != nullptr) {
        const uint32_t directory = DirectoryOf(publicKey->dataPath);
        const bool esignKey = IsEsignKey(publicKey->common.flags);
        if (FindPrivateKeyOfPublicKey(publicKey) != nullptr) {
            CoreLogInfo(GetCoreLogTarget(), "delete only public key file");
            if (!esignKey)
                result = DeleteKeyFile(directory, kPublicKeyFile, &lastWsc);
        } else if (esignKey) {
            if (cardType_ == CardTypeStarcos35eSIGN)
                result = TerminateEsignKey(static_cast<const CardPublicKeyRecord*>(publicKey));
        } else {
            result = DeleteKeyPairDf(directory);
        }
        if (result == OK)
            result = DeleteMetaDataPublicKey(publicKey, 0);
        if (result == OK)
            RemoveFromList(publicKeys, publicKey);
    }

    if (result == OK && privateKey != nullptr) {
        const uint32_t directory = DirectoryOf(privateKey->dataPath);
        const bool esignKey = IsEsignKey(privateKey->common.flags);
        if (FindPublicKeyOfPrivateKey(privateKey) != nullptr) {
            CoreLogInfo(GetCoreLogTarget(), "delete only private key");
            if (!esignKey)
                result = DeleteKeyFile(directory, kPrivateKeyFile, &lastWsc);
        } else if (esignKey) {
            if (cardType_ == CardTypeStarcos35eSIGN)
                result = TerminateEsignKey(static_cast<const CardPrivateKeyRecord*>(privateKey));
        } else {
            result = DeleteKeyPairDf(directory);
        }
        if (result == OK)
            result = DeleteMetaDataPrivateKey(privateKey, 0);
        if (result == OK && cardType_ == CardTypeStarcos37 && !(privateKey->common.flags & kFlagImported)) {
            AppendAuditLogRecord(AuditLog::CreateKeyDeletionRecord(static_cast<uint16_t>(privateKey->GetObjectId()),
                                                                   static_cast<uint16_t>(privateKey->GetSetId()),
                                                                   FormatTimestamp(true)));
        }
        if (result == OK)
            RemoveFromList(privateKeys, privateKey);
    }

    StoreLastError(lastWsc);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::DeleteKeyPair() => %d", ClassName(), result);
    return result;
}

int32_t StarcosCard::UpdateKeyPairAttr(CardPrivateKeyRecord* privateKey, CardPublicKeyRecord* publicKey)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::UpdateKeyPairAttr(0x%X, 0x%X)", ClassName(), Hex(privateKey),
                Hex(publicKey));
    int32_t result = AttributeUpdateAllowed(privateKey != nullptr || publicKey != nullptr);
    if (result == OK && privateKey != nullptr && RecordsRewritten())
        result = UpdateMetaDataPrivateKey(privateKey, 0);
    if (result == OK && publicKey != nullptr && RecordsRewritten())
        result = UpdateMetaDataPublicKey(publicKey, 0);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::UpdateKeyPairAttr() => %d", ClassName(),
                   result);
    return result;
}

} // namespace Core
} // namespace Tarnel
