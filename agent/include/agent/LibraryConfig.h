// One library's configuration document (root QelPKIServiceLibraryConfig)
// and what a provisioning keeps while it works on it: the downloaded
// bytes, the values read from them, the library folder and the package.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "agent/AgentLog.h"

namespace QelREVOduroruVodu {

struct LibraryFileEntry {
    std::wstring name;               // relative to the library folder, "\" or "/" between parts
    std::vector<unsigned char> hash; // the Hash attribute's UTF-8 bytes as written
};

struct LibraryReturnValue {
    std::string type;
    int32_t value = 0;
};

struct AllowedExtensionEntry {
    std::string id;
    std::string name;
};

// The platform whose files a configuration lists for this agent: the
// machine key's "LibraryArchitecture" and "LibraryOS", by default
// "x86_64" and "Linux".
std::pair<std::wstring, std::wstring> LibraryPlatform();

class LibraryConfig {
public:
    LibraryConfig();

    // 0, 10027 (not a well-formed document), 10028 (a required element or
    // attribute is missing, or a name or file text is empty, absolute or
    // holds a ".." part), 10029 (no Platform of this agent) or 10036.
    int ParseConfig();

    std::vector<unsigned char> configurationBytes;
    std::vector<unsigned char> packageBytes;
    std::wstring libraryName;
    std::wstring libraryUrl;
    std::wstring libraryVersion;
    std::wstring mainFile;
    std::vector<LibraryFileEntry> files;
    std::vector<LibraryReturnValue> returnValues;
    bool allExtensionsAllowed = false;
    std::vector<AllowedExtensionEntry> allowedExtensions;
    std::wstring version;
    std::wstring libraryFolder; // ends with "/"
    LogChannel log;
};

// A relative path that stays below its folder: not empty, not absolute
// ("/" or "\" first, or a drive), no part "..". Either separator counts.
bool IsContainedRelativePath(const std::wstring& path);

} // namespace QelREVOduroruVodu
