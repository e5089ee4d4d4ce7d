// The signatures of a document: the signature fields of its AcroForm field
// tree, ordered by the end of their signed bytes.
#include "pdfcore/PDFDoc.h"

#include "pdfcore/ErrorReporting.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFByteRange.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFSignatureDictionary.h"
#include "pdfcore/PDFString.h"

#include <algorithm>

namespace QelPDFCoreLib {

// The reference is to the member list itself, so its contents change when a later enumeration
// refills it, as happens after PrepareSignature has reset the flag.
const std::vector<PDFSignatureInfo>& PDFDoc::GetSignatures()
{
    if (!m_bSignaturesEnumerated)
        EnumerateSignatures();
    return m_signatures;
}

void PDFDoc::EnumerateSignatures()
{
    m_pLog->Debug(L"Entering <EnumerateSignatures>");
    if (!m_bSignaturesEnumerated)
        EnumerateSignaturesCore();
    else
        m_pLog->Debug(L"Enumerating signatures [from CACHE]");
    if (m_pLog->IsDebugEnabled())
        m_pLog->LogF(1, L"Enumeration result: Signature count = %zu", m_signatures.size());
    // Set only once the enumeration has returned. If it throws, the flag stays false and the next
    // call tries again instead of serving a partial list.
    m_bSignaturesEnumerated = true;
}

void PDFDoc::EnumerateSignaturesCore()
{
    try {
        // Drops what an earlier or interrupted run left behind, as the walk below only appends.
        m_signatures.clear();
        auto* acroForm = ResolvePDFObj<PDFDictionary>(GetRoot(-1)->GetEntry(L"AcroForm"), this);
        PDFArray* fields = acroForm != nullptr ? ResolvePDFObj<PDFArray>(acroForm->GetEntry(L"Fields"), this) : nullptr;
        // A document without form fields has no signatures: the list stays empty and the result is
        // cached like any other.
        if (fields == nullptr)
            return;
        // One set serves all top-level fields, so a field that can be reached from two of them is
        // still listed once.
        std::set<const PDFObj*> visited;
        for (PDFObj* item : fields->GetValue()) {
            // Caught for each top-level field, so that one damaged branch does not cost the
            // signatures of the others. Depth errors thrown further down also end here; signatures
            // already added from that branch stay in the list.
            try {
                auto* field = ResolvePDFObj<PDFDictionary>(item, this);
                if (field == nullptr) {
                    m_pLog->Warn(L"Found corrupted field. Field is not a PDFDictionary");
                    continue;
                }
                ProcessSignatureField(field, std::wstring(), visited);
            } catch (const qelstd::QelException& e) {
                m_pLog->LogF(3, L"Exception occurred while processing a field: %ls", e.ToString().c_str());
            }
        }
        // Fields are found in tree order, which need not be signing order. Ends of 900, 400 and
        // 700 become 400, 700 and 900, so the last entry is the one whose signed bytes reach
        // furthest. The stable sort keeps tree order for equal ends.
        std::stable_sort(m_signatures.begin(), m_signatures.end(),
                         [](const PDFSignatureInfo& a, const PDFSignatureInfo& b) {
                             return a.GetSignedEnd() < b.GetSignedEnd();
                         });
        std::wstring sorted = L"Signature fileds sorted in ascending order:\n";
        for (size_t i = 0; i < m_signatures.size(); ++i)
            sorted += L"[" + std::to_wstring(i) + L"] " + m_signatures[i].GetFieldName() + L"\n";
        m_pLog->Debug(sorted);
    } catch (...) {
        RethrowAsCoreError(*m_pLog, 6, L"EnumerateSignaturesCore: Unknown exception occurred");
    }
}

// Adds the field's own signature, if it has one, and then descends into its kids, passing down the
// full name built so far.
void PDFDoc::ProcessSignatureField(PDFDictionary* field, const std::wstring& parentName,
                                   std::set<const PDFObj*>& visited)
{
    // A field reached twice (Kids that lead back up the tree) is listed once.
    if (!visited.insert(field).second) {
        m_pLog->Warn(L"Found corrupted field. Field is reached more than once");
        return;
    }
    NestingDepth::Level level;
    // A name that does not decode makes the field's full name and those of
    // its kids unknown: the field is left out, the others are listed.
    std::wstring partial;
    if (!TryGetStringObjText(field->GetEntry(L"T"), this, partial)) {
        m_pLog->Warn(L"Found corrupted field. Field name is not a valid text string");
        return;
    }
    std::wstring fullName = partial;
    // Joins the names with a dot: "sig1" below "form" gives "form.sig1", and at the top level just
    // "sig1". A field with an empty partial name takes its parent's full name unchanged.
    if (partial.empty())
        fullName = parentName;
    else if (!parentName.empty())
        fullName = parentName + L"." + partial;
    auto* type = ResolvePDFObj<PDFName>(field->GetEntry(L"FT"), this);
    // A missing type does not end the work on this field, since its kids may hold signatures.
    if (type == nullptr) {
        m_pLog->Debug(L"Field type not specified, probably a non-terminal field.");
    } else if (type->GetValue() == L"Sig") {
        try {
            auto* signature = ResolvePDFObj<PDFSignatureDictionary>(field->GetEntry(L"V"), this);
            if (signature == nullptr) {
                m_pLog->Warn(L"Found corrupted or empty signature field");
            } else {
                PDFByteRange ranges = signature->GetByteRangeValue();
                const int32_t end = ranges.GetEndOffset();
                // A range past the file signs bytes that are not there; as
                // the newest signature it would stand in every new one's way.
                const uint64_t fileSize = m_pFile != nullptr ? m_pFile->GetBytes().size() : m_nFileLength;
                // An end equal to the file size is accepted: in a file of 1000 bytes, 1000 passes
                // and 1001 is left out. A negative end turns into a huge unsigned value in the
                // cast and is left out too.
                if (static_cast<uint64_t>(end) > fileSize)
                    m_pLog->Warn(L"Found signature field whose ByteRange ends past the end of the file");
                else
                    m_signatures.emplace_back(end, signature, fullName);
            }
        } catch (const qelstd::QelException& e) {
            // A depth error must not be swallowed here, or the walk would carry on at the depth
            // that raised it. It passes through the handlers of all parent fields up to
            // EnumerateSignaturesCore. Any other exception costs only this signature, and the kids
            // are still visited.
            if (const auto* pdf = dynamic_cast<const PDFException*>(&e))
                if (NestingDepth::IsDepthError(*pdf))
                    throw;
            m_pLog->LogF(3, L"Exception occurred while processing a signature field: %ls", e.ToString().c_str());
        }
    }
    // Kids are followed for fields of every type, signature fields included.
    PDFArray* kids = ResolvePDFObj<PDFArray>(field->GetEntry(L"Kids"), this);
    if (kids == nullptr)
        return;
    for (PDFObj* item : kids->GetValue()) {
        try {
            auto* kid = ResolvePDFObj<PDFDictionary>(item, this);
            if (kid == nullptr) {
                m_pLog->Warn(L"Found corrupted field. Field is not a PDFDictionary");
                continue;
            }
            ProcessSignatureField(kid, fullName, visited);
        } catch (const qelstd::QelException& e) {
            // The same rule as for the signature itself: depth errors travel upwards, while any
            // other failure skips this kid and goes on with the next.
            if (const auto* pdf = dynamic_cast<const PDFException*>(&e))
                if (NestingDepth::IsDepthError(*pdf))
                    throw;
            m_pLog->LogF(3, L"Exception occurred while processing a child field: %ls", e.ToString().c_str());
        }
    }
}

} // namespace QelPDFCoreLib
