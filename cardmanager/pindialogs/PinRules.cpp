/*
 * Turns a card's PIN records and policies into the limits and regular expressions of PinRules.
 * applyCard copies the lengths and calls buildPinPattern once for the PIN and once for the PUK;
 * both patterns draw on one class table.
 */
#include "pindialogs/PinRules.h"

#include <QStringList>

#include <algorithm>

namespace {

struct CharacterClass {
    int bit;
    const char* characters;
};

// In the order the pattern lists them.
const CharacterClass kClasses[] = {
    {4, "a-z"},
    {2, "A-Z"},
    {8, " !\"#$%&'()*+,\\-./:;<=>?@\\[\\\\\\]^_`{|}~"},
    {1, "0-9"},
};

constexpr int kLongest = 12;

} // namespace

QString buildPinPattern(const PinPolicy& policy)
{
    if (!policy.enabled)
        return QStringLiteral("[0-9]{4,%1}").arg(kLongest);
    QString pattern = QStringLiteral("^[");
    for (const CharacterClass& c : kClasses)
        if (policy.allowedClasses & c.bit)
            pattern += QLatin1String(c.characters);
    pattern += QStringLiteral("]{4,%1}").arg(kLongest);
    for (const CharacterClass& c : kClasses) {
        if (!(policy.requiredClasses & c.bit))
            continue;
        // (?!) never matches; it is there so that each real alternative below can begin with a
        // bar.
        pattern += QStringLiteral("(?:(?!)");
        // One fixed-length look-back for each distance from the end: for digits, i = 2 adds
        // (?<=[0-9]..), a digit third from last. Twelve distances reach the first character of the
        // longest input.
        for (int i = 0; i < kLongest; ++i)
            pattern += QStringLiteral("|(?<=[%1]%2)").arg(QLatin1String(c.characters), QString(i, QLatin1Char('.')));
        pattern += QLatin1Char(')');
    }
    return pattern + QLatin1Char('$');
}

void PinRules::applyCard(const PinRecord& userPin, const PinRecord& puk, const PinRecord& storagePin,
                         const PinPolicy& pinPolicy, const PinPolicy& pukPolicy)
{
    oldPinMinLength = userPin.minLength;
    pinMaxLength = userPin.maxLength;
    // With minLength 4 and minNewLength 6 a new PIN needs 6 characters, while the old one is
    // accepted from 4.
    pinMinLength = std::max(userPin.minLength, userPin.minNewLength);
    pukMinLength = puk.minLength;
    pukMaxLength = puk.maxLength;
    pinStorageMinLength = storagePin.minLength;
    pinStorageMaxLength = storagePin.maxLength;
    pinRegexp = buildPinPattern(pinPolicy);
    pukRegexp = buildPinPattern(pukPolicy);
}
