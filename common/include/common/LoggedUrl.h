// Addresses as log lines show them: without the credentials they may carry.
#pragma once

#include <string>

namespace qelstd {

// The URL or proxy address without "user:password@", with or without a
// scheme ("user:password@host:port" is how a proxy is often given), read by
// libcurl's URL parser. Where the parser does not find the credentials'
// end in a '@' (a password with '/', '?' or '#' in it), everything between
// the scheme and the last '@' is left out.
std::wstring LoggedUrl(const std::wstring& url);
// The same for a narrow (UTF-8 or ASCII) address.
std::string LoggedUrl(const std::string& url);

// A text that may hold addresses (a library's error text, which names the
// address it failed on) with each of them as LoggedUrl shows it: an address
// is a scheme, "://" and what follows up to white space, a quote or an
// angle bracket, or a text in single quotes that holds a '@' (libcurl
// quotes a proxy it cannot use, "user:password@host:port" included). A
// quote or an angle bracket before the last '@' ahead of white space is
// part of the address (of its password).
std::string LoggedText(const std::string& text);

} // namespace qelstd
