// The records of the PIN files of the Starcos profiles (PIN information,
// PIN operation status, PIN policy, PIN history) and the PUK state in the
// card's password file: pure byte functions. Results are core result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CardInfo.h"
#include "core/PinHistoryEntry.h"

namespace Tarnel {
namespace Core {

class PinStateRecords {
public:
    // The single value byte of a PIN-file record [tag][length][value]; 117
    // for a record that is too short or carries no value.
    static int32_t ValueByte(const uint8_t* data, size_t length, uint8_t* value);
    // [record][01][value], the form every PIN-file record is written in.
    static std::vector<uint8_t> ByteRecord(uint8_t recordNumber, uint8_t value);

    // 3.7 PIN-information record 5: seven packed BCD bytes of DDMMYYYYhhmmss.
    static int32_t ParseLastPinChange(const uint8_t* data, size_t length, char (&text)[15]);
    static std::vector<uint8_t> LastPinChangeRecord(const std::string& digits);

    // 3.7 policy record `item` (1 PIN, 2 PUK): tag = item, length 8.
    static int32_t ParsePolicy(const uint8_t* data, size_t length, uint8_t item, PinPolicy* policy);

    // The PUK's record of the password file: tries from the element 96,
    // deactivation from 91. 117 for a record without a usable 96 element or
    // a malformed one.
    static int32_t ParsePukState(const uint8_t* data, size_t length, uint8_t* triesLeft, bool* deactivated);

    // The time of the last PIN change in 100-ns units since 1970 (UTC). False
    // for a text that gives no valid date; callers count that as long ago.
    static bool LastPinChangeTicks(const char* text, int64_t* ticks);

    // PIN-history record 01 n value; 117 for a record shorter than its length.
    static int32_t ParsePinHistory(const uint8_t* data, size_t length, uint8_t recordNumber, PinHistoryEntry* entry);
    static std::vector<uint8_t> PinHistoryRecord(const PinHistoryEntry& entry);

    // The character classes of a code (0x01 digits, 0x02 upper case, 0x04
    // lower case, 0x08 other printable, 0x10 anything else).
    static uint8_t CharacterClasses(const uint8_t* code, size_t length);
    // Whether the code keeps the policy's character classes (bit 0 of flags).
    static bool ClassesAllowed(const PinPolicy& policy, const uint8_t* code, size_t length);

    // The combined eSign PIN: 0 while an unblock is pending, else the
    // smallest count of the references in use (2 on 3.7, 3 on 3.5 eSign).
    static void CombineEsignPinState(CardInfo* info, int references);
};

} // namespace Core
} // namespace Tarnel
