// Public keys read back from the card's public-key files, and removal of a
// key-pair directory.
//
// A public-key file holds, depending on the key:
//   RSA:            81 82 m1 m2 <modulus> 82 82 e1 e2 <exponent>
//   elliptic curve: 86 L <point>            (3.7)
//   3.5 eSign key generated on the card: the card's signed key-export
//                   template (A8 ...).
// The lengths inside must be the ones the key's record holds.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/CoreExceptions.h"
#include "common/CoreResult.h"
#include "core/CardPublicKey.h"
#include "core/CoreLog.h"
#include "core/PublicKeyDataObject.h"
#include "core/PublicKeyExportDataObject.h"
#include "core/StarcosCard.h"
#include "platform/WinError.h"
#include "base/LogHex.h"

namespace Tarnel {
namespace Core {

namespace {

// Tested only for the 3.5 eSign profile, where a set bit means the file is read as plain RSA
// fields and not as an export template.
constexpr uint32_t kFlagImported = 0x04;
constexpr uint32_t kFlagEsign = 0x80;
// Looked at only on a 3.7 card; with any other profile a record carrying this bit is still parsed
// as RSA.
constexpr uint32_t kFlagEllipticCurve = 0x200;

// High byte first, so 01 00 gives 256. The caller must make sure that two bytes can be read.
uint32_t BigEndian16(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 8) | bytes[1];
}

// 81 82 m1 m2 modulus 82 82 e1 e2 exponent, with the record's lengths.
std::unique_ptr<CardPublicKey> ParseRsaFile(const uint8_t* file, uint32_t length, const CardPublicKeyRecord& record)
{
    // The expected lengths come from the record, and the file has to agree with them. The 8 covers
    // the two four-byte headers: a 256-byte modulus with a 3-byte exponent needs at least 267
    // bytes. Extra bytes at the end are ignored.
    const uint32_t modulusLength = record.keyLength;
    const uint32_t exponentLength = record.exponentLength;
    if (modulusLength == 0 || exponentLength == 0 || length < modulusLength + exponentLength + 8)
        return nullptr;
    if (file[0] != 0x81 || file[1] != 0x82 || BigEndian16(file + 2) != modulusLength)
        return nullptr;
    // Reached only after the modulus length has matched, so this offset is where the second header
    // must start: 260 for a 256-byte modulus, with the exponent itself at 264.
    const uint8_t* exponentHeader = file + 4 + modulusLength;
    if (exponentHeader[0] != 0x82 || exponentHeader[1] != 0x82 || BigEndian16(exponentHeader + 2) != exponentLength)
        return nullptr;
    return std::make_unique<CardPublicKeyRSA>(file + 4, modulusLength, exponentHeader + 4, exponentLength);
}

// 86 L point, L being the record's key length; the curve comes from the record.
std::unique_ptr<CardPublicKey> ParseEccFile(const uint8_t* file, uint32_t length, const CardPublicKeyRecord& record)
{
    // L is a single byte, and values above 0x7F would not be a short-form length. A 65-byte point
    // needs 67 bytes, starting 86 41.
    if (record.keyLength == 0 || record.keyLength > 0x7F || length < 2 + record.keyLength)
        return nullptr;
    if (file[0] != 0x86 || file[1] != record.keyLength)
        return nullptr;
    return std::make_unique<CardPublicKeyECC>(record.curveId, file + 2, record.keyLength);
}

} // namespace

// Reads the key's file from an already open card, checks it against the record and stores the
// parsed key in record->publicKey. The caller does the opening and closing, as GetCardPublicKey
// does.
int32_t StarcosCard::ExportCardPublicKey(CardPublicKeyRecord* record, int mode)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::ExportCardPublicKey(0x%X, %d)", ClassName(), Hex(record), mode);
    // Decides three things below: how the file path is built, how large the read buffer is and
    // which error a failed read gives.
    const bool oldProfile = cardType_ == CardTypeStarcos30 || cardType_ == CardTypeStarcos35;
    int32_t result = OK;
    int32_t read = 0;
    if (!IsOpen()) {
        result = ERR_CARD_NOT_OPEN;
    } else if (record == nullptr) {
        result = ERR_INVALID_PARAMETER;
    } else if (cardType_ == CardTypeStarcos37 && (record->common.flags & kFlagEsign)) {
        result = Authenticate();
    }
    if (result == OK) {
        // From here on a failure leaves the record without a key, and pointers handed out earlier
        // are no longer valid. Errors found above this point leave the cached key alone.
        record->publicKey.reset();
        if (oldProfile) {
            // The directory is the second pair of bytes in dataPath: 12 34 there selects
            // 3F00/3F20/1234/0E01.
            const uint32_t dir = BigEndian16(record->dataPath + 2);
            const uint32_t path[] = {0x3F00, 0x3F20, dir, 0x0E01};
            result = SelectPath(path, 4, mode);
        } else {
            uint32_t path[8];
            // Passed in as the capacity of path, and used afterwards as the number of entries
            // filled.
            uint32_t count = 8;
            result = getKeyPath(record, path, &count);
            if (result == OK)
                result = SelectPath(path, count, mode);
        }
    }
    std::vector<uint8_t> file;
    if (result == OK) {
        // 272 bytes leave 264 for modulus and exponent together once the 8 header bytes are
        // counted.
        file.resize(oldProfile ? 272 : 700);
        int32_t length = static_cast<int32_t>(file.size());
        // The return value is a status, zero for success; the byte count comes back through
        // length.
        read = wsc_->ReadBinaryFile(file.data(), &length);
        if (read != 0) {
            Wsc::CoreLogResult(read, "Wsc::ReadBinaryFile()");
            result = oldProfile || read == qelwin::ERROR_INSUFFICIENT_BUFFER ? ERR_CARD_DATA_INVALID
                                                                             : ERR_SCARD_FCE_FAILED;
        } else {
            // Cut to the bytes really read, so that the parsers check their lengths against the
            // file and not against the zero-filled buffer.
            file.resize(static_cast<size_t>(length));
        }
    }
    if (result == OK) {
        std::unique_ptr<CardPublicKey> key;
        const uint32_t length = static_cast<uint32_t>(file.size());
        if (cardType_ == CardTypeStarcos35eSIGN && !(record->common.flags & kFlagImported)) {
            // A template that cannot be decoded, holds no RSA key or has other lengths than the
            // record leaves key empty, which becomes ERR_CARD_DATA_INVALID below.
            try {
                PublicKeyExportDataObject exported;
                exported.Decode(file.data(), length);
                const auto* rsa = dynamic_cast<const RSAPublicKeyDataObject*>(exported.GetPublicKey());
                if (rsa != nullptr && rsa->GetModulus().size() == record->keyLength &&
                    rsa->GetExponent().size() == record->exponentLength)
                    key = std::make_unique<CardPublicKeyRSA>(
                        rsa->GetModulus().data(), static_cast<uint32_t>(rsa->GetModulus().size()),
                        rsa->GetExponent().data(), static_cast<uint32_t>(rsa->GetExponent().size()));
            } catch (const TarnelCoreException& e) {
                CoreLogError(GetCoreLogTarget(),
                             "%s::ExportCardPublicKey() : TarnelCoreException caught (Error number: %d, Error "
                             "description: %ls, Error message: %ls)",
                             ClassName(), e.GetErrorNumber(), e.GetErrorDescription().c_str(),
                             e.GetErrorMessage().c_str());
            }
        } else if (cardType_ == CardTypeStarcos37 && (record->common.flags & kFlagEllipticCurve)) {
            key = ParseEccFile(file.data(), length, *record);
        } else {
            key = ParseRsaFile(file.data(), length, *record);
        }
        if (key)
            record->publicKey = std::move(key);
        else
            result = ERR_CARD_DATA_INVALID;
    }
    if (read != 0)
        StoreLastError(read);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ExportCardPublicKey() => %d", ClassName(),
                   result);
    return result;
}

