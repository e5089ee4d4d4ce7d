#include "core/PinStateRecords.h"

#include <cctype>
#include <cstring>

#include "common/CoreResult.h"
#include "core/CoreLog.h"
#include "core/DataObjectBytes.h"
#include "core/RecordFormat.h"
#include "platform/FileTime.h"

namespace Tarnel {
namespace Core {

namespace {

int Digits(const char* text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// One simple BER-TLV element: one tag byte, a definite length of at most
// two length bytes. False when it does not fit the data.
bool NextElement(const uint8_t* data, size_t length, size_t* position, uint8_t* tag, const uint8_t** value,
                 size_t* size)
{
    size_t p = *position;
    if (p + 2 > length)
        return false;
    *tag = data[p++];
    if ((*tag & 0x1F) == 0x1F)
        return false; // multi-byte tags do not occur in these records
    size_t n = data[p++];
    if (n == 0x81) {
        if (p + 1 > length)
            return false;
        n = data[p++];
    } else if (n == 0x82) {
        if (p + 2 > length)
            return false;
        n = (static_cast<size_t>(data[p]) << 8) | data[p + 1];
        p += 2;
    } else if (n > 0x7F) {
        return false;
    }
    if (p + n > length)
        return false;
    *value = data + p;
    *size = n;
    *position = p + n;
    return true;
}

} // namespace

int32_t PinStateRecords::ValueByte(const uint8_t* data, size_t length, uint8_t* value)
{
    if (RecordFormat::CheckRecord(data, length) != OK || data[1] < 1)
        return ERR_CARD_DATA_INVALID;
    *value = data[2];
    return OK;
}

std::vector<uint8_t> PinStateRecords::ByteRecord(uint8_t recordNumber, uint8_t value)
{
    return {recordNumber, 0x01, value};
}

int32_t PinStateRecords::ParseLastPinChange(const uint8_t* data, size_t length, char (&text)[15])
{
    if (RecordFormat::CheckRecord(data, length) != OK || data[1] != 7)
        return ERR_CARD_DATA_INVALID;
    const std::string digits = BcdToDigits(data + 2, 7);
    std::memset(text, 0, sizeof(text));
    std::memcpy(text, digits.data(), digits.size() < 14 ? digits.size() : 14);
    return OK;
}

std::vector<uint8_t> PinStateRecords::LastPinChangeRecord(const std::string& digits)
{
    std::vector<uint8_t> packed = PackBcdDigits(digits.substr(0, 14));
    packed.resize(7, 0);
    std::vector<uint8_t> record(9);
    record[0] = 0x05;
    record[1] = 0x07;
    std::memcpy(record.data() + 2, packed.data(), 7);
    return record;
}

int32_t PinStateRecords::ParsePolicy(const uint8_t* data, size_t length, uint8_t item, PinPolicy* policy)
{
    if (RecordFormat::CheckRecord(data, length) != OK || data[0] != item || data[1] != 8)
        return ERR_CARD_DATA_INVALID;
    const uint8_t* v = data + 2;
    policy->minLength = v[0];
    policy->maxLength = v[1];
    policy->flags = v[2];
    policy->allowedClasses = v[3];
    policy->requiredClasses = v[4];
    policy->validityDays = static_cast<uint16_t>((v[5] << 8) | v[6]);
    policy->historyLength = v[7];
    return OK;
}

int32_t PinStateRecords::ParsePukState(const uint8_t* data, size_t length, uint8_t* triesLeft, bool* deactivated)
{
    if (data == nullptr)
        return ERR_CARD_DATA_INVALID;
    bool haveTries = false;
    bool haveState = false;
    uint8_t tries = 0;
    uint16_t state = 1;
    size_t position = 0;
    while (position < length) {
        uint8_t tag = 0;
        const uint8_t* value = nullptr;
        size_t size = 0;
        if (!NextElement(data, length, &position, &tag, &value, &size))
            return ERR_CARD_DATA_INVALID;
        if (tag == 0x96 && !haveTries) {
            if (size < 2)
                return ERR_CARD_DATA_INVALID;
            tries = value[0];
            haveTries = true;
        } else if (tag == 0x91 && !haveState) {
            if (size != 2)
                return ERR_CARD_DATA_INVALID;
            state = static_cast<uint16_t>((value[0] << 8) | value[1]);
            haveState = true;
        }
    }
    if (!haveTries)
        return ERR_CARD_DATA_INVALID;
    *deactivated = haveState && state == 0;
    *triesLeft = *deactivated ? 0 : tries;
    return OK;
}

bool PinStateRecords::LastPinChangeTicks(const char* text, int64_t* ticks)
{
    if (text == nullptr)
        return false;
    for (int i = 0; i < 14; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    const int day = Digits(text, 2);
    const int month = Digits(text + 2, 2);
    const int year = Digits(text + 4, 4);
    const int hour = Digits(text + 8, 2);
    const int minute = Digits(text + 10, 2);
    const int second = Digits(text + 12, 2);
    if (year < 1970 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return false;
    if (day > qelwin::DaysInMonth(year, month))
        return false;
    const int64_t days = qelwin::DaysFromCivil(year, month, day);
    *ticks = (days * 86400 + hour * 3600 + minute * 60 + second) * 10000000LL;
    return true;
}

int32_t PinStateRecords::ParsePinHistory(const uint8_t* data, size_t length, uint8_t recordNumber,
                                         PinHistoryEntry* entry)
{
    if (RecordFormat::CheckRecord(data, length) != OK)
        return ERR_CARD_DATA_INVALID;
    *entry = PinHistoryEntry{};
    entry->recordNumber = recordNumber;
    if (data[1] <= 32) {
        entry->length = data[1];
        std::memcpy(entry->value, data + 2, data[1]);
    }
    return OK;
}

std::vector<uint8_t> PinStateRecords::PinHistoryRecord(const PinHistoryEntry& entry)
{
    const uint32_t n = entry.length <= 32 ? entry.length : 32;
    std::vector<uint8_t> record(2 + n);
    record[0] = 0x01;
    record[1] = static_cast<uint8_t>(n);
    if (n != 0)
        std::memcpy(record.data() + 2, entry.value, n);
    return record;
}

uint8_t PinStateRecords::CharacterClasses(const uint8_t* code, size_t length)
{
    uint8_t classes = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = code[i];
        if (c >= '0' && c <= '9')
            classes |= 0x01;
        else if (c >= 'A' && c <= 'Z')
            classes |= 0x02;
        else if (c >= 'a' && c <= 'z')
            classes |= 0x04;
        else if (c >= 32 && c <= 126)
            classes |= 0x08;
        else
            classes |= 0x10;
    }
    return classes;
}

bool PinStateRecords::ClassesAllowed(const PinPolicy& policy, const uint8_t* code, size_t length)
{
    if (!(policy.flags & 0x01))
        return true;
    const uint8_t classes = CharacterClasses(code, length);
    return (classes & ~policy.allowedClasses) == 0 && (classes & policy.requiredClasses) == policy.requiredClasses;
}

void PinStateRecords::CombineEsignPinState(CardInfo* info, int references)
{
    uint8_t count = 0;
    if (!info->pinOperationPending[3]) {
        count = info->esignRefTriesLeft[0];
        for (int i = 1; i < references && i < 3; ++i) {
            if (info->esignRefTriesLeft[i] < count)
                count = info->esignRefTriesLeft[i];
        }
    }
    info->authCodeTriesLeft[1] = count;
    info->authCodeBlocked[1] = count == 0 ? 1 : 0;
}

} // namespace Core
} // namespace Tarnel
