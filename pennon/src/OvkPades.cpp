// PAdES functions: signing a PDF file (PAdES-BES, PAdES-Basic, document
// time stamp; invisible or visible), a signature time stamp for its last
// signature, and the PAdES handle that looks into its signatures. PDF files
// cross the interface as Base64 text of the whole file.
#include "Base64Texts.h"
#include "ExceptionStatus.h"
#include "HandleRegistry.h"
#include "LibraryState.h"
#include "OutputBuffers.h"
#include "OvkStatus.h"
#include "StoreOperations.h"
#include "TimeStampSettings.h"

#include <pennon/QelPennon.h>

#include <pades/PadesException.h>
#include <pades/SignatureDocTimeStamp.h>
#include <pades/SignaturePadesBES.h>
#include <pades/SignaturePadesBasic.h>
#include <pades/SignedPades.h>
#include <pades/SignerDocTimeStamp.h>
#include <pades/SignerPadesBES.h>
#include <pades/SignerPadesBasic.h>

#include <crypt2/Base64.h>
#include <crypt2/CryptException.h>
#include <crypt2/CryptHash.h>
#include <crypt2/SignerCms.h>
#include <crypt2/X509Store.h>
#include <tsp/TspClient.h>

#include <pdfcore/PDFDoc.h>
#include <pdfcore/PDFImage.h>
#include <pdfcore/PDFSigAppInvisible.h>
#include <pdfcore/PDFSigAppVisible.h>
#include <pdfcore/PDFSignerDocTS.h>
#include <pdfcore/PDFSignerSig.h>
#include <pdfcore/PDFSize.h>

#include <platform/TextConv.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

using QelPades2Lib::SignedPades;
using QelPennon::CurrentExceptionStatus;

// PAdES profile numbers of the interface.
constexpr int32_t kPadesBes = 0;
// The values leave a gap on purpose of the interface: SignPades accepts 0, 2 and 3, and another
// number such as 1 ends in the default branch of its switch as OVK_NTE_INVALID_PARAMETER.
constexpr int32_t kPadesBasic = 2;
constexpr int32_t kDocTimeStamp = 3;
// Answer of ProfileOf for a signature that none of its tests recognises; SignPades has no case for
// it, so it cannot be asked for when signing.
constexpr int32_t kUnsupported = 5;

std::wstring WideOf(const char16_t* text)
{
    // Null and text that cannot be converted both become an empty string, so an unusable reason or
    // name does not stop the signing. OvkSetPadesFont relies on this too: an empty path fails its
    // stat call.
    return text != nullptr ? qelwin::Utf16ToWide(text).value_or(std::wstring()) : std::wstring();
}

QelPDFCoreLib::PDFBytes PdfBytes(const char* base64)
{
    // Also decodes the images of a visible signature, since it does no more than turn text into
    // bytes. It does not look at whether the result is empty; OvkTimeStampPades tests that itself.
    const QelCrypt2Lib::ByteArray bytes = QelPennon::DecodeBase64(base64);
    return QelPDFCoreLib::PDFBytes(bytes.begin(), bytes.end());
}

int32_t SaveAsBase64(SignedPades& document, std::string& result)
{
    // A reference to bytes the document holds, so the document has to stay alive until the
    // encoding below has finished. A negative return of Base64Encode means failure; zero and above
    // count as success.
    const std::vector<unsigned char>& saved = document.Save();
    return QelCrypt2Lib::Base64Encode(saved.data(), saved.size(), result, 0) >= 0 ? 0 : OVK_NTE_FAIL;
}

QelPDFCoreLib::PDFImage ImageOf(const char* base64)
{
    QelPDFCoreLib::PDFImage image;
    image.LoadFromMemory(PdfBytes(base64));
    return image;
}

