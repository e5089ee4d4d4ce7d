#include "platform/OidText.h"

#include <cstdio>

namespace qelwin {

namespace {

// An OID larger than this is refused rather than converted: the
// conversion of one arc costs the square of its length (1 KiB, arcs of up
// to 7,168 bits, takes well under a millisecond; 64 KiB took 1.5 s).
constexpr size_t kMaxContent = 1024;
// Each content octet holds 7 bits, less than three characters of text.
constexpr size_t kMaxText = 3 * kMaxContent;

constexpr uint32_t kDecimalBase = 1000000000; // 9 digits a limb
constexpr unsigned kBinaryBits = 28;          // 4 groups of 7 bits a limb
constexpr uint32_t kBinaryMask = (uint32_t{1} << kBinaryBits) - 1;

// A number as limbs, least significant first.
using Limbs = std::vector<uint32_t>;

// limbs = limbs * factor + addend, in the limbs' base.
template <typename Split>
void MultiplyAdd(Limbs& limbs, uint64_t factor, uint64_t addend, Split split) {
    uint64_t carry = addend;
    for (uint32_t& limb : limbs) {
        const uint64_t value = limb * factor + carry;
        limb = split(value, carry);
    }
    while (carry != 0) {
        uint64_t rest = 0;
        limbs.push_back(split(carry, rest));
        carry = rest;
    }
}

uint32_t SplitDecimal(uint64_t value, uint64_t& carry) {
    carry = value / kDecimalBase;
    return static_cast<uint32_t>(value % kDecimalBase);
}

uint32_t SplitBinary(uint64_t value, uint64_t& carry) {
    carry = value >> kBinaryBits;
    return static_cast<uint32_t>(value & kBinaryMask);
}

// The base-128 groups [begin, end) of one subidentifier as decimal limbs.
Limbs DecimalOf(const uint8_t* begin, const uint8_t* end) {
    Limbs limbs;
    while (begin != end) {
        uint64_t chunk = 0, factor = 1;
        for (int n = 0; n < 4 && begin != end; ++n, ++begin) {
            chunk = (chunk << 7) | (*begin & 0x7F);
            factor <<= 7;
        }
        MultiplyAdd(limbs, factor, chunk, SplitDecimal);
    }
    return limbs;
}

// limbs - subtrahend, for limbs >= subtrahend < kDecimalBase.
void SubtractDecimal(Limbs& limbs, uint32_t subtrahend) {
    uint32_t borrow = subtrahend;
    for (size_t i = 0; borrow != 0 && i < limbs.size(); ++i) {
        if (limbs[i] >= borrow) {
            limbs[i] -= borrow;
            borrow = 0;
        } else {
            limbs[i] = limbs[i] + kDecimalBase - borrow;
            borrow = 1;
        }
    }
    while (!limbs.empty() && limbs.back() == 0)
        limbs.pop_back();
}

void AppendDecimal(const Limbs& limbs, std::string& out) {
    if (limbs.empty()) {
        out += '0';
        return;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(limbs.back()));
    out += digits;
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        std::snprintf(digits, sizeof digits, "%09u", static_cast<unsigned>(limbs[i]));
        out += digits;
    }
}

// The decimal digits [begin, end) as binary limbs.
Limbs BinaryOf(const char* begin, const char* end) {
    Limbs limbs;
    while (begin != end) {
        uint64_t chunk = 0, factor = 1;
        for (int n = 0; n < 9 && begin != end; ++n, ++begin) {
            chunk = chunk * 10 + static_cast<uint64_t>(*begin - '0');
            factor *= 10;
        }
        MultiplyAdd(limbs, factor, chunk, SplitBinary);
    }
    return limbs;
}

// The binary limbs as one subidentifier: base-128 groups, most significant
// first, every one but the last with its top bit.
void AppendGroups(const Limbs& limbs, std::vector<uint8_t>& out) {
    std::vector<uint8_t> groups; // least significant first
    for (const uint32_t limb : limbs) {
        for (unsigned shift = 0; shift < kBinaryBits; shift += 7)
            groups.push_back(static_cast<uint8_t>((limb >> shift) & 0x7F));
    }
    while (groups.size() > 1 && groups.back() == 0)
        groups.pop_back();
    if (groups.empty())
        groups.push_back(0);
    for (size_t i = groups.size(); i-- > 1;)
        out.push_back(static_cast<uint8_t>(groups[i] | 0x80));
    out.push_back(groups[0]);
}

} // namespace

bool OidContentToText(const uint8_t* content, size_t length, const std::string& separator, std::string& text) {
    if (content == nullptr || length == 0 || length > kMaxContent || (content[length - 1] & 0x80) != 0)
        return false;
    // A subidentifier starts at the first octet and after every octet
    // without its top bit; none may start with the padding octet.
    for (size_t i = 0; i < length; ++i) {
        if (content[i] == 0x80 && (i == 0 || (content[i - 1] & 0x80) == 0))
            return false;
    }
    std::string out;
    const uint8_t* end = content + length;
    for (const uint8_t* start = content; start != end;) {
        const uint8_t* next = start;
        while (*next & 0x80)
            ++next;
        ++next;
        Limbs value = DecimalOf(start, next);
        if (start == content) {
            // The first subidentifier holds two arcs: 40 x + y, y below 40
            // unless x is 2.
            const uint32_t low = value.empty() ? 0 : value[0];
            const bool small = value.size() <= 1 && low < 80;
            const uint32_t first = small ? low / 40 : 2;
            out += static_cast<char>('0' + first);
            out += separator;
            SubtractDecimal(value, first * 40);
        } else {
            out += separator;
        }
        AppendDecimal(value, out);
        start = next;
    }
    text.swap(out);
    return true;
}

bool OidTextToContent(const std::string& text, std::vector<uint8_t>& content) {
    if (text.size() > kMaxText)
        return false;
    std::vector<uint8_t> out;
    Limbs first;
    size_t arcs = 0;
    for (size_t pos = 0; pos <= text.size(); ++arcs) {
        size_t end = text.find('.', pos);
        if (end == std::string::npos)
            end = text.size();
        const size_t digits = end - pos;
        if (digits == 0 || (digits > 1 && text[pos] == '0'))
            return false;
        for (size_t i = pos; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
        }
        Limbs arc = BinaryOf(text.data() + pos, text.data() + end);
        if (arcs == 0) {
            if (arc.size() > 1 || (arc.empty() ? 0 : arc[0]) > 2)
                return false;
            first = arc;
        } else if (arcs == 1) {
            const uint32_t x = first.empty() ? 0 : first[0];
            if (x < 2 && (arc.size() > 1 || (arc.empty() ? 0 : arc[0]) >= 40))
                return false;
            MultiplyAdd(arc, 1, x * 40, SplitBinary);
            AppendGroups(arc, out);
        } else {
            AppendGroups(arc, out);
        }
        pos = end + 1;
    }
    if (arcs < 2)
        return false;
    content.swap(out);
    return true;
}

} // namespace qelwin
