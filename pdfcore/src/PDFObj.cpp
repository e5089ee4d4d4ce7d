#include "pdfcore/PDFObj.h"

#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/XRefTable.h"

#include <cstdint>
#include <iostream>
#include <sstream>

namespace QelPDFCoreLib {
namespace {

std::string Address(const void* p)
{
    std::ostringstream out;
    out << std::hex << reinterpret_cast<uintptr_t>(p);
    return out.str();
}

} // namespace

PDFObj::PDFObj(int32_t type, uint32_t byteOffset, uint32_t byteSize)
    : m_nType(type), m_nByteOffset(byteOffset), m_nByteSize(byteSize)
{
}

PDFObj::PDFObj(const PDFObj& other)
    : m_nType(other.m_nType),
      m_nByteOffset(other.m_nByteOffset),
      m_nByteSize(other.m_nByteSize),
      m_nObjectNumber(other.m_nObjectNumber),
      m_nGenerationNumber(other.m_nGenerationNumber),
      m_bDirect(other.m_bDirect),
      m_bInObjectStream(other.m_bInObjectStream),
      m_nRevision(-1),
      m_pDoc(other.m_pDoc),
      m_bDirty(other.m_bDirty),
      m_pParent(other.m_pParent)
{
}

PDFObj::~PDFObj() = default;

void PDFObj::FillInstanceViaToken(const PDFToken*)
{
    throw PDFException(L"FillInstanceViaToken from PDFObj not avaible", PDFErr::NotAvailable, L"Unknown", L"Unknown");
}

std::wstring PDFObj::Indent(int indent, bool continuation)
{
    return !continuation && indent > 0 ? std::wstring(static_cast<size_t>(indent), L'\t') : std::wstring();
}

std::wstring PDFObj::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + L"PDFObj(" + std::to_wstring(m_nType) + L")";
}

PDFObj* PDFObj::Clone() const
{
    return new PDFObj(*this);
}

bool PDFObj::isEditable() const
{
    if (m_nRevision == -1)
        return true;
    if (m_pDoc == nullptr)
        throw PDFException(L"Error in PDFObj::isEditable(): m_doc is NULL.", PDFErr::NoDocument, L"Unknown", L"Unknown");
    XRefTable* table = m_pDoc->GetXRefTable();
    if (table == nullptr)
        throw PDFException(L"Error in PDFObj::isEditable(): xref table is NULL.", PDFErr::NoDocument, L"Unknown",
                           L"Unknown");
    try {
        int32_t updateRevision = table->GetUpdateRevision();
        return table->GetAbsoluteRevNum(m_nRevision) >= updateRevision;
    } catch (const PDFException& e) {
        throw PDFException(e.GetText(), PDFErr::Wrapped, L"PDFObj", L"isEditable", &e);
    }
}

void PDFObj::CheckEditable(const wchar_t* text) const
{
    if (!isEditable())
        throw PDFException(text, PDFErr::NotEditable, L"Unknown", L"Unknown");
}

void PDFObj::CheckEditableFor(const wchar_t* owner, const wchar_t* operation, const wchar_t* ending) const
{
    if (!isEditable())
        throw PDFException(std::wstring(owner) + L"::" + operation + L"() : Object is not editable" + ending,
                           PDFErr::NotEditable, L"Unknown", L"Unknown");
}

void PDFObj::CheckEditable(const wchar_t* className, const wchar_t* method) const
{
    if (!isEditable())
        throw PDFException(L"Object is not editable", PDFErr::NotEditable, className, method);
}

void PDFObj::MarkDirty()
{
    for (PDFObj* obj = this; obj != nullptr; obj = obj->m_pParent)
        obj->m_bDirty = true;
}

void PDFObj::ClearDirty()
{
    CheckEditableFor(L"PDFObj", L"ClearDirty", L".");
    m_bDirty = false;
}

void PDFObj::SetDoc(PDFDoc* doc)
{
    CheckEditableFor(L"PDFObj", L"SetDoc", L".");
    m_pDoc = doc;
}

void PDFObj::SetRevision(int32_t revision)
{
    CheckEditableFor(L"PDFObj", L"SetRevision", L".");
    m_nRevision = revision;
}

bool PDFObj::IsEqual(const PDFObj* other) const
{
    return other != nullptr;
}

