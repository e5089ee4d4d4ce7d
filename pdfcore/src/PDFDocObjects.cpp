// Objects of a document by number and revision: ordinary objects at their
// offsets, objects packed into object streams, the catalog, the version and
// the objects of the update revision.
#include "pdfcore/PDFDoc.h"

#include "DocFailure.h"
#include "ObjectStreamIndex.h"

#include "common/QelException.h"
#include "pdfcore/ByteStreams.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFNull.h"
#include "pdfcore/PDFParser.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFTokenizer.h"
#include "pdfcore/XRefTable.h"

#include <algorithm>
#include <sstream>

namespace QelPDFCoreLib {
namespace {

using doc::FailLogged;

const wchar_t kClass[] = L"PDFDoc";

bool IsVersionDigits(const std::wstring& text)
{
    return text.size() >= 3 && iswdigit(text[0]) && iswdigit(text[2]);
}

} // namespace

// Marks an object as being read, at the end of the chain, for the lifetime
// of the scope.
class PDFDoc::ChainScope {
public:
    ChainScope(PDFDoc& doc, const Request& request) : m_doc(doc), m_nNumber(request.number)
    {
        m_doc.m_chain.push_back(request);
        m_doc.m_loading.insert(m_nNumber);
    }
    ~ChainScope()
    {
        m_doc.m_loading.erase(m_nNumber);
        m_doc.m_chain.pop_back();
    }
    ChainScope(const ChainScope&) = delete;
    ChainScope& operator=(const ChainScope&) = delete;

private:
    PDFDoc& m_doc;
    uint32_t m_nNumber;
};

PDFObj* PDFDoc::GetObject(uint32_t number, int32_t revision, bool decrypt)
{
    if (m_pLog->IsDebugEnabled())
        m_pLog->LogF(1, L"Entering <GetObject> (objNum: %u, revisionNumber: %d)", number, revision);
    CheckIs();
    XRefRecord* record = m_pXRefTable->GetXRefRecord(number, revision, true);
    const int32_t r = m_pXRefTable->GetAbsoluteRevNum(revision);
    if (PDFObj* settled = Settled(record, number, r))
        return settled;
    // A request that comes from the object's own data (its stream Length,
    // an object stream that holds itself) would never end.
    if (m_loading.count(number) != 0)
        throw PDFException(L"Object refers to itself while it is being read", 2, kClass, L"GetObject");
    const Request request{number, revision, r, decrypt};
    if (m_chain.empty())
        return Resolve(request);
    // A chain that gives up reads nothing more.
    if (!m_givenUp.empty())
        NestingDepth::Throw();
    return ReadInChain(request);
}

PDFObj* PDFDoc::Settled(const XRefRecord* record, uint32_t number, int32_t absolute)
{
    if (record == nullptr || record->free)
        return m_pNullObject.get();
    if (record->object)
        return record->object.get();
    if (m_null.count({number, absolute}) != 0)
        return m_pNullObject.get();
    const auto failed = m_failed.find({number, absolute});
    if (failed != m_failed.end())
        failed->second->ReThrow();
    return nullptr;
}

// A reading a caller started: it and whatever it needs are read starting at
// depth 0, so that each object's answer is its own, wherever the request came
// from. When a chain gives up, the objects it was reading are read from the
// innermost out before the first is read again; objects that wait for each
// other in a circle fail.
PDFObj* PDFDoc::Resolve(const Request& request)
{
    struct Clear {
        std::vector<Request>& givenUp;
        ~Clear() { givenUp.clear(); }
    } clear{m_givenUp};
    // The objects waiting, each for the one after it, and where each stands.
    std::vector<Request> pending{request};
    std::map<std::pair<uint32_t, int32_t>, size_t> waiting{{{request.number, request.absolute}, 0}};
    const auto drop = [&](size_t from) {
        for (size_t i = from; i < pending.size(); ++i)
            waiting.erase({pending[i].number, pending[i].absolute});
        pending.resize(from);
    };
    while (!pending.empty()) {
        const Request top = pending.back();
        if (Settled(m_pXRefTable->GetXRefRecord(top.number, top.revision, true), top.number, top.absolute) != nullptr) {
            drop(pending.size() - 1);
            continue;
        }
        try {
            const NestingDepth::Fresh fresh;
            const ChainScope scope(*this, top);
            std::unique_ptr<PDFObj> object = Read(top);
            if (m_givenUp.empty()) {
                KeepObject(top, std::move(object));
                drop(pending.size() - 1);
                continue;
            }
        } catch (const qelstd::QelException& e) {
            if (m_givenUp.empty()) {
                KeepFailure(top, e);
                drop(pending.size() - 1);
                continue;
            }
        }
        std::vector<Request> first;
        first.swap(m_givenUp);
        for (const Request& next : first) {
            const auto known = waiting.find({next.number, next.absolute});
            if (known == waiting.end()) {
                waiting[{next.number, next.absolute}] = pending.size();
                pending.push_back(next);
                continue;
            }
            // Each of these waits for the next, the last for the first.
            const PDFException circle(L"Object refers to itself while it is being read", 2, kClass, L"GetObject");
            const size_t from = known->second;
            for (size_t i = from; i < pending.size(); ++i)
                KeepFailure(pending[i], circle);
            drop(from);
            break;
        }
    }
    return Settled(m_pXRefTable->GetXRefRecord(request.number, request.revision, true), request.number,
                   request.absolute);
}

// An object asked for by another one being read: kept when its reading did
// not depend on the chain above it. A reading during which the nesting bound
// refused a level did; the chain then gives up.
PDFObj* PDFDoc::ReadInChain(const Request& request)
{
    const uint64_t refusals = NestingDepth::Refusals();
    const ChainScope scope(*this, request);
    std::unique_ptr<PDFObj> object;
    try {
        object = Read(request);
    } catch (const qelstd::QelException& e) {
        if (GivesUp(refusals))
            NestingDepth::Throw();
        KeepFailure(request, e);
        throw;
    }
    if (GivesUp(refusals))
        NestingDepth::Throw();
    return KeepObject(request, std::move(object));
}

bool PDFDoc::GivesUp(uint64_t refusals)
{
    if (m_givenUp.empty() && NestingDepth::Refusals() != refusals)
        m_givenUp.assign(m_chain.begin() + 1, m_chain.end());
    return !m_givenUp.empty();
}

std::unique_ptr<PDFObj> PDFDoc::Read(const Request& request)
{
    XRefRecord* record = m_pXRefTable->GetXRefRecord(request.number, request.revision, true);
    if (record->inObjectStream)
        return GetObjectFromObjectStream(request.number, request.revision, *record);
    return ParseRecordObject(request.number, request.absolute, request.decrypt, *record);
}

PDFObj* PDFDoc::KeepObject(const Request& request, std::unique_ptr<PDFObj> object)
{
    // The record may have moved while the object's own references were
    // read (a record copied into this revision in the meantime).
    XRefRecord* record = m_pXRefTable->GetXRefRecord(request.number, request.revision, true);
    if (!object || record == nullptr) {
        m_null.insert({request.number, request.absolute});
        return m_pNullObject.get();
    }
    record->object = std::move(object);
    return record->object.get();
}

void PDFDoc::KeepFailure(const Request& request, const qelstd::QelException& failure)
{
    m_failed[{request.number, request.absolute}].reset(failure.Clone());
}

bool PDFDoc::MayBeInteger(uint32_t number, int32_t revision, bool outsideObjectStreams)
{
    if (m_pInput == nullptr || m_pXRefTable == nullptr)
        return true;
    // A reference is followed as its resolution follows it: a Length naming
    // a reference to a stream fails as one naming the stream does, without
    // the stream being read (each stream of a chain of streams and
    // references would read the chain to the nesting bound).
    for (int hop = 0; hop <= kMaxResolveDepth; ++hop) {
        const XRefRecord* record = m_pXRefTable->GetXRefRecord(number, revision, true);
        // Free, being read (its own Length) or not where the table says:
        // its reading decides.
        if (record == nullptr || record->free || m_loading.count(number) != 0)
            return true;
        if (record->inObjectStream && outsideObjectStreams)
            return false;
        PDFObj* value = record->object.get();
        if (value == nullptr && record->inObjectStream) {
            // Taken from its object stream, as its resolution would: a
            // failure is kept for the resolution to give at once. One of
            // the nesting bound (a chain giving up) passes.
            try {
                value = GetObject(number, revision, true);
            } catch (const PDFException& e) {
                if (NestingDepth::IsDepthError(e))
                    throw;
                return true;
            }
        }
        PDFObjectId referenced;
        if (value != nullptr) {
            const auto* reference = dynamic_cast<const PDFReferenceObj*>(value);
            if (reference == nullptr)
                return true;
            referenced = reference->GetValue();
            revision = reference->GetRevision();
        } else {
            if (record->offset >= m_nFileLength)
                return true;
            PDFParser parser(m_pInput, this);
            if (!parser.ValueMayBeIntegerAt(record->offset, number, referenced))
                return false;
            revision = m_pXRefTable->GetAbsoluteRevNum(revision);
        }
        if (referenced.GetNumber() == 0)
            return true;
        number = referenced.GetNumber();
    }
    return true;
}

std::unique_ptr<PDFObj> PDFDoc::ParseRecordObject(uint32_t number, int32_t revision, bool decrypt,
                                                  XRefRecord& record)
{
    PDFParser parser(m_pInput, this);
    if (record.offset >= m_nFileLength || !parser.IsObjectAt(record.offset, number))
        FailLogged(L"GetObject", L"Object numbers in xref table are incorrect");
    std::unique_ptr<PDFObj> obj(parser.ParseIndirectObjectAt(record.offset, true, decrypt));
    if (obj) {
        obj->ClearDirty();
        obj->SetRevision(revision);
    }
    return obj;
}

std::unique_ptr<PDFObj> PDFDoc::GetObjectFromObjectStream(uint32_t number, int32_t revision, XRefRecord& record)
{
    // Object streams inside object streams are bounded like any nesting.
    NestingDepth::Level level;
    const uint32_t streamNumber = record.objectStreamNumber;
    PDFObj* streamObj = GetObject(streamNumber, revision, true);
    if (streamObj == m_pNullObject.get())
        return nullptr;
    PDFStreamContent* stream = nullptr;
    try {
        stream = ResolvePDFObj<PDFStreamContent>(streamObj, this);
    } catch (...) {
        return nullptr;
    }
    if (stream == nullptr)
        return nullptr;
    auto* type = dynamic_cast<PDFName*>(stream->GetEntry(L"Type"));
    if (type == nullptr || type->GetValue() != L"ObjStm") {
        m_pLog->Warn(L"Something is wrong. Where should be object stream is not.");
        return nullptr;
    }
    PDFInteger* n = ResolvePDFObj<PDFInteger>(stream->GetEntry(L"N"), this);
    if (n == nullptr) {
        m_pLog->Warn(L"Can't get N object from ObjStm");
        return nullptr;
    }
    PDFInteger* first = ResolvePDFObj<PDFInteger>(stream->GetEntry(L"First"), this);
    if (first == nullptr)
        return nullptr;
    const int32_t r = m_pXRefTable->GetAbsoluteRevNum(revision);
    std::unique_ptr<ObjectStreamIndex> unkept;
    const ObjectStreamIndex& index = IndexOf(streamNumber, r, *stream, n->GetValue(), unkept);
    int64_t offset = 0;
    switch (index.Find(number, offset)) {
    case ObjectStreamIndex::Place::BadPair:
        m_pLog->Warn(L"ObjNum or offset is not integer in object stream content");
        return nullptr;
    case ObjectStreamIndex::Place::NotListed:
        m_pLog->Warn(L"Object not found in object stream");
        return nullptr;
    case ObjectStreamIndex::Place::Listed:
        break;
    }
    const int64_t at = int64_t{first->GetValue()} + offset;
    if (at <= 0 || at >= static_cast<int64_t>(index.Data().size())) {
        m_pLog->Warn(L"Object not found in object stream");
        return nullptr;
    }
    ByteInputStream in(index.Data());
    PDFParser objectParser(&in, this);
    std::unique_ptr<PDFObj> obj(objectParser.ParseObjectAt(static_cast<uint32_t>(at), false));
    if (!obj)
        return obj;
    obj->SetIsInObjectStream(true);
    obj->SetIsDirect(false);
    obj->SetObjectNumber(number);
    obj->SetGenerationNumber(0);
    obj->ClearDirty();
    obj->SetRevision(r);
    return obj;
}

// The list of the object stream, read once when it can be kept: the stream
// object it was first read from, not changed since, its list read without
// the nesting bound refusing a level (what a chain reads then is read
// again), its data within the budget.
const ObjectStreamIndex& PDFDoc::IndexOf(uint32_t number, int32_t absolute, const PDFStreamContent& stream,
                                         int32_t count, std::unique_ptr<ObjectStreamIndex>& unkept)
{
    static constexpr size_t kBudget = size_t{64} << 20;
    const auto kept = m_objectStreams.find({number, absolute});
    if (kept != m_objectStreams.end() && kept->second.stream == &stream && !stream.IsDirty())
        return *kept->second.index;
    const uint64_t refusals = NestingDepth::Refusals();
    auto index = std::make_unique<ObjectStreamIndex>(stream, this, count);
    const size_t bytes = index->Data().size();
    if (kept != m_objectStreams.end() || stream.IsDirty() || NestingDepth::Refusals() != refusals
        || !m_givenUp.empty() || bytes > kBudget - m_nObjectStreamBytes) {
        unkept = std::move(index);
        return *unkept;
    }
    m_nObjectStreamBytes += bytes;
    KeptIndex& entry = m_objectStreams[{number, absolute}];
    entry.stream = &stream;
    entry.index = std::move(index);
    return *entry.index;
}

PDFDictionary* PDFDoc::GetRoot(int32_t revision)
{
    CheckIs();
    const uint32_t number = m_pXRefTable->FindLastRootObjNum(revision);
    if (number == 0)
        FailLogged(L"GetRoot", L"Root object number not set", 55);
    auto* root = ResolvePDFObj<PDFDictionary>(GetObject(number, revision, true), this);
    if (root == nullptr)
        FailLogged(L"GetRoot", L"Root dictionary not found");
    return root;
}

void PDFDoc::GetPDFVersion(int32_t& major, int32_t& minor)
{
    const wchar_t* method = L"GetPDFVersion";
    CheckIs();
    m_pInput->clear();
    m_pInput->seekg(0, std::ios::beg);
    PDFTokenizer tokenizer;
    tokenizer.SetStream(m_pInput, 0);
    std::wstring text;
    try {
        PDFToken header = tokenizer.Next(true);
        if (!header.Is(PDFTokenKind::HEADER))
            FailLogged(method, L"First token in file is not header");
        text = header.GetText();
    } catch (const PDFException& e) {
        if (e.GetSourceClass() == kClass)
            throw;
        FailLogged(method, L"First token in file is not header");
    }
    if (text.size() < 3)
        FailLogged(method, L"Version in header is shorter than 3 chars");
    if (!IsVersionDigits(text))
        FailLogged(method, L"Bad format of version in header");
    if (auto* version = ResolvePDFObj<PDFName>(GetRoot(-1)->GetEntry(L"Version"), this)) {
        if (!IsVersionDigits(version->GetValue()))
            FailLogged(method, L"Bad format of version in Version in catalog");
        text = version->GetValue();
    }
    major = text[0] - L'0';
    minor = text[2] - L'0';
}

void PDFDoc::AddNewObject(PDFObj* obj)
{
    CheckIs();
    obj->SetIsDirect(false);
    obj->SetGenerationNumber(0);
    obj->SetDoc(this);
    m_pXRefTable->AddNewObject(obj);
    ForgetReadings();
}

void PDFDoc::RemoveObject(PDFObj* obj)
{
    CheckIs();
    m_pXRefTable->RemoveObject(obj);
    obj->SetIsDirect(true);
    ForgetReadings();
}

void PDFDoc::ForgetReadings()
{
    m_null.clear();
    m_failed.clear();
    m_objectStreams.clear();
    m_nObjectStreamBytes = 0;
}

bool PDFDoc::IsSomethingDirty()
{
    m_pLog->Debug(L"Entering <IsSomethingDirty>");
    for (const auto& entry : m_pXRefTable->GetRevisionRecords(-1))
        if (entry.second.object && entry.second.object->IsDirty())
            return true;
    return false;
}

bool PDFDoc::IsType(PDFObj* obj, const std::wstring& type, PDFDoc* doc)
{
    if (obj == nullptr)
        return false;
    try {
        auto* dict = ResolvePDFObj<PDFDictionary>(obj, doc);
        if (dict == nullptr)
            return false;
        auto* name = ResolvePDFObj<PDFName>(dict->GetEntry(L"Type"), doc);
        return name != nullptr && name->GetValue() == type;
    } catch (const PDFException& e) {
        // An object too deep to read is not of no type: the walk that asked
        // ends with the depth error.
        if (NestingDepth::IsDepthError(e))
            throw;
        return false;
    }
}

} // namespace QelPDFCoreLib
