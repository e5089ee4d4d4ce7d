/*
 * Keeps content records in a process-wide map and derives new records from stored ones. Pointers
 * from Find stay valid while other records come and go, but end when Put replaces the record under
 * the same ID.
 */
#include "ContentStore.h"

#include "ExtText.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace QelPennonExt {
namespace {

unsigned g_contentCounter = 0;

std::wstring WithSuffix(const std::wstring& name, const std::wstring& suffix)
{
    if (name.empty() || suffix.empty())
        return name;
    // With ".sig", "a.pdf" becomes "a.pdf.sig" and "a.SIG" stays as it is. An empty name stays
    // empty and does not become a bare suffix.
    if (name.size() >= suffix.size() &&
        ToUpperW(name.substr(name.size() - suffix.size())) == ToUpperW(suffix))
        return name;
    return name + suffix;
}

} // namespace

std::string NewContentId()
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", g_contentCounter++);
    return std::string("OVKX_") + digits;
}

bool IsContentId(const char* text)
{
    // Standard base64 has no "_", so plain data cannot pass for an ID. Only the prefix is tested:
    // "OVKX_S0" passes too, and Find decides whether a record exists.
    return text != nullptr && std::strncmp(text, "OVKX_", 5) == 0;
}

ContentStore& ContentStore::Instance()
{
    static ContentStore* store = new ContentStore();
    return *store;
}

ContentRecord* ContentStore::Find(const char* id)
{
    auto it = m_records.find(id != nullptr ? id : "");
    return it == m_records.end() ? nullptr : &it->second;
}

void ContentStore::Put(const ContentRecord& record)
{
    m_records.erase(record.id);
    m_records.emplace(record.id, record);
}

void ContentStore::Put(ContentRecord&& record)
{
    m_records.erase(record.id);
    // The key needs its own copy, because the record, its ID included, is moved from in the next
    // call.
    const std::string id = record.id;
    m_records.emplace(id, std::move(record));
}

ContentRecord* ContentStore::AddSignedResult(const char* sourceId, const std::string& data, const std::wstring& suffix)
{
    const ContentRecord* source = Find(sourceId);
    if (source == nullptr)
        return nullptr;
    ContentRecord record;
    record.id = NewContentId();
    record.data = data;
    record.contentType = source->contentType;
    record.name = WithSuffix(source->name, suffix);
    record.fileName = WithSuffix(source->fileName, suffix);
    record.fileNameStar = WithSuffix(source->fileNameStar, suffix);
    record.base64Transfer = source->base64Transfer;
    Put(record);
    return Find(record.id.c_str());
}

} // namespace QelPennonExt
