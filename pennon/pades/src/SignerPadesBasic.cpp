/*
 * Creates PAdES-Basic signatures in two forms, chosen by the PDF signer's profile. The detached
 * form signs the digest of the document's byte ranges directly; the SHA-1 form makes that digest
 * the content of the message and signs the message. Both reserve the hole before hashing and write
 * the encoded message into it at the end. The profile must agree with the branch taken here,
 * because it belongs to the signer that prepares the dictionary.
 */
#include "pades/SignerPadesBasic.h"

#include "pades/PadesException.h"

#include <cms/SignedCms.h>
#include <crypt2/CryptHash.h>
#include <crypt2/SignerCms.h>

#include <pdfcore/PDFDoc.h>
#include <pdfcore/PDFSignerSig.h>

namespace QelPades2Lib {
namespace {

// The CMS layer's types: 0 plain, 2 with a signature time stamp.
constexpr int kCmsPlain = 0;
constexpr int kCmsTimeStamped = 2;
constexpr int kSha1 = 1;

const wchar_t kProfileError[] = L"PDF Signer has invalid signature profile. Supported profiles are "
                                L"cptPadesBasicDetached and cptPadesBasicSha1 for PAdES-Basic.";

} // namespace

SignerPadesBasic::SignerPadesBasic() : SignerPades(1.0f) {}

SignerPadesBasic::~SignerPadesBasic() = default;

// The result parameter is not used, so after a signature of this kind the caller's SigningResult
// is as it was passed in.
void SignerPadesBasic::CreateSignature(QelPDFCoreLib::PDFDoc* doc, SigningResult*)
{
    m_log.Debug(L"CreateSignature");
    if (doc == nullptr)
        throw PadesException(100, L"doc == null");
    if (signerCades == nullptr)
        throw PadesException(100, L"signerCades == null");
    if (pdfSigner == nullptr)
        throw PadesException(100, L"_pdfSigner == null");
    if (signerCades->GetAttributeProperties() == QelCrypt2Lib::SignerCms::cptAttributeSigningTime)
        throw PadesException(101, L"SignerCades has inhibited property (cptAttributeSigningTime)");
    // The profile is checked before Prepare, so an unsupported one is refused while the document
    // is still unchanged.
    const int32_t profile = pdfSigner->GetProfile();
    if (profile != QelPDFCoreLib::cptPadesBasicDetached && profile != QelPDFCoreLib::cptPadesBasicSha1) {
        m_log.Error(kProfileError);
        throw PadesException(100, kProfileError);
    }

    const int type = useTimeStamp ? kCmsTimeStamped : kCmsPlain;
    QelCrypt2Lib::SignedCms cms;
    // The room for a time stamp is reserved whether or not one is asked for.
    uint32_t estimate = static_cast<uint32_t>(cms.EstimateSize(*signerCades, kCmsTimeStamped, true));
    // Turns a failed estimate of zero into the fallback size, so that the total below is not zero.
    CheckEstimateSize(estimate);
    const int32_t total = GetTotalEstimateSize(estimate);
    m_log.DebugF(L"CreateSignature - SignatureType: %d, estimate size: %lu, total estimate size: %ld", type,
                 static_cast<unsigned long>(estimate), static_cast<long>(total));

    QelPDFCoreLib::PDFSignatureInfo info = Prepare(doc, *pdfSigner, total);
    QelCrypt2Lib::ByteArray der;
    // Here the signer's hash algorithm covers the document itself, and the message carries no
    // content of its own.
    if (profile == QelPDFCoreLib::cptPadesBasicDetached) {
        const auto digest = DigestSignedBytes(doc, info, signerCades->GetHashAlgorithm());
        cms.SignDigest(*signerCades, type, QelCrypt2Lib::ByteArray(digest.begin(), digest.end()));
        der = cms.Encode();
    } else if (profile == QelPDFCoreLib::cptPadesBasicSha1) {
        // The SHA-1 digest is the signed content, carried in the message.
        const auto digest = DigestSignedBytes(doc, info, kSha1);
        // Two hashes are at work in this form. The document is always hashed with SHA-1, whatever
        // the signer's algorithm is, and the resulting 20 bytes are what Sign then works on.
        QelCrypt2Lib::SignedCms carrying(QelCrypt2Lib::ByteArray(digest.begin(), digest.end()));
        carrying.Sign(*signerCades, type, false);
        der = carrying.Encode();
    } else {
        // Both profiles accepted above have their own branch, so this is reached only if that
        // check is widened without a branch being added here.
        throw PadesException(100, L"Unknown PDF signature profil");
    }
    // The encoded bytes are parsed once more before they are written. The decoded object is not
    // used further; an exception from Decode keeps the message out of the document.
    QelCrypt2Lib::SignedCms decoded;
    decoded.Decode(der);
    WriteContents(info, der, total, m_log);
}

} // namespace QelPades2Lib
