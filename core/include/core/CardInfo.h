// The card-information block of a card object.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {

struct PinPolicy {
    uint8_t minLength;
    uint8_t maxLength;
    uint8_t flags;
    uint8_t allowedClasses;
    uint8_t requiredClasses;
    uint16_t validityDays;
    uint8_t historyLength;
};

struct CardInfo {
    uint8_t fsMajorVersion;
    uint8_t fsMinorVersion;
    uint32_t fsCardFlag;
    char cardNumber[33];
    char fsText5[6];
    char fsText6[6];
    char fsText7[11];
    char clientInfo[4][65];           // [1..3], UTF-8
    uint8_t authCodeInitialized[5];   // [1..4]
    uint8_t authCodeBlocked[4];       // [1..3]
    uint8_t authCodeTriesLeft[4];     // [1..3]
    char lastPinChange[15];           // DDMMYYYYhhmmss (UTC)
    uint8_t esignRefBlocked[3];
    uint8_t esignRefTriesLeft[3];
    uint8_t pinOperationPending[4];   // [1..3]
    PinPolicy pinPolicy[3];           // [1..2]
    uint8_t pinPolicyValid;
    uint32_t flags;                   // 0x01 fsCardFlag, 0x02 PIN, 0x04 PUK, 0x08 second PIN set up
    uint32_t totalMemory;
    uint32_t freeMemory;
    uint8_t authCodeMaxTries[4];      // [1..3]
    uint32_t maxPinLength;
    uint32_t minPinLength;
    uint32_t maxPukLength;
    uint32_t minPukLength;
    uint32_t effectiveMinPinLength;
    uint32_t maxPin2Length;
    uint32_t minPin2Length;
    char cardName[24];

    // Zero except the length limits and the two policies' defaults.
    void Reset();
};

} // namespace Core
} // namespace Tarnel
