/*
 * Turns an error number into readable text, with the system's error state as a fallback. The
 * constructor records the last system error and errno together with the caller's number, and
 * GetErrorDescription later works from these stored values alone.
 */
#include "cardmanager/PKIParserException.h"

#include "platform/LastError.h"

#include <cerrno>
#include <map>

namespace CardMgrQelPKIParser {
namespace {

// Numbers up to 30 match errno values, so the table serves both the caller's own number and the
// errno fallback. It is built on the first call and then shared.
const std::map<int, const wchar_t*>& errorTexts()
{
    static const std::map<int, const wchar_t*> texts = {
        {1, L"Not super-user."},
        {2, L"No such file or directory."},
        {4, L"Interrupted system call."},
        {5, L"I/O error."},
        {6, L"No such device or address."},
        {9, L"Bad file number."},
        {12, L"Not enough space."},
        {13, L"Permission denied."},
        {14, L"Bad address."},
        {17, L"File exists."},
        {18, L"Cross-device link."},
        {19, L"No such device."},
        {20, L"Not a directory."},
        {21, L"Is a directory."},
        {22, L"Invalid argument."},
        {23, L"File table overflow."},
        {24, L"Too many open files."},
        {27, L"File too large."},
        {28, L"No space left on device."},
        {29, L"Illegal seek."},
        {30, L"Read-only file system."},
        {101, L"An internal error."},
        {102, L"The collection is empty and the bounds do not exist."},
        {103, L"Out of memory."},
        {104, L"User action aborted."},
        {105, L"Algorithm not supported."},
        {106, L"ASN.1 encoding error."},
        {107, L"ASN.1 decoding error."},
        {108, L"Invalid parameter."},
        {109, L"The content of the encodedToken buffer is not recognized as a valid encoded timestamp token."},
    };
    return texts;
}

// Widens byte by byte without decoding, so it fits ASCII text only.
std::wstring fromAscii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

} // namespace

// The system error and errno are captured here because later calls may overwrite them before the
// description is asked for.
PKIParserException::PKIParserException(int errorNumber, const std::wstring& additionalInfo)
    : errorNumber_(errorNumber), additionalInfo_(additionalInfo), systemError_(qelwin::GetLastError()),
      errnoValue_(errno)
{
}

// The caller's number wins, then the system error, then errno. With number 7, which the table
// lacks, system error 0 and errno 13, the text is "Permission denied."
std::wstring PKIParserException::GetErrorDescription() const
{
    std::wstring text;
    const auto& texts = errorTexts();
    auto own = texts.find(errorNumber_);
    if (own != texts.end()) {
        text = own->second;
    } else if (systemError_ != 0) {
        text = fromAscii(qelwin::ErrorText(systemError_));
    } else {
        // 100 is not in the table, so an errno of 0 ends in the unspecified text.
        auto byErrno = texts.find(errnoValue_ == 0 ? 100 : errnoValue_);
        text = byErrno != texts.end() ? byErrno->second : L"Unspecified error";
    }
    if (!additionalInfo_.empty())
        text += L" Additional info: " + additionalInfo_;
    return text;
}

} // namespace CardMgrQelPKIParser
