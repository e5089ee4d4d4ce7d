/*
 * Turns numeric error codes into exceptions that carry the caller's message together with a fixed
 * description. ThrowTspException is the helper other code calls to raise them; the constructor
 * passes code and message to the base class and stores the text that DescriptionOf finds for the
 * code.
 */
#include "tsp/TspException.h"

namespace QelTsp2Lib {

namespace {

// The position gives the meaning: entry i describes code 101 + i, from 101 for the first text to
// 138 for the last. Inserting or removing an entry in the middle would shift the descriptions of
// the codes after it, so new texts belong at the end.
const wchar_t* const kDescriptions[] = {
    L"An internal error.",
    L"Bad parameter value.",
    L"Out of bounds.",
    L"Out of memory.",
    L"Error while communicating with the server.",
    L"The server authentication certificate is not set.",
    L"No token was present.",
    L"Hash is not correct.",
    L"Nonce is not correct.",
    L"Policy is not correct.",
    L"Time is not within five minutes of the system clock.",
    L"Algorithm not supported.",
    L"ASN.1 encoding error.",
    L"ASN.1 decoding error.",
    L"Unable to read private key.",
    L"Response size mismatch.",
    L"Unexpected response from server.",
    L"Invalid response status.",
    L"The content of the encodedToken buffer is not recognized as a valid encoded timestamp token.",
    L"No TSA certificate present.",
    L"Invalid signature.",
    L"Signature verification error.",
    L"Initialization error.",
    L"HTTP(s) Service Unavailable - http status code 503.",
    L"HTTP(s) Unauthorized - http status code 401.",
    L"HTTP(s) unexpected status code.",
    L"Communication timeout expired.",
    L"Base64 encoding error.",
    L"Base64 decoding error.",
    L"PKCS12 decoding error.",
    L"Password contains invalid characters",
    L"Incorrect password.",
    L"PKCS12 parsing error.",
    L"Hash generation error.",
    L"Certificate or one of the certificates in the certificate chain is not time valid.",
    L"Certificate or one of the certificates in the certificate chain does not have a valid signature.",
    L"User action aborted.",
    L"The hash size is not correct.",
};
constexpr int kFirst = 101;

} // namespace

std::wstring TspException::DescriptionOf(int code)
{
    // Code 112 gives index 11, the unsupported algorithm text. Codes 100 and 139 give -1 and 38,
    // both outside the 38 entries, and get the fallback.
    const int index = code - kFirst;
    if (index < 0 || index >= static_cast<int>(sizeof kDescriptions / sizeof kDescriptions[0]))
        return L"Unspecified error";
    return kDescriptions[index];
}

TspException::TspException(int code, const std::wstring& message)
    : qelstd::QelException(static_cast<int32_t>(code), message.c_str()), m_description(DescriptionOf(code))
{
}

std::wstring TspException::GetErrorDescription() const
{
    return m_description;
}

// Returns a heap copy that the caller has to delete.
qelstd::QelException* TspException::Clone() const
{
    return new TspException(*this);
}

// Throws a fresh copy, so this object need not outlive the handler.
void TspException::ReThrow() const
{
    throw TspException(*this);
}

void ThrowTspException(int code, const std::wstring& message)
{
    throw TspException(code, message);
}

} // namespace QelTsp2Lib
