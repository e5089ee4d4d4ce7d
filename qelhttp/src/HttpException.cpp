#include "qelhttp/HttpException.h"

#include <common/HttpErrorText.h>

#include <cwchar>
#include <new>

namespace QelHttp {
namespace {

wchar_t* Copy(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::wcslen(text) + 1;
    wchar_t* copy = new (std::nothrow) wchar_t[n];
    if (copy)
        std::wmemcpy(copy, text, n);
    return copy;
}

} // namespace

HttpException::HttpException(int code, const std::wstring& detail)
    : Code(code), Detail(detail), Description(Copy(GetErrorText(code)))
{
}

HttpException::HttpException(const HttpException& other)
    : Code(other.Code), Detail(other.Detail), Description(Copy(other.Description))
{
}

HttpException& HttpException::operator=(const HttpException& other)
{
    if (this != &other) {
        wchar_t* description = Copy(other.Description);
        delete[] Description;
        Description = description;
        Code = other.Code;
        Detail = other.Detail;
    }
    return *this;
}

HttpException::~HttpException()
{
    delete[] Description;
}

const wchar_t* HttpException::GetErrorText(int code)
{
    if (const wchar_t* text = qelstd::HttpErrorText(code))
        return text;
    return code == 139 ? L"Not implemented." : L"Unspecified error";
}

} // namespace QelHttp
