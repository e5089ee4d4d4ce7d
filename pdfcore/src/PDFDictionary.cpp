#include "pdfcore/PDFDictionary.h"

#include "pdfcore/PDFEntryMap.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/RuntimeTypeName.h"

#include <set>

namespace QelPDFCoreLib {
namespace {

const wchar_t kClass[] = L"PDFDictionary";

} // namespace

bool PDFKeyLess::operator()(const std::wstring& a, const std::wstring& b) const
{
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        auto x = static_cast<uint32_t>(a[i]);
        auto y = static_cast<uint32_t>(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

PDFDictionary::PDFDictionary(const PDFToken* token) : PDFNonPrimitiveObj(PDF_DICTIONARY)
{
    if (token)
        FillInstanceViaToken(token);
}

PDFDictionary::PDFDictionary(const PDFDictionary& other) : PDFNonPrimitiveObj(other)
{
    m_entries = CloneEntries(other.m_entries, this);
}

void PDFDictionary::FillInstanceViaToken(const PDFToken*) {}

PDFDictionary::~PDFDictionary()
{
    DeleteEntries(m_entries);
}

std::wstring PDFDictionary::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + L"<<\n" + EntriesDebugText(m_entries, indent);
}

PDFDictionary* PDFDictionary::Clone() const
{
    return new PDFDictionary(*this);
}

void PDFDictionary::ClearDirty()
{
    PDFObj::ClearDirty();
    ClearEntriesDirty(m_entries);
}

void PDFDictionary::SetDoc(PDFDoc* doc)
{
    PDFObj::SetDoc(doc);
    SetEntriesDoc(m_entries, doc);
}

void PDFDictionary::SetRevision(int32_t revision)
{
    PDFObj::SetRevision(revision);
    for (auto& entry : m_entries)
        if (entry.second)
            entry.second->SetRevision(revision);
}

bool PDFDictionary::IsEqual(const PDFObj* other) const
{
    auto* dictionary = dynamic_cast<const PDFDictionary*>(other);
    if (dictionary == nullptr || other->GetType() == PDF_STREAM)
        return false;
    if (dictionary->m_entries.size() != m_entries.size())
        return false;
    for (const auto& [key, value] : m_entries) {
        auto found = dictionary->m_entries.find(key);
        if (found == dictionary->m_entries.end())
            return false;
        if (value ? !value->IsEqual(found->second) : found->second != nullptr)
            return false;
    }
    return true;
}

int PDFDictionary::CheckConsistency(int32_t revision, uint32_t objectNumber, const PDFObj* parent) const
{
    int count = PDFObj::CheckConsistency(revision, objectNumber, parent);
    for (const auto& entry : m_entries)
        if (entry.second)
            count += entry.second->CheckConsistency(revision, 0, this);
    return count;
}

void PDFDictionary::Decrypt()
{
    for (auto& entry : m_entries)
        if (entry.second && IsEncryptedEntry(entry.first))
            entry.second->Decrypt();
}

void PDFDictionary::SetParent(PDFObj* parent)
{
    PDFObj::SetParent(parent);
    SetEntriesDoc(m_entries, GetDoc());
}

PDFBytes PDFDictionary::Encode(uint32_t& offset, bool encrypt)
{
    CheckEditable(kClass, L"Encode");
    BeginEncode(offset);
    PDFBytes out;
    AppendEncodedEntries(out, m_entries, offset,
                         [this, encrypt](const std::wstring& key) { return IsEncryptedEntry(key) ? encrypt : false; });
    EndEncode(out.size());
    return out;
}

PDFBytes PDFDictionary::Encode(uint32_t& offset)
{
    return Encode(offset, true);
}

bool PDFDictionary::ReplaceChildObj(PDFObj* oldValue, PDFObj* newValue)
{
    CheckEditable(kClass, L"ReplaceChildObj");
    bool changed = ReplaceEntryValue(m_entries, oldValue, newValue);
    if (changed)
        MarkDirty();
    return changed;
}

bool PDFDictionary::IsEncryptedEntry(const std::wstring&) const
{
    return true;
}

void PDFDictionary::Remove(const std::wstring& key)
{
    CheckEditable(kClass, L"Remove");
    PDFObj* value = GetEntry(key);
    if (value == nullptr)
        return;
    if (IsMandatoryEntry(key))
        throw PDFException(L"This entry is mandatory and cannot be removed", PDFErr::InvalidArgument, kClass, L"Remove");
    value->SetParent(nullptr);
    m_entries.erase(key);
    MarkDirty();
}

void PDFDictionary::Delete(const std::wstring& key)
{
    CheckEditable(kClass, L"Delete");
    PDFObj* value = GetEntry(key);
    if (value == nullptr)
        return;
    if (IsMandatoryEntry(key))
        throw PDFException(L"This entry is mandatory and cannot be deleted", PDFErr::InvalidArgument, kClass, L"Delete");
    m_entries.erase(key);
    delete value;
    MarkDirty();
}

bool PDFDictionary::IsValidEntry(const std::wstring&, const PDFObj*) const
{
    return true;
}

bool PDFDictionary::CanSetDict(const PDFDictionary* other) const
{
    if (other == nullptr)
        return false;
    PDFDictEntries copy = other->m_entries;
    return IsValidDict(copy);
}

bool PDFDictionary::IsValidDict(const PDFDictEntries& entries) const
{
    for (const auto& [key, value] : entries)
        if (!IsValidEntry(key, value))
            return false;
    return true;
}

bool PDFDictionary::IsMandatoryEntry(const std::wstring&) const
{
    return false;
}

PDFObj* PDFDictionary::GetEntry(const std::wstring& key) const
{
    auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : found->second;
}

std::wstring PDFDictionary::GetDictEntryValue(const std::wstring& key)
{
    PDFObj* entry = GetEntry(key);
    if (IsTypeof<PDFName>(entry, GetDoc())) {
        if (PDFName* name = ResolvePDFObj<PDFName>(entry, GetDoc(), 0, true))
            return name->GetValue();
    }
    throw PDFException(L"Key " + key + L" doesn't exists or is not a " + RuntimeTypeName(typeid(PDFName)),
                       PDFErr::InvalidArgument, kClass, L"GetDictEntryValue");
}

void PDFDictionary::SetDictEntry(const std::wstring& key, PDFObj* value, bool deleteOld)
{
    CheckEditable(kClass, L"SetDictEntry");
    SetDictEntryUnchecked(key, value, deleteOld);
}

void PDFDictionary::SetDictEntryUnchecked(const std::wstring& key, PDFObj* value, bool deleteOld)
{
    if (!IsValidEntry(key, value))
        throw PDFException(L"Not allowed value for this key", PDFErr::InvalidArgument, kClass, L"SetDictEntry");
    // The new value is attached below; a value that cannot be attached must
    // fail before the old one is gone.
    if (value != nullptr && !value->isEditable())
        throw PDFException(L"PDFObj::SetParent() : Object is not editable.", PDFErr::NotEditable, L"Unknown",
                           L"Unknown");
    auto found = m_entries.find(key);
    if (found != m_entries.end() && found->second != nullptr) {
        if (deleteOld && found->second != value)
            delete found->second;
        else
            found->second->SetParent(nullptr);
        found->second = nullptr;
    }
    m_entries[key] = value;
    if (value != nullptr) {
        value->SetParent(this);
        value->SetRevision(GetRevision());
    }
    MarkDirty();
}

void PDFDictionary::SetDict(const PDFDictEntries& entries, bool deleteOld)
{
    CheckEditable(kClass, L"SetDict");
    if (!IsValidDict(entries))
        throw PDFException(L"Dictionary doesn't complain requirements of this stream type", PDFErr::InvalidArgument,
                           kClass, L"SetDict");
    const bool ownMap = &entries == &m_entries;
    for (const auto& entry : entries)
        if (entry.second != nullptr && !entry.second->isEditable())
            throw PDFException(L"PDFObj::SetParent() : Object is not editable.", PDFErr::NotEditable, L"Unknown",
                               L"Unknown");
    // A value that the new entries hold again is taken over, never deleted.
    std::set<const PDFObj*> kept;
    for (const auto& entry : entries)
        kept.insert(entry.second);
    for (auto& entry : m_entries) {
        if (entry.second == nullptr)
            continue;
        entry.second->SetParent(nullptr);
        if (deleteOld && !ownMap && kept.count(entry.second) == 0) {
            delete entry.second;
            entry.second = nullptr;
        }
    }
    if (!ownMap)
        m_entries = entries;
    SetEntriesParent(m_entries, this);
    MarkDirty();
}

} // namespace QelPDFCoreLib
