// The one exception of the agent's HTTP client: a code of the authority's
// HTTP error table (101 to 139), an optional detail and the code's English
// description. Deliberately not derived from std::exception.
#pragma once

#include <string>

namespace QelHttp {

class HttpException {
public:
    explicit HttpException(int code, const std::wstring& detail = std::wstring());
    HttpException(const HttpException& other);
    HttpException& operator=(const HttpException& other);
    virtual ~HttpException();

    // "Unspecified error" outside the table.
    static const wchar_t* GetErrorText(int code);

    int Code;
    std::wstring Detail;
    wchar_t* Description; // owned copy of GetErrorText(Code)
};

} // namespace QelHttp
