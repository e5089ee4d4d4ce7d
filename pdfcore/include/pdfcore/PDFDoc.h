// What the object model asks of the document: its cross-reference table (the
// revision being written decides editability), the objects behind references
// and the security handler of an encrypted document.
#pragma once

#include <cstdint>

namespace QelPDFCoreLib {

class PDFObj;
class PDFSecurityHandler;
class XRefTable;

class PDFDoc {
public:
    virtual ~PDFDoc() = default;
    virtual XRefTable* GetXRefTable() = 0;
    // The object of a number as seen from a revision, owned by the document;
    // the document's shared PDFNull for a number it does not know.
    virtual PDFObj* GetObject(uint32_t number, int32_t revision, bool decrypt) = 0;
    // The handler the document was opened with; null when not encrypted.
    virtual PDFSecurityHandler* GetSecurityHandler() { return nullptr; }
    // Strings and streams are encrypted when written and decrypted when read.
    bool IsEncrypted() { return GetSecurityHandler() != nullptr; }
};

} // namespace QelPDFCoreLib
