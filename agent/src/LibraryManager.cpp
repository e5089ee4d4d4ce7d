#include "agent/LibraryManager.h"
#include "agent/FunctionCaller.h"
#include "agent/HostException.h"
#include "agent/JsonMessage.h"
#include "common/LoggedUrl.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>

namespace QelREVOduroruVodu {

const char kHostLibraryName[] = "QelREVOduroruVodu";

LibraryManager::LibraryManager() : m_log(L"LibraryManager")
{
    m_kit.reset(new (std::nothrow) CallKit);
    if (!m_kit)
        throw HostException(10040, "LibraryManager(): CInvContex not created. Error message from cinv: ");
    if (!Load(kHostLibraryName, "", "", "", 0, 10002))
        throw HostException(10007, "LibraryManager: Unable to load local functions from the host");
}

LibraryManager::~LibraryManager()
{
    for (auto it = m_table.begin(); it != m_table.end();) {
        try {
            it = Unload(it);
        } catch (const HostException&) {
            // already logged; the entry goes regardless
            it = m_table.erase(it);
        }
    }
}

bool LibraryManager::IsLoaded(const std::string& name) const
{
    auto it = m_table.find(name);
    if (it == m_table.end() || !it->second)
        return false;
    if (name == kHostLibraryName)
        return true;
    return it->second->handle != nullptr;
}

bool LibraryManager::Load(const std::string& name, const std::string& configurationUrl,
                          const std::string& libraryFolder, const std::string& mainFilePath, int32_t successCode,
                          int32_t moreDataCode)
{
    m_log.InfoF(L"Load: library: '%ls' from URL: '%ls'", WLine(name).c_str(),
                qelstd::LoggedUrl(WLine(configurationUrl)).c_str());
    if (IsLoaded(name)) {
        m_log.Info(L"Load: this library already loaded, returning TRUE");
        return true;
    }
    void* handle = nullptr;
    if (name != kHostLibraryName) {
        m_log.InfoF(L"Load(): trying to add path '%ls' to the system PATH variable.", WLine(libraryFolder).c_str());
        if (!AddToPATHVariable(libraryFolder))
            m_log.WarnF(L"Load(): '%ls' is no absolute folder; PATH is left as it is.", WLine(libraryFolder).c_str());
        handle = m_kit->LoadLibrary(mainFilePath);
        if (!handle)
            throw HostException(10042, "Load: unable to load library: '" + mainFilePath +
                                           "'. Error message from cinv: " + m_kit->LastError());
    }
    auto record = std::make_unique<LibraryRecord>();
    record->handle = handle;
    record->configurationUrl = configurationUrl;
    record->libraryFolder = libraryFolder;
    record->successCode = successCode;
    record->moreDataCode = moreDataCode;
    m_table[name] = std::move(record);
    m_log.Info(L"Load: library loaded");
    return true;
}

LibraryManager::Table::iterator LibraryManager::Unload(Table::iterator position)
{
    const std::string& name = position->first;
    if (IsLoaded(name) && name != kHostLibraryName) {
        if (!m_kit->DeleteLibrary(position->second->handle))
            throw HostException(10041, "Unload(): library not deleted. Error message from cinv: " + m_kit->LastError());
        m_log.InfoF(L"UnLoad: disconnecting library %ls", WLine(name).c_str());
    }
    return m_table.erase(position);
}

void LibraryManager::UnInitialize(Table::iterator position, FunctionCaller& caller)
{
    const std::string& name = position->first;
    LibraryRecord* record = position->second.get();
    if (!record || !IsLoaded(name) || name == kHostLibraryName || record->uninitialisationCall.empty())
        return;
    const CallMessage call = ParseCall(record->uninitialisationCall);
    m_log.DebugF(L"UnInitialize(): calling the uninit function of the '%ls' library.", WLine(name).c_str());
    ResponseMessage response;
    const int32_t result = caller.CallFunctionCInvoke(call, response);
    if (result != record->successCode)
        throw HostException(10016, "Failed to uninit library: '" + name + "', error number: " + std::to_string(result));
}

LibraryRecord* LibraryManager::Record(const std::string& name)
{
    auto it = m_table.find(name);
    return it == m_table.end() ? nullptr : it->second.get();
}

bool AddToPATHVariable(const std::string& folder)
{
    // An empty or relative entry would search the current folder.
    const size_t slash = folder.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    if (directory.empty() || directory[0] != '/' || directory.find(':') != std::string::npos)
        return false;
    const char* current = std::getenv("PATH");
    const std::string value = current && *current ? std::string(current) + ":" + directory : directory;
    if (::setenv("PATH", value.c_str(), 1) != 0)
        throw HostException(10054, "AddToPATHVariable: SetEnvironmentVariable 'PATH=" + value +
                                       "' failed with error: " + std::to_string(errno));
    return true;
}

} // namespace QelREVOduroruVodu
