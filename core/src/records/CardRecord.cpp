/*
 * Holds what the card records have in common: ids, label, creation time and auxiliary data. The
 * card type taken from the card at construction steers the rest, such as the label's encoding, how
 * much of it is compared and whether an id may be stored. Setters refuse input that does not fit
 * instead of cutting it.
 */
#include "core/CardRecord.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Card.h"
#include "core/CoreLog.h"
#include "core/ReaderCardPair.h"
#include "core/CoreTextConv.h"
#include "core/DataObjectBytes.h"
#include "platform/FileTime.h"
#include "platform/TextConv.h"

namespace Tarnel {
namespace Core {

uint32_t CardTypeForRecords(const Card* card)
{
    if (card == nullptr)
        return 0;
    const ReaderCardPair* pair = card->GetReaderCardPair();
    return pair != nullptr ? pair->GetCardType() : 0;
}

CardRecord::CardRecord(const Card* card)
{
    ClearCommon();
    common.cardType = CardTypeForRecords(card);
}

void CardRecord::ClearCommon()
{
    // Saved across the memset, because the label and id methods depend on the card type.
    const uint32_t cardType = common.cardType;
    recordNumber = 0;
    std::memset(&common, 0, sizeof(common));
    common.cardType = cardType;
}

uint32_t CardRecord::GetObjectId() const { return ReadUInt32BigEndian(common.objectId); }
void CardRecord::SetObjectId(uint32_t id) { WriteUInt32BigEndian(common.objectId, id); }
uint32_t CardRecord::GetContainerId() const { return ReadUInt32BigEndian(common.containerId); }
void CardRecord::SetContainerId(uint32_t id) { WriteUInt32BigEndian(common.containerId, id); }

void CardRecord::SetCreationTimeNow()
{
    const std::string now = FormatTimestamp(true);
    std::snprintf(common.creationTime, sizeof(common.creationTime), "%s", now.c_str());
}

bool CardRecord::SetLabel(const char* text)
{
    if (text == nullptr)
        return false;
    return SetLabelBytes(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// The text may be up to LabelLimit() bytes long without its terminator. Length 0 with null bytes
// is valid and empties the label.
bool CardRecord::SetLabelBytes(const uint8_t* bytes, size_t length)
{
    if ((bytes == nullptr && length != 0) || length > LabelLimit())
        return false;
    if (length != 0)
        std::memcpy(common.label, bytes, length);
    common.label[length] = '\0';
    return true;
}

size_t CardRecord::GetCryptokiId(uint8_t (&buffer)[32]) const
{
    // Type 1 has no such id. A stored length above the array size also gives 0, so the copy stays
    // within both buffers.
    if (common.cardType == 1 || common.auxDataLength > sizeof(common.auxData))
        return 0;
    std::memcpy(buffer, common.auxData, common.auxDataLength);
    return common.auxDataLength;
}

bool CardRecord::SetCryptokiId(const uint8_t* id, size_t length)
{
    // On type 1 an empty id is still accepted, so clearing works for all card types.
    if ((id == nullptr && length != 0) || length > sizeof(common.auxData) || (common.cardType == 1 && length != 0))
        return false;
    std::memset(common.auxData, 0, sizeof(common.auxData));
    if (length != 0)
        std::memcpy(common.auxData, id, length);
    common.auxDataLength = static_cast<uint32_t>(length);
    return true;
}

size_t CardRecord::GetLabelText(char (&buffer)[81]) const
{
    // Copies the full 81 bytes and sets the last one to zero, so strlen stops even if the label
    // has no terminator.
    std::memcpy(buffer, common.label, sizeof(buffer));
    buffer[80] = '\0';
    return std::strlen(buffer);
}

std::wstring CardRecord::GetLabel() const
{
    // Types 2 to 4 hold UTF-8, the others ANSI text. strnlen ends at 80 bytes when there is no
    // terminator.
    if (common.cardType == 2 || common.cardType == 3 || common.cardType == 4) {
        const std::string text(common.label, strnlen(common.label, 80));
        return qelwin::Utf8ToWideLossy(text);
    }
    // Starcos 3.0: records with flags read the text area, which stays empty.
    const char* source = common.flags != 0 ? common.textArea : common.label;
    const size_t limit = common.flags != 0 ? sizeof(common.textArea) : 80;
    return AnsiToWide(std::string(source, strnlen(source, limit)).c_str());
}

bool CardRecord::CommonEquals(const CardRecord& other) const
{
    const CardRecordCommon& a = common;
    const CardRecordCommon& b = other.common;
    // Compares the raw bytes, including those after the terminator: 40 for type 1, otherwise 80.
    const size_t labelBytes = a.cardType == 1 ? 40 : 80;
    if (std::memcmp(a.label, b.label, labelBytes) != 0)
        return false;
    if (std::memcmp(a.objectId, b.objectId, 4) != 0 || a.flags != b.flags ||
        std::memcmp(a.creationTime, b.creationTime, 14) != 0 || a.accessClass != b.accessClass ||
        std::memcmp(a.containerId, b.containerId, 4) != 0 || a.auxDataLength != b.auxDataLength)
        return false;
    // Capped at the array size, so a damaged length cannot make memcmp read past it.
    const size_t aux = a.auxDataLength <= sizeof(a.auxData) ? a.auxDataLength : sizeof(a.auxData);
    return std::memcmp(a.auxData, b.auxData, aux) == 0;
}

bool IsReservedObjectId(uint32_t objectId)
{
    return objectId == 0x100 || objectId == 0x101 || objectId == 0x102;
}

int FormatLabel(char (&buffer)[81], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // vsnprintf returns the length the full text would need: 80 still fits with its terminator, 81
    // empties the buffer and gives -1.
    if (written < 0 || written > 80) {
        buffer[0] = '\0';
        return -1;
    }
    return written;
}

namespace CardTimestamp {
// Reads day, month, year and time in that order: 31122024235959 is 31 December 2024, 23:59:59.
// Null or short text makes substr or stoi throw, which the caller has to expect.
int64_t ToTicks(const char* text)
{
    const std::string t = text != nullptr ? std::string(text) : std::string();
    const int day = std::stoi(t.substr(0, 2));
    const int month = std::stoi(t.substr(2, 2));
    const int year = std::stoi(t.substr(4, 4));
    const int hour = std::stoi(t.substr(8, 2));
    const int minute = std::stoi(t.substr(10, 2));
    const int second = std::stoi(t.substr(12, 2));
    const int64_t days = qelwin::DaysFromCivil(year, month, day);
    const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    // One tick is 100 nanoseconds, so a day of 86400 seconds is 864000000000 ticks.
    return seconds * 10000000LL;
}
} // namespace CardTimestamp

} // namespace Core
} // namespace Tarnel
