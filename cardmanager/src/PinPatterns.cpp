/*
 * Exposes PinPatternValidator::matches as an object's method, so both apply one matching rule.
 */
#include "cardmanager/PinPatterns.h"

#include "cardmanager/PinPatternValidator.h"

bool PinPatterns::matches(const QString& pattern, const QString& text) const
{
    return PinPatternValidator::matches(pattern, text);
}
