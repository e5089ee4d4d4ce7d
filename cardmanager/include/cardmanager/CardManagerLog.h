// The card manager's log: set-up at start and one log line per caught
// exception.
#pragma once

namespace qelstd {
class QelException;
}
namespace CardMgrQelPKIParser {
class PKIParserException;
}
class CardManagerException;

// With file logging allowed and "Minidriver/LogLevel" set, installs a file
// logger (Tarnel.log beside Tarnel.ini unless "Global/LogFile" names
// another file); the process level is All in every case.
void initLogging(bool fileLoggingAllowed);

void logCardManagerException(const char* context, const CardManagerException& exception, int level);
void logMgrcException(const char* context, const qelstd::QelException& exception, int level);
void logPKIParserException(const char* context, const CardMgrQelPKIParser::PKIParserException& exception,
                           int level);
