// Owners of libcurl's easy handles and header lists. Header lines may carry
// credentials, so a list is wiped before it is given back.
#pragma once

#include "platform/SecureWipe.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <string>

namespace qelwin {

struct CurlEasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;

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

// Appends a copy of `line`; false (the list unchanged) when out of memory.
inline bool CurlAppend(CurlHeaderList& list, const std::string& line)
{
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next)
        return false;
    list.release();
    list.reset(next);
    return true;
}

} // namespace qelwin
