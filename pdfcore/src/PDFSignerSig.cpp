/*
 * Builds the signature dictionary for ordinary, non-time-stamp signatures in several profiles. The
 * profile given at construction settles the subfilter, and later also the field name prefix and
 * the profile name in the log. Name, reason and location must be set before
 * CreateSignatureDictionary runs, because it copies them into the dictionary at that moment. It
 * also records the signing time, which LogSettings reads afterwards.
 */
#include "pdfcore/PDFSignerSig.h"

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFStandardSignatureDictionary.h"

#include <cstdio>
#include <ctime>

namespace QelPDFCoreLib {

PDFSignerSig::PDFSignerSig(int32_t profile)
    : m_pSigLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFSignerSig")), m_profile(profile)
{
    // Only the two basic profiles are matched by value; any other number ends up with the CAdES
    // subfilter.
    if (m_profile == cptPadesBasicDetached)
        m_subfilter = L"adbe.pkcs7.detached";
    else if (m_profile == cptPadesBasicSha1)
        m_subfilter = L"adbe.pkcs7.sha1";
    else
        m_subfilter = L"ETSI.CAdES.detached";
}

PDFSignerSig::~PDFSignerSig() = default;

void PDFSignerSig::AddExtensions(PDFDoc* doc)
{
    doc->ElevatePDFVersion(1, 4);
}

std::wstring PDFSignerSig::GetFieldNamePrefix()
{
    return IsBasic() ? L"PAdES-Basic_" : L"PAdES-BES_";
}

PDFSignatureDictionary* PDFSignerSig::CreateSignatureDictionary()
{
    auto* dict = new PDFStandardSignatureDictionary();
    dict->InitEntries();
    // The time is kept in the member so that LogSettings can report the same moment that goes into
    // the dictionary.
    m_signDate = static_cast<int64_t>(std::time(nullptr));
    const std::time_t now = static_cast<std::time_t>(m_signDate);
    std::tm utc{};
    gmtime_r(&now, &utc);
    wchar_t text[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. 5 March 2024, 07:08:09 UTC
    // becomes D:20240305070809Z, and the Z is right because gmtime_r gave UTC.
    std::swprintf(text, 32, L"D:%04d%02d%02d%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    dict->SetM(text);
    // An empty text leaves its entry unset instead of storing an empty string; reason and location
    // follow the same rule.
    if (!m_signerName.empty())
        dict->SetName(m_signerName);
    if (!m_signReason.empty())
        dict->SetReason(m_signReason);
    if (!m_signLocation.empty())
        dict->SetLocation(m_signLocation);
    return dict;
}

void PDFSignerSig::LogSettings()
{
    if (!m_pSigLog->IsDebugEnabled())
        return;
    const std::time_t date = static_cast<std::time_t>(m_signDate);
    std::tm utc{};
    gmtime_r(&date, &utc);
    wchar_t when[64];
    std::swprintf(when, 64, L"%d.%d.%d %02d:%02d:%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900, utc.tm_hour,
                  utc.tm_min, utc.tm_sec);
    std::wstring text = L"Used signature settings (\n";
    text += IsBasic() ? L"cryptoProfile = PAdES-Basic\n" : L"cryptoProfile = PAdES-BES\n";
    text += L"m_contentsByteSize = " + std::to_wstring(m_contentsByteSize) + L"\n";
    text += L"m_filter = " + m_filter + L"\n";
    text += L"m_subfilter = " + m_subfilter + L"\n";
    text += L"m_signerName = " + m_signerName + L"\n";
    text += L"m_signReason = " + m_signReason + L"\n";
    text += L"m_signLocation = " + m_signLocation + L"\n";
    text += std::wstring(L"signDate = ") + when + L"\n)";
    m_pSigLog->Debug(text);
}

void PDFSignerSig::SetName(const std::wstring& name)
{
    m_signerName = name;
    m_pSigLog->LogF(1, L"Name set (%ls)", name.c_str());
}

void PDFSignerSig::SetReason(const std::wstring& reason)
{
    m_signReason = reason;
    m_pSigLog->LogF(1, L"Reason set (%ls)", reason.c_str());
}

void PDFSignerSig::SetLocation(const std::wstring& location)
{
    m_signLocation = location;
    m_pSigLog->LogF(1, L"Location set (%ls)", location.c_str());
}

} // namespace QelPDFCoreLib
