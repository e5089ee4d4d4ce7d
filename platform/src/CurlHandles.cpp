/*
 * Creates curl handles limited to HTTP and HTTPS.
 */
#include "platform/CurlHandles.h"

#include "platform/CurlGlobal.h"

namespace qelwin {

CurlEasy NewCurlEasy()
{
    CurlGlobalInit();
    CurlEasy handle(curl_easy_init());
    if (!handle)
        return handle;
    // Redirects have their own list. A handle that cannot be limited is dropped, giving null.
    if (curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK)
        handle.reset();
    return handle;
}

} // namespace qelwin
