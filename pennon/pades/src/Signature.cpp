/*
 * Gives the signature classes their shared base: the check that a signature covers its whole
 * revision, the transfer of validation data into a store, and access to the Contents bytes.
 * Derived classes call Signature::Verify for the coverage check and override CollectOwnItem to add
 * their own proof. The free functions at the end tell the concrete classes apart at run time.
 */
#include "pades/Signature.h"

#include "pades/PadesException.h"
#include "pades/SignatureDocTimeStamp.h"
#include "pades/SignaturePadesBES.h"
#include "pades/SignaturePadesBasic.h"
#include "pades/SignatureUnsupported.h"

#include <crypt2/ValidationDataStore.h>

#include <pdfcore/PDFSignatureDictionary.h>
#include <pdfcore/PDFSignatureInfo.h>

namespace QelPades2Lib {
namespace {

// Bits of the flags argument of CollectValidationData; 3 asks for both kinds.
constexpr uint32_t kOwnItem = 1;
constexpr uint32_t kCollectedData = 2;

} // namespace

// Keeps the bare pointer without taking ownership, and accepts null; Verify and the derived
// constructors test for it.
Signature::Signature(QelPDFCoreLib::PDFSignatureInfo* signatureInfo) : m_signatureInfo(signatureInfo) {}

Signature::~Signature() = default;

// Records the time before the checks, so it is kept even when one of them throws.
void Signature::Verify(const PadesVerifier&, QelCrypt2Lib::CryptTime& time)
{
    m_verificationTime = time;
    if (m_signatureInfo == nullptr)
        throw PadesException(100, L"_signatureInfo == null");
    if (!m_signatureInfo->CoversWholeRevision())
        throw PadesException(128);
}

// Items are filed under the given time. Collected data goes in before the signature's own item,
// and flags with neither bit set leave the store unchanged.
void Signature::CollectValidationData(QelCrypt2Lib::ValidationDataStore* store, QelCrypt2Lib::CryptTime time,
                                      uint32_t flags)
{
    if (store == nullptr)
        throw PadesException(100, L"pStore == null");
    if (flags & kCollectedData) {
        for (const auto& certificate : m_validationData.certificates)
            store->AddCertificate(certificate, &time);
        for (const auto& crl : m_validationData.crls)
            store->AddCrl(crl, &time);
        for (const auto& response : m_validationData.ocspResponses)
            store->AddOcspResponse(response, &time);
    }
    if (flags & kOwnItem)
        CollectOwnItem(*store, time);
}

// By default a signature has no item of its own to add.
void Signature::CollectOwnItem(QelCrypt2Lib::ValidationDataStore&, QelCrypt2Lib::CryptTime) {}

QelCrypt2Lib::ByteArray Signature::ContentsOf(QelPDFCoreLib::PDFSignatureInfo* info)
{
    const QelPDFCoreLib::PDFBytes contents = info->GetSignatureDictionary()->GetContentsValue();
    return QelCrypt2Lib::ByteArray(contents.begin(), contents.end());
}

bool IsSignatureDocTimeStamp(const Signature* signature)
{
    return dynamic_cast<const SignatureDocTimeStamp*>(signature) != nullptr;
}

// Matches SignaturePadesBES and classes derived from it, not others that merely share its base;
// null gives false.
bool IsSignaturePadesBES(const Signature* signature)
{
    return dynamic_cast<const SignaturePadesBES*>(signature) != nullptr;
}

bool IsSignaturePadesBasic(const Signature* signature)
{
    return dynamic_cast<const SignaturePadesBasic*>(signature) != nullptr;
}

bool IsSignatureUnsupported(const Signature* signature)
{
    return dynamic_cast<const SignatureUnsupported*>(signature) != nullptr;
}

bool IsSignatureError(const Signature*)
{
    return false;
}

} // namespace QelPades2Lib
