// The character collection of a CID font: Registry, Ordering, Supplement.
#pragma once

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDictionary.h"

#include <memory>
#include <string>

namespace QelPDFCoreLib {

// Keeps the character collection as dictionary entries; its only field of its own is the log
// channel, so the setters and the validity checks concern the same entries.
class PDFFontCIDSystemInfo : public PDFDictionary {
public:
    explicit PDFFontCIDSystemInfo(const PDFToken* token = nullptr);
    // An argument of this same type selects the implicit copy constructor, which the unique_ptr
    // member deletes; copying needs it passed as a PDFDictionary reference.
    explicit PDFFontCIDSystemInfo(const PDFDictionary& other);
    ~PDFFontCIDSystemInfo() override;

    PDFFontCIDSystemInfo* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;

    void SetRegistry(const std::string& text);
    void SetOrdering(const std::string& text);
    void SetSupplement(int32_t supplement);

private:
    void SetEntry(const std::wstring& key, PDFObj* value, const wchar_t* method);

    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
