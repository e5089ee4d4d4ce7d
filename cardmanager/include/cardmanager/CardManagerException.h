// The card manager's own exception family: one already translated message,
// and the description that the message windows show.
#pragma once

#include <QMetaType>
#include <QString>

class CardManagerException {
public:
    explicit CardManagerException(const QString& message = QString());
    CardManagerException(const CardManagerException&) = default;
    CardManagerException& operator=(const CardManagerException&) = default;
    virtual ~CardManagerException();

    virtual QString GetDescription() const;
    const QString& GetMessage() const { return message_; }

protected:
    QString message_;
};

class AlgorithmNotSupportedException : public CardManagerException {
public:
    using CardManagerException::CardManagerException;
};

// "Function was invoked with an invalid argument." with the function and
// parameter names on their own lines and the message last.
class ArgumentException : public CardManagerException {
public:
    ArgumentException(const QString& message, const QString& functionName, const QString& parameterName);
    QString GetDescription() const override;

private:
    QString functionName_;
    QString parameterName_;
};

// "Operation in the OpenSSL library failed." and the message; the name of
// the failed function is kept for the log only.
class OpenSSLException : public CardManagerException {
public:
    OpenSSLException(const QString& message, const QString& functionName);
    QString GetDescription() const override;
    const QString& GetFunctionName() const { return functionName_; }

private:
    QString functionName_;
};

Q_DECLARE_METATYPE(CardManagerException)
