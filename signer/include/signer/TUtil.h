// Small shared routines of the signing module: code-page conversions,
// hexadecimal and decimal texts, object identifiers, the authority's UTC
// time texts, error texts and text helpers. All static.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/com/Variant.h"

class TUtil {
public:
    virtual ~TUtil() = default;

    // Code page 0 (CP_ACP) is UTF-8 here; 1200 is UTF-16 itself.
    static std::u16string MultiByteToWide(const std::string& text, uint32_t codePage);
    static std::string WideToMultiByte(const std::u16string& text, uint32_t codePage);
    // `length` bytes of `text`; -1 takes it up to and including its zero,
    // which then ends the wide text too. Null or unconvertible: empty.
    static std::u16string MultiByteToWide(const char* text, int length, uint32_t codePage);
    static std::u16string StrToWStr(const std::string& text, uint32_t codePage) {
        return MultiByteToWide(text, codePage);
    }
    // UTF-8 text in the ANSI code page (CP_ACP); null gives empty.
    static std::string Utf8ToAnsi(const char* text);

    static std::string BinToHex(const uint8_t* bytes, size_t count, size_t groupSize, const char* separator);
    static std::string BinToHexUpper(const uint8_t* bytes, size_t count, bool spaced);
    static std::string HexToDecimal(const std::string& hex);
    // Dotted text of the contents octets of an OBJECT IDENTIFIER.
    static std::string OidToText(const std::vector<uint32_t>& encoded, const char* separator);

    // "YYYY-MM-DDTHH:MI:SSZ" only.
    static bool UtcTextToSystemTime(const char* text, qelwin::SystemTime& out);
    static bool UtcTextToFileTime(const char* text, uint64_t& fileTime);
    static int ParseDigits(const char* text, int count, uint16_t& value);

    // "0x%08X (%u)" and "- <system text>\n" for the thread's last error.
    static std::string GetLastErrorText();
    // When the thread's last error is set: `message` followed by its text,
    // logged at `level`.
    static void LogLastError(uint32_t level, const char* message);

    // The FILETIME as it is (no time-zone change) in the user's locale: the
    // date (flags 2: long form, else short), a space, the time.
    static std::string FormatFileTimeLocal(uint32_t dateFlags, uint64_t fileTime);
    // The date alone of it (flags 2: long form, else short).
    static std::string FormatDateLocal(uint32_t dateFlags, uint64_t fileTime);
    // Now in local time: the user's short date and the 24-hour time.
    static void LocalNowDateAndTime24(std::string& date, std::string& time);
    // A UTC FILETIME in one of six forms: "YYYYMMDDhhmmss" (0), the short
    // (1) or long (2) date and the time; 3 to 5 the same of the local time.
    static std::string FileTimeText(uint64_t fileTime, int form);

    // VT_ARRAY | VT_UI1 with the bytes from index 0 (none: no array); false
    // when the array cannot be made or filled.
    static bool BytesToVariant(const std::vector<uint8_t>& bytes, qelcom::VARIANT* out);

    static std::string ToUpper(const std::string& text);
    static int CompareNoCase(const std::string& a, const std::string& b);
    static void Trim(std::string& text, const char* set);
    static void TrimLeft(std::string& text, const char* set);
    static void TrimRight(std::string& text, const char* set);
    // Appends the pieces between separators; false (list untouched) for an
    // empty text or separator.
    static bool Split(const std::string& text, const std::string& separator, std::vector<std::string>& out,
                      bool dropTrailingEmpty);
    // The names of a "|"-separated list of files, empty entries skipped.
    static std::vector<std::u16string> SplitNames(const std::u16string& list);
    static bool StartsWith(const std::string& text, const std::string& prefix);
    static bool EndsWith(const std::string& text, const std::string& suffix);
    // Position of the first (or last) occurrence or -1; `end` (may be null)
    // gets the position after it, -1 when none.
    static long FindText(const std::string& text, const char* needle, long* end, bool fromEnd);
    static void RemoveAll(std::string& text, const std::string& part);
    static void ReplaceAll(std::string& text, const std::string& part, const std::string& replacement);
    static void CutThroughFirst(std::string& text, const char* marker);
    static void CutFromLast(std::string& text, const char* marker);
    static bool BytesEqual(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
    static int32_t HexToInt(const std::string& text);
    static size_t HexToBytes(const std::string& hex, std::vector<uint8_t>& out);
    // "YYYYMMDDhhmmss" of a FILETIME, no time-zone change.
    static std::string FileTimeToString(uint64_t fileTime);
    // 0 / 1 / 2 as the module's callers ask (exactly 6.0, 6 or later, 5.1 or later).
    static bool IsOSVersion(int kind);
    static bool IsOSVersion(int kind, uint32_t major, uint32_t minor);
};