// The visible appearance of the block on the loaded document.
QelPDFCoreLib::PDFSigAppVisible VisibleAppearance(const PadesVisibleSignature& visible, SignedPades& document)
{
    QelPDFCoreLib::PDFSigAppVisible appearance;
    // The interface counts pages from 0 and the appearance from 1, so page 0 becomes 1. Negative
    // numbers count from the end: in a file of 5 pages, -1 gives 5 + -1 + 1 = 5, the last page,
    // and -5 gives 1, the first.
    int32_t page = visible.page + 1;
    if (visible.page < 0) {
        QelPDFCoreLib::PDFFile* file = document.GetFile();
        // The page count comes from the parsed file, which is why SignPades loads the document
        // before it asks for the appearance. Without a parsed document the count is 0.
        const int32_t count = file != nullptr && file->GetDoc() != nullptr ? file->GetDoc()->GetPageCount() : 0;
        page = count + visible.page + 1;
    }
    appearance.SetPage(page);
    appearance.SetLeft(QelPDFCoreLib::PDFSizeUu(visible.left));
    appearance.SetBottom(QelPDFCoreLib::PDFSizeUu(visible.bottom));
    appearance.SetHeight(QelPDFCoreLib::PDFSizeUu(visible.height));
    appearance.SetWidth(QelPDFCoreLib::PDFSizeUu(visible.width));
    appearance.SetDescription(WideOf(visible.description));
    if (visible.image != nullptr)
        appearance.SetImage(ImageOf(visible.image));
    // Both images are optional and independent of each other; a null pointer leaves that part of
    // the appearance as it was constructed.
    if (visible.backgroundImage != nullptr)
        appearance.SetBackgroundImage(ImageOf(visible.backgroundImage));
    // The path recorded by OvkSetPadesFont. It is read anew for each visible signature, so a later
    // change of the font applies from the next signing on.
    appearance.SetFontFile(QelPennon::LibraryState::Instance().GetFontPath());
    return appearance;
}

// One signature of a signer kind over the settings it takes: the hash of
// the certificate's own signature, the certificate in the message and the
// time-stamp client.
template <typename Settings, typename Signer>
void SignWith(SignedPades& document, const QelCrypt2Lib::X509Certificate& certificate, int hashType,
              QelTsp2Lib::TspClient* tsp, bool timeStamped, QelPDFCoreLib::PDFSignerSig& pdfSigner)
{
    // The signer below keeps plain pointers to these settings and to the caller's pdfSigner, so
    // both have to outlive the Sign call. Declared first, the settings are also destroyed after
    // the signer.
    Settings settings(certificate);
    settings.SetHashAlgorithm(hashType);
    settings.SetCertificateOption(1);
    // The client is handed over whether or not a stamp is wanted, and it may be null; the wish
    // itself travels separately in useTimeStamp.
    settings.SetTspClient(tsp);
    Signer signer;
    signer.useTimeStamp = timeStamped;
    signer.signerCades = &settings;
    signer.pdfSigner = &pdfSigner;
    document.Sign(signer);
}

// The work of OvkSignPades; every failure is an exception or a status.
int32_t SignPades(const PadesSignParams& params, QelPennon::CertStoreRecord& store, const char* certificate,
                  const char* pdf, std::string& result)
{
    SignedPades document;
    QelCrypt2Lib::X509Certificate signerCertificate(certificate);
    // Set before Load, because a flag for the repair of the cross-reference table has to be in
    // place when the file is parsed. The other two functions that load a PDF keep the same order.
    document.repairXRef = true;
    document.Load(PdfBytes(pdf));
    // Nothing changes unless the store holds the certificate with its key.
    if (!store.store || !store.store->FindCertificate(signerCertificate, true))
        return OVK_NTE_NOT_FOUND;

    // Every profile other than Basic starts out as BES here, even an unknown one; the switch below
    // rejects that one before anything is signed. For a document time stamp this object is built
    // but not used, since that case has a signer of its own.
    QelPDFCoreLib::PDFSignerSig pdfSigner(params.profile == kPadesBasic ? QelPDFCoreLib::cptPadesBasicDetached
                                                                         : QelPDFCoreLib::cptPadesBes);
    pdfSigner.SetLocation(WideOf(params.location));
    pdfSigner.SetReason(WideOf(params.reason));
    pdfSigner.SetName(WideOf(params.signerName));
    // A document time stamp skips the appearance, so a visible block given with profile 3 is
    // ignored and its images are not even decoded.
    if (params.profile != kDocTimeStamp) {
        if (params.visible != nullptr)
            pdfSigner.SetAppearance(VisibleAppearance(*params.visible, document));
        else
            pdfSigner.SetAppearance(QelPDFCoreLib::PDFSigAppInvisible());
    }
    // The host does not choose the hash: it follows the one with which the certificate itself was
    // signed, so a certificate signed with SHA-256 leads to a SHA-256 signature.
    const int hashType = QelCrypt2Lib::CryptHash::GetHashType(signerCertificate.GetSignatureHashName().c_str());
    QelTsp2Lib::TspClient* tsp = QelPennon::TimeStampSettings::Instance().GetClient();
    // Exactly 1 asks for the stamp; 0 and any other number mean none.
    const bool timeStamped = params.signatureTimeStamp == 1;
    // A PKCS#11 store closes what it opened for the key, whatever happens.
    const QelPennon::SigningScope signing(store);

    switch (params.profile) {
    case kPadesBes:
        SignWith<QelCrypt2Lib::SignerCades, QelPades2Lib::SignerPadesBES>(document, signerCertificate, hashType, tsp,
                                                                           timeStamped, pdfSigner);
        break;
    case kPadesBasic:
        SignWith<QelCrypt2Lib::SignerCms, QelPades2Lib::SignerPadesBasic>(document, signerCertificate, hashType, tsp,
                                                                           timeStamped, pdfSigner);
        break;
    case kDocTimeStamp: {
        // Takes the place of pdfSigner, so the location, reason and name of the parameters do not
        // reach a document time stamp. As in SignWith, the signer holds pointers to locals that
        // must live until Sign returns.
        QelPDFCoreLib::PDFSignerDocTS docSigner;
        QelPades2Lib::SignerDocTimeStamp signer;
        signer.tsp = tsp;
        signer.pdfSigner = &docSigner;
        document.Sign(signer);
        break;
    }
    default: return OVK_NTE_INVALID_PARAMETER;
    }
    // Reached after a completed Sign only; the result text stays empty on the earlier error
    // returns.
    return SaveAsBase64(document, result);
}

