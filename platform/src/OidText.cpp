#include "platform/OidText.h"

#include <cstdint>
#include <limits>

namespace qelwin {

namespace {

constexpr uint64_t kArcLimit = std::numeric_limits<int32_t>::max();

void AppendArc(std::string& out, uint64_t arc) { out += std::to_string(arc > kArcLimit ? kArcLimit : arc); }

} // namespace

bool OidContentToText(const uint8_t* content, size_t length, const std::string& separator, std::string& text) {
    if (content == nullptr || length == 0 || (content[length - 1] & 0x80) != 0)
        return false;
    std::string out;
    bool first = true;
    size_t i = 0;
    while (i < length) {
        if (content[i] == 0x80)
            return false;
        uint64_t value = 0;
        uint8_t byte;
        do {
            byte = content[i++];
            // Saturate: anything this large is written as the limit anyway.
            value = value > (kArcLimit << 8) ? value : (value << 7) | (byte & 0x7F);
        } while ((byte & 0x80) != 0);
        if (first) {
            const uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
            out += std::to_string(top);
            out += separator;
            AppendArc(out, value - top * 40);
            first = false;
        } else {
            out += separator;
            AppendArc(out, value);
        }
    }
    text = out;
    return true;
}

bool OidTextToContent(const std::string& text, std::vector<uint8_t>& content) {
    std::vector<uint64_t> arcs;
    size_t pos = 0;
    while (true) {
        size_t end = text.find('.', pos);
        if (end == std::string::npos)
            end = text.size();
        const size_t digits = end - pos;
        if (digits == 0 || digits > 10 || (digits > 1 && text[pos] == '0'))
            return false;
        uint64_t arc = 0;
        for (size_t i = pos; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            arc = arc * 10 + static_cast<uint64_t>(text[i] - '0');
        }
        if (arc > std::numeric_limits<uint32_t>::max())
            return false;
        arcs.push_back(arc);
        if (end == text.size())
            break;
        pos = end + 1;
    }
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40))
        return false;
    std::vector<uint8_t> out;
    auto append = [&out](uint64_t value) {
        uint8_t groups[10];
        size_t count = 0;
        do {
            groups[count++] = static_cast<uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1)
            out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
        out.push_back(groups[0]);
    };
    append(arcs[0] * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i)
        append(arcs[i]);
    content = out;
    return true;
}

} // namespace qelwin
