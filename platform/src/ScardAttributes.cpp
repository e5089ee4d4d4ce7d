#include "platform/ScardAttributes.h"

#include "platform/WinSCardTypes.h"

namespace qelwin {

bool IsStatusAttribute(uint32_t attributeId)
{
    return attributeId == SCARD_ATTR_CURRENT_PROTOCOL_TYPE || attributeId == SCARD_ATTR_ATR_STRING ||
           attributeId == SCARD_ATTR_DEVICE_FRIENDLY_NAME_A || attributeId == SCARD_ATTR_DEVICE_SYSTEM_NAME_A;
}

std::optional<std::vector<uint8_t>> StatusAttribute(uint32_t attributeId, const ScardStatusInfo& status)
{
    switch (attributeId) {
    case SCARD_ATTR_CURRENT_PROTOCOL_TYPE: {
        const uint32_t p = status.protocol;
        return std::vector<uint8_t>{static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                    static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
    }
    case SCARD_ATTR_ATR_STRING:
        if (status.atr.empty())
            return std::nullopt;
        return status.atr;
    case SCARD_ATTR_DEVICE_FRIENDLY_NAME_A:
    case SCARD_ATTR_DEVICE_SYSTEM_NAME_A: {
        if (status.readerName.empty())
            return std::nullopt;
        std::vector<uint8_t> bytes(status.readerName.begin(), status.readerName.end());
        bytes.push_back(0);
        return bytes;
    }
    default:
        return std::nullopt;
    }
}

} // namespace qelwin
