// The HTTP library's exceptions: HttpClientException for every failure,
// QelHttpClientException for the base64 encoder only.
#pragma once

#include <common/QelException.h>

#include <string>

namespace QelHttpClientLib {

class HttpClientException : public qelstd::QelException {
public:
    HttpClientException(int code, const std::wstring& message = std::wstring());
    // Looked up at each call ("Unspecified error" outside the table).
    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;
};

class QelHttpClientException : public qelstd::QelException {
public:
    QelHttpClientException(int code, const std::wstring& message = std::wstring());
    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;
    virtual std::wstring LookupDescription(int code) const;

private:
    std::wstring m_description;
};

[[noreturn]] void ThrowHttpClientException(int code, const std::wstring& message = std::wstring());

} // namespace QelHttpClientLib
