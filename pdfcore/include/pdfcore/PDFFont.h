// The font dictionaries: the base with Type /Font and its BaseFont and
// Subtype setters; the composite (Type0) and CID font classes derive from it.
#pragma once

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDictionary.h"

#include <memory>

namespace QelPDFCoreLib {

class PDFFont : public PDFDictionary {
public:
    explicit PDFFont(const PDFToken* token = nullptr);
    explicit PDFFont(const PDFDictionary& other);
    ~PDFFont() override;

    PDFFont* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;
    virtual void InitEntries();

    void SetBaseFont(const std::wstring& name);
    void SetSubtype(const std::wstring& name);

protected:
    // Editable check (code 21), document check (code 47 "Parent doc not
    // set") and "Can't set <key>" when the dictionary refuses the name.
    void SetNameEntry(const std::wstring& key, const std::wstring& name, const wchar_t* className,
                      const wchar_t* method);
    void CheckFontEditable(const wchar_t* className, const wchar_t* method) const;

private:
    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
