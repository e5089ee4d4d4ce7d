/*
 * Collects the certificates, CRLs and OCSP responses listed under a document's DSS entries across
 * its revisions, and answers which of them held in a given revision. LoadValidationData walks the
 * revisions upwards, and LoadList turns each stream into a DSSData with the span of revisions it
 * is current in. The getters only filter what these two have stored, so loading comes first. The
 * three lists share one decoding budget, one set of failed versions and a hash index for spotting
 * repeated data.
 */
#include "pdfcore/DSS.h"

#include "pdfcore/FlateDecodeFilter.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/XRefTable.h"

#include <string_view>

namespace QelPDFCoreLib {
namespace {

// Hashes the bytes in place, without a copy. Different data can share a hash, so a match must
// still be compared byte for byte.
size_t DataHash(const PDFBytes& data)
{
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

} // namespace

DSSData::DSSData(PDFDoc* doc, PDFObj* obj, PDFBytes data, int32_t notBeforeRevision, int32_t notAfterRevision)
    : m_pDoc(doc),
      m_pObject(obj),
      m_aData(std::move(data)),
      m_nNotBeforeRevision(notBeforeRevision),
      m_nNotAfterRevision(notAfterRevision)
{
    if (doc == nullptr)
        throw PDFException(L"doc can't be NULL", PDFErr::NoDocument, L"DSSData", L"ctor");
    if (obj == nullptr)
        throw PDFException(L"obj can't be NULL", PDFErr::NullArgument, L"DSSData", L"ctor");
}

// Both ends of the span count, and an end of -1 leaves it open. With a span of 1 to 3, revision 0
// fails the first test, 3 passes and 4 fails the second. The argument is made absolute first,
// because the bounds are compared as absolute numbers.
bool DSSData::IsValid(int32_t revision) const
{
    int32_t r = 0;
    try {
        r = m_pDoc->GetXRefTable()->GetAbsoluteRevNum(revision);
    } catch (const PDFException& e) {
        throw PDFException(e.GetText(), L"DSSData", L"IsValid", &e);
    }
    if (r < m_nNotBeforeRevision)
        return false;
    return m_nNotAfterRevision == -1 || m_nNotAfterRevision >= r;
}

DSS::DSS(PDFDoc* doc) : m_pDoc(doc), m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.DSS"))
{
    if (doc == nullptr)
        throw PDFException(L"doc can't be NULL", PDFErr::NoDocument, L"DSS", L"ctor");
}

DSS::~DSS() = default;

// Takes the caller's method name so that the rethrown exception points at the operation that was
// asked for, with the table's own exception passed along.
int32_t DSS::Absolute(int32_t revision, const wchar_t* method)
{
    try {
        return m_pDoc->GetXRefTable()->GetAbsoluteRevNum(revision);
    } catch (const PDFException& e) {
        throw PDFException(e.GetText(), L"DSS", method, &e);
    }
}

void DSS::LoadValidationData()
{
    m_pLog->Debug(L"Entering <LoadValidationData>");
    XRefTable* table = m_pDoc->GetXRefTable();
    // The store of the revision read last, and the objects it was made of
    // (the catalog, what the store's lists reach, the items kept): a later
    // revision that names the same catalog and gives none of them a new
    // version holds the same store, which is not read again (each revision
    // of a file read the whole store again).
    int32_t read = -1;
    uint32_t readRoot = 0;
    std::set<uint32_t> madeOf;
    // Suppose revision 1 only rewrites a page the store does not reach, and revision 2 rewrites
    // the Certs array. Revision 1 defines nothing in madeOf and is skipped; revision 2 does and is
    // read again, with certificates still valid in the lists dropped by ValidationDataExists.
    for (int32_t r = 0; r < table->GetRevisionsCount(false); ++r) {
        if (read >= 0 && table->FindLastRootObjNum(r) == readRoot && !DefinesAnyOf(r, madeOf))
            continue;
        // A revision without a catalog to read is not taken for any other.
        read = -1;
        madeOf.clear();
        try {
            const uint32_t root = table->FindLastRootObjNum(r);
            PDFObj* entry = m_pDoc->GetRoot(r)->GetEntry(L"DSS");
            read = r;
            readRoot = root;
            // Entered before the walk so that MadeOf does not follow a reference back to the
            // catalog, which could draw in far more than the store.
            madeOf.insert(root);
            MadeOf(entry, madeOf);
            // Items kept from earlier revisions may no longer be reachable from this entry, yet a
            // new version of one still has to cause a reread.
            for (const std::vector<DSSData>* list : {&m_certs, &m_crls, &m_ocsps})
                for (const DSSData& item : *list)
                    madeOf.insert(item.GetObject()->GetObjectNumber());
            auto* dss = ResolvePDFObj<PDFDictionary>(entry, m_pDoc);
            // A revision without a store is remembered too: read is already set, so later
            // revisions that change none of these objects are skipped.
            if (dss == nullptr)
                continue;
            LoadList(ResolvePDFObj<PDFArray>(dss->GetEntry(L"Certs"), m_pDoc), r, m_certs, L"Cert");
            LoadList(ResolvePDFObj<PDFArray>(dss->GetEntry(L"CRLs"), m_pDoc), r, m_crls, L"CRL");
            LoadList(ResolvePDFObj<PDFArray>(dss->GetEntry(L"OCSPs"), m_pDoc), r, m_ocsps, L"OCSP");
        } catch (const PDFException& e) {
            m_pLog->LogF(3, L"DSS::LoadValidationData - Revision: %d, PDFException occured: %ls", r,
                         e.GetText().c_str());
        }
    }
    m_pLog->Debug(L"Exiting <LoadValidationData>");
}

// Items fail one by one: a PDFException is logged and the loop goes on, so a broken stream costs
// only itself. A null array adds nothing.
void DSS::LoadList(PDFArray* array, int32_t revision, std::vector<DSSData>& list, const wchar_t* kind)
{
    if (array == nullptr)
        return;
    XRefTable* table = m_pDoc->GetXRefTable();
    for (PDFObj* item : array->GetValue()) {
        try {
            auto* stream = ResolvePDFObj<PDFStreamContent>(item, m_pDoc);
            if (stream == nullptr)
                continue;
            // A version that failed to decode fails again in every later
            // revision it is current in: it is decoded once.
            const auto version = std::make_pair(stream->GetObjectNumber(),
                                                table->FindNotBeforeRevision(stream->GetObjectNumber(), revision));
            if (m_failed.count(version) != 0)
                continue;
            // Marked before decoding and unmarked after it, so an exception in between leaves the
            // mark standing. That includes data stopped by the remaining budget, which would not
            // fit later either, as m_nTotalData only grows.
            m_failed.insert(version);
            PDFBytes data;
            {
                // What is left of the budget bounds the inflate itself.
                FlateDecodeFilter::LowerLimit limit(kMaxTotalDataSize - m_nTotalData);
                data = stream->GetDecodedData(m_pDoc);
            }
            m_failed.erase(version);
            // Items are decoded under the Flate limit each; together they
            // stay within one more such budget.
            if (data.size() > kMaxTotalDataSize - m_nTotalData)
                throw PDFException(L"DSS " + std::wstring(kind) + L" (objNum: "
                                       + std::to_wstring(stream->GetObjectNumber())
                                       + L") exceeds the validation data budget",
                                   PDFErr::ResolveFailed, L"DSS", L"LoadValidationData");
            if (ValidationDataExists(data, revision, list))
                continue;
            const uint32_t number = stream->GetObjectNumber();
            const int32_t notBefore = table->FindNotBeforeRevision(number, revision);
            const int32_t notAfter = table->FindNotAfterRevision(number, revision);
            m_nTotalData += data.size();
            list.emplace_back(m_pDoc, stream, std::move(data), notBefore, notAfter);
            // The hash is taken from the stored item because data has just been moved from. The
            // index keeps a position, which stays right when the vector grows, and is keyed by the
            // list's address, so a lookup must pass the same vector and not a copy.
            m_byData[&list].emplace(DataHash(list.back().GetData()), list.size() - 1);
            m_pLog->LogF(1, L"DSS %ls loaded: (objNum: %d, notBeforeRev: %d, notAfterRev: %d)", kind,
                         static_cast<int>(number), notBefore, notAfter);
        } catch (const PDFException& e) {
            std::wstring text = e.GetText();
            // Name the item whose data failed.
            if (auto* reference = dynamic_cast<PDFReferenceObj*>(item))
                text += L" (" + std::wstring(kind) + L" objNum: " + std::to_wstring(reference->GetValue().GetNumber())
                    + L")";
            m_pLog->LogF(3, L"DSS::LoadValidationData - Revision: %d, PDFException occured: %ls", revision,
                         text.c_str());
        }
    }
}

// Walks with a list of open objects instead of recursion, so deep nesting does not use up the call
// stack. Each object number is followed once, which also ends cycles. A null entry matches none of
// the casts and adds nothing.
void DSS::MadeOf(PDFObj* entry, std::set<uint32_t>& numbers)
{
    // Every object the entry reaches, but the signatures' own VRI data.
    std::vector<PDFObj*> open{entry};
    while (!open.empty()) {
        PDFObj* object = open.back();
        open.pop_back();
        if (auto* reference = dynamic_cast<PDFReferenceObj*>(object)) {
            const uint32_t number = reference->GetValue().GetNumber();
            if (!numbers.insert(number).second)
                continue;
            // A reference that cannot be loaded keeps its number in the set, so a later revision
            // that defines the object causes a reread.
            try {
                open.push_back(m_pDoc->GetObject(number, reference->GetRevision(), true));
            } catch (const PDFException&) {
            }
        } else if (auto* array = dynamic_cast<PDFArray*>(object)) {
            for (PDFObj* item : array->GetValue())
                open.push_back(item);
        } else if (auto* dict = dynamic_cast<PDFDictionary*>(object)) {
            for (const auto& [key, value] : dict->GetEntries())
                if (object != entry || key != L"VRI")
                    open.push_back(value);
        }
    }
}

// A record counts only if its definitionRevision is the revision itself: an object defined earlier
// and still in use is no change.
bool DSS::DefinesAnyOf(int32_t revision, const std::set<uint32_t>& numbers)
{
    for (const auto& [number, record] : m_pDoc->GetXRefTable()->GetRevisionRecords(revision))
        if (record.definitionRevision == revision && numbers.count(number) != 0)
            return true;
    return false;
}

// Data counts as present only if an equal item is also valid in this revision. If a certificate
// held for revisions 0 to 1 turns up again in revision 3, IsValid(3) is false and a second item
// with its own span is stored.
bool DSS::ValidationDataExists(const PDFBytes& data, int32_t revision, const std::vector<DSSData>& list)
{
    // Called for its exception alone: a revision the table rejects is reported under this method
    // even when the list is not indexed yet.
    Absolute(revision, L"ValidationDataExists");
    const auto indexed = m_byData.find(&list);
    if (indexed == m_byData.end())
        return false;
    const auto same = indexed->second.equal_range(DataHash(data));
    for (auto it = same.first; it != same.second; ++it) {
        const DSSData& item = list[it->second];
        if (item.IsValid(revision) && item.GetData() == data)
            return true;
    }
    return false;
}

// Both filters are optional and combine. An item spanning 1 to 3 is returned for validity in 2
// with creation between 0 and 1, but not with creation between 2 and 3, since creation means the
// first revision of the span.
std::vector<PDFBytes> DSS::GetValidationDatas(const ValidationDataOptions& options, const std::vector<DSSData>& list,
                                              const wchar_t* kind)
{
    m_pLog->Debug(L"Entering <GetValidationDatas>");
    const wchar_t* method = L"GetValidationDatas";
    int32_t v = 0;
    int32_t a = 0;
    int32_t b = 0;
    if (options.checkValidInRevision)
        v = Absolute(options.validInRevision, method);
    if (options.checkCreation) {
        a = Absolute(options.createdNotBeforeRevision, method);
        b = Absolute(options.createdNotAfterRevision, method);
        if (b < a) {
            m_pLog->Warn(L"Bad parameters (options.createdNotBeforeRevision > options.createdNotAfterRevision). "
                         L"Returning empty vector.");
            return {};
        }
        if (options.checkValidInRevision && v < a) {
            m_pLog->Warn(L"Bad parameters (options.createdNotBeforeRevision > options.validInRevision). Returning "
                         L"empty vector.");
            return {};
        }
    }
    std::vector<PDFBytes> out;
    for (const DSSData& item : list) {
        if (options.checkValidInRevision && !item.IsValid(v))
            continue;
        if (options.checkCreation && (item.GetNotBeforeRevision() < a || item.GetNotBeforeRevision() > b))
            continue;
        out.push_back(item.GetData());
    }
    if (m_pLog->IsDebugEnabled()) {
        std::wstring line = std::wstring(kind) + L" validation data retrieved. Count: " + std::to_wstring(out.size())
            + L". Retrieval options: ";
        line += options.checkValidInRevision ? L"Valid in revision: " + std::to_wstring(v) + L". "
                                             : std::wstring(L"Validity in particular revision not checked. ");
        line += options.checkCreation ? L"Created not befor revision: " + std::to_wstring(a)
                + L", Created not after revision: " + std::to_wstring(b) + L"."
                                      : std::wstring(L"Creation moment not checked.");
        m_pLog->Debug(line);
    }
    return out;
}

// Resolves the revision once and compares the bounds directly, by the same span rule as
// DSSData::IsValid. The result holds copies, so changing it does not touch the lists.
std::vector<PDFBytes> DSS::InRevision(int32_t revision, const std::vector<DSSData>& list, const wchar_t* kind)
{
    m_pLog->Debug(L"Entering <GetValidationDatas>");
    const int32_t r = Absolute(revision, L"GetValidationDatas");
    std::vector<PDFBytes> out;
    for (const DSSData& item : list)
        if (item.GetNotBeforeRevision() <= r && (item.GetNotAfterRevision() == -1 || item.GetNotAfterRevision() >= r))
            out.push_back(item.GetData());
    m_pLog->LogF(1, L"%ls validation data retrieved. (revisionNumber: %d[%d], count: %d)", kind, revision, r,
                 static_cast<int>(out.size()));
    return out;
}

std::vector<PDFBytes> DSS::GetCerts(const ValidationDataOptions& options)
{
    return GetValidationDatas(options, m_certs, L"Cert");
}

std::vector<PDFBytes> DSS::GetCRLs(const ValidationDataOptions& options)
{
    return GetValidationDatas(options, m_crls, L"CRL");
}

std::vector<PDFBytes> DSS::GetOCSPs(const ValidationDataOptions& options)
{
    return GetValidationDatas(options, m_ocsps, L"OCSP");
}

std::vector<PDFBytes> DSS::GetCerts(int32_t revision)
{
    return InRevision(revision, m_certs, L"Cert");
}

std::vector<PDFBytes> DSS::GetCRLs(int32_t revision)
{
    return InRevision(revision, m_crls, L"CRL");
}

std::vector<PDFBytes> DSS::GetOCSPs(int32_t revision)
{
    return InRevision(revision, m_ocsps, L"OCSP");
}

} // namespace QelPDFCoreLib
