// The audit-log object's text read anew from the card: its refresh on the
// worker thread, waited for here (20 s at most).
#pragma once

#include "model/CAuditLog.h"

#include <QEventLoop>
#include <QTimer>

inline QString ReadAuditLog(CAuditLog& log)
{
    QEventLoop loop;
    QObject::connect(&log, &CAuditLog::auditLogStringChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    log.refresh();
    loop.exec();
    return log.auditLogString();
}
