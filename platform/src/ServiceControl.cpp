#include "platform/ServiceControl.h"
#include "ServiceRecord.h"

#include "platform/LastError.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <poll.h>
#include <thread>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qelwin {

struct ServiceHandle {
    bool manager = false;
    std::string name;
    DWORD access = 0;
};

namespace {

std::mutex& HandleMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<ServiceHandle*>& LiveHandles()
{
    static std::set<ServiceHandle*> handles;
    return handles;
}

SC_HANDLE NewHandle(bool manager, const std::string& name, DWORD access)
{
    auto* handle = new ServiceHandle{manager, name, access};
    std::lock_guard<std::mutex> lock(HandleMutex());
    LiveHandles().insert(handle);
    return handle;
}

bool IsLive(SC_HANDLE handle, bool manager)
{
    std::lock_guard<std::mutex> lock(HandleMutex());
    return LiveHandles().count(handle) != 0 && handle->manager == manager;
}

template <typename T>
T FailWith(uint32_t code, T result)
{
    SetLastError(code);
    return result;
}

std::string Narrow(const wchar_t* text)
{
    return text == nullptr ? std::string() : WideToUtf8Lossy(text);
}

// The record of an open service handle that grants `right`.
bool RecordFor(SC_HANDLE service, DWORD right, ServiceRecord& record)
{
    if (!IsLive(service, false))
        return FailWith(ERROR_INVALID_HANDLE, false);
    if ((service->access & right) != right)
        return FailWith(ERROR_ACCESS_DENIED, false);
    const uint32_t rc = LoadServiceRecord(service->name, record);
    return rc == 0 ? true : FailWith(rc, false);
}

} // namespace

bool ServiceNameOf(SC_HANDLE service, DWORD right, std::string& name)
{
    ServiceRecord record;
    if (!RecordFor(service, right, record))
        return false;
    name = record.name;
    return true;
}

SC_HANDLE OpenSCManagerW(const wchar_t* machine, const wchar_t*, DWORD access)
{
    if (machine != nullptr && *machine != L'\0')
        return FailWith<SC_HANDLE>(ERROR_ACCESS_DENIED, nullptr);
    // Only root may change the service database.
    const DWORD readOnly = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | READ_CONTROL;
    if ((access & ~readOnly) != 0 && ::geteuid() != 0)
        return FailWith<SC_HANDLE>(ERROR_ACCESS_DENIED, nullptr);
    return NewHandle(true, std::string(), access);
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, const wchar_t* name, const wchar_t*, DWORD access, DWORD, DWORD, DWORD,
                         const wchar_t* commandLine, const wchar_t*, DWORD*, const wchar_t*, const wchar_t* account,
                         const wchar_t*)
{
    if (!IsLive(manager, true))
        return FailWith<SC_HANDLE>(ERROR_INVALID_HANDLE, nullptr);
    if ((manager->access & SC_MANAGER_CREATE_SERVICE) == 0)
        return FailWith<SC_HANDLE>(ERROR_ACCESS_DENIED, nullptr);
    ServiceRecord record;
    record.name = Narrow(name);
    if (!IsServiceName(record.name) || commandLine == nullptr)
        return FailWith<SC_HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
    ServiceRecord existing;
    if (LoadServiceRecord(record.name, existing) != ERROR_SERVICE_DOES_NOT_EXIST)
        return FailWith<SC_HANDLE>(ERROR_SERVICE_EXISTS, nullptr);
    record.commandLine = Narrow(commandLine);
    record.account = account == nullptr ? "LocalSystem" : Narrow(account);
    record.access = {ServiceAccessEntry{"S-1-5-32-544", SERVICE_ALL_ACCESS, true}};
    const uint32_t rc = SaveServiceRecord(record);
    if (rc != 0)
        return FailWith<SC_HANDLE>(rc, nullptr);
    return NewHandle(false, record.name, access);
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, const wchar_t* name, DWORD access)
{
    if (!IsLive(manager, true))
        return FailWith<SC_HANDLE>(ERROR_INVALID_HANDLE, nullptr);
    ServiceRecord record;
    const uint32_t rc = LoadServiceRecord(Narrow(name), record);
    if (rc != 0)
        return FailWith<SC_HANDLE>(rc, nullptr);
    if ((GrantedServiceAccess(record, ::geteuid()) & access) != access)
        return FailWith<SC_HANDLE>(ERROR_ACCESS_DENIED, nullptr);
    return NewHandle(false, record.name, access);
}

BOOL CloseServiceHandle(SC_HANDLE handle)
{
    std::lock_guard<std::mutex> lock(HandleMutex());
    if (LiveHandles().erase(handle) == 0)
        return FailWith(ERROR_INVALID_HANDLE, 0);
    delete handle;
    return 1;
}

