// A stand-in security handler for tests: every byte XOR a key byte, and the
// key byte appended as a tag, so that encrypted data is one byte longer and
// the tests see when and for which object the engine asks for a cipher.
#pragma once

#include "pdfcore/PDFSecurityHandler.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"

namespace QelPDFCoreLib::test {

class XorSecurityHandler : public PDFSecurityHandler {
public:
    explicit XorSecurityHandler(unsigned char key = 0x5A) : m_nKey(key) {}

    bool AuthenticateUserPassword(const PDFBytes&) override { return true; }
    PDFBytes DecryptString(PDFString* string) override { return Decrypt(string->GetByteString()); }
    PDFBytes DecryptStream(PDFStreamContent* stream) override { return Decrypt(stream->GetData()); }
    PDFBytes EncryptData(const PDFBytes& data, PDFObj* owner) override
    {
        m_pLastOwner = owner;
        PDFBytes out = Xor(data);
        out.push_back(m_nKey);
        return out;
    }

    PDFObj* LastOwner() const { return m_pLastOwner; }

private:
    PDFBytes Xor(PDFBytes data) const
    {
        for (unsigned char& b : data)
            b ^= m_nKey;
        return data;
    }
    PDFBytes Decrypt(const PDFBytes& data) const
    {
        PDFBytes out = Xor(data);
        if (!out.empty())
            out.pop_back();
        return out;
    }

    unsigned char m_nKey;
    PDFObj* m_pLastOwner = nullptr;
};

} // namespace QelPDFCoreLib::test
