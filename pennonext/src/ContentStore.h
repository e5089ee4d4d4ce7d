// Contents kept under content IDs ("OVKX_" and a process-wide counter):
// downloads, loaded files and signatures over them.
#pragma once

#include <map>
#include <string>

namespace QelPennonExt {

struct ContentRecord {
    std::string id;
    std::string data; // base64
    std::wstring contentType;
    std::wstring name;
    std::wstring fileName;
    std::wstring fileNameStar; // as received, not decoded
    bool base64Transfer = false;
};

// "OVKX_0", "OVKX_1", ...
std::string NewContentId();
// Not null, not empty and beginning with "OVKX_".
bool IsContentId(const char* text);

class ContentStore {
public:
    static ContentStore& Instance();

    // Null when there is no record under the ID (a null ID is the empty one).
    ContentRecord* Find(const char* id);
    // Replaces any record under the record's ID.
    void Put(const ContentRecord& record);
    void Put(ContentRecord&& record);
    // A new record for a result over the source's content: its names get the
    // suffix unless they end with it already (in any case); null when the
    // source is not stored.
    ContentRecord* AddSignedResult(const char* sourceId, const std::string& data, const std::wstring& suffix);

private:
    std::map<std::string, ContentRecord> m_records;
};

} // namespace QelPennonExt
