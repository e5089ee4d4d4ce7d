// The part that every metadata record of the card objects shares: the
// record number and the common block decoded from the record's header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarnel {
namespace Core {

class Card;

struct CardRecordCommon {
    char label[81];          // up to 80 characters (40 on card type 1) and a terminator
    uint8_t objectId[4];     // big-endian as on the card
    uint32_t flags;
    char creationTime[15];   // DDMMYYYYhhmmss and a terminator
    uint8_t accessClass;
    uint8_t containerId[4];  // big-endian
    uint8_t auxData[32];     // card types 2 to 4
    uint32_t auxDataLength;
    uint32_t cardType;       // decides the label limit and the header variant
    char textArea[120];      // nothing fills it (see GetLabel)
};

class CardRecord {
public:
    uint8_t recordNumber = 0; // 0: not stored on the card
    CardRecordCommon common{};

    uint32_t GetObjectId() const;
    void SetObjectId(uint32_t id);
    uint32_t GetContainerId() const;
    void SetContainerId(uint32_t id);
    // The current local time as DDMMYYYYhhmmss.
    void SetCreationTimeNow();
    // Refused for a null text or one longer than the card type's limit.
    bool SetLabel(const char* text);
    bool SetLabelBytes(const uint8_t* bytes, size_t length);
    // Copies the 81-byte label field into the buffer; returns the label's length.
    size_t GetLabelText(char (&buffer)[81]) const;
    // UTF-8 on card types 2 to 4, the ANSI code page on the others. A Starcos
    // 3.0 record with flags reads its text area, which nothing fills.
    std::wstring GetLabel() const;
    size_t LabelLimit() const { return common.cardType == 1 ? 40 : 80; }
    // The key identifier that a PKCS#11 program gave the object, kept in the
    // record's auxData: at most 32 bytes, none on card type 1 (its records
    // have no room for it, so a non-empty one is refused there).
    size_t GetCryptokiId(uint8_t (&buffer)[32]) const;
    bool SetCryptokiId(const uint8_t* id, size_t length);

protected:
    explicit CardRecord(const Card* card);
    void ClearCommon();
    bool CommonEquals(const CardRecord& other) const;
};

// Card type of the card's reader-card pair; 0 without a card or pair.
uint32_t CardTypeForRecords(const Card* card);

// True for the reserved container ids 0x100, 0x101 and 0x102.
bool IsReservedObjectId(uint32_t objectId);

// Formatted label text of at most 80 characters; -1 when it does not fit or
// cannot be formatted.
int FormatLabel(char (&buffer)[81], const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace CardTimestamp {
// DDMMYYYYhhmmss taken as UTC, as 100-nanosecond units since 1970-01-01.
// Throws std::invalid_argument / std::out_of_range for fields that are no numbers.
int64_t ToTicks(const char* text);
} // namespace CardTimestamp

} // namespace Core
} // namespace Tarnel
