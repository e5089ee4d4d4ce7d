/*
 * Converts text between code pages and UTF-16, writes bytes, OIDs and system errors as text, and
 * reads UTC text in one fixed form. Code page conversions pass through UTF-8 and the platform's
 * wide string, and a failed step gives an empty string, which a caller cannot tell from empty
 * input. The UTC readers report failure by their result instead. Nothing is kept here between
 * calls; the one shared state is the platform's last error.
 */
#include "signer/TUtil.h"

#include <cctype>
#include <cstdio>

#include "platform/FileTime.h"
#include "platform/LastError.h"
#include "platform/TextConv.h"
#include "platform/WindowsVersion.h"
#include "signer/certificates/TBigInt.h"

namespace {

// Code page 0 counts as UTF-8, so 0 and 65001 give the same result in both directions.
uint32_t NarrowCodePage(uint32_t codePage) { return codePage == 0 ? 65001 : codePage; }

} // namespace

std::u16string TUtil::MultiByteToWide(const std::string& text, uint32_t codePage) {
    if (text.empty())
        return {};
    auto utf8 = qelwin::CodePageToUtf8(text, NarrowCodePage(codePage));
    if (!utf8)
        return {};
    auto wide = qelwin::Utf8ToWide(*utf8);
    if (!wide)
        return {};
    return qelwin::WideToUtf16(*wide).value_or(std::u16string());
}

std::string TUtil::WideToMultiByte(const std::u16string& text, uint32_t codePage) {
    if (text.empty())
        return {};
    auto wide = qelwin::Utf16ToWide(text);
    if (!wide)
        return {};
    std::string utf8 = qelwin::WideToUtf8Lossy(*wide);
    // UTF-8 text is finished here, so code page 0 never reaches CodePageName below.
    if (NarrowCodePage(codePage) == 65001)
        return utf8;
    // The suffix is iconv's request to approximate a character the target page lacks instead of
    // failing on it.
    auto converted = qelwin::ConvertEncoding(utf8, "UTF-8", qelwin::CodePageName(codePage) + "//TRANSLIT");
    return converted.value_or(std::string());
}

std::u16string TUtil::MultiByteToWide(const char* text, int length, uint32_t codePage) {
    if (text == nullptr || length < -1)
        return {};
    // A length of -1 takes in the terminator, so "ab" counts three characters. An explicit length
    // takes just that many bytes, and the text then needs no terminator.
    const size_t count = length == -1 ? std::char_traits<char>::length(text) + 1 : static_cast<size_t>(length);
    return MultiByteToWide(std::string(text, count), codePage);
}

std::string TUtil::Utf8ToAnsi(const char* text) {
    if (text == nullptr)
        return {};
    // Target page 0 is UTF-8 here, so the text comes back in UTF-8, or empty when a conversion
    // step fails.
    return WideToMultiByte(MultiByteToWide(std::string(text), 65001), 0);
}

// The separator goes between groups of groupSize bytes, never at the ends: 01 02 03 in groups of 2
// with a space gives "0102 03". A null separator or a group size of 0 gives unbroken digits.
std::string TUtil::BinToHex(const uint8_t* bytes, size_t count, size_t groupSize, const char* separator) {
    std::string out;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        if (separator != nullptr && groupSize != 0 && i != 0 && i % groupSize == 0)
            out += separator;
        snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
    }
    return out;
}

std::string TUtil::BinToHexUpper(const uint8_t* bytes, size_t count, bool spaced) {
    std::string out;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        if (spaced && i != 0)
            out += ' ';
        snprintf(digits, sizeof digits, "%02X", bytes[i]);
        out += digits;
    }
    return out;
}

std::string TUtil::HexToDecimal(const std::string& hex) { return TBigInt(hex.c_str()).ToDecimal(); }

