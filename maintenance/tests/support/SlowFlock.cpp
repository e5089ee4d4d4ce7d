// Preloaded into a service process by a test: each flock() waits 6 s
// first, so that the service's start lasts longer than a stop control is
// held back for a starting service.
#include <dlfcn.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    ::sleep(6);
    return real(fd, operation);
}
