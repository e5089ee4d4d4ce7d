// A document time stamp's dictionary: Type /DocTimeStamp, SubFilter
// /ETSI.RFC3161, both mandatory.
#pragma once

#include "pdfcore/PDFSignatureDictionary.h"

namespace QelPDFCoreLib {

// Narrows a signature dictionary to a document time stamp by overriding the entry checks, the
// mandatory-entry test and the initial entries, so callers holding a base pointer get these rules.
class PDFDocTSSignatureDictionary : public PDFSignatureDictionary {
public:
    explicit PDFDocTSSignatureDictionary(const PDFToken* token = nullptr);
    explicit PDFDocTSSignatureDictionary(const PDFDictionary& other);
    ~PDFDocTSSignatureDictionary() override;

    PDFDocTSSignatureDictionary* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;
    // While a base constructor runs, a virtual call reaches the base's version, not this one.
    void InitEntries() override;
};

} // namespace QelPDFCoreLib