int PDFObj::CheckConsistency(int32_t revision, uint32_t objectNumber, const PDFObj* parent) const
{
    int mismatches = 0;
    std::string prefix = "Error in object at address 0x" + Address(this);
    if (m_nObjectNumber != objectNumber) {
        std::cout << prefix << ". Expected object number: " << objectNumber
                  << ", actual object number: " << m_nObjectNumber << "\n";
        ++mismatches;
    }
    if (m_nRevision != revision) {
        std::cout << prefix << ". Expected revision: " << revision << ", actual revision: " << m_nRevision << "\n";
        ++mismatches;
    }
    if (m_pParent != parent) {
        std::cout << prefix << ". Expected parent: 0x" << Address(parent) << ", actual parent: 0x"
                  << Address(m_pParent) << "\n";
        ++mismatches;
    }
    if (m_pDoc == nullptr) {
        std::cout << prefix << ": m_doc is not set\n";
        ++mismatches;
    }
    std::cout.flush();
    return mismatches;
}

void PDFObj::Decrypt() {}

void PDFObj::SetParent(PDFObj* parent)
{
    CheckEditableFor(L"PDFObj", L"SetParent", L".");
    m_pParent = parent;
    m_pDoc = parent ? parent->m_pDoc : nullptr;
}

PDFBytes PDFObj::Encode(uint32_t& offset, bool)
{
    return Encode(offset);
}

PDFBytes PDFObj::Encode(uint32_t&)
{
    return PDFBytes{'n', 'u', 'l', 'l'};
}

PDFBytes PDFObj::EncodeIndirect(uint32_t& offset, bool encrypt)
{
    CheckEditable(L"PDFObj::EncodeIndirect() : Object is not editable.");
    m_nByteOffset = offset;
    std::string header = std::to_string(m_nObjectNumber) + " " + std::to_string(m_nGenerationNumber) + " obj\n";
    PDFBytes result(header.begin(), header.end());
    offset += static_cast<uint32_t>(header.size());
    PDFBytes body = Encode(offset, encrypt);
    result.insert(result.end(), body.begin(), body.end());
    static const char kTrailer[] = "\nendobj";
    result.insert(result.end(), kTrailer, kTrailer + 7);
    offset += 7;
    m_nByteSize = static_cast<uint32_t>(result.size());
    return result;
}

PDFBytes PDFObj::FinishEncode(uint32_t& offset, PDFBytes bytes)
{
    if (m_bDirect)
        m_nByteOffset = offset;
    m_nByteSize = static_cast<uint32_t>(bytes.size());
    offset += m_nByteSize;
    return bytes;
}

void PDFObj::BeginEncode(uint32_t offset)
{
    if (m_bDirect)
        m_nByteOffset = offset;
}

void PDFObj::SetByteOffset(uint32_t offset)
{
    CheckEditableFor(L"PDFObj", L"SetByteOffset", L".");
    m_nByteOffset = offset;
    MarkDirty();
}

void PDFObj::SetByteSize(uint32_t size)
{
    CheckEditableFor(L"PDFObj", L"SetByteSize", L".");
    m_nByteSize = size;
    MarkDirty();
}

void PDFObj::SetObjectNumber(uint32_t number)
{
    CheckEditableFor(L"PDFObj", L"SetObjectNumber", L".");
    m_nObjectNumber = number;
    MarkDirty();
}

void PDFObj::SetGenerationNumber(uint32_t generation)
{
    CheckEditableFor(L"PDFObj", L"SetGenerationNumber", L".");
    m_nGenerationNumber = generation;
    MarkDirty();
}

void PDFObj::SetIsDirect(bool direct)
{
    CheckEditableFor(L"PDFObj", L"SetIsDirect", L".");
    m_bDirect = direct;
    MarkDirty();
}

void PDFObj::SetIsInObjectStream(bool inObjectStream)
{
    CheckEditableFor(L"PDFObj", L"SetIsInObjectStream", L".");
    m_bInObjectStream = inObjectStream;
    MarkDirty();
}

void PDFObj::SetDirty()
{
    CheckEditableFor(L"PDFObj", L"SetDirty", L".");
    MarkDirty();
}

void PDFObj::SetByteOffsetUnchecked(uint32_t offset)
{
    m_nByteOffset = offset;
    MarkDirty();
}

void PDFObj::SetByteSizeUnchecked(uint32_t size)
{
    m_nByteSize = size;
    MarkDirty();
}

} // namespace QelPDFCoreLib
