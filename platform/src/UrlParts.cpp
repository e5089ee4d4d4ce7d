#include "platform/UrlParts.h"

#include <curl/curl.h>

#include <memory>

namespace qelwin {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

bool Part(CURLU* url, CURLUPart which, std::string& out, bool required) {
    char* text = nullptr;
    const CURLUcode rc = curl_url_get(url, which, &text, 0);
    if (rc != CURLUE_OK) {
        out.clear();
        return !required;
    }
    out = text;
    curl_free(text);
    return true;
}

} // namespace

bool SplitUrl(const std::string& url, UrlParts& parts) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || url.find('\0') != std::string::npos)
        return false;
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    if (!Part(handle.get(), CURLUPART_URL, parts.url, true) || !Part(handle.get(), CURLUPART_SCHEME, parts.scheme, true))
        return false;
    Part(handle.get(), CURLUPART_HOST, parts.host, false);
    if (!Part(handle.get(), CURLUPART_PATH, parts.path, false) || parts.path.empty())
        parts.path = "/";
    return true;
}

} // namespace qelwin
