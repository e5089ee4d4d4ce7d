// The audit log of the maker's card as the text of the audit-log window.
#pragma once

#include <QObject>
#include <QString>

#include "core/Card.h"

class PKCS11Interface;

namespace Tarnel {
namespace Core {
namespace AuditLog {
class AuditLogRecord;
}
} // namespace Core
} // namespace Tarnel

class CAuditLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString auditLogString READ auditLogString NOTIFY auditLogStringChanged)

public:
    explicit CAuditLog(PKCS11Interface* facade = nullptr, QObject* parent = nullptr);

    // The text as last read from the card (the error text before a read
    // and when the records cannot be had).
    QString auditLogString() const { return text_; }
    // Reads the records again on the worker thread; auditLogStringChanged()
    // follows with the new text.
    Q_INVOKABLE void refresh();

    // One record's line, without its line feed (empty for another kind).
    static QString recordLine(const Tarnel::Core::AuditLog::AuditLogRecord& record);
    // One line per record, each followed by "\n"; the error text without a
    // list.
    static QString recordsText(const Tarnel::Core::AuditLogRecordList* records);

signals:
    void auditLogStringChanged();

private:
    PKCS11Interface* facade_;
    QString text_;
};
