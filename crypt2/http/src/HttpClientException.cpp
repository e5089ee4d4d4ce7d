#include "http/HttpClientException.h"

#include <common/HttpErrorText.h>

namespace QelHttpClientLib {

namespace {

// This build's codes above the shared ones.
const wchar_t* OwnText(int code)
{
    switch (code) {
    case 139: return L"Unable to read public key..";
    case 150: return L"Not yet implemented.";
    default: return nullptr;
    }
}

} // namespace

HttpClientException::HttpClientException(int code, const std::wstring& message)
    : qelstd::QelException(static_cast<int32_t>(code), message.c_str())
{
}

std::wstring HttpClientException::GetErrorDescription() const
{
    const wchar_t* text = qelstd::HttpErrorText(errorNumber_);
    if (!text)
        text = OwnText(errorNumber_);
    return text ? text : L"Unspecified error";
}

qelstd::QelException* HttpClientException::Clone() const
{
    return new HttpClientException(*this);
}

void HttpClientException::ReThrow() const
{
    throw HttpClientException(*this);
}

void ThrowHttpClientException(int code, const std::wstring& message)
{
    throw HttpClientException(code, message);
}

QelHttpClientException::QelHttpClientException(int code, const std::wstring& message)
    : qelstd::QelException(static_cast<int32_t>(code), message.c_str()), m_description(LookupDescription(code))
{
}

std::wstring QelHttpClientException::GetErrorDescription() const
{
    return m_description;
}

std::wstring QelHttpClientException::LookupDescription(int code) const
{
    switch (code) {
    case 101: return L"An internal error.";
    case 102: return L"Invalid parameter value.";
    case 103: return L"Out of bounds.";
    case 104: return L"Out of memory.";
    case 105: return L"Base64 encoding error.";
    case 106: return L"Base64 decoding error.";
    default: return L"Unspecified error";
    }
}

qelstd::QelException* QelHttpClientException::Clone() const
{
    return new QelHttpClientException(*this);
}

void QelHttpClientException::ReThrow() const
{
    throw QelHttpClientException(*this);
}

} // namespace QelHttpClientLib