// The record owns the returned key, so the pointer lasts only until the next export for that
// record. Every failure is reported as nullptr; the reason is found only in the log.
CardPublicKey* StarcosCard::GetCardPublicKey(CardPublicKeyRecord* record, bool refresh)
{
    if (record == nullptr)
        return nullptr;
    if (record->publicKey && !refresh)
        return record->publicKey.get();
    if (Open() != OK)
        return nullptr;
    // The export refuses to run on a closed card, hence the Open before it; Close balances that on
    // success and failure alike.
    const int32_t result = ExportCardPublicKey(record, 0);
    Close();
    return result == OK ? record->publicKey.get() : nullptr;
}

// Selects the parent directory of the key pairs, then deletes the child with the given id. The
// card must already be open.
int32_t StarcosCard::DeleteKeyPairDf(uint32_t directoryId)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::DeleteKeyPairDf(0x%X)", ClassName(), directoryId);
    int32_t result = OK;
    int32_t command = 0;
    if (openCounter_ <= 0) {
        result = ERR_CARD_NOT_OPEN;
    } else if (cardType_ == CardTypeStarcos30 || cardType_ == CardTypeStarcos35) {
        uint8_t answer[8];
        int32_t answerLength = sizeof(answer);
        command = wsc_->SelectFile(0x3F00, 0x00, 0x0C, answer, &answerLength);
        const char* label = "Wsc::SelectFile(MF)";
        if (command == 0) {
            // The first select received this variable by pointer and may have changed it, so the
            // capacity is set again.
            answerLength = sizeof(answer);
            command = wsc_->SelectFile(0x3F20, 0x01, 0x0C, answer, &answerLength);
            label = "Wsc::SelectFile(FsData)";
        }
        if (command != 0) {
            Wsc::CoreLogResult(command, label);
            result = RefusalResult(command);
        }
    } else {
        // Here command stays 0, so a failed selection is passed on through result alone and is
        // neither logged nor stored as last error in this method.
        const uint32_t path[] = {0x3F00, 0x3F50, 0x3F20};
        result = SelectDfPath(path, 3, 0);
    }
    if (result == OK) {
        // The command carries an id but no path, so it must not run unless the parent selection
        // succeeded.
        command = wsc_->DeleteFile(0x38, static_cast<uint16_t>(directoryId));
        if (command != 0) {
            Wsc::CoreLogResult(command, "Wsc::DeleteFile(DF key pair)");
            result = RefusalResult(command);
        }
    }
    if (command != 0)
        StoreLastError(command);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::DeleteKeyPairDf() => %d", ClassName(),
                   result);
    return result;
}

} // namespace Core
} // namespace Tarnel
