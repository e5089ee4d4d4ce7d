// The reader's answer to the PC/SC part 10 GET_FEATURE_REQUEST.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {

enum PinPadFeature : uint8_t {
    FEATURE_VERIFY_PIN_START = 1,
    FEATURE_VERIFY_PIN_FINISH = 2,
    FEATURE_MODIFY_PIN_START = 3,
    FEATURE_MODIFY_PIN_FINISH = 4,
    FEATURE_GET_KEY_PRESSED = 5,
    FEATURE_VERIFY_PIN_DIRECT = 6,
    FEATURE_MODIFY_PIN_DIRECT = 7,
    FEATURE_MCT_READER_DIRECT = 8,
    FEATURE_MCT_UNIVERSAL = 9,
    FEATURE_IFD_PIN_PROPERTIES = 10,
    FEATURE_ABORT = 11,
    FEATURE_SET_SPE_MESSAGE = 12,
    FEATURE_VERIFY_PIN_DIRECT_APP_ID = 13,
    FEATURE_MODIFY_PIN_DIRECT_APP_ID = 14,
    FEATURE_WRITE_DISPLAY = 15,
    FEATURE_GET_KEY = 16,
    FEATURE_IFD_DISPLAY_PROPERTIES = 17,
    FEATURE_GET_TLV_PROPERTIES = 18,
    FEATURE_CCID_ESC_COMMAND = 19,
};

struct PinPadFeatures {
    struct Entry {
        uint8_t tag;
        uint32_t present;
        uint32_t controlCode;
    };
    Entry entries[19];
    uint32_t listRead;

    const Entry& Get(uint8_t tag) const { return entries[tag - 1]; }
    bool Has(uint8_t tag) const { return tag >= 1 && tag <= 19 && entries[tag - 1].present != 0; }
};

} // namespace Core
} // namespace Tarnel
