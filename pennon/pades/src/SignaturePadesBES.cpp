/*
 * Decodes a CAdES signature from Contents and verifies it against the digest of the document's
 * signed bytes. The shared base class does the decoding and files the signature value in a
 * validation data store; SignaturePadesBES adds the verification for the BES and EPES profiles.
 * Verify takes the verification time in and hands the time stamp's genTime back when a verified
 * one is present. For EPES it reconciles the policy's signing-time rule with PAdES, where that
 * time stands in the signature dictionary.
 */
#include "pades/SignaturePadesBES.h"

#include "pades/PadesException.h"

#include <crypt2/CryptException.h>
#include <crypt2/CryptHash.h>
#include <crypt2/SignaturePolicy.h>
#include <crypt2/ValidationDataStore.h>
#include <crypt2/VerifierCms.h>

#include <pdfcore/PDFSignatureDictionary.h>
#include <pdfcore/PDFSignatureInfo.h>

#include <algorithm>

namespace QelPades2Lib {
namespace {

const char kSigningTimeOid[] = "1.2.840.113549.1.9.5";
// Signature types handed to VerifyDigest; Verify picks one by whether the signer carries signature
// time stamps.
constexpr int kCadesBes = 1;
constexpr int kCadesTimeStamped = 3;

// Whether the policy's signer rules mandate the signing-time attribute.
bool MandatesSigningTime(const QelCrypt2Lib::SignaturePolicy* policy)
{
    // No policy, or one without signer rules, mandates nothing.
    if (policy == nullptr || !policy->GetCommonRules().signerRules)
        return false;
    const auto& mandated = policy->GetCommonRules().signerRules->mandatedSignedAttr;
    return std::find(mandated.begin(), mandated.end(), kSigningTimeOid) != mandated.end();
}

} // namespace

SignaturePadesBESBase::SignaturePadesBESBase(QelPDFCoreLib::PDFSignatureInfo* signatureInfo)
    : Signature(signatureInfo)
{
    if (signatureInfo == nullptr)
        throw PadesException(100, L"m_signatureInfo == null");
    if (signatureInfo->GetSignatureDictionary() == nullptr)
        throw PadesException(100, L"m_signatureInfo->GetSignatureDictionary() == null");
    m_signedCades = std::make_unique<QelCrypt2Lib::SignedCades>();
    m_signedCades->Decode(ContentsOf(signatureInfo));
}

SignaturePadesBESBase::~SignaturePadesBESBase() = default;

// The entry is keyed by the first signer's signature value; a message without signers adds
// nothing.
void SignaturePadesBESBase::CollectOwnItem(QelCrypt2Lib::ValidationDataStore& store, QelCrypt2Lib::CryptTime time)
{
    if (m_signedCades && m_signedCades->GetSignerCount() > 0)
        store.AddKind5(m_signedCades->GetSigner(0)->GetSignature(), &time);
}

SignaturePadesBES::SignaturePadesBES(QelPDFCoreLib::PDFSignatureInfo* signatureInfo)
    : SignaturePadesBESBase(signatureInfo)
{
}

SignaturePadesBES::~SignaturePadesBES() = default;

void SignaturePadesBES::Verify(const PadesVerifier&, QelCrypt2Lib::ValidationDataStore*, QelCrypt2Lib::CryptTime&)
{
    m_log.Debug(L"Verify");
    m_log.Error(L"This Verify() method overload is not supported by this class.");
    throw PadesException(140, L"Unsupported Verify() method overload called");
}

// Needs exactly one SignerInfo; none or several is refused with 104. The time is changed at the
// very end, so a failed verification leaves the caller's value as it was.
void SignaturePadesBES::Verify(const PadesVerifier& verifier, QelCrypt2Lib::CryptTime& time)
{
    m_log.Debug(L"Verify");
    Signature::Verify(verifier, time);
    if (!m_signedCades)
        throw PadesException(100, L"_signedCades == null");
    const unsigned count = m_signedCades->GetSignerCount();
    if (count != 1) {
        m_log.ErrorF(L"PAdES-BES/EPES: Bad SignerInfo count (%u)", count);
        throw PadesException(104);
    }
    QelCrypt2Lib::SignedCades::SignerInfo& signer = *m_signedCades->GetSigner(0);
    // A signature policy in the signer's data is what separates EPES from BES here.
    const bool epes = signer.GetSignaturePolicy() != nullptr;
    m_log.Debug(epes ? L"Signature profile: PAdES-EPES" : L"Signature profile: PAdES-BES");
    if (m_log.IsDebugEnabled()) {
        const std::string name = signer.GetHashAlgorithmName();
        m_log.DebugF(L"Hash Algorithm: %ls", std::wstring(name.begin(), name.end()).c_str());
    }
    const int type = signer.GetSignatureTimeStamps().empty() ? kCadesBes : kCadesTimeStamped;
    QelCrypt2Lib::VerifierCades* cades = verifier.GetVerifierCades();
    if (cades == nullptr)
        return;

    // The signed bytes, digested as the signer digested them.
    const QelPDFCoreLib::PDFBytes data = m_signatureInfo->GetSignedData();
    // The algorithm comes from the signer's own data, because the digest must match the one made
    // at signing; a SHA-512 signature cannot be checked with a SHA-256 digest.
    QelCrypt2Lib::CryptHash hash(QelCrypt2Lib::CryptHash::GetHashTypeByNid(signer.GetHashAlgorithm()));
    hash.Update(data.data(), data.size());
    QelCrypt2Lib::ByteArray digest;
    hash.Final(digest);
    cades->SetVerifyTime(time);

    if (epes && cades->GetSignaturePolicyCheck()) {
        // The signing time of a PAdES signature is the dictionary's M, not
        // a signed attribute.
        QelCrypt2Lib::SignaturePolicyValidationParameter exempt;
        // Starts from the caller's parameters, so exemptions already set there still apply and
        // signing-time is added to them.
        if (cades->GetValidationParameter() != nullptr)
            exempt = *cades->GetValidationParameter();
        exempt.exemptSignedAttributes.push_back(kSigningTimeOid);
        // Works on a copy so that the exemption does not leak into the caller's verifier. The
        // parameter object is declared first and so outlives the copy that is given its address.
        QelCrypt2Lib::VerifierCades copy(*cades);
        copy.SetValidationParameter(&exempt);
        m_signedCades->VerifyDigest(copy, digest, type);
        // Makes up for the exemption: a policy that mandates signing-time is still enforced, but
        // against the M entry. The policy is read from the original verifier, and an invalid
        // signature is reported before a missing M.
        if (MandatesSigningTime(cades->GetSignaturePolicy())
            && m_signatureInfo->GetSignatureDictionary()->GetEntry(L"M") == nullptr) {
            m_log.Error(L"Verify: Required signed attribute signing-time (the M entry in the signature "
                        L"dictionary) is missing.");
            QelCrypt2Lib::ThrowCryptException(170, L"Signed attribute signing-time is missing");
        }
    } else {
        m_signedCades->VerifyDigest(*cades, digest, type);
    }
    // The signer belongs to m_signedCades, so the result of VerifyDigest can be read from it here.
    // Without a verified time stamp the caller's time stays unchanged.
    const QelCrypt2Lib::TimeStampVerificationData* verified = signer.GetTimeStampVerificationData();
    if (verified != nullptr && verified->GetTimeStamp() != nullptr)
        time = verified->GetTimeStamp()->GetGenTime();
}

} // namespace QelPades2Lib
