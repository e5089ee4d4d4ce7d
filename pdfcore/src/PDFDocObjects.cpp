// Objects of a document by number and revision: ordinary objects at their
// offsets, objects packed into object streams, the catalog, the version and
// the objects of the update revision.
#include "pdfcore/PDFDoc.h"

#include "DocFailure.h"

#include "common/QelException.h"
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

#include <sstream>

namespace QelPDFCoreLib {
namespace {

using doc::FailLogged;

const wchar_t kClass[] = L"PDFDoc";

// Marks an object number as being read for the lifetime of the scope.
class LoadingScope {
public:
    LoadingScope(std::set<uint32_t>& loading, uint32_t number) : m_loading(loading), m_nNumber(number)
    {
        m_loading.insert(number);
    }
    ~LoadingScope() { m_loading.erase(m_nNumber); }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    std::set<uint32_t>& m_loading;
    uint32_t m_nNumber;
};

bool IsVersionDigits(const std::wstring& text)
{
    return text.size() >= 3 && iswdigit(text[0]) && iswdigit(text[2]);
}

} // namespace

PDFObj* PDFDoc::GetObject(uint32_t number, int32_t revision, bool decrypt)
{
    if (m_pLog->IsDebugEnabled())
        m_pLog->LogF(1, L"Entering <GetObject> (objNum: %u, revisionNumber: %d)", number, revision);
    CheckIs();
    XRefRecord* record = m_pXRefTable->GetXRefRecord(number, revision, true);
    const int32_t r = m_pXRefTable->GetAbsoluteRevNum(revision);
    if (record == nullptr || record->free)
        return m_pNullObject.get();
    if (record->object)
        return record->object.get();
    const auto failed = m_failed.find({number, r});
    if (failed != m_failed.end())
        failed->second->ReThrow();
    // A request that comes from the object's own data (its stream Length,
    // an object stream that holds itself) would never end.
    if (m_loading.count(number) != 0)
        throw PDFException(L"Object refers to itself while it is being read", 2, kClass, L"GetObject");
    LoadingScope scope(m_loading, number);
    try {
        if (record->inObjectStream)
            return GetObjectFromObjectStream(number, revision, *record);
        return ParseRecordObject(number, r, decrypt, *record);
    } catch (const PDFException& e) {
        if (!NestingDepth::IsDepthError(e))
            m_failed[{number, r}] = std::make_shared<const PDFException>(e);
        throw;
    }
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
            // Taken from its object stream, as its resolution would. A
            // failure is kept for the resolution to give at once; one of
            // the nesting bound is not kept, and ends the Length's reading
            // here (read twice at every level, a chain of object streams
            // would double its cost at each).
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

PDFObj* PDFDoc::ParseRecordObject(uint32_t number, int32_t revision, bool decrypt, XRefRecord& record)
{
    PDFParser parser(m_pInput, this);
    if (record.offset >= m_nFileLength || !parser.IsObjectAt(record.offset, number))
        FailLogged(L"GetObject", L"Object numbers in xref table are incorrect");
    std::unique_ptr<PDFObj> obj(parser.ParseIndirectObjectAt(record.offset, true, decrypt));
    if (!obj)
        return m_pNullObject.get();
    obj->ClearDirty();
    obj->SetRevision(revision);
    // The record may have moved while the object's own references were
    // read (a record copied into this revision in the meantime).
    XRefRecord* now = m_pXRefTable->GetXRefRecord(number, revision, true);
    XRefRecord& target = now != nullptr ? *now : record;
    target.object = std::move(obj);
    return target.object.get();
}

PDFObj* PDFDoc::GetObjectFromObjectStream(uint32_t number, int32_t revision, XRefRecord& record)
{
    // Object streams inside object streams are bounded like any nesting.
    NestingDepth::Level level;
    const uint32_t streamNumber = record.objectStreamNumber;
    PDFObj* streamObj = GetObject(streamNumber, revision, true);
    if (streamObj == m_pNullObject.get())
        return m_pNullObject.get();
    PDFStreamContent* stream = nullptr;
    try {
        stream = ResolvePDFObj<PDFStreamContent>(streamObj, this);
    } catch (...) {
        return m_pNullObject.get();
    }
    if (stream == nullptr)
        return m_pNullObject.get();
    auto* type = dynamic_cast<PDFName*>(stream->GetEntry(L"Type"));
    if (type == nullptr || type->GetValue() != L"ObjStm") {
        m_pLog->Warn(L"Something is wrong. Where should be object stream is not.");
        return m_pNullObject.get();
    }
    PDFInteger* n = ResolvePDFObj<PDFInteger>(stream->GetEntry(L"N"), this);
    if (n == nullptr) {
        m_pLog->Warn(L"Can't get N object from ObjStm");
        return m_pNullObject.get();
    }
    PDFInteger* first = ResolvePDFObj<PDFInteger>(stream->GetEntry(L"First"), this);
    if (first == nullptr)
        return m_pNullObject.get();
    const PDFBytes data = stream->GetDecodedData(this);
    if (data.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds, L"Object stream is empty");
    std::istringstream in(std::string(data.begin(), data.end()));
    PDFParser parser(&in, this);
    const int32_t r = m_pXRefTable->GetAbsoluteRevNum(revision);
    for (int32_t i = 0; i < n->GetValue(); ++i) {
        std::unique_ptr<PDFObj> numberObj(i == 0 ? parser.ParseObjectAt(0, false) : parser.ParseObject());
        std::unique_ptr<PDFObj> offsetObj(parser.ParseObject());
        auto* objNum = dynamic_cast<PDFInteger*>(numberObj.get());
        auto* offset = dynamic_cast<PDFInteger*>(offsetObj.get());
        if (objNum == nullptr || offset == nullptr) {
            m_pLog->Warn(L"ObjNum or offset is not integer in object stream content");
            return m_pNullObject.get();
        }
        if (objNum->GetValue() < 0 || static_cast<uint32_t>(objNum->GetValue()) != number)
            continue;
        const int64_t at = int64_t{first->GetValue()} + offset->GetValue();
        if (at <= 0 || at >= static_cast<int64_t>(data.size())) {
            m_pLog->Warn(L"Object not found in object stream");
            return m_pNullObject.get();
        }
        PDFParser objectParser(&in, this);
        std::unique_ptr<PDFObj> obj(objectParser.ParseObjectAt(static_cast<uint32_t>(at), false));
        if (!obj)
            return m_pNullObject.get();
        obj->SetIsInObjectStream(true);
        obj->SetIsDirect(false);
        obj->SetObjectNumber(number);
        obj->SetGenerationNumber(0);
        obj->ClearDirty();
        obj->SetRevision(r);
        XRefRecord* now = m_pXRefTable->GetXRefRecord(number, revision, true);
        XRefRecord& target = now != nullptr ? *now : record;
        target.object = std::move(obj);
        return target.object.get();
    }
    m_pLog->Warn(L"Object not found in object stream");
    return m_pNullObject.get();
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
    m_failed.clear();
}

void PDFDoc::RemoveObject(PDFObj* obj)
{
    CheckIs();
    m_pXRefTable->RemoveObject(obj);
    obj->SetIsDirect(true);
    m_failed.clear();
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
