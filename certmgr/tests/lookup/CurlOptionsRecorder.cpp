/*
 * Defines curl_easy_setopt, curl_easy_perform and curl_easy_cleanup ahead of libcurl's own and
 * forwards each call to the next definition that the dynamic linker finds. Numeric options are
 * stored per handle as they are set, copied as a snapshot when the handle is performed and dropped
 * when it is cleaned up. One mutex guards both maps and is released before libcurl is called, so a
 * long transfer does not block other threads.
 */
#include "CurlOptionsRecorder.h"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

std::mutex lock;
std::map<CURL*, std::map<int, long long>> options;
std::map<int, long long> performed;

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace CurlOptionsRecorder {

void Clear()
{
    const std::lock_guard<std::mutex> held(lock);
    options.clear();
    performed.clear();
}

std::map<int, long long> OfLastPerformed()
{
    const std::lock_guard<std::mutex> held(lock);
    return performed;
}

} // namespace CurlOptionsRecorder

// The parentheses round the name keep a macro of the same name from expanding here.
extern "C" CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...)
{
    using Setopt = CURLcode (*)(CURL*, CURLoption, ...);
    static const Setopt next = Next<Setopt>("curl_easy_setopt");
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    // An option's number range tells its argument type, which va_arg must match:
    // CURLOPT_TIMEOUT_MS lies below 10000 and is a long.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        const long value = va_arg(arguments, long);
        {
            const std::lock_guard<std::mutex> held(lock);
            options[curl][option] = value;
        }
        result = next(curl, option, value);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        const curl_off_t value = va_arg(arguments, curl_off_t);
        {
            const std::lock_guard<std::mutex> held(lock);
            options[curl][option] = value;
        }
        result = next(curl, option, value);
    } else {
        // Object, function and blob pointers alike.
        void* value = va_arg(arguments, void*);
        result = next(curl, option, value);
    }
    va_end(arguments);
    return result;
}

extern "C" CURLcode(curl_easy_perform)(CURL* curl)
{
    using Perform = CURLcode (*)(CURL*);
    static const Perform next = Next<Perform>("curl_easy_perform");
    {
        const std::lock_guard<std::mutex> held(lock);
        performed = options[curl];
    }
    return next(curl);
}

extern "C" void(curl_easy_cleanup)(CURL* curl)
{
    using Cleanup = void (*)(CURL*);
    static const Cleanup next = Next<Cleanup>("curl_easy_cleanup");
    {
        // Erased before libcurl frees the handle, since a new handle may get the same address.
        const std::lock_guard<std::mutex> held(lock);
        options.erase(curl);
    }
    next(curl);
}
