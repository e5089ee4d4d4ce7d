// A limit on the size of the files this process writes, for the time of a
// call: a write past it fails after the file was opened, as on a full disk.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace TestSupport {

inline void WithFileSizeLimit(rlim_t bytes, const std::function<void()>& work)
{
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        work();
    } catch (...) {
        setrlimit(RLIMIT_FSIZE, &saved);
        throw;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
}

} // namespace TestSupport
