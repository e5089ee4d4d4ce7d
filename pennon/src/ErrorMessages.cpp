/*
 * Splits a status into its family and its code, then builds the matching library's exception
 * without throwing it, just to read the text that class gives the code. The family picks both the
 * prefix and the exception class.
 */
#include "ErrorMessages.h"

#include "OvkStatus.h"

#include <pades/PadesException.h>

#include <certmgr/Exceptions.h>
#include <crypt2/CryptException.h>
#include <http/HttpClientException.h>
#include <pdfcore/PDFException.h>
#include <tsp/TspException.h>

namespace QelPennon {
namespace {

// The exception's description, then ", " and its stored text when it has
// one (the exceptions made here have none).
std::wstring Described(const std::wstring& prefix, const qelstd::QelException& e)
{
    std::wstring text = prefix + e.GetErrorDescription();
    if (!e.GetErrorMessage().empty())
        text += L", " + e.GetErrorMessage();
    return text;
}

} // namespace

std::wstring ErrorMessageText(int32_t status)
{
    // The masking runs on uint32_t so that a negative status keeps its bit pattern: 0x80010005
    // would split into family 0x80010000 and code 5.
    const auto family = static_cast<int32_t>(static_cast<uint32_t>(status) & 0xFFFF0000u);
    const int32_t code = static_cast<int32_t>(static_cast<uint32_t>(status) & 0xFFFFu);
    switch (family) {
    case OVK_FAMILY_PDFCORE: {
        // This exception is given a text of its own, so the message is appended without the empty
        // check that Described makes.
        const QelPDFCoreLib::PDFCoreException e(code, L"PDFCore error");
        return L"QelPDFCore:" + e.GetErrorDescription() + L", " + e.GetErrorMessage();
    }
    case OVK_FAMILY_PADES:
        return Described(L"QelPades2:", QelPades2Lib::PadesException(code));
    case OVK_FAMILY_CRYPT:
        return Described(L"QelCrypt2:", QelCrypt2Lib::CryptException(code, L""));
    case OVK_FAMILY_TSP:
        return Described(L"QelTsp2:", QelTsp2Lib::TspException(code));
    case OVK_FAMILY_HTTP:
        return Described(L"QelHttpClient:", QelHttpClientLib::HttpClientException(code));
    case OVK_FAMILY_CERTMGR:
        return L"QelCertMgrc:" + QelCertMgrc::Exceptions::CardError(0, L"", static_cast<CK_RV>(code))
                                     .GetErrorDescription();
    default:
        return std::wstring();
    }
}

} // namespace QelPennon
