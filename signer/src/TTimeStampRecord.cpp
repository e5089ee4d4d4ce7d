/*
 * Turns the fixed-size fields of a time-stamp info structure into a record of printable text, and
 * hands those fields out by number. FromInfo replaces the whole record, so the signature hash
 * fields that Value also serves must be set after it, not before. Value changes nothing in the
 * record and formats times, decimal serials and algorithm names on request.
 */
#include "signer/TTimeStampRecord.h"

#include <cstring>

#include "SignerErrors.h"
#include "platform/CryptoApiTypes.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/services/TTimeStamp.h"

namespace {

// A field that fills its array has no terminator, and strnlen keeps the read inside it.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// An OID that maps to no algorithm gives empty text, and Value still succeeds.
std::string HashName(const std::string& oid) {
    const auto algorithm = TCryptoapi::OidToAlgId(oid);
    return algorithm == 0 ? std::string() : TCryptoapi::AlgIdToName(algorithm, qelwin::CRYPT_HASH_ALG_OID_GROUP_ID);
}

} // namespace

uint32_t TTimeStampRecord::FromInfo(const TtiTstInfo& info, TTimeStampRecord& record) {
    // The lengths serve as read counts below, so each must fit its array; an exactly full array is
    // accepted.
    if (info.hashLength > sizeof info.hash || info.serialLength > sizeof info.serial ||
        info.nonceLength > sizeof info.nonce)
        return kErrorParameter;
    // Filled aside and assigned last, so refused input leaves the caller's record unchanged.
    TTimeStampRecord read;
    read.version = info.version;
    read.policy = Text(info.policy, sizeof info.policy);
    read.hashAlgorithm = Text(info.hashAlgorithm, sizeof info.hashAlgorithm);
    // Groups are counted in bytes: 0a 1b 2c becomes "0A1B 2C".
    read.hash = TUtil::ToUpper(TUtil::BinToHex(info.hash, info.hashLength, 2, " "));
    read.serialNumber = TUtil::BinToHexUpper(info.serial, info.serialLength, false);
    read.generationTime = TTimeStamp::ParseGeneralizedTime(Text(info.genTime, sizeof info.genTime));
    read.nonce = TUtil::BinToHexUpper(info.nonce, info.nonceLength, false);
    read.tsaName = TUtil::Utf8ToAnsi(Text(info.tsaName, sizeof info.tsaName).c_str());
    record = read;
    return 0;
}

uint32_t TTimeStampRecord::Value(int32_t kind, std::string& out) const {
    switch (kind) {
    case 0: out = serialNumber.empty() ? std::string() : TUtil::HexToDecimal(serialNumber); break;
    case 1: out = serialNumber; break;
    // Kinds 2 to 7 become forms 0 to 5 of FileTimeText: kind 6 is form 4, local time with the
    // short date.
    case 2: case 3: case 4: case 5: case 6: case 7: out = TUtil::FileTimeText(generationTime, kind - 2); break;
    case 8: out = std::to_string(version); break;
    case 9: out = policy; break;
    case 10: out = nonce; break;
    case 11: out = tsaName; break;
    case 12: out = HashName(hashAlgorithm); break;
    case 13: out = hashAlgorithm; break;
    case 14: out = hash; break;
    case 15: out = HashName(signatureHashAlgorithm); break;
    case 16: out = signatureHashAlgorithm; break;
    case 17: out = signatureHash; break;
    // An unknown kind leaves out as it was.
    default: return kErrorEmpty;
    }
    return 0;
}
