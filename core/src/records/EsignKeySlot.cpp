#include "core/EsignKeySlot.h"

namespace Tarnel {
namespace Core {

namespace {
constexpr EsignKeySlot Slot(uint8_t record, uint8_t key, uint32_t privateId, uint32_t publicId, uint32_t access)
{
    return EsignKeySlot{record, key, {0, 0}, privateId, publicId, access};
}
} // namespace

const std::vector<EsignKeySlot>& EmptyEsignKeySlots()
{
    static const std::vector<EsignKeySlot> empty;
    return empty;
}

const std::vector<EsignKeySlot>& Starcos35eSignKeySlots(uint8_t keyType)
{
    static const std::vector<EsignKeySlot> rsa2048 = {
        Slot(0x01, 0x04, 0x0F01, 0x0E01, 4),
        Slot(0x04, 0x05, 0x0F02, 0x0E02, 5),
    };
    return keyType == kEsignKeyTypeRsa2048 ? rsa2048 : EmptyEsignKeySlots();
}

const std::vector<EsignKeySlot>& Starcos37KeySlots(uint8_t keyType)
{
    static const std::vector<EsignKeySlot> rsa2048 = {
        Slot(0x02, 0x11, 0x0F11, 0x0E11, 4),
        Slot(0x04, 0x12, 0x0F12, 0x0E12, 4),
        Slot(0x06, 0x13, 0x0F13, 0x0E13, 4),
        Slot(0x08, 0x14, 0x0F14, 0x0E14, 4),
    };
    static const std::vector<EsignKeySlot> rsa4096 = {
        Slot(0x12, 0x15, 0x0F15, 0x0E15, 4),
        Slot(0x14, 0x16, 0x0F16, 0x0E16, 4),
    };
    static const std::vector<EsignKeySlot> ecc = {
        Slot(0x0A, 0x21, 0x0F21, 0x0E21, 4),
        Slot(0x0C, 0x22, 0x0F22, 0x0E22, 4),
        Slot(0x0E, 0x23, 0x0F23, 0x0E23, 4),
        Slot(0x10, 0x24, 0x0F24, 0x0E24, 4),
    };
    switch (keyType) {
    case kEsignKeyTypeRsa2048:
        return rsa2048;
    case kEsignKeyTypeRsa4096:
        return rsa4096;
    case kEsignKeyTypeEcc:
        return ecc;
    default:
        return EmptyEsignKeySlots();
    }
}

} // namespace Core
} // namespace Tarnel
