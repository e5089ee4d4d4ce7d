// The values of one signer's time-stamp token as the engine hands them
// out: read from the time-stamp library's token record, each field within
// its own bytes, and turned into the texts of the 18 value kinds.
#pragma once

#include <cstdint>
#include <string>

#include "tti/Tti.h"

struct TTimeStampRecord {
    uint32_t version = 0;
    std::string policy;
    std::string serialNumber; // upper-case hexadecimal
    std::string nonce;        // upper-case hexadecimal
    std::string tsaName;
    std::string hashAlgorithm;
    std::string hash; // upper-case hexadecimal, groups of two bytes
    uint64_t generationTime = 0; // FILETIME, UTC
    std::string signatureHashAlgorithm;
    std::string signatureHash;

    // 0, or 701 when a byte count is larger than its field; a text ends at
    // its zero or with its field.
    static uint32_t FromInfo(const TtiTstInfo& info, TTimeStampRecord& record);
    // The text of one value kind (0 to 17); 30 for any other kind.
    uint32_t Value(int32_t kind, std::string& out) const;
};
