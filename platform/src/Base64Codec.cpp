#include "platform/Base64Codec.h"

#include <cstring>

namespace qelwin {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

class Output {
public:
    Output(uint8_t* out, size_t capacity) : m_out(out), m_capacity(capacity) {}
    void Put(unsigned value)
    {
        if (m_out != nullptr && m_count < m_capacity)
            m_out[m_count] = static_cast<uint8_t>(value & 0xFF);
        ++m_count;
    }
    // The bytes of the first `filled` sextets of a group (2 to 4).
    void Group(const int* sextets, int filled)
    {
        if (filled >= 2)
            Put(static_cast<unsigned>(sextets[0] << 2 | sextets[1] >> 4));
        if (filled >= 3)
            Put(static_cast<unsigned>((sextets[1] & 15) << 4 | sextets[2] >> 2));
        if (filled >= 4)
            Put(static_cast<unsigned>((sextets[2] & 3) << 6 | sextets[3]));
    }
    size_t Count() const { return m_count; }

private:
    uint8_t* m_out;
    size_t m_capacity;
    size_t m_count = 0;
};

bool ShortGroupKept(Base64DecodeRules::ShortGroup rule, int filled, Output& output, const int* group)
{
    if (filled == 0)
        return true;
    if (rule == Base64DecodeRules::ShortGroup::Refuse)
        return false;
    if (rule == Base64DecodeRules::ShortGroup::Decode)
        output.Group(group, filled);
    return true;
}

} // namespace

size_t Base64Decode(const char* text, size_t length, const Base64DecodeRules& rules, uint8_t* out, size_t capacity,
                    bool& ok)
{
    using Rules = Base64DecodeRules;
    ok = false;
    Output output(out, capacity);
    if (text == nullptr && length != 0)
        return 0;
    int group[4];
    int filled = 0;
    size_t padding = 0; // Strict: the "=" seen, which only more "=" may follow
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (rules.blanks != nullptr && c != '\0' && std::strchr(rules.blanks, c) != nullptr)
            continue;
        int value = Sextet(c);
        if (value < 0 && c == '=' && rules.padding != Rules::Padding::AsOther) {
            if (rules.padding == Rules::Padding::Ends) {
                ok = ShortGroupKept(rules.shortAtPadding, filled, output, group);
                return output.Count();
            }
            if (rules.padding == Rules::Padding::Strict) {
                ++padding;
                continue;
            }
            value = 64; // InGroup
        } else if (value < 0) {
            if (rules.other == Rules::Other::Refuse)
                return output.Count();
            if (rules.other == Rules::Other::Skip)
                continue;
            break; // Stop
        }
        if (padding != 0)
            return output.Count(); // Strict: data after "="
        group[filled++] = value;
        if (filled < 4)
            continue;
        filled = 0;
        if (rules.padding == Rules::Padding::InGroup && (group[0] == 64 || group[1] == 64 || group[2] == 64 || group[3] == 64)) {
            if (group[0] == 64 || group[1] == 64)
                return output.Count();
            output.Group(group, group[2] == 64 ? 2 : 3);
            ok = true;
            return output.Count();
        }
        output.Group(group, 4);
    }
    if (rules.padding == Rules::Padding::Strict && padding != 0) {
        // Only a whole last group may end in one or two "=".
        if (padding > 2 || static_cast<size_t>(filled) + padding != 4)
            return output.Count();
        output.Group(group, filled);
        ok = true;
        return output.Count();
    }
    ok = ShortGroupKept(rules.shortAtEnd, filled, output, group);
    return output.Count();
}

size_t Base64EncodedLength(size_t length, const Base64EncodeRules& rules)
{
    const size_t groups = (length + 2) / 3;
    size_t characters = groups * 4;
    if (rules.lineLength == 0 || groups == 0)
        return characters;
    const size_t perLine = (rules.lineLength + 3) / 4;
    const size_t lines = (groups + perLine - 1) / perLine;
    const size_t ends = rules.endLastLine ? lines : lines - 1;
    return characters + ends * std::strlen(rules.lineEnd);
}

size_t Base64EncodeInto(const uint8_t* data, size_t length, const Base64EncodeRules& rules, char* out)
{
    char* p = out;
    const size_t lineEndLength = rules.lineLength != 0 ? std::strlen(rules.lineEnd) : 0;
    auto endLine = [&]() {
        std::memcpy(p, rules.lineEnd, lineEndLength);
        p += lineEndLength;
    };
    size_t lineCharacters = 0;
    for (size_t i = 0; i < length; i += 3) {
        const size_t have = length - i;
        unsigned group = static_cast<unsigned>(data[i]) << 16;
        if (have > 1)
            group |= static_cast<unsigned>(data[i + 1]) << 8;
        if (have > 2)
            group |= data[i + 2];
        *p++ = kAlphabet[(group >> 18) & 63];
        *p++ = kAlphabet[(group >> 12) & 63];
        *p++ = have > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        *p++ = have > 2 ? kAlphabet[group & 63] : '=';
        lineCharacters += 4;
        if (rules.lineLength != 0 && lineCharacters >= rules.lineLength) {
            if (i + 3 < length || rules.endLastLine)
                endLine();
            lineCharacters = 0;
        }
    }
    if (rules.lineLength != 0 && rules.endLastLine && lineCharacters != 0)
        endLine();
    return static_cast<size_t>(p - out);
}

void Base64Encode(const uint8_t* data, size_t length, const Base64EncodeRules& rules, std::string& out)
{
    const size_t before = out.size();
    out.resize(before + Base64EncodedLength(length, rules));
    if (out.size() != before)
        Base64EncodeInto(data, length, rules, &out[before]);
}

} // namespace qelwin
