/*
 * Sets up the log from the program's settings and writes caught exceptions to it, with one
 * function for each exception family. The caller supplies the level and the text that begins the
 * entry.
 */
#include "cardmanager/CardManagerLog.h"

#include "cardmanager/CardManagerException.h"
#include "cardmanager/PKIParserException.h"
#include "cardmanager/Settings.h"
#include "certmgr/Exceptions.h"
#include "common/QelLog.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

void initLogging(bool fileLoggingAllowed)
{
    Settings settings;
    // If either condition fails, no logger is installed here, but the level below is set all the
    // same.
    if (fileLoggingAllowed && settings.isLogEnabled()) {
        QString path = settings.getLogFile();
        // An empty path becomes Tarnel.log in the settings file's folder and is stored, so that
        // the settings name the file in use.
        if (path.isEmpty()) {
            path = QFileInfo(settings.fileName()).absoluteDir().filePath(QStringLiteral("Tarnel.log"));
            settings.setLogFile(path);
        }
        QelLog::SetLogger(new QelLog::LoggerImplExclusiveFile(path.toUtf8().constData()));
    }
    QelLog::SetLogLevel(QelLog::LevelAll, true);
}

void logCardManagerException(const char* context, const CardManagerException& exception, int level)
{
    QelLog::MakeLogStream(static_cast<unsigned>(level))
        << context << ": CardManagerException caught. (Description: "
        << exception.GetDescription().toUtf8().toStdString() << ")";
}

void logMgrcException(const char* context, const qelstd::QelException& exception, int level)
{
    auto line = QelLog::MakeLogStream(static_cast<unsigned>(level));
    // A CardError is logged by its result code; other exceptions are logged by their error number
    // and message.
    if (auto cardError = dynamic_cast<const QelCertMgrc::Exceptions::CardError*>(&exception)) {
        char rv[24];
        // A code of 160 gives "A0", which follows the "0x" in the text; even 16 hex digits and the
        // terminator fit in 24 characters.
        std::snprintf(rv, sizeof rv, "%lX", static_cast<unsigned long>(cardError->GetResultCode()));
        line << context << ": Cryptoki error occured. (CK_RV: 0x" << rv
             << ". Description: " << exception.GetErrorDescription() << ")";
    } else {
        line << context << ": QelCertMgrc library threw an exception. (Error number: "
             << exception.GetErrorNumber() << ". Message: " << exception.GetErrorMessage()
             << ". Description: " << exception.GetErrorDescription() << ")";
    }
}

void logPKIParserException(const char* context, const CardMgrQelPKIParser::PKIParserException& exception,
                           int level)
{
    QelLog::MakeLogStream(static_cast<unsigned>(level))
        << context << ": CardMgrQelPKIParser exception caught. (Error number: " << exception.GetErrorNumber()
        << ". System error: " << exception.GetSystemError() << ". Description: " << exception.GetErrorDescription()
        << ")";
}
