/*
 * Creates a PAdES-BES signature, with a signature time stamp if useTimeStamp is set. The inputs
 * are checked before the document is touched; then the hole is reserved, the bytes around it are
 * hashed and the digest is signed as a CAdES message. The encoded message is decoded and verified
 * before it goes into the document. Details for the caller are gathered last, and only if a result
 * object was passed.
 */
#include "pades/SignerPadesBES.h"

#include "pades/PadesException.h"

#include <cms/SignedCades.h>
#include <crypt2/CryptHash.h>
#include <crypt2/SignerCms.h>
#include <crypt2/VerifierCms.h>

#include <pdfcore/PDFDoc.h>
#include <pdfcore/PDFSignatureDictionary.h>
#include <pdfcore/PDFSignerSig.h>

namespace QelPades2Lib {
namespace {

// CAdES levels: 1 BES, 3 with a signature time stamp.
constexpr int kCadesBes = 1;
constexpr int kCadesTimeStamped = 3;

} // namespace

SignerPadesBES::SignerPadesBES() : SignerPades(1.0f) {}

// Works on the encoded bytes and not on the object that made them, so that what gets written is
// what is verified. The signer's certificate is handed to the verifier, which thus need not find
// it elsewhere. The check is made at the BES level even for a time-stamped signature.
void SignerPadesBES::CheckSignature(const QelCrypt2Lib::ByteArray& der, const std::vector<unsigned char>& digest) const
{
    QelCrypt2Lib::SignedCades written;
    written.Decode(der);
    QelCrypt2Lib::VerifierCades verifier;
    verifier.SetVerifyOption(0);
    verifier.GetSignerCertificates().push_back(signerCades->GetCertificate());
    written.VerifyDigest(verifier, QelCrypt2Lib::ByteArray(digest.begin(), digest.end()), kCadesBes);
}

SignerPadesBES::~SignerPadesBES() = default;

void SignerPadesBES::CreateSignature(QelPDFCoreLib::PDFDoc* doc, SigningResult* result)
{
    m_log.Debug(L"CreateSignature");
    if (doc == nullptr)
        throw PadesException(100, L"doc == null");
    if (signerCades == nullptr)
        throw PadesException(100, L"signerCades == null");
    if (pdfSigner == nullptr)
        throw PadesException(100, L"_pdfSigner == null");
    // The signing time of a PAdES-BES signature is the dictionary's M.
    if (signerCades->GetAttributeProperties() == QelCrypt2Lib::SignerCms::cptAttributeSigningTime)
        throw PadesException(101, L"SignerCades has inhibited property (cptAttributeSigningTime)");

    const int type = useTimeStamp ? kCadesTimeStamped : kCadesBes;
    QelCrypt2Lib::SignedCades cades;
    // The estimate is made for the time-stamped level even when no stamp is requested. That leaves
    // room in the hole for SignedPadesBase::AddTimeStamp to add one later without moving signed
    // bytes.
    uint32_t estimate = static_cast<uint32_t>(cades.EstimateSize(*signerCades, kCadesTimeStamped, true));
    CheckEstimateSize(estimate);
    const int32_t total = GetTotalEstimateSize(estimate);
    m_log.DebugF(L"CreateSignature - SignatureType: %d, estimate size: %lu, total estimate size: %ld", type,
                 static_cast<unsigned long>(estimate), static_cast<long>(total));

    QelPDFCoreLib::PDFSignatureInfo info = Prepare(doc, *pdfSigner, total);
    // The digest uses the signer's own hash algorithm, since SignDigest receives only the finished
    // digest and never sees the document.
    const std::vector<unsigned char> digest = DigestSignedBytes(doc, info, signerCades->GetHashAlgorithm());
    cades.SignDigest(*signerCades, type, QelCrypt2Lib::ByteArray(digest.begin(), digest.end()));
    const QelCrypt2Lib::ByteArray der = cades.Encode();
    // Has to come before WriteContents: an exception here leaves the hole unfilled, and
    // SignedPadesBase::Sign then drops the prepared revision.
    CheckSignature(der, digest);
    WriteContents(info, der, total, m_log);
    if (result == nullptr)
        return;

    if (cades.GetSignerCount() == 0) {
        m_log.Error(L"Created signature has no signature info.");
        throw PadesException(101, L"Created signature has no signature info");
    }
    const QelCrypt2Lib::SignedCades::SignerInfo& signer = *cades.GetSigner(0);
    // With a time stamp, the signing time is the time given in the token; without one, it is the M
    // entry of the signature dictionary, which comes from the preparation of the document.
    int64_t signingTime = 0;
    if (useTimeStamp) {
        const auto stamps = signer.GetSignatureTimeStamps();
        if (stamps.empty()) {
            m_log.Error(L"Created signature has no signature timestamp attributes.");
            throw PadesException(101, L"Created signature has no signature timestamp attributes");
        }
        result->timeStamp = std::make_unique<QelTsp2Lib::TspTimeStamp>(stamps.front()->GetTimeStamp());
        signingTime = result->timeStamp->GetGenTime();
    } else {
        signingTime = info.GetSignatureDictionary()->GetM();
    }
    result->signingTime = std::make_unique<int64_t>(signingTime);
    // The message names its hash algorithm by NID, so it is converted to the hash type numbers of
    // CryptHash before it is reported.
    result->hashType = std::make_unique<int32_t>(QelCrypt2Lib::CryptHash::GetHashTypeByNid(signer.GetHashAlgorithm()));
}

} // namespace QelPades2Lib
