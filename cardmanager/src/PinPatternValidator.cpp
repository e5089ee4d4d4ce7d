/*
 * Validates PIN input against a settable pattern, and offers the same kind of check as a static
 * call that needs no validator object.
 */
#include "cardmanager/PinPatternValidator.h"

#include <QRegularExpression>

PinPatternValidator::PinPatternValidator(QObject* parent) : QRegularExpressionValidator(parent) {}

void PinPatternValidator::setPattern(const QString& pattern)
{
    // Setting the same pattern again emits no signal, which keeps bindings from being re-evaluated
    // for nothing.
    if (pattern == this->pattern())
        return;
    setRegularExpression(QRegularExpression(pattern));
    emit patternChanged();
}

bool PinPatternValidator::matches(const QString& pattern, const QString& text)
{
    // Anchoring makes the whole text count: [0-9]{4} accepts 1234 but not 12345. An invalid
    // pattern matches nothing.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.isValid() && expression.match(text).hasMatch();
}
