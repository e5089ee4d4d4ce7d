#include "common/FrameForLog.h"

#include <algorithm>

namespace qelstd {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t SkipBlanks(const std::string& text, size_t i)
{
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

// Just past the string that starts at the quote at `start` (the end of the
// text when it is not closed).
size_t StringEnd(const std::string& text, size_t start)
{
    for (size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return std::min(i + 1, text.size());
    }
    return text.size();
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether the string text[start, end) is the name "content", also when
// some of its letters are written as escapes.
bool IsContentName(const std::string& text, size_t start, size_t end)
{
    static const char kName[] = "content";
    constexpr size_t kLongestSpelling = 2 + 6 * (sizeof kName - 1); // every letter as \uXXXX
    if (end - start > kLongestSpelling || end - start < 2 || text[end - 1] != '"')
        return false;
    std::string name;
    for (size_t i = start + 1; i + 1 < end; ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        if (i + 5 >= end || text[i + 1] != 'u')
            return false; // no other escape stands for a letter
        int code = 0;
        for (size_t k = i + 2; k < i + 6; ++k) {
            const int digit = HexValue(text[k]);
            if (digit < 0)
                return false;
            code = code * 16 + digit;
        }
        if (code == 0 || code > 0x7F)
            return false;
        name += static_cast<char>(code);
        i += 5;
    }
    return name == kName;
}

// Just past the value of the member whose name ends at `nameEnd`: its
// colon, its value and the blanks before them. Nested values are skipped
// by counting brackets, without recursion.
size_t SkipMemberValue(const std::string& text, size_t nameEnd)
{
    const size_t size = text.size();
    size_t i = SkipBlanks(text, nameEnd);
    if (i < size && text[i] == ':')
        i = SkipBlanks(text, i + 1);
    size_t depth = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '"') {
            i = StringEnd(text, i);
            if (depth == 0)
                return i;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && (c == ',' || IsBlank(c))) {
            return i;
        }
        ++i;
    }
    return size;
}

} // namespace

std::string FrameForLog(const std::string& text, size_t maxBytes)
{
    std::string out;
    const size_t size = text.size();
    size_t depth = 0;
    bool atName = false; // in the outermost object, where a member's name comes next
    size_t i = 0;
    while (i < size && out.size() < maxBytes) {
        const char c = text[i];
        if (c == '"') {
            const size_t end = StringEnd(text, i);
            if (atName && IsContentName(text, i, end)) {
                i = SkipMemberValue(text, end);
                // Drop one comma beside the member: the one before it, or
                // else the one after it.
                while (!out.empty() && IsBlank(out.back()))
                    out.pop_back();
                if (!out.empty() && out.back() == ',') {
                    out.pop_back();
                    while (!out.empty() && IsBlank(out.back()))
                        out.pop_back();
                } else {
                    const size_t next = SkipBlanks(text, i);
                    if (next < size && text[next] == ',')
                        i = next + 1;
                }
                continue;
            }
            out.append(text, i, std::min(end - i, maxBytes - out.size()));
            atName = false;
            i = end;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
            atName = depth == 1 && c == '{';
        } else if (c == '}' || c == ']') {
            if (depth > 0)
                --depth;
            atName = false;
        } else if (c == ',') {
            atName = depth == 1;
        } else if (!IsBlank(c)) {
            atName = false;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace qelstd
