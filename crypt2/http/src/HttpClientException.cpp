#include "http/HttpClientException.h"

#include <map>

namespace QelHttpClientLib {

namespace {

const std::map<int, const wchar_t*>& Table()
{
    static const std::map<int, const wchar_t*> table = {
        {101, L"An internal error."},
        {102, L"Bad parameter value."},
        {103, L"Out of bounds."},
        {104, L"Out of memory."},
        {105, L"Error while communicating with the server."},
        {106, L"The server authentication certificate is not set."},
        {107, L"No response was present."},
        {108, L"Nonce is not correct."},
        {109, L"Algorithm not supported."},
        {110, L"ASN.1 encoding error."},
        {111, L"ASN.1 decoding error."},
        {112, L"Unable to read private key."},
        {113, L"Response size mismatch."},
        {114, L"Unexpected response from server."},
        {115, L"Invalid response status."},
        {116, L"Invalid response."},
        {117, L"Invalid signature."},
        {118, L"Response verification error."},
        {119, L"Initialization error."},
        {120, L"HTTP(s) Service Unavailable - http status code 503."},
        {121, L"HTTP(s) Unauthorized - http status code 401."},
        {122, L"HTTP(s) unexpected status code."},
        {123, L"Communication timeout expired."},
        {124, L"Base64 encoding error."},
        {125, L"Base64 decoding error."},
        {126, L"PKCS12 decoding error."},
        {127, L"Password contains invalid characters"},
        {128, L"Incorrect password."},
        {129, L"PKCS12 parsing error."},
        {130, L"Hash generation error."},
        {131, L"Certificate or one of the certificates in the certificate chain is not time valid."},
        {132, L"Certificate or one of the certificates in the certificate chain does not have a valid signature."},
        {133, L"User action aborted."},
        {134, L"Failed to create request."},
        {135, L"Error while adding request nonce."},
        {136, L"Issuer certificate not found."},
        {137, L"Unable to parse response."},
        {138, L"Response is not time valid."},
        {139, L"Unable to read public key.."},
        {150, L"Not yet implemented."},
    };
    return table;
}

} // namespace

HttpClientException::HttpClientException(int code, const std::wstring& message)
    : qelstd::QelException(static_cast<int32_t>(code), message.c_str())
{
}

std::wstring HttpClientException::GetErrorDescription() const
{
    const auto it = Table().find(errorNumber_);
    return it == Table().end() ? L"Unspecified error" : it->second;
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
