// The maker's card's information block as the card core reads it: the
// states of the three PINs, the cardholder, the application's version and
// the PIN policy. A snapshot, taken at creation and by Refresh.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "certmgr/Card.h"
#include "certmgr/extensions/ExtensionBase.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class CardInfo : public Extension<Card> {
public:
    struct PinState {
        uint8_t triesLeft = 0;
        uint8_t maxTries = 0;
        uint8_t blocked = 0;
        uint8_t initialized = 0;
        uint8_t minLength = 0;
        // What a new PIN must have at least.
        uint8_t minNewLength = 0;
        uint8_t maxLength = 0;
    };
    // Character classes: 1 digits, 2 upper-case, 4 lower-case, 8 other
    // printable characters.
    struct PolicyGroup {
        uint8_t enabled = 0;
        uint8_t requiredClasses = 0;
        uint8_t allowedClasses = 0;
    };

    // InvalidArgument "Card cannot be accessed using TarnelCore" without the
    // card core behind the card's reader.
    explicit CardInfo(Card* card);
    ~CardInfo() override;

    void Refresh();
    // kind 0 RSA-2048, 1 RSA-4096, 2 EC: (free, all) qualified-signature
    // key slots; (0, 0) for any other kind, without asking the card.
    std::pair<uint32_t, uint32_t> GetFreeEsignSlotCount(int kind);
    // New PINs must be longer than the present one may be.
    bool IsPINChangeRequired() const;

    PinState pin;
    PinState puk;
    PinState storagePin;
    std::wstring holderFirstPart;
    std::wstring holderSecondPart;
    std::wstring company;
    std::string issueDate;
    std::string text5;
    std::string text6;
    uint8_t versionMinor = 0;
    uint8_t versionMajor = 0;
    PolicyGroup policyGroup1;
    PolicyGroup policyGroup2;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
