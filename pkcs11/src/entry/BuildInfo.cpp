/*
 * Returns build details fixed at compile time, with fallbacks when the build defines none, and the
 * running executable's path, looked up once.
 */
#include "entry/BuildInfo.h"

#include <unistd.h>

#include <climits>
#include <string>

#ifndef QEL_SOURCE_REVISION
#define QEL_SOURCE_REVISION "000000000000"
#endif
#ifndef QEL_BUILD_DATE
#define QEL_BUILD_DATE "unknown"
#endif
#ifndef QEL_BUILD_TIME
#define QEL_BUILD_TIME "unknown"
#endif

namespace Tarnel {
namespace Pkcs11 {

const char* BuildDate()
{
    return QEL_BUILD_DATE;
}

const char* BuildTime()
{
    return QEL_BUILD_TIME;
}

const char* SourceRevision()
{
    return QEL_SOURCE_REVISION;
}

const char* ProcessPath()
{
    static const std::string path = [] {
        // readlink adds no terminating zero, so the string is built from the returned length.
        char buffer[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string("unknown");
    }();
    return path.c_str();
}

} // namespace Pkcs11
} // namespace Tarnel
