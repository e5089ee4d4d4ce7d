/*
 * Gives the process a number for its logon session, taken from an installed source or else from
 * the kernel's audit session id, with the user id as fallback.
 */
#include "core/LogonSession.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {
namespace {

// The kernel's "no audit session" value.
constexpr uint64_t kUnsetSession = 4294967295ull;
// Session ids map to 1 through 4294967295, so setting bit 32 keeps user-based values apart: uid
// 1000 gives 4294968296.
constexpr uint64_t kUserIdMarker = 1ull << 32;

std::atomic<LogonIdSource> g_source{nullptr};

uint64_t SystemLogonId()
{
    const int fd = ::open("/proc/self/sessionid", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[32] = {};
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n > 0) {
            char* end = nullptr;
            errno = 0;
            const unsigned long long id = std::strtoull(text, &end, 10);
            if (errno == 0 && end != text && id != kUnsetSession)
                return id + 1; // session 0 is a valid id; 0 means "none" here
        }
    }
    return kUserIdMarker | static_cast<uint64_t>(::getuid());
}

} // namespace

uint64_t GetCurrentLogonId()
{
    // Loading once means a concurrent change cannot swap the pointer between the test and the
    // call.
    const LogonIdSource source = g_source.load();
    const uint64_t id = source ? source() : SystemLogonId();
    if (id == 0)
        CoreLogWarning(GetCoreLogTarget(), "GetCurrentLogonId() => 0");
    return id;
}

void SetLogonIdSource(LogonIdSource source) { g_source.store(source); }

} // namespace Core
} // namespace Tarnel
