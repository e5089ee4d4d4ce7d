/*
 * Supplies the parser's exception and its text and time conversions. Both time functions read the
 * same GeneralizedTime text, one to seconds and one to a file time, and report bad input through
 * RaiseParserError with code 107. The zone suffix is not converted, so the text has to be in UTC.
 */
#include <cstdio>
#include <cstring>

#include "certmgr/QelPKIParser.h"
#include "certmgr/TextConversions.h"
#include "platform/FileTime.h"
#include "platform/LastError.h"

namespace QelPKIParser {

// The system error is captured at construction, so the exception has to be built before another
// system call replaces it.
PKIParserException::PKIParserException(int errorNumber, const std::wstring& description)
    : errorNumber_(errorNumber), description_(description), systemError_(qelwin::GetLastError())
{
}

void RaiseParserError(int code) { throw PKIParserException(code, std::wstring()); }

bool IsLeapYear(int year) { return qelwin::IsLeapYear(year); }

std::wstring ToWideString(const char* text, const char* charset)
{
    return QelCertMgrc::MultiByte2WideChar(text, charset);
}

int64_t GeneralizedTimeToUnixTime(const char* text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    // The first six fields are required and the fraction is optional, hence the test for fewer
    // than 6. Second 60 is let through for leap seconds and counts as the first second of the next
    // minute.
    if (!text ||
        std::sscanf(text, "%4d%2d%2d%2d%2d%2d.%3d", &year, &month, &day, &hour, &minute, &second, &fraction) < 6 ||
        month < 1 || month > 12 || day < 1 || day > qelwin::DaysInMonth(year, month) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        RaiseParserError(107);
    // A time of 01:02:03 adds 3600 + 120 + 3 = 3723 seconds to the day's start; the fraction is
    // dropped.
    return qelwin::DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

int64_t GeneralizedTimeToFileTime(const char* text)
{
    short year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
    if (!text || std::sscanf(text, "%4hd%2hd%2hd%2hd%2hd%2hd.%3hd", &year, &month, &day, &hour, &minute, &second,
                             &milliseconds) < 6)
        RaiseParserError(107);
    size_t length = std::strlen(text);
    // sscanf reads the fraction as a whole number, so the position of Z tells how many digits it
    // had. ".5Z" has Z at index 16 and 5 becomes 500; ".25Z" has it at 17 and 25 becomes 250;
    // three digits need no scaling.
    if (length > 17 && text[17] == 'Z')
        milliseconds = static_cast<short>(milliseconds * 10);
    else if (length > 16 && text[16] == 'Z')
        milliseconds = static_cast<short>(milliseconds * 100);
    else if (length > 14 && text[14] == 'Z')
        milliseconds = 0;
    qelwin::SystemTime time{};
    time.year = static_cast<uint16_t>(year);
    time.month = static_cast<uint16_t>(month);
    time.day = static_cast<uint16_t>(day);
    time.hour = static_cast<uint16_t>(hour);
    time.minute = static_cast<uint16_t>(minute);
    time.second = static_cast<uint16_t>(second);
    time.milliseconds = static_cast<uint16_t>(milliseconds);
    uint64_t fileTime = 0;
    // Signs are tested on the original fields, because in the unsigned copies a -1 has already
    // turned into 65535.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || milliseconds < 0 ||
        !qelwin::SystemTimeToFileTime(time, fileTime))
        RaiseParserError(107);
    return static_cast<int64_t>(fileTime);
}

} // namespace QelPKIParser
