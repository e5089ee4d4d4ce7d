// The encryption dictionary of the standard security handler: Filter
// /Standard with the revision R, the password checks O and U and the
// permissions P.
#pragma once

#include "pdfcore/PDFEncryptionDictionary.h"

namespace QelPDFCoreLib {

class PDFStandardEncryptionDictionary : public PDFEncryptionDictionary {
public:
    explicit PDFStandardEncryptionDictionary(const PDFToken* token = nullptr);
    explicit PDFStandardEncryptionDictionary(const PDFDictionary& other);
    ~PDFStandardEncryptionDictionary() override;

    PDFStandardEncryptionDictionary* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;

    // The security handler's revision; PDFException 6 without an R entry.
    int32_t GetR();
};

} // namespace QelPDFCoreLib
