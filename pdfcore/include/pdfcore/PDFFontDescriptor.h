// A font descriptor: Type /FontDescriptor, FontName, Flags and ItalicAngle
// are mandatory; metrics are numbers and FontBBox a rectangle.
#pragma once

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDictionary.h"

#include <memory>

namespace QelPDFCoreLib {

class PDFFontDescriptor : public PDFDictionary {
public:
    explicit PDFFontDescriptor(const PDFToken* token = nullptr);
    explicit PDFFontDescriptor(const PDFDictionary& other);
    ~PDFFontDescriptor() override;

    PDFFontDescriptor* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;

private:
    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
