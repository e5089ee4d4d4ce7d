// Owners of libcurl's easy handles and header lists. Header lines may carry
// credentials, so a list is wiped before it is given back.
#pragma once

#include "platform/HeaderText.h"
#include "platform/SecureWipe.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qelwin {

struct CurlEasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;

// The one way our clients make an easy handle: libcurl started first
// (CurlGlobalInit), and only http and https allowed, for the first request
// and for every redirection (a caller may narrow both further). Null when
// libcurl cannot make or restrict one.
CurlEasy NewCurlEasy();

struct CurlWipedListFree {
    void operator()(curl_slist* list) const
    {
        for (curl_slist* item = list; item; item = item->next)
            if (item->data)
                SecureWipe(item->data, std::strlen(item->data));
        curl_slist_free_all(list);
    }
};
using CurlHeaderList = std::unique_ptr<curl_slist, CurlWipedListFree>;

// Appends a copy of `line`; false (the list unchanged) when out of memory
// or when the line holds a CR, LF or NUL (it would be more than one line).
inline bool CurlAppend(CurlHeaderList& list, const std::string& line)
{
    if (!IsHeaderText(line))
        return false;
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next)
        return false;
    list.release();
    list.reset(next);
    return true;
}

// Where a write callback puts what libcurl receives: no more than `limit`
// bytes; past them, or when memory runs out, the transfer is stopped.
struct CurlBoundedSink {
    std::vector<unsigned char>* bytes = nullptr;
    size_t limit = 0;
    bool exceeded = false;
    bool outOfMemory = false;
};

// Room for `more` bytes. Doubling would hold an old block and its copy
// twice as large at once, half again the bound for a body cut there: past
// the first 16 MiB a bound of up to 1 GiB is taken whole instead (memory
// that costs nothing until it is written), so a body never lies in memory
// much larger than the bound.
inline void CurlReserve(std::vector<unsigned char>& bytes, size_t more, size_t limit)
{
    constexpr size_t kDoubledBytes = size_t{16} << 20;
    constexpr size_t kTakenWholeBytes = size_t{1} << 30;
    const size_t needed = bytes.size() + more;
    if (needed <= bytes.capacity())
        return;
    if (needed > kDoubledBytes && limit <= kTakenWholeBytes) {
        try {
            bytes.reserve(limit);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    bytes.reserve(std::max(needed, std::min(limit, bytes.capacity() * 2)));
}

// CURLOPT_WRITEFUNCTION / CURLOPT_HEADERFUNCTION over a CurlBoundedSink; no
// exception leaves it.
inline size_t CurlWriteBounded(char* data, size_t size, size_t count, void* target) noexcept
{
    auto* sink = static_cast<CurlBoundedSink*>(target);
    if (!sink || !sink->bytes)
        return 0;
    const size_t n = size * count;
    if (n > sink->limit - std::min(sink->limit, sink->bytes->size())) {
        sink->exceeded = true;
        return 0;
    }
    try {
        CurlReserve(*sink->bytes, n, sink->limit);
        sink->bytes->insert(sink->bytes->end(), data, data + n);
    } catch (...) {
        sink->exceeded = true;
        sink->outOfMemory = true;
        return 0;
    }
    return n;
}

} // namespace qelwin