// Runs the work, turning its exceptions into their status; on success the
// text is copied into *out.
template <typename Work>
int32_t WithTextResult(char** out, Work work)
{
    std::string result;
    int32_t status = 0;
    // The work and the copy have separate handlers because they report different things: an
    // exception in the work is handled with OVK_NTE_FAIL, one while copying the finished text with
    // OVK_NTE_NO_MEMORY. No exception of either may cross the C interface. *out is not touched
    // unless the work returned 0.
    try {
        status = work(result);
    } catch (...) {
        return CurrentExceptionStatus(OVK_NTE_FAIL);
    }
    if (status != 0)
        return status;
    try {
        return QelPennon::CopyNarrowText(result, out);
    } catch (...) {
        return CurrentExceptionStatus(OVK_NTE_NO_MEMORY);
    }
}

// The live PAdES record of a handle, or null.
QelPennon::PadesRecord* PadesOf(PadesHandle* handle)
{
    QelPennon::PadesRecord* record = QelPennon::ValidatePadesHandle(handle);
    // A live record without a document counts as no record, so callers can use record->pades
    // without testing it again.
    return record != nullptr && record->pades ? record : nullptr;
}

QelPades2Lib::Signature* SignatureAt(QelPennon::PadesRecord& record, int32_t index)
{
    // The returned pointer is borrowed: the signature belongs to the document, so it must not be
    // deleted or kept beyond the handle. With two signatures, indexes 0 and 1 are found, while -1
    // and 2 give null.
    const auto& signatures = record.pades->GetSignatures();
    if (index < 0 || static_cast<size_t>(index) >= signatures.size())
        return nullptr;
    return signatures[static_cast<size_t>(index)].get();
}

int32_t ProfileOf(const QelPades2Lib::Signature* signature)
{
    // The tests run in this order and the first match decides. OvkGetPadesSignatureTimeStampDer
    // bases a static_cast on the document time stamp answer, so that number must stay tied to that
    // type.
    if (QelPades2Lib::IsSignaturePadesBasic(signature))
        return kPadesBasic;
    if (QelPades2Lib::IsSignaturePadesBES(signature))
        return kPadesBes;
    if (QelPades2Lib::IsSignatureDocTimeStamp(signature))
        return kDocTimeStamp;
    return kUnsupported;
}

// The first signer of a PAdES-BES or PAdES-Basic signature's message.
const QelCrypt2Lib::SignedCms::SignerInfo* FirstSigner(QelPades2Lib::Signature* signature)
{
    // The two kinds keep their message under different accessors, so the type is found by
    // dynamic_cast. A signature of another kind leaves the pointer null and ends in the exception
    // below, which the getters turn into a status; they use the result without a null test.
    const QelCrypt2Lib::SignedCms* cms = nullptr;
    if (auto* bes = dynamic_cast<QelPades2Lib::SignaturePadesBESBase*>(signature))
        cms = bes->GetSignedCades();
    else if (auto* basic = dynamic_cast<QelPades2Lib::SignaturePadesBasic*>(signature))
        cms = basic->GetSignedCms();
    if (cms == nullptr || cms->GetSignerCount() == 0)
        QelCrypt2Lib::ThrowCryptException(138, L"No signer was present.");
    return cms->GetSigner(0);
}