// Each element carries one octet of the encoded OID in its low 8 bits. Seven bits of an octet are
// value and the high bit means that more follow: 2A 86 48 gives 1.2.840, since 0x2A is 42 and 6 *
// 128 + 72 is 840.
std::string TUtil::OidToText(const std::vector<uint32_t>& encoded, const char* separator) {
    std::string out;
    const std::string sep = separator != nullptr ? separator : "";
    bool first = true;
    size_t i = 0;
    while (i < encoded.size()) {
        uint64_t value = 0;
        bool overflow = false;
        while (i < encoded.size()) {
            uint32_t octet = encoded[i++] & 0xFF;
            value = (value << 7) | (octet & 0x7F);
            // The cap keeps the shift from running out of 64 bits on a long number. It lies 80
            // above the 32-bit limit because up to 80 is still taken off the first value; a capped
            // number is printed as 4294967295.
            if (value > 0xFFFFFFFFull + 80)
                overflow = true, value = 0xFFFFFFFFull + 80;
            if ((octet & 0x80) == 0)
                break;
        }
        if (first) {
            // The first number packs two arcs as 40 * arc1 + arc2, and only arc 2 may have a
            // second arc above 39: 42 gives 1.2 and 120 gives 2.40.
            uint64_t arc1 = value < 40 ? 0 : (value < 80 ? 1 : 2);
            uint64_t arc2 = value - arc1 * 40;
            out += std::to_string(arc1) + sep;
            out += std::to_string(overflow || arc2 > 0xFFFFFFFFull ? 0xFFFFFFFFull : arc2);
            first = false;
        } else {
            out += sep + std::to_string(overflow || value > 0xFFFFFFFFull ? 0xFFFFFFFFull : value);
        }
    }
    return out;
}

// Returns how many digits were read, at most count, or -1 for null text. The value holds 16 bits
// and wraps beyond 65535, so callers keep count at four or less.
int TUtil::ParseDigits(const char* text, int count, uint16_t& value) {
    if (text == nullptr)
        return -1;
    value = 0;
    int read = 0;
    while (read < count && text[read] >= '0' && text[read] <= '9') {
        value = static_cast<uint16_t>(value * 10 + (text[read] - '0'));
        ++read;
    }
    return read;
}

bool TUtil::UtcTextToSystemTime(const char* text, qelwin::SystemTime& out) {
    out = qelwin::SystemTime{};
    // The exact length keeps every fixed offset below inside the text; the last one read is index
    // 19, the 'Z'.
    if (text == nullptr || std::string(text).size() != 20)
        return false;
    struct Field {
        int offset;
        int digits;
        uint16_t qelwin::SystemTime::*target;
        uint16_t low;
        uint16_t high;
        char after;
    };
    // Each row gives a field's place, its range and the character that must follow, as in
    // "2024-05-06T07:08:09Z". Day 31 passes for every month here, as the row knows nothing of the
    // month.
    static const Field fields[] = {
        {0, 4, &qelwin::SystemTime::year, 1601, 30827, '-'},  {5, 2, &qelwin::SystemTime::month, 1, 12, '-'},
        {8, 2, &qelwin::SystemTime::day, 1, 31, 'T'},         {11, 2, &qelwin::SystemTime::hour, 0, 23, ':'},
        {14, 2, &qelwin::SystemTime::minute, 0, 59, ':'},     {17, 2, &qelwin::SystemTime::second, 0, 59, 'Z'},
    };
    for (const Field& f : fields) {
        uint16_t value = 0;
        if (ParseDigits(text + f.offset, f.digits, value) != f.digits || value < f.low || value > f.high)
            return false;
        // Fields are stored as they are read, so after a false result out may be partly filled.
        out.*f.target = value;
        if (text[f.offset + f.digits] != f.after)
            return false;
    }
    return true;
}

// The result is 0 whenever this returns false, also when the text is well formed but the date
// cannot be converted.
bool TUtil::UtcTextToFileTime(const char* text, uint64_t& fileTime) {
    fileTime = 0;
    qelwin::SystemTime st{};
    if (!UtcTextToSystemTime(text, st))
        return false;
    uint64_t converted = 0;
    if (!qelwin::SystemTimeToFileTime(st, converted))
        return false;
    fileTime = converted;
    return true;
}

std::string TUtil::GetLastErrorText() {
    uint32_t code = qelwin::GetLastError();
    if (code == 0)
        return {};
    char head[40];
    snprintf(head, sizeof head, "0x%08X (%u)", code, code);
    std::string out = head;
    std::string message = qelwin::ErrorText(code);
    if (!message.empty())
        out += "- " + message + "\r\n";
    // Getting the message may itself change the last error, so the code is put back for callers
    // that read it afterwards.
    qelwin::SetLastError(code);
    return out;
}

// Only ASCII letters change, so the bytes of multibyte UTF-8 characters stay intact whatever the
// locale.
std::string TUtil::ToUpper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool TUtil::IsOSVersion(int kind, uint32_t major, uint32_t minor) {
    switch (kind) {
    case 0: return major == 6 && minor == 0;
    case 1: return major >= 6;
    case 2: return major > 5 || (major == 5 && minor >= 1);
    default: return false;
    }
}

bool TUtil::IsOSVersion(int kind) {
    qelwin::WindowsVersion version = qelwin::CurrentWindowsVersion();
    return IsOSVersion(kind, version.major, version.minor);
}
