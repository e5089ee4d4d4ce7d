// The libraries the agent has loaded for its caller, with the call kit
// through which they are loaded and called.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "agent/AgentLog.h"
#include "agent/CallKit.h"

namespace QelREVOduroruVodu {

class FunctionCaller;

// The agent's own functions, reached as a library of this name.
extern const char kHostLibraryName[];

struct LibraryRecord {
    void* handle = nullptr; // none for the agent's own functions
    std::string configurationUrl;
    std::string libraryFolder; // ends with "/"
    std::string uninitialisationCall; // JSON text of a call object; empty for none
    std::string bufferFreeingFunction;
    int32_t successCode = 0;
    int32_t moreDataCode = 0;
};

class LibraryManager {
public:
    using Table = std::map<std::string, std::unique_ptr<LibraryRecord>>;

    // Raises 10040 or 10007.
    LibraryManager();
    // Unloads every library; failures are logged, never raised.
    virtual ~LibraryManager();
    LibraryManager(const LibraryManager&) = delete;
    LibraryManager& operator=(const LibraryManager&) = delete;

    bool IsLoaded(const std::string& name) const;
    // Raises 10042 or 10054.
    bool Load(const std::string& name, const std::string& configurationUrl, const std::string& libraryFolder,
              const std::string& mainFilePath, int32_t successCode, int32_t moreDataCode);
    // Raises 10041.
    Table::iterator Unload(Table::iterator position);
    // Performs the library's uninitialisation call; raises 10016 and what the
    // call raises.
    void UnInitialize(Table::iterator position, FunctionCaller& caller);

    LibraryRecord* Record(const std::string& name);
    Table& Libraries() { return m_table; }
    CallKit& Kit() { return *m_kit; }

private:
    std::unique_ptr<CallKit> m_kit;
    Table m_table;
    LogChannel m_log;
};

// Appends the folder (up to its last "/") to PATH; raises 10054. A folder
// that is not absolute, or holds a ":", is not added (false): PATH never
// gets an entry that means the current folder.
bool AddToPATHVariable(const std::string& folder);

} // namespace QelREVOduroruVodu
