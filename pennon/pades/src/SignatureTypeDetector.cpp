/*
 * Works out the level, 0 to 4, that each CAdES-based signature in a document reaches and stores it
 * there with its profile codes. Each level builds on the one before: a signing-certificate
 * attribute, then a time stamp, then validation data, then a document time stamp over that data.
 * Evidence is sought forward through the signature list, which Detect treats as being in revision
 * order, and in the document security store.
 */
#include "pades/SignatureTypeDetector.h"

#include "pades/SignatureDocTimeStamp.h"
#include "pades/SignaturePadesBES.h"
#include "pades/SignedPadesBase.h"

#include <common/QelException.h>

#include <pdfcore/DSS.h>
#include <pdfcore/PDFDoc.h>

#include <algorithm>

namespace QelPades2Lib {
namespace {

// The profile code of a signing-certificate attribute.
constexpr int32_t kSigningCertificateProfile = 0;

// The first document time stamp at `from` or later; the list's size when none.
size_t NextDocTimeStamp(const std::vector<std::unique_ptr<Signature>>& signatures, size_t from)
{
    for (size_t j = from; j < signatures.size(); ++j)
        if (IsSignatureDocTimeStamp(signatures[j].get()))
            return j;
    return signatures.size();
}

} // namespace

SignatureTypeDetector::~SignatureTypeDetector() = default;

// A level includes the codes of all lower ones, highest first: level 2 adds 1 and 5 in front of
// the 0 and 4 of level 1. Level 0 gives an empty list.
std::vector<int32_t> SignatureTypeDetector::ProfilesOf(int32_t level)
{
    switch (level) {
    case 1: return {0, 4};
    case 2: return {1, 5, 0, 4};
    case 3: return {2, 6, 1, 5, 0, 4};
    case 4: return {3, 7, 2, 6, 1, 5, 0, 4};
    default: return {};
    }
}

size_t SignatureTypeDetector::Detect(SignedPadesBase& document)
{
    const auto& signatures = document.GetSignatures();
    for (size_t k = 0; k < signatures.size(); ++k) {
        auto* bes = dynamic_cast<SignaturePadesBESBase*>(signatures[k].get());
        if (bes == nullptr)
            continue;
        int32_t level = 0;
        // The position from which evidence for the next level may be taken.
        size_t next = k + 1;
        const QelCrypt2Lib::SignedCades* cades = bes->GetSignedCades();
        // An empty signer list is the range error of the element access.
        if (cades == nullptr || cades->GetSignerCount() == 0)
            throw qelstd::StdLibException(100, L"Out of bounds.");
        const auto& signer = *cades->GetSigner(0);
        const auto& codes = signer.GetProfiles();
        if (std::find(codes.begin(), codes.end(), kSigningCertificateProfile) != codes.end()) {
            level = 1;
            const size_t stamp = NextDocTimeStamp(signatures, k + 1);
            if (!signer.GetSignatureTimeStamps().empty()) {
                level = 2;
            } else if (stamp < signatures.size()) {
                level = 2;
                // This document time stamp is used up for level 2, so later evidence must come
                // after it. With a signature at 0 and time stamps at 1 and 2, the first gives
                // level 2; if revision data came with the second, that gives level 3 and then 4.
                next = stamp + 1;
            }
        }
        if (level == 2) {
            bool found = false;
            for (size_t j = next; j < signatures.size() && !found; ++j) {
                if (HasValidationData(document, j)) {
                    level = 3;
                    // Stays at j, not j + 1, because the entry that came with the data may itself
                    // be the document time stamp that completes level 4.
                    next = j;
                    found = true;
                }
            }
            if (!found && !document.GetValidationDataAddedAfterLastSignature().IsEmpty()) {
                level = 3;
                // Nothing follows this data, so the search for level 4 finds no time stamp and the
                // level stays 3.
                next = signatures.size();
            }
        }
        if (level == 3 && NextDocTimeStamp(signatures, next) < signatures.size())
            level = 4;
        bes->SetLevel(level, ProfilesOf(level));
    }
    // Counts every signature in the list, including those skipped above.
    return signatures.size();
}

bool SignatureTypeDetector::HasValidationData(SignedPadesBase& document, size_t index)
{
    const auto& signatures = document.GetSignatures();
    if (index >= signatures.size())
        throw qelstd::StdLibException(100, L"Out of bounds.");
    QelPDFCoreLib::DSS* dss = document.RequireDoc()->GetDSS();
    if (dss == nullptr)
        return false;
    const int32_t revision = document.RevisionOf(*signatures[index]);
    // The first signature has no predecessor, so whatever the store holds at its revision counts.
    if (index == 0)
        return !dss->GetCerts(revision).empty() || !dss->GetCRLs(revision).empty() || !dss->GetOCSPs(revision).empty();
    QelPDFCoreLib::ValidationDataOptions added;
    added.checkCreation = true;
    // Data that already existed at the previous signature must not count again. With that one in
    // revision 2 and this one in 4, items created in revisions 3 and 4 qualify.
    added.createdNotBeforeRevision = document.RevisionOf(*signatures[index - 1]) + 1;
    added.createdNotAfterRevision = revision;
    return !dss->GetCerts(added).empty() || !dss->GetCRLs(added).empty() || !dss->GetOCSPs(added).empty();
}

} // namespace QelPades2Lib