BOOL StartServiceW(SC_HANDLE service, DWORD argc, const wchar_t** argv)
{
    ServiceRecord record;
    if (!RecordFor(service, SERVICE_START, record))
        return 0;
    std::vector<std::string> words{"start", record.name};
    for (DWORD i = 0; i < argc; ++i)
        words.push_back(Narrow(argv[i]));

    const std::string path = ServiceSocketPath();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return FailWith(ERROR_SERVICE_REQUEST_TIMEOUT, 0);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FailWith(SetLastErrorFromErrno(errno), 0);
    timeval limit {30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::vector<std::string> answer;
    const bool asked = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       SendWords(fd, words) && ReceiveWords(fd, answer) && answer.size() == 1;
    ::close(fd);
    if (!asked)
        return FailWith(ERROR_SERVICE_REQUEST_TIMEOUT, 0);
    const uint32_t rc = static_cast<uint32_t>(std::strtoul(answer[0].c_str(), nullptr, 10));
    return rc == 0 ? 1 : FailWith(rc, 0);
}

BOOL DeleteService(SC_HANDLE service)
{
    ServiceRecord record;
    if (!RecordFor(service, DELETE_ACCESS, record))
        return 0;
    if (::unlink(ServiceRecordPath(record.name).c_str()) != 0)
        return FailWith(SetLastErrorFromErrno(errno), 0);
    return 1;
}

BOOL QueryServiceCommandLine(SC_HANDLE service, std::string& commandLine)
{
    ServiceRecord record;
    if (!RecordFor(service, 0, record))
        return 0;
    commandLine = record.commandLine;
    return 1;
}

BOOL QueryServiceAccess(SC_HANDLE service, std::vector<ServiceAccessEntry>& entries)
{
    ServiceRecord record;
    if (!RecordFor(service, READ_CONTROL, record))
        return 0;
    entries = record.access;
    return 1;
}

BOOL SetServiceAccess(SC_HANDLE service, const std::vector<ServiceAccessEntry>& entries)
{
    ServiceRecord record;
    if (!RecordFor(service, WRITE_DAC, record))
        return 0;
    record.access = entries;
    const uint32_t rc = SaveServiceRecord(record);
    return rc == 0 ? 1 : FailWith(rc, 0);
}

namespace {

bool g_callerKnown = false;
uid_t g_caller = 0;

// The helper names the caller in the started service's environment.
void TakeCaller()
{
    const char* caller = std::getenv("QEL_SERVICE_CALLER");
    char* end = nullptr;
    const unsigned long uid = caller != nullptr ? std::strtoul(caller, &end, 10) : 0;
    g_callerKnown = caller != nullptr && *caller != '\0' && end != caller && *end == '\0';
    g_caller = static_cast<uid_t>(uid);
    ::unsetenv("QEL_SERVICE_CALLER");
}

} // namespace

bool ServiceCallerUid(uid_t& uid)
{
    uid = g_caller;
    return g_callerKnown;
}

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table)
{
    const char* handed = std::getenv("QEL_SERVICE_FD");
    char* end = nullptr;
    const long fd = handed != nullptr ? std::strtol(handed, &end, 10) : -1;
    std::vector<std::string> words;
    if (table == nullptr || fd < 0 || end == handed || *end != '\0' || !ReceiveWords(static_cast<int>(fd), words) ||
        words.empty())
        return FailWith(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, 0);
    ::unsetenv("QEL_SERVICE_FD");
    TakeCaller();
    const SERVICE_TABLE_ENTRYW* entry = table;
    while (entry->serviceName != nullptr && Narrow(entry->serviceName) != words[0])
        ++entry;
    if (entry->serviceName == nullptr) {
        ::close(static_cast<int>(fd));
        return FailWith(ERROR_SERVICE_DOES_NOT_EXIST, 0);
    }
    SetDispatchedService(words[0]);
    std::vector<std::wstring> wide;
    for (const std::string& word : words)
        wide.push_back(Utf8ToWideLossy(word));
    std::vector<wchar_t*> argv;
    for (std::wstring& word : wide)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::atomic<bool> ended{false};
    std::thread main([&] {
        entry->serviceProc(static_cast<DWORD>(wide.size()), argv.data());
        ended = true;
    });
    // The controls that follow the start, until the main function has
    // returned and none is waiting any more.
    bool open = true;
    while (open) {
        pollfd p {static_cast<int>(fd), POLLIN, 0};
        const int ready = ::poll(&p, 1, ended ? 0 : 50);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            if (ended)
                break;
            continue;
        }
        unsigned char code[4];
        if (::read(static_cast<int>(fd), code, sizeof code) != static_cast<ssize_t>(sizeof code)) {
            open = false;
            break;
        }
        DeliverServiceControl(static_cast<DWORD>(code[0]) | static_cast<DWORD>(code[1]) << 8 |
                                  static_cast<DWORD>(code[2]) << 16 | static_cast<DWORD>(code[3]) << 24,
                              !ended);
    }
    main.join();
    ::close(static_cast<int>(fd));
    SetDispatchedService(std::string());
    return 1;
}

} // namespace qelwin
