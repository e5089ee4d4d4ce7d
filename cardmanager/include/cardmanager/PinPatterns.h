// The PIN patterns for the scripts of the PIN windows ("PinPatterns" of
// "QelPinPatterns" 1.0): a whole-input match compiled like the field's
// validator compiles it.
#pragma once

#include <QObject>
#include <QString>

class PinPatterns : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE bool matches(const QString& pattern, const QString& text) const;
};
