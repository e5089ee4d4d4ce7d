// A URL taken apart as browsers do (libcurl's URL parser): its canonical
// form, its scheme in lower case, its host and its path.
#pragma once

#include <string>

namespace qelwin {

struct UrlParts {
    std::string url;    // canonical form
    std::string scheme; // "http", "https", ...
    std::string host;   // empty when the URL has none
    std::string path;   // "/" at least
};

// False for a text that is no absolute URL.
bool SplitUrl(const std::string& url, UrlParts& parts);

} // namespace qelwin