// Validation and the getters' common start: the record with a document, or
// a status in *status.
QelPennon::PadesRecord* LoadedPades(PadesHandle* handle, bool outputsGiven, int32_t& status)
{
    // The order of the tests decides which error a host sees when several apply: library not
    // started, then bad handle, then missing output pointer, then no signed document.
    status = 0;
    if (!QelPennon::IsLibraryStarted()) {
        status = OVK_E_INIT_FAILED;
        return nullptr;
    }
    QelPennon::PadesRecord* record = PadesOf(handle);
    if (record == nullptr)
        status = OVK_NTE_INVALID_HANDLE;
    else if (!outputsGiven)
        status = OVK_NTE_INVALID_PARAMETER;
    else if (record->documentLoaded == 0)
        status = QelPades2Lib::PadesErrorStatus(122);
    // Null exactly when a status was set, so callers need to test the pointer alone.
    return status == 0 ? record : nullptr;
}

} // namespace

extern "C" {

int32_t OvkSetPadesFont(const char16_t* fontPath)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (fontPath == nullptr || *fontPath == u'\0')
        return OVK_NTE_INVALID_PARAMETER;
    const std::wstring path = WideOf(fontPath);
    // The narrow form serves the stat call alone; the wide path is what gets recorded. stat
    // follows symbolic links, so a link to a regular file is accepted.
    const auto narrow = qelwin::WideToUtf8(path);
    // Only a regular file: a FIFO or a device under the name would block or
    // never end when the font is read for a visible signature.
    struct stat attributes;
    if (!narrow || stat(narrow->c_str(), &attributes) != 0 || !S_ISREG(attributes.st_mode))
        return OVK_NTE_INVALID_PARAMETER;
    QelPennon::LibraryState::Instance().SetFontPath(path);
    return 0;
}

int32_t OvkSignPades(const PadesSignParams* params, CertStoreHandle* store, const char* certificate,
                     const char* pdf, char** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    // The handle is tested before the other arguments, so a bad store handle together with a null
    // pdf answers OVK_NTE_INVALID_HANDLE.
    QelPennon::CertStoreRecord* record = QelPennon::ValidateCertStoreHandle(store);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (params == nullptr || certificate == nullptr || pdf == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    return WithTextResult(out, [&](std::string& result) { return SignPades(*params, *record, certificate, pdf, result); });
}

int32_t OvkTimeStampPades(const char* pdf, char** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (pdf == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    return WithTextResult(out, [&](std::string& result) {
        const QelPDFCoreLib::PDFBytes bytes = PdfBytes(pdf);
        // Text that decodes to nothing gets its own PAdES status here and never reaches Load.
        if (bytes.empty())
            return QelPades2Lib::PadesErrorStatus(100);
        SignedPades document;
        document.repairXRef = true;
        document.Load(bytes);
        QelTsp2Lib::TspClient* tsp = QelPennon::TimeStampSettings::Instance().GetClient();
        // Tested after the load, so a damaged PDF is reported ahead of a missing time-stamp
        // client. The status combines the family with the code 100 in its low 16 bits.
        if (tsp == nullptr)
            return QelPennon::MakeStatus(OVK_FAMILY_TSP, 100);
        document.AddTimeStamp(tsp);
        return SaveAsBase64(document, result);
    });
}

int32_t OvkOpenPades(const char* pdf, PadesHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (pdf == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        auto document = std::make_shared<SignedPades>();
        document->repairXRef = true;
        document->Load(PdfBytes(pdf));
        // Worked out before the record is created and before the document is moved into it. A
        // failing Load therefore leaves no record behind in the registry, and *out keeps its
        // value.
        const bool signatures = !document->GetSignatures().empty();
        QelPennon::PadesRecord* record = QelPennon::HandleRegistry::Instance().Create<QelPennon::PadesRecord>();
        record->pades = std::move(document);
        // Zero means a PDF without signatures, not a failed load. Such a handle is valid and
        // counts 0 signatures, but the getters that start with LoadedPades answer with PAdES error
        // 122.
        record->documentLoaded = signatures ? 1 : 0;
        *out = reinterpret_cast<PadesHandle*>(record);
        return 0;
    } catch (...) {
        return CurrentExceptionStatus(OVK_NTE_NO_MEMORY);
    }
}

int32_t OvkClosePades(PadesHandle* handle)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    return QelPennon::HandleRegistry::Instance().Destroy<QelPennon::PadesRecord>(handle) ? 0
                                                                                         : OVK_NTE_INVALID_HANDLE;
}

int32_t OvkGetPadesCountSignatures(PadesHandle* handle, int32_t* out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    // Uses PadesOf and not LoadedPades, so that an unsigned PDF answers 0 signatures instead of an
    // error.
    QelPennon::PadesRecord* record = PadesOf(handle);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        *out = static_cast<int32_t>(record->pades->GetSignatures().size());
        return 0;
    } catch (...) {
        return CurrentExceptionStatus(OVK_NTE_FAIL);
    }
}

