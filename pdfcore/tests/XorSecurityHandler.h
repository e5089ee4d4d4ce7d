// A stand-in security handler for tests: every byte XOR a key byte, so the
// tests see when and for which object the engine asks for a cipher.
#pragma once

#include "pdfcore/PDFSecurityHandler.h"
#include "pdfcore/PDFString.h"

namespace QelPDFCoreLib::test {

class XorSecurityHandler : public PDFSecurityHandler {
public:
    explicit XorSecurityHandler(unsigned char key = 0x5A) : m_nKey(key) {}

    PDFBytes DecryptString(PDFString* string) override { return Xor(string->GetByteString()); }
    PDFBytes DecryptStream(PDFStreamContent*) override { return {}; }
    PDFBytes EncryptData(const PDFBytes& data, PDFObj* owner) override
    {
        m_pLastOwner = owner;
        return Xor(data);
    }

    PDFBytes Xor(PDFBytes data) const
    {
        for (unsigned char& b : data)
            b ^= m_nKey;
        return data;
    }
    PDFObj* LastOwner() const { return m_pLastOwner; }

private:
    unsigned char m_nKey;
    PDFObj* m_pLastOwner = nullptr;
};

} // namespace QelPDFCoreLib::test
