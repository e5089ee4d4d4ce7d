// The signer of PAdES-Basic and PAdES-BES signatures: the profile decides
// SubFilter and field names; name, reason and location go into the
// dictionary with the signing time.
#pragma once

#include "pdfcore/PDFSigner.h"

#include <ctime>

namespace QelPDFCoreLib {

enum SignatureProfile : int32_t {
    cptPadesBes = 0,
    cptPadesBasicDetached = 1,
    cptPadesBasicSha1 = 2,
};

class PDFSignerSig : public PDFSigner {
public:
    explicit PDFSignerSig(int32_t profile);
    ~PDFSignerSig() override;

    void AddExtensions(PDFDoc* doc) override;
    std::wstring GetFieldNamePrefix() override;
    PDFSignatureDictionary* CreateSignatureDictionary() override;
    void LogSettings() override;

    void SetName(const std::wstring& name);
    void SetReason(const std::wstring& reason);
    void SetLocation(const std::wstring& location);
    int32_t GetProfile() const { return m_profile; }

private:
    bool IsBasic() const { return m_profile == cptPadesBasicDetached || m_profile == cptPadesBasicSha1; }

    std::unique_ptr<LogChannel> m_pSigLog;
    std::wstring m_signLocation;
    std::wstring m_signerName;
    std::wstring m_signReason;
    int64_t m_signDate = 0;
    int32_t m_profile;
};

} // namespace QelPDFCoreLib
