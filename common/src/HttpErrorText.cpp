/*
 * Maps the error codes 101 to 138 to fixed English texts by their position in one table; any other
 * code gives null, which the caller must handle.
 */
#include "common/HttpErrorText.h"

namespace qelstd {

const wchar_t* HttpErrorText(int code)
{
    // The order is the mapping: a text's code is 101 plus its index, so "Algorithm not supported."
    // at index 8 belongs to 109. A text inserted or removed in the middle shifts every later code;
    // new ones go at the end.
    static const wchar_t* const kTexts[] = {
        L"An internal error.",
        L"Bad parameter value.",
        L"Out of bounds.",
        L"Out of memory.",
        L"Error while communicating with the server.",
        L"The server authentication certificate is not set.",
        L"No response was present.",
        L"Nonce is not correct.",
        L"Algorithm not supported.",
        L"ASN.1 encoding error.",
        L"ASN.1 decoding error.",
        L"Unable to read private key.",
        L"Response size mismatch.",
        L"Unexpected response from server.",
        L"Invalid response status.",
        L"Invalid response.",
        L"Invalid signature.",
        L"Response verification error.",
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
        L"Failed to create request.",
        L"Error while adding request nonce.",
        L"Issuer certificate not found.",
        L"Unable to parse response.",
        L"Response is not time valid.",
    };
    constexpr int kFirst = 101;
    // Taken from the table, so the upper limit follows when a text is appended.
    constexpr int kCount = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);
    // Both limits are checked before indexing: 138 reads index 37, the last, while 100 and 139
    // give null.
    return code >= kFirst && code < kFirst + kCount ? kTexts[code - kFirst] : nullptr;
}

} // namespace qelstd
