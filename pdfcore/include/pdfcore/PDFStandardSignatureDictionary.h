// An approval signature's dictionary: Type /Sig.
#pragma once

#include "pdfcore/PDFSignatureDictionary.h"

namespace QelPDFCoreLib {

// The covariant result of Clone lets a caller that holds this type copy it without a cast.
class PDFStandardSignatureDictionary : public PDFSignatureDictionary {
public:
    explicit PDFStandardSignatureDictionary(const PDFToken* token = nullptr);
    // Explicit, so a plain PDFDictionary never turns into a signature dictionary through an
    // implicit conversion.
    explicit PDFStandardSignatureDictionary(const PDFDictionary& other);
    ~PDFStandardSignatureDictionary() override;

    PDFStandardSignatureDictionary* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    void InitEntries() override;
};

} // namespace QelPDFCoreLib
