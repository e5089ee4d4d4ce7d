// The validator of a PIN field. The PIN patterns come from the card's
// policies and use look-behind groups, which the script engine's regular
// expressions do not know: the field hands the pattern over as text and it
// is compiled here, with the same engine that builds it.
#pragma once

#include <QRegularExpressionValidator>
#include <QString>

class PinPatternValidator : public QRegularExpressionValidator {
    Q_OBJECT
    Q_PROPERTY(QString pattern READ pattern WRITE setPattern NOTIFY patternChanged)
public:
    explicit PinPatternValidator(QObject* parent = nullptr);

    QString pattern() const { return regularExpression().pattern(); }
    void setPattern(const QString& pattern);

    // Whether the whole of `text` matches `pattern`; an invalid pattern
    // matches nothing.
    static bool matches(const QString& pattern, const QString& text);

signals:
    void patternChanged();
};
