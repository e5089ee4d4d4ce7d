// The encryption dictionary of a document (the trailer's Encrypt entry):
// Filter is mandatory; names, integers and the CF dictionary are checked.
#pragma once

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDictionary.h"

#include <memory>

namespace QelPDFCoreLib {

class PDFEncryptionDictionary : public PDFDictionary {
public:
    // Holds the default entries.
    explicit PDFEncryptionDictionary(const PDFToken* token = nullptr);
    // A deep copy of the dictionary's entries; no default entries are added.
    explicit PDFEncryptionDictionary(const PDFDictionary& other);
    ~PDFEncryptionDictionary() override;

    PDFEncryptionDictionary* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;

private:
    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
