/*
 * Holds the steps that the signers share: settle the size of the Contents hole, prepare the
 * signature in the document, digest the byte ranges around the hole and write the finished message
 * into it. The order is fixed, since the byte ranges exist only after the preparation and the hole
 * cannot grow after the digest is taken. An estimate that is too small therefore ends in an
 * exception.
 */
#include "pades/SignerPades.h"

#include "pades/PadesException.h"

#include <crypt2/CryptHash.h>

#include <common/QelException.h>
#include <pdfcore/PDFByteRange.h>
#include <pdfcore/PDFDoc.h>
#include <pdfcore/PDFFile.h>
#include <pdfcore/PDFSignatureDictionary.h>
#include <pdfcore/PDFSigner.h>

namespace QelPades2Lib {
namespace {

constexpr uint32_t kFallbackEstimate = 90000;

} // namespace

SignerPades::SignerPades(float sizeCoefficient) : m_sizeCoefficient(sizeCoefficient) {}

SignerPades::~SignerPades() = default;

// Zero means that the estimate failed. It is replaced by 90000 and logged, because a hole of no
// size could hold no signature; any other value is kept as it is.
void SignerPades::CheckEstimateSize(uint32_t& size) const
{
    if (size != 0)
        return;
    m_logger.ErrorF(L"Signature size estimation failed. Using estimate %lu", static_cast<unsigned long>(kFallbackEstimate));
    size = kFallbackEstimate;
}

// Adds a tenth as reserve on top of the signer's own coefficient and cuts off the fraction. With a
// coefficient of 1.0, an estimate of 90000 gives 99000 bytes, and 12345 gives 13579.
int32_t SignerPades::GetTotalEstimateSize(uint32_t size) const
{
    const double factor = static_cast<double>(1.1f);
    return static_cast<int32_t>(static_cast<double>(m_sizeCoefficient) * factor * static_cast<double>(size));
}

QelPDFCoreLib::PDFSignatureInfo SignerPades::Prepare(QelPDFCoreLib::PDFDoc* doc, QelPDFCoreLib::PDFSigner& pdfSigner,
                                                     int32_t total)
{
    // The size has to be set first, because PrepareSignature lays out the hole from the signer's
    // settings.
    pdfSigner.SetContentsByteSize(total);
    return doc->PrepareSignature(pdfSigner);
}

// Hashes the signed ranges in their listed order, straight from the file's buffer. It must run
// after Prepare, which creates the dictionary whose byte range is read here.
std::vector<unsigned char> SignerPades::DigestSignedBytes(QelPDFCoreLib::PDFDoc* doc,
                                                         QelPDFCoreLib::PDFSignatureInfo& info, int hashType)
{
    QelCrypt2Lib::CryptHash hash(hashType);
    QelPDFCoreLib::PDFByteRange ranges = info.GetSignatureDictionary()->GetByteRangeValue();
    ranges.GetEndOffset();
    const QelPDFCoreLib::PDFBytes& bytes = doc->GetFile()->GetBytes();
    for (const auto& range : ranges.GetRanges()) {
        // Negative values are refused before the casts, which would turn them into huge offsets,
        // and the sum is formed in 64 bits so that it cannot wrap. A range that starts at 4000
        // with length 500 fails in a file of 4400 bytes, since 4500 lies past its end.
        if (range.first < 0 || range.second < 0
            || uint64_t(range.first) + uint64_t(range.second) > bytes.size())
            throw qelstd::StdLibException(100, L"Signed byte range lies outside the file");
        hash.Update(bytes.data() + range.first, static_cast<size_t>(range.second));
    }
    QelCrypt2Lib::ByteArray digest;
    hash.Final(digest);
    return std::vector<unsigned char>(digest.begin(), digest.end());
}

// The message may be as long as the hole but no longer. With a total of 99000, a message of 99000
// bytes is written and one of 99001 throws 102, because growing the hole would move bytes that are
// already signed.
void SignerPades::WriteContents(QelPDFCoreLib::PDFSignatureInfo& info, const std::vector<unsigned char>& der,
                                int32_t total, const Logger& log)
{
    if (der.size() > static_cast<size_t>(total)) {
        log.ErrorF(L"Estimate size: %ld, total sign size: %ld", static_cast<long>(total),
                   static_cast<long>(der.size()));
        throw PadesException(102);
    }
    info.SetSignatureContents(der);
}

} // namespace QelPades2Lib