int32_t OvkGetPadesSignatureProfile(PadesHandle* handle, int32_t index, int32_t* out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    QelPennon::PadesRecord* record = PadesOf(handle);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        *out = ProfileOf(SignatureAt(*record, index));
        return 0;
    } catch (...) {
        return CurrentExceptionStatus(OVK_NTE_FAIL);
    }
}

int32_t OvkGetPadesSignatureCertificateSubject(PadesHandle* handle, int32_t index, unsigned char** out,
                                               int32_t* outLength)
{
    int32_t status = 0;
    QelPennon::PadesRecord* record = LoadedPades(handle, out != nullptr && outLength != nullptr, status);
    if (record == nullptr)
        return status;
    std::vector<unsigned char> subject;
    try {
        QelPades2Lib::Signature* signature = SignatureAt(*record, index);
        // An index out of range is no error of its own here: the subject stays empty and goes to
        // CopyBytes that way.
        if (signature != nullptr) {
            const int32_t profile = ProfileOf(signature);
            // A document time stamp carries no message that FirstSigner could read, so it is
            // turned away with PAdES error 104 along with unsupported kinds.
            if (profile != kPadesBes && profile != kPadesBasic)
                return QelPades2Lib::PadesErrorStatus(104);
            const auto& raw = FirstSigner(signature)->GetSignerCertificate().GetSubjectRawData();
            subject.assign(raw.begin(), raw.end());
        }
    } catch (...) {
        return CurrentExceptionStatus(OVK_NTE_FAIL);
    }
    return QelPennon::CopyBytes(subject, out, outLength);
}

int32_t OvkGetPadesSignatureTimeStampDer(PadesHandle* handle, int32_t index, unsigned char** out,
                                         int32_t* outLength)
{
    int32_t status = 0;
    QelPennon::PadesRecord* record = LoadedPades(handle, out != nullptr && outLength != nullptr, status);
    if (record == nullptr)
        return status;
    std::vector<unsigned char> der;
    try {
        QelPades2Lib::Signature* signature = SignatureAt(*record, index);
        if (signature != nullptr) {
            const int32_t profile = ProfileOf(signature);
            if (profile == kDocTimeStamp) {
                // The cast needs no check of its own because ProfileOf has just established the
                // type.
                der = static_cast<QelPades2Lib::SignatureDocTimeStamp*>(signature)->GetTimeStamp()->Export(false);
            } else if (profile == kPadesBes || profile == kPadesBasic) {
                // Of several time stamps the first one of the first signer is returned. A
                // signature without any leaves der empty, which is not treated as an error.
                const auto& stamps = FirstSigner(signature)->GetTimeStamps();
                if (!stamps.empty())
                    der = stamps.front().GetTimeStamp().Export(false);
            } else {
                return QelPades2Lib::PadesErrorStatus(104);
            }
        }
    } catch (...) {
        return CurrentExceptionStatus(OVK_NTE_FAIL);
    }
    return QelPennon::CopyBytes(der, out, outLength);
}

int32_t OvkGetPadesSignatureTimeStamp(PadesHandle* handle, int32_t index, TimeStampHandle** out)
{
    // Restricted to a started library and a live handle so that the more basic errors keep their
    // precedence: otherwise the call goes on with a null out, and the DER getter below fails
    // before out is used.
    if (out == nullptr && QelPennon::IsLibraryStarted() && PadesOf(handle) != nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    unsigned char* der = nullptr;
    int32_t length = 0;
    int32_t status = OvkGetPadesSignatureTimeStampDer(handle, index, &der, &length);
    // A signature without a time stamp ends here with status 0 and *out unwritten, so status 0
    // alone does not prove that a handle was made.
    if (status == 0 && der != nullptr && length > 0)
        status = OvkLoadTimeStampDer(der, length, out);
    // Runs on every path, also with the null that der still holds after a failed getter, and not
    // before the load has finished reading the buffer.
    QelPennon::FreeOutputBuffer(der);
    return status;
}

} // extern "C"
