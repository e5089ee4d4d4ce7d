// Deciphering a cryptogram with a key on the card (PKCS#1 v1.5, OAEP and,
// on 3.7, EC) and telling whether a key accepts OAEP. Plaintext bytes never
// reach the log.
#include <cstdint>
#include <vector>

#include "common/CoreResult.h"
#include "core/CoreLog.h"
#include "core/Reader.h"
#include "core/ReaderCardPair.h"
#include "core/SecureMessagingWsc.h"
#include "core/StarcosCard.h"
#include "core/Wsc.h"
#include "base/LogHex.h"

namespace Tarnel {
namespace Core {

namespace {

constexpr uint32_t kFlagEsign = 0x80;
constexpr uint32_t kFlagEcc = 0x200;

bool SignatureOnly(const CardPrivateKeyRecord* key)
{
    return (key->common.flags & 0x50) == 0x50;
}

// One TLV element of the key descriptions: a one-byte tag and a BER length
// (short form, 81 or 82). False when the element runs past the end.
bool NextTlv(const std::vector<uint8_t>& data, size_t* offset, size_t end, uint8_t* tag, size_t* valueOffset,
             size_t* valueLength)
{
    size_t at = *offset;
    if (at + 2 > end)
        return false;
    *tag = data[at++];
    size_t length = data[at++];
    if (length == 0x81 || length == 0x82) {
        const size_t bytes = length == 0x81 ? 1 : 2;
        if (at + bytes > end)
            return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i)
            length = (length << 8) | data[at++];
    } else if (length > 0x80) {
        return false;
    }
    if (length > end - at)
        return false;
    *valueOffset = at;
    *valueLength = length;
    *offset = at + length;
    return true;
}

// The algorithm identifiers (89) of the confidentiality templates (B8) in
// the first key description (7B) of an EF_KEYD record. False: not TLV.
bool CollectDecipherAlgorithms(const std::vector<uint8_t>& record, std::vector<std::vector<uint8_t>>* found)
{
    size_t offset = 0;
    uint8_t tag = 0;
    size_t value = 0;
    size_t length = 0;
    while (offset < record.size()) {
        if (!NextTlv(record, &offset, record.size(), &tag, &value, &length))
            return false;
        if (tag != 0x7B)
            continue;
        size_t inner = value;
        const size_t innerEnd = value + length;
        while (inner < innerEnd) {
            uint8_t innerTag = 0;
            size_t templateValue = 0;
            size_t templateLength = 0;
            if (!NextTlv(record, &inner, innerEnd, &innerTag, &templateValue, &templateLength))
                return false;
            if (innerTag != 0xB8)
                continue;
            // The template must hold exactly one element, the identifier.
            size_t element = templateValue;
            uint8_t elementTag = 0;
            size_t idValue = 0;
            size_t idLength = 0;
            if (!NextTlv(record, &element, templateValue + templateLength, &elementTag, &idValue, &idLength))
                return false;
            if (element != templateValue + templateLength) {
                CoreLogWarning(GetCoreLogTarget(), "Expected a single TLV in data at index %zu, received multiple",
                               static_cast<size_t>(2));
                continue;
            }
            if (elementTag == 0x89)
                found->emplace_back(record.begin() + static_cast<long>(idValue),
                                    record.begin() + static_cast<long>(idValue + idLength));
        }
        return true;
    }
    return true;
}

} // namespace

int32_t StarcosCard::Decrypt(CardPrivateKeyRecord* key, const uint8_t* cryptogram, uint32_t cryptogramLength,
                             uint8_t* output, uint32_t* outputLength, uint32_t scheme)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::Decrypt(0x%X, 0x%X, %d, 0x%X, 0x%X, %d)", ClassName(), Hex(key),
                Hex(cryptogram), static_cast<int>(cryptogramLength), Hex(output), Hex(outputLength),
                static_cast<int>(scheme));
    const bool esignProfile = cardType_ == CardTypeStarcos35eSIGN || cardType_ == CardTypeStarcos37;
    int32_t result = OK;
    if (key == nullptr || cryptogram == nullptr || output == nullptr || outputLength == nullptr) {
        result = ERR_INVALID_PARAMETER;
    } else if (SignatureOnly(key) || (esignProfile && (key->common.flags & kFlagEsign))) {
        result = ERR_OPERATION_NOT_ALLOWED;
    } else if (cryptogramLength > (cardType_ == CardTypeStarcos37 ? 512u : 256u)) {
        result = ERR_WRONG_INPUT_DATA_LENGTH;
    } else if (!esignProfile) {
        if (scheme != 0)
            result = ERR_INVALID_PARAMETER;
        else if (!IsOpen())
            result = ERR_CARD_NOT_OPEN;
    } else if (!IsOpen()) {
        result = ERR_CARD_NOT_OPEN;
    } else if (cardType_ == CardTypeStarcos35eSIGN) {
        if (scheme > 1)
            result = ERR_INVALID_PARAMETER;
    } else {
        const bool ecc = (key->common.flags & kFlagEcc) != 0;
        if ((!ecc && scheme > 1) || (ecc && scheme != 2)) {
            CoreLogError(GetCoreLogTarget(), "Unsupported encryption scheme");
            result = ERR_INVALID_PARAMETER;
        }
    }

    if (result == OK)
        result = SelectKeyForUse(key);
    if (result == OK) {
        std::vector<uint8_t> ct{0x84, 0x03, 0x80, 0x01, 0x00};
        if (esignProfile) {
            static const uint8_t algorithms[3][2] = {{0x11, 0x31}, {0x11, 0x32}, {0x32, 0x31}};
            ct.insert(ct.end(), {0x89, 0x02, algorithms[scheme][0], algorithms[scheme][1]});
        }
        if (!CommandOk(wsc_->Mse(0x41, 0xB8, ct.data(), static_cast<uint32_t>(ct.size())), "Wsc::Mse()"))
            result = ERR_SCARD_FCE_FAILED;
    }
    if (result == OK) {
        const Reader* reader = pair_ != nullptr ? pair_->GetReader() : nullptr;
        const bool chained = cardType_ == CardTypeStarcos30 || (reader != nullptr && reader->IsIngenicoReader());
        const uint32_t mode = cardType_ == CardTypeStarcos37 ? scheme : 0;
        if (chained && cardType_ == CardTypeStarcos37) {
            if (auto* secured = dynamic_cast<SecureMessagingWscBase*>(wsc_.get()))
                secured->DropSession();
        }
        int32_t length = static_cast<int32_t>(*outputLength > 0x7FFFFFFFu ? 0x7FFFFFFFu : *outputLength);
        const int32_t command = chained
                                    ? wsc_->Decipher(cryptogram, cryptogramLength, output, &length, mode)
                                    : wsc_->DecipherCmdExtendedLcLe(cryptogram, cryptogramLength, output, &length,
                                                                    mode);
        if (!CommandOk(command, "Wsc::Decipher()"))
            result = ERR_SCARD_FCE_FAILED;
        if (length >= 0)
            *outputLength = static_cast<uint32_t>(length);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::Decrypt() => %d", ClassName(), result);
    return result;
}

