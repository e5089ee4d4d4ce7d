/*
 * Maps numeric error codes to fixed descriptions and throws them as typed exceptions. One table
 * feeds both the public listing and the text lookup. The constructor does that lookup once and
 * stores the result, so an exception carries the caller's message in its base and the table's text
 * beside it. The library's other code raises errors through ThrowCryptException, and OpenSslLength
 * does the same for sizes that do not fit an int. Both exception classes define Clone and ReThrow,
 * so that a caught exception can be stored and thrown again later without losing its type.
 */
#include "crypt2/CryptException.h"

#include <climits>
#include <utility>

namespace QelCrypt2Lib {

namespace {

// Codes run from 101 to 190, 500 to 506 and 600 to 604. CryptErrorText takes the first row that
// matches, so a repeated code would hide the later row. A code that is thrown without a row here
// still works, but is described only by the fallback text.
const CryptErrorEntry kErrorTable[] = {
    {101, L"An internal error."},
    {102, L"Invalid parameter value."},
    {103, L"Out of bounds."},
    {104, L"Out of memory."},
    {105, L"Signer's certificate is not set."},
    {106, L"Cannot use the signer's certificate private key."},
    {107, L"Unable to read private key."},
    {108, L"ASN.1 encoding error."},
    {109, L"ASN.1 decoding error."},
    {110, L"Base64 encoding error."},
    {111, L"Base64 decoding error."},
    {112, L"PKCS12 decoding error."},
    {113, L"Algorithm not supported."},
    {114, L"Invalid message format."},
    {115, L"No message is present."},
    {116, L"Hash generation error."},
    {117, L"Certificate chain verification error."},
    {118, L"Certificate or one of the certificates in the certificate chain is not time valid."},
    {119, L"Certificate or one of the certificates in the certificate chain does not have a valid signature."},
    {120, L"Add signer error."},
    {121, L"No content is present."},
    {122, L"Invalid signature."},
    {123, L"The signature attribute signing time not found."},
    {124, L"The signature attribute signing time occurs more than once."},
    {125, L"Signing error."},
    {126, L"Cannot find a smart card reader."},
    {127, L"The smart card is not inserted."},
    {128, L"User action aborted."},
    {129, L"The card cannot be accessed because the maximum number of PIN entry attempts has been reached."},
    {130, L"The card cannot be accessed because the wrong PIN was presented."},
    {131, L"Password contains invalid characters"},
    {132, L"Incorrect password."},
    {133, L"PKCS12 parsing error."},
    {134, L"The signature attribute signing certificate not found."},
    {135, L"The signature attribute signing certificate occurs more than once."},
    {136, L"The hash value is not correct."},
    {137, L"Add signature attribute error."},
    {138, L"No signer was present."},
    {139, L"Signer's certificate not found."},
    {140, L"Signature verification error."},
    {141, L"The signature attribute content type not found."},
    {142, L"The signature attribute content type occurs more than once."},
    {143, L"Corresponding signature attribute does not match the content type."},
    {144, L"Corresponding signature attribute does not match the signing certificate."},
    {145, L"Certificate or certificate chain is not valid for its proposed usage."},
    {146, L"The certificate chain is not complete."},
    {147, L"The revocation status of the certificate or one of the certificates in the certificate chain is unknown."},
    {148, L"Certificate or certificate chain is based on an untrusted root."},
    {149, L"Trust for this certificate or one of the certificates in the certificate chain has been revoked."},
    {150, L"Certificate or one of the certificates in the certificate chain was rejected."},
    {151, L"Applying a cautionary period for obtaining the revocation status of a certificate."},
    {152, L"Method call is invalid for the object's current state."},
    {153, L"There is no sign policy."},
    {154, L"The signature attribute sign policy identifier not found."},
    {155, L"The signature attribute sign policy identifier occurs more than once."},
    {156, L"The signature unsigned attribute ats-hash-index-v3 not found."},
    {157, L"The signature unsigned attribute ats-hash-index-v3 occurs more than once."},
    {158, L"The timestamp time is higher than verify time."},
    {159, L"ATSHashIndex value of certificate field does not match."},
    {160, L"ATSHashIndex value of crl field does not match."},
    {161, L"ATSHashIndex value of unsigned attr field does not match."},
    {162, L"ATSHashIndex hash algorithm is from hash algorithm in archive time stamp."},
    {163, L"No validation process found."},
    {164, L"Certificate POE is higher than certificate's issuer revocation time."},
    {165, L"The signature attribute mime type not found."},
    {166, L"The signature attribute mime type occurs more than once."},
    {167, L"Certificate POE not found."},
    {168, L"Signature policy is not time valid."},
    {169, L"Signature type invalid."},
    {170, L"Signature's attribute info mismatch."},
    {171, L"Signature's certificate chain info mismatch."},
    {172, L"Signature or certificate algorithm mismatch."},
    {173, L"Signature policy rule is not supported yet."},
    {174, L"Signature policy revocation mode is no supported."},
    {175, L"Signature policy format mismatch."},
    {176, L"OID of signature policy in CMS is not equal to used verifier signature policy."},
    {177, L"Unsupported validation process."},
    {178, L"The signature attribute certificate references not found."},
    {179, L"The signature attribute certificate references occurs more than once."},
    {180, L"Not yet implemented."},
    {181, L"The signature attribute revocation references not found."},
    {182, L"The signature attribute revocation references occurs more than once."},
    {183, L"The signature attribute certificate values not found."},
    {184, L"The signature attribute certificate values occurs more than once."},
    {185, L"The signature attribute revocation values not found."},
    {186, L"The signature attribute revocation values occurs more than once."},
    {187, L"Cannot retrieve the necessary validation data."},
    {188, L"Failed to derive a key."},
    {189, L"Encrypt error."},
    {190, L"Decrypt error."},
    {500, L"Error while communicating with the CRL service."},
    {501, L"CRL service unavailable."},
    {502, L"Invalid CRL service response."},
    {503, L"CRL service communication timeout expired."},
    {504, L"CRL or one of the CRLs in the certificate chain is not time valid."},
    {505, L"CRL or one of the CRLs in the certificate chain does not have a valid signature."},
    {506, L"CRL issuer certificate not found."},
    {600, L"Connection to get signature policy exceeded time out."},
    {601, L"User aborted signature policy download."},
    {602, L"SignaturePolicy download connect failed."},
    {603, L"Signature policy unavailable for download."},
    {604, L"Error in response to signature policy download request."},
};

} // namespace

// The pointer refers to static storage, so it stays valid and must not be freed. There is no
// terminating row, so a reader has to stop at count, which is 102 for the present rows (90 + 7 +
// 5).
const CryptErrorEntry* CryptErrorTable(size_t& count)
{
    // The division gives the row count only while kErrorTable is a real array; applied to a
    // pointer it would give a wrong number.
    count = sizeof kErrorTable / sizeof kErrorTable[0];
    return kErrorTable;
}

// Scans the table from the top. Codes in the gaps between the ranges, such as 191 or 499, reach
// the fallback text, so an unknown code is not an error here.
std::wstring CryptErrorText(int code)
{
    for (const auto& entry : kErrorTable)
        if (entry.code == code)
            return entry.text;
    return L"Unspecified error";
}

// The description depends on code alone: 113 thrown with an empty message is still described as
// "Algorithm not supported."
CryptException::CryptException(int code, const wchar_t* message)
    : qelstd::QelException(static_cast<int32_t>(code), message), m_description(CryptErrorText(code))
{
}

// Only a pointer is handed on, so text after an embedded NUL in message is lost.
CryptException::CryptException(int code, const std::wstring& message) : CryptException(code, message.c_str()) {}

CryptException::~CryptException() = default;

std::wstring CryptException::GetErrorDescription() const
{
    return m_description;
}

// Returns a new heap object that the caller has to delete.
qelstd::QelException* CryptException::Clone() const
{
    return new CryptException(*this);
}

// Throws a copy of this object, so it also works on a stored exception outside a catch block,
// where a bare throw would end the program.
void CryptException::ReThrow() const
{
    throw CryptException(*this);
}

// Describes the code passed in, not the one this exception was built with; GetErrorDescription
// gives the latter.
std::wstring CryptException::GetInternalErrorDescription(int code) const
{
    return CryptErrorText(code);
}

int CryptException::GetCode() const
{
    return static_cast<int>(GetErrorNumber());
}

// Does not return, and callers depend on that: CryptHash::GetHashType, for one, ends with this
// call and has no return statement after it.
void ThrowCryptException(int code, const std::wstring& text)
{
    throw CryptException(code, text);
}

// Narrows a size to int. INT_MAX itself (2147483647) passes, while one more throws 102 with text.
// In that case text must not be null, because it is converted to a std::wstring.
int OpenSslLength(size_t length, const wchar_t* text)
{
    if (length > static_cast<size_t>(INT_MAX))
        ThrowCryptException(102, text);
    return static_cast<int>(length);
}

// extra has no part in the description, which the base still looks up by code.
TimeStampException::TimeStampException(int extra, int code, const std::wstring& message)
    : CryptException(code, message), m_extra(extra)
{
}

// Needed besides the base version, which would copy only the CryptException part and drop m_extra.
qelstd::QelException* TimeStampException::Clone() const
{
    return new TimeStampException(*this);
}

// Names the derived type, so handlers for TimeStampException still match and m_extra survives.
void TimeStampException::ReThrow() const
{
    throw TimeStampException(*this);
}

} // namespace QelCrypt2Lib
