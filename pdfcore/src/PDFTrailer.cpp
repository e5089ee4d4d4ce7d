/*
 * Keeps the trailer dictionary of a PDF as a map from key to object pointer and writes it out
 * after the trailer keyword. The trailer owns the values: they are deleted with it, and also when
 * they are replaced by Add, removed, or left out of a new set of entries. Copies get clones of
 * their own.
 */
#include "pdfcore/PDFTrailer.h"

#include "pdfcore/PDFEntryMap.h"
#include "pdfcore/PDFException.h"

namespace QelPDFCoreLib {
namespace {

// A value the trailer gives up is not used by anyone afterwards.
void Release(PDFObj* value)
{
    delete value;
}

} // namespace

PDFTrailer::PDFTrailer(const PDFToken*) : PDFNonPrimitiveObj(PDF_TRAILER) {}

PDFTrailer::PDFTrailer(const PDFTrailer& other) : PDFNonPrimitiveObj(other)
{
    // Sharing the pointers instead would make both destructors delete the same values.
    m_entries = CloneEntries(other.m_entries, this);
}

void PDFTrailer::FillInstanceViaToken(const PDFToken*) {}

PDFTrailer::~PDFTrailer()
{
    DeleteEntries(m_entries);
}

std::wstring PDFTrailer::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + L"<TRAILER>-<<\n" + EntriesDebugText(m_entries, indent);
}

PDFTrailer* PDFTrailer::Clone() const
{
    return new PDFTrailer(*this);
}

void PDFTrailer::ClearDirty()
{
    CheckEditableFor(L"PDFTrailer", L"ClearDirty", L"");
    ClearDirtyFlag();
    ClearEntriesDirty(m_entries);
}

void PDFTrailer::SetDoc(PDFDoc* doc)
{
    CheckEditableFor(L"PDFTrailer", L"SetDoc", L"");
    PDFObj::SetDoc(doc);
    SetEntriesDoc(m_entries, doc);
}

// The caller's offset is moved past the keyword before the entries are encoded, so the 8 must
// match the length of kStart without its terminator.
PDFBytes PDFTrailer::Encode(uint32_t& offset)
{
    CheckEditableFor(L"PDFTrailer", L"Encode", L"");
    BeginEncode(offset);
    static const char kStart[] = "trailer\n";
    PDFBytes out(kStart, kStart + 8);
    offset += 8;
    // The file identifier is never encrypted.
    AppendEncodedEntries(out, m_entries, offset, [](const std::wstring& key) { return key != L"ID"; });
    EndEncode(out.size());
    return out;
}

bool PDFTrailer::ReplaceChildObj(PDFObj* oldValue, PDFObj* newValue)
{
    CheckEditableFor(L"PDFTrailer", L"ReplaceChildObj", L"");
    return ReplaceEntryValue(m_entries, oldValue, newValue);
}

// Takes ownership of value. A new key starts with a null slot, which Release accepts; adding the
// same pointer again must not delete it.
void PDFTrailer::Add(const std::wstring& key, PDFObj* value)
{
    CheckEditableFor(L"PDFTrailer", L"Add", L"");
    if (value == nullptr)
        throw PDFException(L"value is NULL", PDFErr::NullArgument, L"PDFTrailer", L"Add");
    value->SetParent(this);
    PDFObj*& slot = m_entries[key];
    if (slot != value)
        Release(slot);
    slot = value;
}

void PDFTrailer::Remove(const std::wstring& key)
{
    CheckEditableFor(L"PDFTrailer", L"Remove", L"");
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    // The pointer is copied out first because erase invalidates the iterator.
    PDFObj* value = found->second;
    m_entries.erase(found);
    Release(value);
}

// Takes over the pointers in entries without cloning them. Values present in both maps must
// survive, so only the others are deleted.
void PDFTrailer::SetEntries(const PDFDictEntries& entries)
{
    if (&entries == &m_entries)
        return;
    DeleteEntriesNotIn(m_entries, entries);
    m_entries = entries;
    SetEntriesParent(m_entries, this);
}

// The returned object still belongs to the trailer; an absent key gives null.
PDFObj* PDFTrailer::GetEntry(const std::wstring& key) const
{
    auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : found->second;
}

} // namespace QelPDFCoreLib
