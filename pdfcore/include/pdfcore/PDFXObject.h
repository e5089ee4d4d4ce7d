// An external object stream (Type /XObject) of any Subtype.
#pragma once

#include "pdfcore/PDFStreamContent.h"

namespace QelPDFCoreLib {

class PDFXObject : public PDFStreamContent {
public:
    // Type /XObject and an empty Subtype.
    explicit PDFXObject(const PDFToken* token = nullptr);
    PDFXObject(const PDFXObject& other);
    ~PDFXObject() override;

    PDFXObject* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;
    virtual void InitEntries();
};

} // namespace QelPDFCoreLib
