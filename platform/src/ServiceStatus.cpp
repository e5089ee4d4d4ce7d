// The service's side of its status and controls: the handler its main
// function registers, and the status record its reports append to.
#include "platform/ServiceControl.h"
#include "ServiceRecord.h"

#include "platform/LastError.h"
#include "platform/ReplacingFile.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "platform/WriteAll.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace qelwin {

struct ServiceStatusHandle {
    std::string name;
};

namespace {

struct Dispatched {
    std::mutex mutex;
    std::condition_variable registered;
    std::string name;
    LPHANDLER_FUNCTION handler = nullptr;
    // The state the service last reported; controls wait while it starts.
    DWORD reported = 0;
    ServiceStatusHandle handle;
};

Dispatched& State()
{
    static auto* state = new Dispatched();
    return *state;
}

} // namespace

std::string ServiceStatusPath(const std::string& name)
{
    return ServiceRecordFolder() + "/" + name + ".status";
}

void SetDispatchedService(const std::string& name)
{
    Dispatched& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.name = name;
    state.handler = nullptr;
    state.reported = 0;
}

bool DeliverServiceControl(DWORD control, bool wait)
{
    Dispatched& state = State();
    LPHANDLER_FUNCTION handler = nullptr;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        // A control that comes before the main function registered its
        // handler, or while the service reports that it is starting, waits
        // a little, as the service control manager holds controls for a
        // service that is still starting.
        if (wait)
            state.registered.wait_for(lock, std::chrono::seconds(5), [&] {
                return state.handler != nullptr && state.reported != 0 && state.reported != SERVICE_START_PENDING;
            });
        handler = state.handler;
    }
    if (handler == nullptr)
        return false;
    handler(control);
    return true;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(const wchar_t* name, LPHANDLER_FUNCTION handler)
{
    Dispatched& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (name == nullptr || handler == nullptr || state.name.empty() || WideToUtf8Lossy(name) != state.name) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    // A new run: its record starts empty (an empty file in the old one's
    // place, never the old one cut).
    ReplaceFileContent(ServiceStatusPath(state.name), "", 0, ReplaceOptions());
    state.handle.name = state.name;
    state.handler = handler;
    state.registered.notify_all();
    return &state.handle;
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status)
{
    if (handle == nullptr || handle != &State().handle || status == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%u %u %u %u %u %u %u\n", status->dwServiceType,
                                     status->dwCurrentState, status->dwControlsAccepted, status->dwWin32ExitCode,
                                     status->dwServiceSpecificExitCode, status->dwCheckPoint, status->dwWaitHint);
    // One write of a whole line, so that readers and the handler's reports
    // never mix.
    const int fd = ::open(ServiceStatusPath(handle->name).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    const bool written = fd >= 0 && WriteAll(fd, line, static_cast<size_t>(length));
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        SetLastErrorFromErrno(error);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        State().reported = status->dwCurrentState;
    }
    State().registered.notify_all();
    return 1;
}

BOOL QueryServiceStatusRecord(SC_HANDLE service, std::vector<SERVICE_STATUS>& statuses)
{
    std::string name;
    if (!ServiceNameOf(service, SERVICE_QUERY_STATUS, name))
        return 0;
    statuses.clear();
    std::ifstream in(ServiceStatusPath(name));
    std::string line;
    while (std::getline(in, line)) {
        SERVICE_STATUS status{};
        std::istringstream fields(line);
        if (fields >> status.dwServiceType >> status.dwCurrentState >> status.dwControlsAccepted >>
            status.dwWin32ExitCode >> status.dwServiceSpecificExitCode >> status.dwCheckPoint >> status.dwWaitHint)
            statuses.push_back(status);
    }
    return 1;
}

} // namespace qelwin
