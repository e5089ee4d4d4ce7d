/*
 * Exceptions that carry a message for the user; the derived classes wrap it in translated text
 * that names the kind of error.
 */
#include "cardmanager/CardManagerException.h"

#include <QObject>

CardManagerException::CardManagerException(const QString& message) : message_(message) {}

CardManagerException::~CardManagerException() = default;

QString CardManagerException::GetDescription() const { return message_; }

ArgumentException::ArgumentException(const QString& message, const QString& functionName,
                                     const QString& parameterName)
    : CardManagerException(message), functionName_(functionName), parameterName_(parameterName)
{
}

QString ArgumentException::GetDescription() const
{
    // One arg call fills all the places at once, so a "%2" inside the message or a name stays as
    // written; chained calls would replace it.
    return QStringLiteral("%1\n\n%2: %3\n%4: %5\n\n%6")
        .arg(QObject::tr("Function was invoked with an invalid argument."), QObject::tr("Function name"),
             functionName_, QObject::tr("Parameter name"), parameterName_, message_);
}

OpenSSLException::OpenSSLException(const QString& message, const QString& functionName)
    : CardManagerException(message), functionName_(functionName)
{
}

// The function name is not part of this text.
QString OpenSSLException::GetDescription() const
{
    return QStringLiteral("%1\n%2: %3")
        .arg(QObject::tr("Operation in the OpenSSL library failed."), QObject::tr("Message"), message_);
}
