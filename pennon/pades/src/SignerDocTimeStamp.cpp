/*
 * Adds a document time stamp: it reserves the Contents hole, hashes the bytes around it, has the
 * digest stamped by the TSP client and writes the token into the hole. The hole must be reserved
 * first, because its place and size decide which bytes are hashed. The shared steps come from
 * SignerPades. If an exception leaves this code, the prepared revision is already in the document,
 * and SignedPadesBase::Sign takes it out again.
 */
#include "pades/SignerDocTimeStamp.h"

#include "pades/PadesException.h"

#include <crypt2/CryptHash.h>
#include <tsp/TspClient.h>

#include <pdfcore/PDFDoc.h>
#include <pdfcore/PDFSignerDocTS.h>

namespace QelPades2Lib {
namespace {

constexpr int kSha256 = 3;

} // namespace

SignerDocTimeStamp::SignerDocTimeStamp() : SignerPades(1.0f) {}

SignerDocTimeStamp::~SignerDocTimeStamp() = default;

void SignerDocTimeStamp::CreateSignature(QelPDFCoreLib::PDFDoc* doc, SigningResult* result)
{
    m_log.Debug(L"CreateSignature");
    if (doc == nullptr)
        throw PadesException(100, L"doc == null");
    if (tsp == nullptr)
        throw PadesException(100, L"tsp == null");
    if (pdfSigner == nullptr)
        throw PadesException(100, L"_pdfSigner == null");

    // The size of a token is not known before the service answers, so a constant estimate is used,
    // enlarged by GetTotalEstimateSize.
    uint32_t estimate = kEstimateSize;
    CheckEstimateSize(estimate);
    const int32_t total = GetTotalEstimateSize(estimate);
    m_log.DebugF(L"CreateSignature - Estimate size: %lu, total estimate size: %ld", static_cast<unsigned long>(estimate),
                 static_cast<long>(total));

    QelPDFCoreLib::PDFSignatureInfo info = Prepare(doc, *pdfSigner, total);
    // Values 1 to 5 are taken from the client as they are, and anything else falls back to
    // SHA-256: 2 stays 2, while 0 or 9 becomes 3. The same value is later reported in the result.
    const int hashType = tsp->m_eHashAlg >= 1 && tsp->m_eHashAlg <= 5 ? tsp->m_eHashAlg : kSha256;
    const std::vector<unsigned char> digest = DigestSignedBytes(doc, info, hashType);
    QelTsp2Lib::TspTimeStamp token;
    tsp->TimeStamp(token, digest.data(), digest.size(), true);
    const std::vector<unsigned char> der = token.Export(false);
    WriteContents(info, der, total, m_log);
    // The token is already in the document here; a caller that passes no result only goes without
    // the details.
    if (result == nullptr)
        return;
    result->timeStamp = std::make_unique<QelTsp2Lib::TspTimeStamp>(token);
    result->signingTime = std::make_unique<int64_t>(token.GetGenTime());
    result->hashType = std::make_unique<int32_t>(hashType);
    result->digest = std::make_unique<std::vector<unsigned char>>(digest.begin(), digest.end());
}

} // namespace QelPades2Lib
