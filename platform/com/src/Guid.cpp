#include <cctype>
#include <cstdio>

#include "platform/com/ComBase.h"

namespace qelcom {

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IOleClientSite = {0x00000118, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IObjectWithSite = {0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};

std::string GuidToString(const GUID& g) {
    char text[40];
    snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
             g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

bool GuidFromString(const std::string& text, GUID& guid) {
    static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != sizeof kShape - 1)
        return false;
    std::string hex;
    for (size_t i = 0; i < text.size(); ++i) {
        if (kShape[i] == 'X') {
            if (!std::isxdigit(static_cast<unsigned char>(text[i])))
                return false;
            hex += text[i];
        } else if (text[i] != kShape[i]) {
            return false;
        }
    }
    auto field = [&](size_t at, size_t digits) { return std::stoul(hex.substr(at, digits), nullptr, 16); };
    guid.data1 = static_cast<uint32_t>(field(0, 8));
    guid.data2 = static_cast<uint16_t>(field(8, 4));
    guid.data3 = static_cast<uint16_t>(field(12, 4));
    for (size_t i = 0; i < 8; ++i)
        guid.data4[i] = static_cast<uint8_t>(field(16 + 2 * i, 2));
    return true;
}

} // namespace qelcom
