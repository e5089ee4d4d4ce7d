// The text routines of TUtil.
#include <strings.h>

#include <cstdio>
#include <ctime>

#include "signer/TUtil.h"

// Returns a negative, zero or positive number like strcmp. The comparison stops at the first NUL
// in either text, and which letters count as equal follows the current locale.
int TUtil::CompareNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()); }

void TUtil::TrimLeft(std::string& text, const char* set) {
    // When every character is in the set the search gives npos, and min turns that into the full
    // length, so the text becomes empty. A null set leaves it alone.
    if (set != nullptr)
        text.erase(0, std::min(text.find_first_not_of(set), text.size()));
}

void TUtil::TrimRight(std::string& text, const char* set) {
    if (set == nullptr)
        return;
    size_t last = text.find_last_not_of(set);
    // The last character to keep is at last, so the cut starts one after it; with nothing to keep
    // the whole text goes.
    text.erase(last == std::string::npos ? 0 : last + 1);
}

void TUtil::Trim(std::string& text, const char* set) {
    TrimRight(text, set);
    TrimLeft(text, set);
}

// Pieces are added to out without clearing it. Empty pieces in the middle are kept, and
// dropTrailingEmpty drops just the one after the last separator: "a,," gives "a" and "" with it,
// and one more "" without. Empty text or an empty separator returns false and adds nothing.
bool TUtil::Split(const std::string& text, const std::string& separator, std::vector<std::string>& out,
                  bool dropTrailingEmpty) {
    if (text.empty() || separator.empty())
        return false;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        out.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    if (start < text.size() || !dropTrailingEmpty)
        out.push_back(text.substr(start));
    return true;
}

std::vector<std::u16string> TUtil::SplitNames(const std::u16string& list) {
    std::vector<std::u16string> names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(u'|', start);
        if (end == std::u16string::npos)
            end = list.size();
        // Empty names are skipped, so "a||b|" gives just a and b.
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool TUtil::StartsWith(const std::string& text, const std::string& prefix) { return text.find(prefix) == 0; }

// If the text ends with the suffix, its last occurrence is the one at the end, so one rfind
// settles it. An empty suffix matches any text.
bool TUtil::EndsWith(const std::string& text, const std::string& suffix) {
    size_t at = text.rfind(suffix);
    return at != std::string::npos && at + suffix.size() == text.size();
}

// Returns the index of the match, or -1, and sets end just past the match. Looking for "=" in
// "a=b=c" gives 1 and end 2 forwards, 3 and end 4 from the end.
long TUtil::FindText(const std::string& text, const char* needle, long* end, bool fromEnd) {
    if (needle == nullptr || *needle == 0)
        return -1;
    if (end != nullptr)
        *end = -1;
    size_t at = fromEnd ? text.rfind(needle) : text.find(needle);
    if (at == std::string::npos)
        return -1;
    if (end != nullptr)
        *end = static_cast<long>(at + std::char_traits<char>::length(needle));
    return static_cast<long>(at);
}

void TUtil::RemoveAll(std::string& text, const std::string& part) {
    if (part.empty())
        return;
    // Each search starts again at the beginning, so a part formed by an earlier removal goes too:
    // removing "ab" from "aabb" leaves nothing.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part))
        text.erase(at, part.size());
}

void TUtil::ReplaceAll(std::string& text, const std::string& part, const std::string& replacement) {
    if (part.empty())
        return;
    // The search goes on after the inserted text, so a replacement that contains the part cannot
    // loop: "a" to "aa" turns "aba" into "aabaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + replacement.size()))
        text.replace(at, part.size(), replacement);
}

// Removes the marker as well: "CN=x" cut at "=" leaves "x". Without the marker the text stays
// whole.
void TUtil::CutThroughFirst(std::string& text, const char* marker) {
    if (marker == nullptr)
        return;
    size_t at = text.find(marker);
    if (at != std::string::npos)
        text.erase(0, at + std::char_traits<char>::length(marker));
}

// The last marker goes along with what follows it: "a.b.c" cut at "." leaves "a.b".
void TUtil::CutFromLast(std::string& text, const char* marker) {
    if (marker == nullptr)
        return;
    size_t at = text.rfind(marker);
    if (at != std::string::npos)
        text.erase(at);
}

// Two empty arrays do not count as equal, so a missing value never matches another missing value.
bool TUtil::BytesEqual(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { return !a.empty() && a == b; }

// Reads from the right and stops at an x, so "0x1F" gives 31. Only the last eight digits count,
// because power wraps to 0 after them, and "FFFFFFFF" gives -1. Characters are not checked, so the
// caller must pass hex digits.
int32_t TUtil::HexToInt(const std::string& text) {
    uint32_t value = 0;
    uint32_t power = 1;
    for (size_t i = text.size(); i-- > 0;) {
        char c = text[i];
        if (c == 'x' || c == 'X')
            break;
        uint32_t digit = c >= 'a' && c <= 'f'   ? static_cast<uint32_t>(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                                : static_cast<uint32_t>(c - '0');
        value += digit * power;
        power *= 16;
    }
    return static_cast<int32_t>(value);
}

// Appends to out and returns its whole size, earlier bytes included. An odd last digit makes a
// byte of its own: "ABC" gives AB 0C.
size_t TUtil::HexToBytes(const std::string& hex, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(HexToInt(hex.substr(i, 2)) & 0xFF));
    return out.size();
}

// Gives the UTC time as 14 digits, year first, with fractions of a second dropped:
// 116444736000000000 ticks of 100 ns since 1601 give "19700101000000".
std::string TUtil::FileTimeToString(uint64_t fileTime) {
    time_t seconds = static_cast<time_t>((static_cast<int64_t>(fileTime) - 116444736000000000LL) / 10000000LL);
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
             parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}
