/*
 * Handles PAdES-Basic signatures, where Contents holds a CMS message. The constructor decodes it
 * once for signer and certificate access, while full verification decodes the bytes again in the
 * form the SubFilter calls for. The SubFilter decides whether the signed content is the document's
 * bytes or a SHA-1 digest carried in the message. CollectOwnItem files the signature values that
 * the store overload of Verify later looks up.
 */
#include "pades/SignaturePadesBasic.h"

#include "pades/PadesException.h"

#include <crypt2/CryptHash.h>
#include <crypt2/ValidationDataStore.h>
#include <crypt2/VerifierCms.h>

#include <pdfcore/PDFSignatureDictionary.h>
#include <pdfcore/PDFSignatureInfo.h>

#include <ctime>

namespace QelPades2Lib {
namespace {

const wchar_t kNotSupported[] = L"Nepodporovaný typ podpisu";
constexpr int kSha1 = 1;

// Matches the digest that adbe.pkcs7.sha1 prescribes, whichever algorithm the signer used for the
// CMS signature itself.
QelCrypt2Lib::ByteArray Sha1(const QelPDFCoreLib::PDFBytes& data)
{
    QelCrypt2Lib::CryptHash hash(kSha1);
    hash.Update(data.data(), data.size());
    QelCrypt2Lib::ByteArray digest;
    hash.Final(digest);
    return digest;
}

} // namespace

SignaturePadesBasic::SignaturePadesBasic(QelPDFCoreLib::PDFSignatureInfo* signatureInfo) : Signature(signatureInfo)
{
    if (signatureInfo == nullptr)
        throw PadesException(100, L"_signatureInfo == null");
    if (signatureInfo->GetSignatureDictionary() == nullptr)
        throw PadesException(100, L"_signatureInfo->GetSignatureDictionary() == null");
    m_signedCms = std::make_unique<QelCrypt2Lib::SignedCms>();
    m_signedCms->Decode(ContentsOf(signatureInfo));
}

SignaturePadesBasic::~SignaturePadesBasic() = default;

// Shared entry check of both Verify overloads. It refuses a message without signers, so
// GetSigner(0) is valid afterwards; several signers are accepted.
void SignaturePadesBasic::CheckSigner()
{
    if (m_signatureInfo == nullptr)
        throw PadesException(100, L"_signatureInfo == null");
    if (!m_signedCms)
        throw PadesException(100, L"_signedCms == null");
    if (m_signedCms->GetSignerCount() == 0) {
        m_log.Error(L"PAdES-Basic: No SignerInfo found");
        throw PadesException(104);
    }
}

void SignaturePadesBasic::Verify(const PadesVerifier& verifier, QelCrypt2Lib::CryptTime& time)
{
    m_log.Debug(L"Verify");
    // A time of 0 means now. The chosen value goes into m_verificationTime and the caller's
    // variable is not changed.
    m_verificationTime = time != 0 ? time : static_cast<QelCrypt2Lib::CryptTime>(std::time(nullptr));
    CheckSigner();
    QelCrypt2Lib::VerifierCades* cades = verifier.GetVerifierCades();
    if (cades == nullptr)
        return;
    cades->SetVerifyTime(m_verificationTime);
    // Without fullBasicVerification the type counts as unsupported: the caller gets 104 whatever
    // the certificate check yields.
    if (!verifier.fullBasicVerification) {
        try {
            m_signedCms->VerifySignerCertificate(*cades);
        } catch (...) {
        }
        throw PadesException(104, kNotSupported);
    }
    const QelPDFCoreLib::PDFBytes data = m_signatureInfo->GetSignedData();
    const QelCrypt2Lib::ByteArray der = ContentsOf(m_signatureInfo);
    // Other SubFilter values take the detached path below.
    if (m_signatureInfo->GetSignatureDictionary()->GetSubFilter() == L"adbe.pkcs7.sha1") {
        // The content carried in the message is the SHA-1 digest of the
        // signed bytes.
        QelCrypt2Lib::SignedCms carried;
        // A separate object is used, so m_signedCms keeps the state it got in the constructor.
        carried.Decode(der);
        // The CMS signature covers just the carried digest. This comparison is what ties it to the
        // document; without it, a valid message made for other bytes would pass.
        if (carried.GetContent() != Sha1(data))
            throw PadesException(107, L"The carried SHA-1 digest differs from the digest of the signed bytes");
        carried.Verify(*cades, 0);
        return;
    }
    // A detached message does not contain its content, so the signed bytes are supplied before
    // decoding.
    QelCrypt2Lib::SignedCms detached(QelCrypt2Lib::ByteArray(data.begin(), data.end()));
    detached.Decode(der);
    detached.Verify(*cades, 0);
}

void SignaturePadesBasic::Verify(const PadesVerifier& verifier, QelCrypt2Lib::ValidationDataStore* store,
                                 QelCrypt2Lib::CryptTime& time)
{
    try {
        m_log.Debug(L"Verify");
        CheckSigner();
        if (store == nullptr)
            throw PadesException(100, L"pStore == null");
        QelCrypt2Lib::CryptTime found = 0;
        if (!store->FindKind5(m_signedCms->GetSigner(0)->GetSignature(), found))
            throw PadesException(139);
        // The time found in the store is passed to the caller and recorded before the certificate
        // check, so both keep it whatever that check does.
        time = found;
        m_verificationTime = found;
        if (QelCrypt2Lib::VerifierCades* cades = verifier.GetVerifierCades()) {
            cades->SetVerifyTime(found);
            m_signedCms->VerifySignerCertificate(*cades);
        }
    } catch (...) {
    }
    throw PadesException(104, kNotSupported);
}

void SignaturePadesBasic::CollectOwnItem(QelCrypt2Lib::ValidationDataStore& store, QelCrypt2Lib::CryptTime time)
{
    if (!m_signedCms)
        return;
    // Files one entry for each signer, all under the same time, while the lookup in Verify asks
    // for the first signer's.
    for (unsigned i = 0; i < m_signedCms->GetSignerCount(); ++i)
        store.AddKind5(m_signedCms->GetSigner(i)->GetSignature(), &time);
}

} // namespace QelPades2Lib
