/*
 * Turns the card's audit-log records into text and keeps the last result for display. refresh()
 * sends the card access to the worker thread, where recordsText() formats the list through
 * recordLine(); the finished string is then stored, logged and announced. A null list yields the
 * error line, which is also the text before the first read.
 */
#include "model/CAuditLog.h"

#include "model/WorkerThreadCall.h"
#include "workers/PKCS11Interface.h"

#include "cardmanager/CardManagerLog.h"
#include "certmgr/extensions/starcos/AuditLog.h"
#include "common/QelLog.h"
#include "core/AuditLogRecord.h"

#include <memory>

namespace {

using namespace Tarnel::Core::AuditLog;

// Pads to four digits, so 0x2F gives "002F".
QString hex4(uint16_t value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }

// DDMMYYYYhhmmss as YYYY-MM-DD hh:mm:ss.
QString timeText(const std::string& digits)
{
    const QString t = QString::fromStdString(digits);
    // Shorter input is returned as it stands, because the offsets below need 14 digits: day at 0,
    // month at 2, year at 4, time from 8.
    if (t.size() < 14)
        return t;
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(t.mid(4, 4), t.mid(2, 2), t.mid(0, 2), t.mid(8, 2), t.mid(10, 2), t.mid(12, 2));
}

} // namespace

CAuditLog::CAuditLog(PKCS11Interface* facade, QObject* parent)
    : QObject(parent), facade_(facade), text_(recordsText(nullptr))
{
}

QString CAuditLog::recordLine(const AuditLogRecord& record)
{
    QString kind;
    // Null for a record without object and set IDs; the PIN branch and the final else return
    // before it is used.
    const auto* related = dynamic_cast<const KeyOrCertRelatedRecord*>(&record);
    if (dynamic_cast<const KeyGenerationRecord*>(&record)) {
        // Bit 0 picks the application and bit 1 the key's use: kind 3 reads "QelApp | Encrypt",
        // kind 0 "ESIGN | Sign".
        kind = QStringLiteral("Key Generated (%1 | %2)")
                   .arg((related->GetKind() & 0x01) ? QStringLiteral("QelApp") : QStringLiteral("ESIGN"),
                        (related->GetKind() & 0x02) ? QStringLiteral("Encrypt") : QStringLiteral("Sign"));
    } else if (dynamic_cast<const KeyDeletionRecord*>(&record)) {
        kind = QStringLiteral("Key Deleted");
    } else if (dynamic_cast<const PersonalCertImportRecord*>(&record)) {
        kind = QStringLiteral("Personal Certificate Imported");
    } else if (dynamic_cast<const PersonalCertDeletionRecord*>(&record)) {
        kind = QStringLiteral("Personal Certificate Deleted");
    } else if (dynamic_cast<const PinChangeRecord*>(&record)) {
        return QStringLiteral("[%1] PIN changed").arg(timeText(record.GetTimestamp()));
    } else {
        return QString();
    }
    return QStringLiteral("[%1] %2 {Object ID: %3 Set ID: %4}")
        .arg(timeText(record.GetTimestamp()), kind, hex4(related->GetObjectId16()), hex4(related->GetSetId16()));
}

QString CAuditLog::recordsText(const Tarnel::Core::AuditLogRecordList* records)
{
    if (!records)
        return QStringLiteral("ERROR: Failed to get the audit log\n");
    QString text;
    // A null entry or unknown kind still adds its line feed; an empty list gives empty text, not
    // the error.
    for (const auto& record : *records)
        text += (record ? recordLine(*record) : QString()) + QLatin1Char('\n');
    return text;
}

void CAuditLog::refresh()
{
    PKCS11Interface* facade = facade_;
    readOnWorkerThread<QString>(
        this,
        [facade] {
            // Preset to the error text, so a missing facade or card and a caught exception all
            // return it.
            QString text = recordsText(nullptr);
            QelCertMgrc::Card* card = facade ? facade->getCard() : nullptr;
            if (!card)
                return text;
            try {
                const QelCertMgrc::Extensions::Starcos::AuditLog log(card);
                // Formatted while the log object still exists; only the string leaves this block.
                text = recordsText(log.GetRecords());
            } catch (const qelstd::QelException& e) {
                logMgrcException("auditLogString", e, 2);
            } catch (const std::exception& e) {
                QelLog::LogError() << "auditLogString: " << e.what();
            }
            return text;
        },
        [this](WorkerRead<QString>& read) {
            text_ = read.value;
            QelLog::LogInfo() << "Audit log:\n" << text_.toStdString();
            emit auditLogStringChanged();
        });
}
