/*
 * Handles a signature whose Contents is a time-stamp token over the document's signed bytes. The
 * constructor decodes the token, and both Verify overloads check revision coverage, pass the token
 * to VerifyToken and finally replace the caller's time with the token's genTime. One overload
 * verifies at the time the caller gives, the other needs an entry for the token in a validation
 * data store. CollectOwnItem files the entry that this lookup searches for.
 */
#include "pades/SignatureDocTimeStamp.h"

#include "pades/PadesException.h"

#include <crypt2/ValidationDataStore.h>
#include <crypt2/VerifierCms.h>
#include <crypt2/VerifierTimeStamp.h>

#include <pdfcore/PDFSignatureInfo.h>

namespace QelPades2Lib {

// The base constructor just stores the pointer, so testing it for null afterwards is early enough.
SignatureDocTimeStamp::SignatureDocTimeStamp(QelPDFCoreLib::PDFSignatureInfo* signatureInfo)
    : Signature(signatureInfo)
{
    if (signatureInfo == nullptr)
        throw PadesException(100, L"m_signatureInfo == null");
    if (signatureInfo->GetSignatureDictionary() == nullptr)
        throw PadesException(100, L"m_signatureInfo->GetSignatureDictionary() == null");
    m_timeStamp = std::make_unique<QelTsp2Lib::TspTimeStamp>();
    m_timeStamp->Decode(ContentsOf(signatureInfo));
}

SignatureDocTimeStamp::~SignatureDocTimeStamp() = default;

// Serves both as the key filed by CollectOwnItem and as the key searched in Verify, so both must
// keep using this one encoding.
QelCrypt2Lib::ByteArray SignatureDocTimeStamp::TokenDer() const
{
    const std::vector<unsigned char> der = m_timeStamp->Export(false);
    return QelCrypt2Lib::ByteArray(der.begin(), der.end());
}

void SignatureDocTimeStamp::Verify(const PadesVerifier& verifier, QelCrypt2Lib::CryptTime& time)
{
    m_log.Debug(L"Verify");
    Signature::Verify(verifier, time);
    m_verificationData.reset();
    if (!m_timeStamp)
        throw PadesException(100, L"_timeStamp == null");
    if (verifier.GetVerifierCades() == nullptr)
        throw PadesException(100, L"verifier.GetVerifierCades() == null");
    VerifyToken(verifier, nullptr, time);
    time = m_timeStamp->GetGenTime();
}

void SignatureDocTimeStamp::Verify(const PadesVerifier& verifier, QelCrypt2Lib::ValidationDataStore* store,
                                   QelCrypt2Lib::CryptTime& time)
{
    m_log.Debug(L"Verify");
    if (store == nullptr)
        throw PadesException(100, L"pStore == null");
    m_verificationData.reset();
    if (!m_timeStamp)
        throw PadesException(100, L"_timeStamp == null");
    // The lookup gets the caller's time by reference and runs before Signature::Verify, so the
    // time it leaves there is the one recorded and used for the token. A token the store does not
    // know ends with 139.
    if (!store->FindKind4(TokenDer(), time))
        throw PadesException(139);
    Signature::Verify(verifier, time);
    if (verifier.GetVerifierCades() == nullptr)
        throw PadesException(100, L"verifier.GetVerifierCades() == null");
    VerifyToken(verifier, store, time);
    time = m_timeStamp->GetGenTime();
}

void SignatureDocTimeStamp::VerifyToken(const PadesVerifier& verifier, QelCrypt2Lib::ValidationDataStore* store,
                                        QelCrypt2Lib::CryptTime time)
{
    QelCrypt2Lib::VerifierCades& cades = *verifier.GetVerifierCades();
    // This changes the verifier held by the PadesVerifier, and the time stays set after the call.
    cades.SetVerifyTime(time);
    QelCrypt2Lib::VerifierTimeStamp tokenVerifier(m_timeStamp.get());
    const QelPDFCoreLib::PDFBytes data = m_signatureInfo->GetSignedData();
    const QelCrypt2Lib::ByteArray message(data.begin(), data.end());
    // The verifier hands the chain back through this raw pointer. Both the normal and the failing
    // path move it into m_verificationData, so it has an owner and can be inspected after a
    // failure as well.
    QelCrypt2Lib::X509Chain* chain = nullptr;
    try {
        // The cast on the null pointer picks the overload that takes a time instead of a store.
        if (store != nullptr)
            tokenVerifier.Verify(message, cades, store, &chain);
        else
            tokenVerifier.Verify(message, cades, static_cast<QelCrypt2Lib::CryptTime*>(nullptr), &chain);
    } catch (...) {
        m_verificationData.reset(chain);
        throw;
    }
    m_verificationData.reset(chain);
}

void SignatureDocTimeStamp::CollectOwnItem(QelCrypt2Lib::ValidationDataStore& store, QelCrypt2Lib::CryptTime time)
{
    if (m_timeStamp)
        store.AddKind4(TokenDer(), &time);
}

} // namespace QelPades2Lib
