// The lengths and patterns that the PIN windows check their fields with:
// the defaults, or the card's PIN records and policies.
#pragma once

#include <QString>

// A card's policy for the characters of a PIN. Class bits: 1 digits,
// 2 upper-case letters, 4 lower-case letters, 8 space and punctuation.
struct PinPolicy {
    bool enabled = false;
    int requiredClasses = 0;
    int allowedClasses = 0;
};

// A card's lengths for one PIN.
struct PinRecord {
    int minLength = 0;
    int maxLength = 0;
    int minNewLength = 0;
};

// The whole-input pattern of a policy: digits only when the policy is not
// enabled; else the allowed classes, 4 to 12 characters, and a check at
// the end that each required class occurs among the last 12 characters.
QString buildPinPattern(const PinPolicy& policy);

struct PinRules {
    int oldPinMinLength = 4;
    int pinMaxLength = 12;
    int pinMinLength = 4;
    int pukMinLength = 8;
    int pukMaxLength = 12;
    int pinStorageMinLength = 4;
    int pinStorageMaxLength = 12;
    QString pinRegexp = QStringLiteral("^[0-9]{4,12}$");
    QString pukRegexp = QStringLiteral("^[0-9]{4,12}$");

    // The card's records and policies in place of the defaults; a new PIN
    // must meet both the minimum and the minimum for a new PIN.
    void applyCard(const PinRecord& userPin, const PinRecord& puk, const PinRecord& storagePin,
                   const PinPolicy& pinPolicy, const PinPolicy& pukPolicy);
};
