/*
 * Fills a caller's buffer with OpenSSL random bytes, replacing its contents; a count above INT_MAX
 * is refused before the cast could narrow it.
 */
#include "pdfcore/CryptRandom.h"

#include "pdfcore/PDFException.h"

#include <openssl/rand.h>

#include <climits>

namespace QelPDFCoreLib {

CryptRandom::CryptRandom() = default;

void CryptRandom::GetBytes(PDFBytes& out, size_t count)
{
    out.assign(count, 0);
    if (count > INT_MAX || RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        throw PDFException(L"Error getting random bytes", 52, L"CryptRandom", L"GetBytes");
}

} // namespace QelPDFCoreLib
