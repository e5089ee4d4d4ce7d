// The PAdES signer: puts one new signature into an opened document. The
// size of the signature is estimated and reserved first, the new revision
// with its zero-filled Contents hole is written, the bytes the ByteRange
// names are hashed and signed, and the finished DER goes into the hole.
#pragma once

#include "pades/PadesLogging.h"
#include "pades/SigningResult.h"

#include <pdfcore/PDFSignatureInfo.h>

#include <cstdint>
#include <vector>

namespace QelPDFCoreLib {
class PDFDoc;
class PDFSigner;
} // namespace QelPDFCoreLib

namespace QelPades2Lib {

class SignerPades {
public:
    virtual ~SignerPades();
    SignerPades(const SignerPades&) = delete;
    SignerPades& operator=(const SignerPades&) = delete;

    // Every failure is an exception; after a successful return the
    // document's file holds the new revision with the signature in Contents.
    virtual void CreateSignature(QelPDFCoreLib::PDFDoc* doc, SigningResult* result) = 0;

    // 0 becomes 90000 with an error line; any other size stays.
    void CheckEstimateSize(uint32_t& size) const;
    // The coefficient times 1.1 (as a float constant) times the size,
    // truncated.
    int32_t GetTotalEstimateSize(uint32_t size) const;

protected:
    explicit SignerPades(float sizeCoefficient);

    // Reserves `total` bytes in the PDF signer and prepares the document.
    static QelPDFCoreLib::PDFSignatureInfo Prepare(QelPDFCoreLib::PDFDoc* doc, QelPDFCoreLib::PDFSigner& pdfSigner,
                                                   int32_t total);
    // The digest of the bytes the signature's ByteRange names, read where
    // they lie in the document's file (StdLibException 100 for a range
    // outside it).
    static std::vector<unsigned char> DigestSignedBytes(QelPDFCoreLib::PDFDoc* doc,
                                                        QelPDFCoreLib::PDFSignatureInfo& info, int hashType);
    // Refuses (102, with both sizes at error level on `log`) a DER longer
    // than the reserved size; otherwise writes it into the hole.
    static void WriteContents(QelPDFCoreLib::PDFSignatureInfo& info, const std::vector<unsigned char>& der,
                              int32_t total, const Logger& log);

    const Logger& GetLogger() const { return m_logger; }

private:
    float m_sizeCoefficient;
    Logger m_logger{L"SignerPades"};
};

} // namespace QelPades2Lib
