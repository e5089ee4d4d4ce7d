// Addresses as log lines show them: without the credentials they may carry.
#pragma once

#include <string>

namespace qelstd {

// The URL or proxy address without "user:password@", with or without a
// scheme ("user:password@host:port" is how a proxy is often given).
std::wstring LoggedUrl(const std::wstring& url);

} // namespace qelstd
