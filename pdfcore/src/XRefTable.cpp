#include "pdfcore/XRefTable.h"

#include "pdfcore/PDFEntryMap.h"
#include "pdfcore/PDFException.h"

#include <algorithm>
#include <set>

namespace QelPDFCoreLib {
namespace {
const wchar_t kClass[] = L"XRefTable";
} // namespace

struct XRefTable::Revision {
    XRefRecords records;
    uint32_t root = 0;
    uint32_t info = 0;
    uint32_t offset = 0;
    PDFDictEntries trailer;

    Revision() = default;
    Revision(const Revision&) = delete;
    Revision& operator=(const Revision&) = delete;
    ~Revision() { DeleteEntries(trailer); }
};

XRefRecord::XRefRecord(const XRefRecord& other)
    : offset(other.offset),
      generation(other.generation),
      free(other.free),
      inObjectStream(other.inObjectStream),
      objectStreamNumber(other.objectStreamNumber),
      indexInObjectStream(other.indexInObjectStream),
      definitionRevision(other.definitionRevision),
      object(other.object ? other.object->Clone() : nullptr),
      repaired(other.repaired)
{
}

XRefRecord& XRefRecord::operator=(const XRefRecord& other)
{
    if (this != &other)
        *this = XRefRecord(other);
    return *this;
}

XRefTable::XRefTable() = default;
XRefTable::~XRefTable() = default;

void XRefTable::AddRevisionAtFront()
{
    m_revisions.insert(m_revisions.begin(), std::make_unique<Revision>());
    if (m_nUpdateRevision >= 0)
        ++m_nUpdateRevision;
}

int32_t XRefTable::AddUpdateRevision()
{
    m_revisions.push_back(std::make_unique<Revision>());
    m_nUpdateRevision = static_cast<int32_t>(m_revisions.size()) - 1;
    return m_nUpdateRevision;
}

int32_t XRefTable::GetUpdateRevision()
{
    EnsureUpdateRevision();
    return m_nUpdateRevision;
}

void XRefTable::EnsureUpdateRevision()
{
    if (m_nUpdateRevision < 0)
        AddUpdateRevision();
}

int32_t XRefTable::NumberRevisions()
{
    for (size_t i = 0; i < m_revisions.size(); ++i)
        for (auto& record : m_revisions[i]->records)
            record.second.definitionRevision = static_cast<int32_t>(i);
    return static_cast<int32_t>(m_revisions.size());
}

int32_t XRefTable::GetRevisionsCount(bool excludeUpdate) const
{
    auto count = static_cast<int32_t>(m_revisions.size());
    return excludeUpdate && m_nUpdateRevision >= 0 ? count - 1 : count;
}

int32_t XRefTable::GetAbsoluteRevNum(int32_t revision) const
{
    const auto count = static_cast<int64_t>(m_revisions.size());
    int64_t absolute = revision < 0 ? revision + count : revision;
    if (absolute < 0 || absolute >= count)
        throw PDFException(L"RevisionNumber out of bounds", PDFErr::RevisionOutOfBounds, kClass, L"GetAbsoluteRevNum");
    return static_cast<int32_t>(absolute);
}

int32_t XRefTable::Absolute(int32_t revision, const wchar_t* method) const
{
    try {
        return GetAbsoluteRevNum(revision);
    } catch (const PDFException& e) {
        throw PDFException(e.GetText(), PDFErr::Wrapped, kClass, method, &e);
    }
}

const XRefRecords& XRefTable::GetRevisionRecords(int32_t revision) const
{
    return At(GetAbsoluteRevNum(revision)).records;
}

bool XRefTable::Holds(int32_t absolute, uint32_t objectNumber) const
{
    return At(absolute).records.count(objectNumber) != 0;
}

bool XRefTable::XRefRecordExists(uint32_t objectNumber, int32_t revision)
{
    return Holds(Absolute(revision, L"XRefRecordExists"), objectNumber);
}

void XRefTable::CopyXRefRecord(int32_t from, int32_t to, uint32_t objectNumber)
{
    XRefRecord copy(At(from).records.at(objectNumber));
    if (copy.object)
        copy.object->SetRevision(to);
    if (to == m_nUpdateRevision)
        copy.definitionRevision = to;
    At(to).records[objectNumber] = std::move(copy);
}

XRefRecord* XRefTable::GetXRefRecord(uint32_t objectNumber, int32_t revision, bool searchEarlier)
{
    const int32_t r = Absolute(revision, L"GetXRefRecord");
    for (int32_t n = r; n >= 0; --n) {
        if (Holds(n, objectNumber)) {
            if (n < r)
                CopyXRefRecord(n, r, objectNumber);
            return &At(r).records.at(objectNumber);
        }
        if (!searchEarlier)
            break;
    }
    return nullptr;
}

void XRefTable::AddXRefData(uint32_t objectNumber, const XRefRecord& record, int32_t revision)
{
    XRefRecords& records = At(Absolute(revision, L"AddXRefData")).records;
    auto found = records.find(objectNumber);
    if (!record.repaired) {
        if (found == records.end())
            records.emplace(objectNumber, record);
        return;
    }
    if (found != records.end()) {
        const XRefRecord& held = found->second;
        if (!held.free
            && (held.free != record.free || held.generation != record.generation || held.offset != record.offset))
            throw PDFException(L"Cross-reference table is inconsistent", PDFErr::ResolveFailed, kClass,
                               L"AddXRefData");
        found->second = record;
    } else {
        records.emplace(objectNumber, record);
    }
}

uint32_t XRefTable::AddNewObject(PDFObj* object)
{
    if (object == nullptr)
        throw PDFException(L"obj is null", PDFErr::InvalidArgument, kClass, L"AddNewObject");
    const uint32_t last = GetLastObjNum(-1);
    if (last >= kMaxObjectNumber)
        throw PDFException(L"Object number out of range", PDFErr::ResolveFailed, kClass, L"AddNewObject");
    const int32_t update = GetUpdateRevision();
    const uint32_t number = last + 1;
    object->SetObjectNumber(number);
    object->SetDirty();
    if (object->GetDoc() == nullptr && m_pDoc != nullptr)
        object->SetDoc(m_pDoc);
    object->SetRevision(update);
    XRefRecord record;
    record.definitionRevision = update;
    record.object.reset(object);
    At(update).records[number] = std::move(record);
    return number;
}

size_t XRefTable::RemoveObject(PDFObj* object)
{
    const int32_t update = GetUpdateRevision();
    if (object == nullptr)
        throw PDFException(L"obj is null", PDFErr::InvalidArgument, kClass, L"RemoveObject");
    if (object->IsDirect())
        throw PDFException(L"obj is direct", PDFErr::InvalidArgument, kClass, L"RemoveObject");
    XRefRecords& records = At(update).records;
    auto found = records.find(object->GetObjectNumber());
    if (found == records.end() || found->second.object.get() != object)
        throw PDFException(L"obj is not in update revision", PDFErr::InvalidArgument, kClass, L"RemoveObject");
    found->second.object.release();
    records.erase(found);
    return 1;
}

uint32_t XRefTable::GetLastObjNum(int32_t revision)
{
    if (m_revisions.empty())
        return 0;
    const int32_t r = Absolute(revision, L"GetLastObjNum");
    uint32_t last = 0;
    for (int32_t i = 0; i <= r; ++i)
        if (!At(i).records.empty())
            last = std::max(last, At(i).records.rbegin()->first);
    return last;
}

uint32_t XRefTable::GetObjNumsCount(int32_t revision)
{
    const int32_t r = Absolute(revision, L"GetObjNumsCount");
    std::set<uint32_t> numbers;
    for (int32_t i = 0; i <= r; ++i)
        for (const auto& record : At(i).records)
            numbers.insert(record.first);
    return static_cast<uint32_t>(numbers.size());
}

bool XRefTable::CheckObjectNumbers(bool fillGaps)
{
    std::set<uint32_t> numbers;
    for (const auto& revision : m_revisions)
        for (const auto& record : revision->records)
            numbers.insert(record.first);
    if (numbers.empty())
        return true;
    const uint32_t highest = *numbers.rbegin();
    const bool complete = numbers.size() >= highest;
    if (!fillGaps)
        return complete;
    // Every record filled costs memory: a number no file may use, or more
    // gaps than the cross-reference data lists numbers, is a damaged table,
    // not one to repair. So the fill costs at most what reading the listed
    // entries did.
    const uint64_t gaps = uint64_t{highest} + 1 - numbers.size();
    if (highest > kMaxObjectNumber || gaps > std::max<uint64_t>(numbers.size(), kGapAllowance))
        throw PDFException(L"Object number out of range", PDFErr::ResolveFailed, kClass, L"CheckObjectNumbers");
    XRefRecords& last = m_revisions.back()->records;
    for (uint32_t number = 0; number <= highest; ++number) {
        if (numbers.count(number) != 0)
            continue;
        XRefRecord gap;
        gap.generation = 65535;
        gap.free = true;
        gap.repaired = true;
        last.emplace(number, std::move(gap));
    }
    return complete;
}

uint32_t XRefTable::GetRootObjNum(int32_t revision)
{
    return At(Absolute(revision, L"GetRootObjNum")).root;
}

void XRefTable::SetRootObjNum(int32_t revision, uint32_t objectNumber)
{
    At(Absolute(revision, L"SetRootObjNum")).root = objectNumber;
}

void XRefTable::SetInfoObjNum(int32_t revision, uint32_t objectNumber)
{
    At(Absolute(revision, L"SetInfoObjNum")).info = objectNumber;
}

uint32_t XRefTable::GetOffset(int32_t revision)
{
    return At(Absolute(revision, L"GetOffset")).offset;
}

void XRefTable::SetOffset(int32_t revision, uint32_t offset)
{
    At(Absolute(revision, L"SetOffset")).offset = offset;
}

const PDFDictEntries& XRefTable::GetTrailerContent(int32_t revision)
{
    return At(Absolute(revision, L"GetTrailerContent")).trailer;
}

void XRefTable::SetTrailerContent(int32_t revision, const PDFDictEntries& entries)
{
    PDFDictEntries& trailer = At(Absolute(revision, L"SetTrailerContent")).trailer;
    if (&trailer == &entries)
        return;
    DeleteEntriesNotIn(trailer, entries);
    trailer = entries;
}

uint32_t XRefTable::FindLastRootObjNum(int32_t revision)
{
    for (int32_t i = Absolute(revision, L"FindLastRootObjNum"); i >= 0; --i)
        if (At(i).root != 0)
            return At(i).root;
    return 0;
}

uint32_t XRefTable::FindLastInfoObjNum(int32_t revision)
{
    for (int32_t i = Absolute(revision, L"FindLastInfoObjNum"); i >= 0; --i)
        if (At(i).info != 0)
            return At(i).info;
    return 0;
}

const PDFDictEntries& XRefTable::FindLastTrailerContent(int32_t revision)
{
    const int32_t r = Absolute(revision, L"FindLastTrailerContent");
    for (int32_t i = r; i >= 0; --i)
        if (!At(i).trailer.empty())
            return At(i).trailer;
    return At(r).trailer;
}

int32_t XRefTable::FindNotBeforeRevision(uint32_t objectNumber, int32_t revision)
{
    const int32_t r = Absolute(revision, L"FindNotBeforeRevision");
    if (r == 0)
        return 0;
    for (int32_t i = r; i >= 0; --i)
        if (Holds(i, objectNumber))
            return At(i).records.at(objectNumber).definitionRevision;
    return -1;
}

int32_t XRefTable::FindNotAfterRevision(uint32_t objectNumber, int32_t revision)
{
    const int32_t r = Absolute(revision, L"FindNotAfterRevision");
    const int32_t update = GetUpdateRevision();
    for (int32_t i = r + 1; i <= update; ++i) {
        auto& records = At(i).records;
        auto found = records.find(objectNumber);
        if (found != records.end() && found->second.definitionRevision == i)
            return i - 1;
    }
    return -1;
}

} // namespace QelPDFCoreLib
