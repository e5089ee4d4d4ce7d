// The styled writer's layout, the bytes of the texts kept: each byte from
// 0x80 (and 0x01) goes through the writer as 0x01 and two hexadecimal
// digits, which come out as "\u0001" and the digits and are put back.
#include "JsonApi/JsonReplyText.h"

#include <json/writer.h>

namespace QelPKI2Lib {

namespace {

const char kHex[] = "0123456789ABCDEF";

void Mark(Json::Value& value)
{
    if (value.isString()) {
        const std::string text = value.asString();
        std::string marked;
        bool changed = false;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80 || byte == 0x01) {
                marked += '\x01';
                marked += kHex[byte >> 4];
                marked += kHex[byte & 0x0F];
                changed = true;
            } else {
                marked += c;
            }
        }
        if (changed)
            value = marked;
    } else if (value.isArray() || value.isObject()) {
        for (Json::Value& child : value)
            Mark(child);
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string JsonReplyText(const Json::Value& reply)
{
    Json::Value marked = reply;
    Mark(marked);
    const std::string written = Json::StyledWriter().write(marked);
    std::string text;
    text.reserve(written.size());
    static const std::string kMark = "\\u0001";
    for (size_t at = 0; at < written.size(); ++at) {
        if (written[at] != '\\') {
            text += written[at];
            continue;
        }
        // An escape: a marked byte, or two characters copied as they are.
        if (written.compare(at, kMark.size(), kMark) == 0 && at + kMark.size() + 1 < written.size()) {
            const int high = HexValue(written[at + kMark.size()]);
            const int low = HexValue(written[at + kMark.size() + 1]);
            if (high >= 0 && low >= 0) {
                const char byte = static_cast<char>(high * 16 + low);
                if (byte == '\x01')
                    text += kMark;
                else
                    text += byte;
                at += kMark.size() + 1;
                continue;
            }
        }
        text += written[at];
        if (at + 1 < written.size())
            text += written[++at];
    }
    return text;
}

} // namespace QelPKI2Lib
