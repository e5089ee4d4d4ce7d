/*
 * Loads a PDF, turns its signature dictionaries into signature objects, collects the validation
 * data of its DSS, and adds signatures or time stamps. The signature objects point into the
 * document held by m_file, so they are cleared before that file is replaced. Which object is
 * created depends on the SubFilter, through Create methods that a derived class fills in. Sign and
 * AddTimeStamp leave their outcome in m_signingResult, and Save hands out the resulting bytes.
 */
#include "pades/SignedPadesBase.h"

#include "pades/PadesException.h"
#include "pades/SignaturePadesBES.h"
#include "pades/SignerPades.h"

#include <cms/SignedCades.h>
#include <tsp/TspClient.h>

#include <pdfcore/DSS.h>
#include <pdfcore/PDFDoc.h>
#include <pdfcore/PDFSignatureDictionary.h>
#include <pdfcore/XRefTable.h>

#include <algorithm>

namespace QelPades2Lib {
namespace {

// The room a signature time stamp needs in the Contents hole.
constexpr long kTimeStampRoom = 3800;
constexpr int kCadesTimeStamped = 3;

} // namespace

SignedPadesBase::SignedPadesBase() = default;

SignedPadesBase::~SignedPadesBase()
{
    // The signatures point into the document: they go first.
    m_signatures.clear();
}

void SignedPadesBase::Load(const std::vector<unsigned char>& bytes)
{
    // The old signatures have to go while the old m_file still exists, because they point into its
    // document. Resetting the flag below makes the data added after the last signature load anew
    // for the new file.
    ClearSignatures();
    m_afterLastSignatureLoaded = false;
    m_file = std::make_unique<QelPDFCoreLib::PDFFile>();
    m_file->SetRepair(repairXRef);
    m_file->OpenBuffer(bytes);
}

void SignedPadesBase::Load(const std::wstring& path)
{
    ClearSignatures();
    m_afterLastSignatureLoaded = false;
    m_file = std::make_unique<QelPDFCoreLib::PDFFile>();
    m_file->SetRepair(repairXRef);
    m_file->OpenFile(path);
}

// Gives the parsed document or throws code 100, so callers can use the result without a null
// check. It fails before the first Load, and again after a failed Sign whose reload failed too,
// since m_file is then empty.
QelPDFCoreLib::PDFDoc* SignedPadesBase::RequireDoc() const
{
    if (!m_file)
        throw PadesException(100, L"_file == null");
    if (m_file->GetDoc() == nullptr)
        throw PadesException(100, L"doc == null");
    return m_file->GetDoc();
}

void SignedPadesBase::LoadSignatures()
{
    if (m_signaturesLoaded)
        return;
    m_signatures.clear();
    QelPDFCoreLib::PDFDoc* doc = RequireDoc();
    // The document's list is not changed while the signature objects live:
    // they keep pointers into it.
    auto& infos = const_cast<std::vector<QelPDFCoreLib::PDFSignatureInfo>&>(doc->GetSignatures());
    // A failure part way through the list drops the signatures already made, so callers see either
    // the full list or none. The loaded flag is set only after success, which lets a later call
    // try again.
    try {
        AppendSignatures(infos);
    } catch (...) {
        m_signatures.clear();
        throw;
    }
    m_signaturesLoaded = true;
}

// Creates one object for each dictionary, in the document's order; the code that takes
// m_signatures.back() as the last signature relies on that order. Each object gets a pointer to
// its element of infos, so that vector must not be reallocated while the objects live.
void SignedPadesBase::AppendSignatures(std::vector<QelPDFCoreLib::PDFSignatureInfo>& infos)
{
    for (QelPDFCoreLib::PDFSignatureInfo& info : infos) {
        QelPDFCoreLib::PDFSignatureDictionary* dictionary = info.GetSignatureDictionary();
        if (dictionary == nullptr)
            throw PadesException(100, L"signatureDictionary == null");
        std::wstring subFilter;
        // A SubFilter that cannot be read is treated as an empty one. It matches no known name, so
        // the signature becomes an unsupported one instead of making the whole document fail to
        // load.
        try {
            subFilter = dictionary->GetSubFilter();
        } catch (const qelstd::QelException&) {
            subFilter.clear();
        }
        Signature* signature = nullptr;
        if (subFilter == L"ETSI.CAdES.detached")
            signature = CreateSignaturePadesBES(&info);
        else if (subFilter == L"ETSI.RFC3161")
            signature = CreateSignatureDocTimeStamp(&info);
        else if (subFilter == L"adbe.pkcs7.detached" || subFilter == L"adbe.pkcs7.sha1")
            signature = CreateSignaturePadesBasic(&info);
        else
            signature = CreateSignatureUnsupported(&info);
        // The list takes ownership of the raw pointer here.
        m_signatures.emplace_back(signature);
    }
}

// Throws code 141 when there is no file, no document or no DSS. The line to be logged comes from
// the caller, so the log tells which load failed.
void SignedPadesBase::RequireDSS(const wchar_t* line) const
{
    if (!m_file || m_file->GetDoc() == nullptr || m_file->GetDoc()->GetDSS() == nullptr) {
        m_log.Error(line);
        throw PadesException(141);
    }
}

void SignedPadesBase::LoadAllValidationData()
{
    // Clearing comes before the DSS check, so a document without a DSS leaves the collection empty
    // and not filled with data from an earlier load. Entries that cannot be parsed are skipped
    // inside the Add methods and do not end the loops.
    m_allValidationData.Clear();
    RequireDSS(L"LoadAllValidationData: Unable to obtain DSS dictionary.");
    QelPDFCoreLib::DSS& dss = *m_file->GetDoc()->GetDSS();
    for (const auto& der : dss.GetCerts(-1))
        m_allValidationData.AddCertificate(der, m_pdfLog);
    for (const auto& der : dss.GetCRLs(-1))
        m_allValidationData.AddCrl(der, m_pdfLog);
    for (const auto& der : dss.GetOCSPs(-1))
        m_allValidationData.AddOcspResponse(der, m_pdfLog);
}

// Looks up the revision of the signature dictionary's object in the cross-reference table.
// Revisions count from zero here, so the newest one is GetRevisionCount() - 1.
int32_t SignedPadesBase::RevisionOf(Signature& signature)
{
    QelPDFCoreLib::PDFDoc* doc = RequireDoc();
    const uint32_t number = signature.GetSignatureInfo()->GetSignatureDictionary()->GetObjectNumber();
    return doc->GetXRefTable()->FindNotBeforeRevision(number, doc->GetRevisionCount() - 1);
}

void SignedPadesBase::LoadValidationDataAddedAfterLastSignature()
{
    m_validationDataAfterLastSignature.Clear();
    RequireDSS(L"LoadValidationDataAddedAfterLastSignature: Unable to obtain DSS dictionary.");
    // GetSignatures loads the signatures if that has not happened yet. Without any signature there
    // is no last one to compare with, and the collection stays empty.
    const auto& signatures = GetSignatures();
    if (signatures.empty())
        return;
    // The window starts one revision after the last signature and ends at the newest. With four
    // revisions and the last signature in revision 1, it covers revisions 2 to 3. If that
    // signature is in revision 3, the bounds are 4 and 3, and no revision fits.
    QelPDFCoreLib::ValidationDataOptions added;
    added.checkCreation = true;
    added.createdNotBeforeRevision = RevisionOf(*signatures.back()) + 1;
    added.createdNotAfterRevision = RequireDoc()->GetRevisionCount() - 1;
    QelPDFCoreLib::DSS& dss = *m_file->GetDoc()->GetDSS();
    for (const auto& der : dss.GetCerts(added))
        m_validationDataAfterLastSignature.AddCertificate(der, m_pdfLog);
    for (const auto& der : dss.GetCRLs(added))
        m_validationDataAfterLastSignature.AddCrl(der, m_pdfLog);
    for (const auto& der : dss.GetOCSPs(added))
        m_validationDataAfterLastSignature.AddOcspResponse(der, m_pdfLog);
}

void SignedPadesBase::Sign(SignerPades& signer)
{
    m_log.Debug(L"Sign");
    ResetSigningResult();
    QelPDFCoreLib::PDFDoc* doc = RequireDoc();
    // A signature is an incremental update: the bytes so far stay the
    // file's beginning.
    const size_t loadedSize = m_file->GetBytes().size();
    // On failure the file is cut back to its loaded length and parsed again. The cut copy is
    // complete before Load destroys the old file that bytes refers to. If the reload fails as
    // well, m_file is dropped, so no half-signed document can be saved. The throw at the end
    // passes on the signer's exception, not the one from the reload.
    try {
        signer.CreateSignature(doc, m_signingResult.get());
    } catch (...) {
        // The prepared revision with its empty Contents is dropped.
        try {
            const std::vector<unsigned char>& bytes = m_file->GetBytes();
            Load(std::vector<unsigned char>(bytes.begin(), bytes.begin() + std::min(loadedSize, bytes.size())));
        } catch (...) {
            m_file.reset();
        }
        throw;
    }
    // The cached list does not contain the new signature and is dropped, so the next GetSignatures
    // builds it from the changed document. The data after the last signature is reloaded for the
    // same reason: another signature is now the last.
    ClearSignatures();
    m_afterLastSignatureLoaded = false;
}

void SignedPadesBase::AddTimeStamp(QelTsp2Lib::TspClient* tspClient)
{
    m_log.Debug(L"AddTimeStamp");
    ResetSigningResult();
    if (tspClient == nullptr)
        throw PadesException(100, L"tspClient == null");
    RequireDoc();
    LoadSignatures();
    if (m_signatures.empty())
        throw PadesException(103);
    // Only the last signature can be stamped, and only if it is a SignaturePadesBES; any other
    // type throws 103, as an empty list does.
    auto* last = dynamic_cast<SignaturePadesBES*>(m_signatures.back().get());
    if (last == nullptr)
        throw PadesException(103);
    QelCrypt2Lib::SignedCades* decoded = last->GetSignedCades();
    if (decoded == nullptr)
        throw PadesException(107);
    if (decoded->GetSignerCount() == 0)
        throw PadesException(107, L"signatures == null or signatures is empty");
    // A signature that already carries a time stamp is refused. The stamp read back at the end is
    // therefore the one added here.
    if (!decoded->GetSigner(0)->GetSignatureTimeStamps().empty())
        throw PadesException(106);
    QelPDFCoreLib::PDFSignatureInfo* info = last->GetSignatureInfo();
    if (info == nullptr)
        throw PadesException(107, L"Missing signature info.");
    if (info->GetSignatureDictionary() == nullptr)
        throw PadesException(107, L"Missing signature dictionary");

    // The size of the Contents hole is fixed, because the signed byte range lies around it. The
    // message is decoded and encoded again to learn its own length without the filling. With a
    // hole of 12000 bytes and a message of 8500, 3500 are free, which is under 3800 and throws 102
    // before the time stamp service is asked.
    const std::vector<unsigned char> contents = info->GetSignatureDictionary()->GetContentsValue();
    QelCrypt2Lib::SignedCades upgraded;
    upgraded.Decode(QelCrypt2Lib::ByteArray(contents.begin(), contents.end()));
    const long freeSpace = static_cast<long>(contents.size()) - static_cast<long>(upgraded.Encode().size());
    if (freeSpace < kTimeStampRoom) {
        m_log.ErrorF(L"Free space required: %lu, free space allocated: %ld", static_cast<unsigned long>(kTimeStampRoom),
                     freeSpace);
        throw PadesException(102);
    }
    // The token is checked against its request before it is embedded.
    upgraded.Upgrade(kCadesTimeStamped, tspClient, nullptr);
    const QelCrypt2Lib::ByteArray der = upgraded.Encode();
    // The first check only used a fixed allowance, while the real token may be larger. A message
    // of 8000 bytes in a hole of 12000 passes it with 4000 free, but a token that adds 4200 makes
    // 12200 and is stopped here, before the dictionary is changed.
    if (der.size() > contents.size()) {
        m_log.ErrorF(L"Free space required: %ld, free space allocated: %ld", static_cast<long>(der.size()),
                     static_cast<long>(contents.size()));
        throw PadesException(102);
    }
    info->SetSignatureContents(der);

    if (upgraded.GetSignerCount() == 0) {
        m_log.Error(L"Created signature has no signature info.");
        throw PadesException(101, L"Created signature has no signature info");
    }
    const auto stamps = upgraded.GetSigner(0)->GetSignatureTimeStamps();
    if (stamps.empty()) {
        m_log.Error(L"Created signature has no signature timestamp attributes.");
        throw PadesException(101, L"Created signature has no signature timestamp attributes");
    }
    m_signingResult->timeStamp = std::make_unique<QelTsp2Lib::TspTimeStamp>(stamps.front()->GetTimeStamp());
}

// The returned reference points into the loaded file. A later Load, or a Sign that fails, replaces
// that file and ends the reference's life, so callers that need the bytes longer must copy them.
const std::vector<unsigned char>& SignedPadesBase::Save()
{
    if (!m_file)
        throw PadesException(100, L"_file == null");
    // A written file is handed out as it is, without a copy; otherwise the
    // engine saves the changes first (or refuses a file with none).
    if (!m_file->IsWritten())
        (void)m_file->WriteBuffer();
    return m_file->GetBytes();
}

} // namespace QelPades2Lib