int32_t StarcosCard::KeySupportsOAEPDecryption(CardPrivateKeyRecord* key)
{
    if (cardType_ == CardTypeStarcos30 || cardType_ == CardTypeStarcos35)
        return ERR_OPERATION_NOT_ALLOWED;
    CoreLogInfo(GetCoreLogTarget(), "%s::KeySupportsOAEPDecryption(0x%X)", ClassName(), Hex(key));
    if (cardType_ == CardTypeStarcos37) {
        if (key == nullptr) {
            CoreLogError(GetCoreLogTarget(), "privateKeyRecord = NULL");
            return ERR_INVALID_PARAMETER;
        }
        if ((key->common.flags & kFlagEsign) || SignatureOnly(key)) {
            CoreLogInfo(GetCoreLogTarget(), "Key doesn't support OAEP");
            return ERR_OPERATION_NOT_ALLOWED;
        }
        CoreLogInfo(GetCoreLogTarget(), "Key supports OAEP");
        return OK;
    }
    if (key == nullptr) {
        CoreLogError(GetCoreLogTarget(), "NULL key, invalid parameter");
        return ERR_INVALID_PARAMETER;
    }
    if (!IsOpen()) {
        CoreLogError(GetCoreLogTarget(), "Card is not opened");
        return ERR_CARD_NOT_OPEN;
    }
    return EsignOaepFromKeyDescription(key);
}

// 3.5 eSign: the key's EF_KEYD record 2 lists the algorithms of its
// confidentiality templates; OAEP is 11 32.
int32_t StarcosCard::EsignOaepFromKeyDescription(CardPrivateKeyRecord* key)
{
    uint32_t path[8];
    uint32_t count = 8;
    int32_t result = getKeyPath(key, path, &count);
    if (result != OK) {
        CoreLogError(GetCoreLogTarget(), "getKeyPath failed with error %d", result);
        return result;
    }
    path[count - 1] = 0x0013;
    result = SelectPath(path, count, 0);
    if (result != OK) {
        CoreLogError(GetCoreLogTarget(), "error while selecting EF_KEYD: %d", result);
        return result;
    }
    std::vector<uint8_t> record(258);
    int32_t length = static_cast<int32_t>(record.size());
    const int32_t command = wsc_->ReadRecord(2, 0x00, record.data(), &length);
    if (!CommandOk(command, "ReadRecord"))
        return ERR_SCARD_FCE_FAILED;
    record.resize(static_cast<size_t>(length < 0 ? 0 : length));
    std::vector<std::vector<uint8_t>> algorithms;
    if (!CollectDecipherAlgorithms(record, &algorithms)) {
        CoreLogError(GetCoreLogTarget(), "Error parsing TLV: %s", "element runs past the end of the data");
        return ERR_CARD_DATA_INVALID;
    }
    for (const auto& algorithm : algorithms) {
        if (algorithm.size() == 2 && algorithm[0] == 0x11 && algorithm[1] == 0x32) {
            CoreLogInfo(GetCoreLogTarget(), "Key supports OAEP");
            return OK;
        }
    }
    CoreLogInfo(GetCoreLogTarget(), "Key doesn't support OAEP");
    return ERR_OPERATION_NOT_ALLOWED;
}

} // namespace Core
} // namespace Tarnel
