// The standard security handler: revisions 2 to 4 with the RC4 and AESV2
// crypt filters, opened with the empty user password; revision 5 checks the
// user password only (its AESV3 filter is not read).
#pragma once

#include "pdfcore/PDFSecurityHandler.h"

#include <cstdint>

namespace QelPDFCoreLib {

class PDFDoc;
class PDFStandardEncryptionDictionary;

class PDFStandardSecurityHandler : public PDFSecurityHandler {
public:
    PDFStandardSecurityHandler(int32_t revision, PDFStandardEncryptionDictionary* dictionary, PDFDoc* doc);
    ~PDFStandardSecurityHandler() override;

    PDFBytes DecryptString(PDFString* string) override;
    PDFBytes DecryptStream(PDFStreamContent* stream) override;
    PDFBytes EncryptData(const PDFBytes& data, PDFObj* owner) override;
    bool AuthenticateUserPassword(const PDFBytes& password) override;

    virtual void ComputeEncryptionKey(const PDFBytes& password);
    PDFBytes ComputeUValue(const PDFBytes& password);
    const PDFBytes& GetEncryptionKey() const { return m_aKey; }

protected:
    PDFStandardEncryptionDictionary& Dictionary() { return *m_pDictionary; }
    int32_t Revision() const { return m_nRevision; }

private:
    PDFBytes GetFileIdentifier();
    PDFBytes ProcessObject(PDFObj* obj, const PDFBytes& data, bool decrypt);

    int32_t m_nRevision;
    PDFStandardEncryptionDictionary* m_pDictionary;
    PDFDoc* m_pDoc;
    PDFBytes m_aKey;
};

class PDFStandardSecurityHandlerRev5 : public PDFStandardSecurityHandler {
public:
    PDFStandardSecurityHandlerRev5(PDFStandardEncryptionDictionary* dictionary, PDFDoc* doc);
    void ComputeEncryptionKey(const PDFBytes& password) override;
    bool AuthenticateUserPassword(const PDFBytes& password) override;
};

} // namespace QelPDFCoreLib
