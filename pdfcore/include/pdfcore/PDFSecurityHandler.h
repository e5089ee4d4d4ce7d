// What strings and streams ask of an encrypted document's security handler.
// The key of an object derives from the nearest indirect object above it.
#pragma once

#include "pdfcore/TextConversions.h"

namespace QelPDFCoreLib {

class PDFDoc;
class PDFObj;
class PDFString;
class PDFStreamContent;

class PDFSecurityHandler {
public:
    virtual ~PDFSecurityHandler() = default;
    // The handler of an encryption dictionary: PDFException 3 "Unsupported
    // security handler" for none, "Unsupported revision of standard security
    // handler" for a revision the engine does not read.
    static PDFSecurityHandler* Load(PDFObj* encryption, PDFDoc* doc);
    // Whether the password opens the document; the handler keeps the file key.
    virtual bool AuthenticateUserPassword(const PDFBytes& password) = 0;
    // The plain bytes of a string read from the file.
    virtual PDFBytes DecryptString(PDFString* string) = 0;
    // The plain bytes of a stream read from the file.
    virtual PDFBytes DecryptStream(PDFStreamContent* stream) = 0;
    // The bytes to write for data that belongs to the object.
    virtual PDFBytes EncryptData(const PDFBytes& data, PDFObj* owner) = 0;
};

} // namespace QelPDFCoreLib
