// The linearization parameters at the start of a linearized file:
// Linearized, L, H, O, E, N and T are mandatory.
#pragma once

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDictionary.h"

#include <memory>

namespace QelPDFCoreLib {

class PDFLinearizationParameterDictionary : public PDFDictionary {
public:
    explicit PDFLinearizationParameterDictionary(const PDFToken* token = nullptr);
    explicit PDFLinearizationParameterDictionary(const PDFDictionary& other);
    ~PDFLinearizationParameterDictionary() override;

    PDFLinearizationParameterDictionary* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;

private:
    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
