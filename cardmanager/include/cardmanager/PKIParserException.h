// The exception of the card manager's certificate parser: an error number,
// the thread's last system error at the time of the throw and additional
// information.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace CardMgrQelPKIParser {

class PKIParserException : public std::exception {
public:
    explicit PKIParserException(int errorNumber, const std::wstring& additionalInfo = std::wstring());

    int GetErrorNumber() const { return errorNumber_; }
    uint32_t GetSystemError() const { return systemError_; }
    const std::wstring& GetAdditionalInfo() const { return additionalInfo_; }
    // The text of the error number, " Additional info: " and the
    // additional information when there is some.
    std::wstring GetErrorDescription() const;
    const char* what() const noexcept override { return "CardMgrQelPKIParser::PKIParserException"; }

private:
    int errorNumber_;
    std::wstring additionalInfo_;
    uint32_t systemError_;
    int errnoValue_;
};

} // namespace CardMgrQelPKIParser
