// Addresses as log lines show them: without the credentials they may carry.
#pragma once

#include <string>

namespace qelstd {

// The URL or proxy address without "user:password@", with or without a
// scheme ("user:password@host:port" is how a proxy is often given). One
// with a scheme or "//" is shown as LoggedText shows it; one without, read
// by libcurl's URL parser: where the parser does not find the credentials'
// end in a '@' (a password with '/', '?' or '#' in it), everything up to the
// last '@' is left out.
std::wstring LoggedUrl(const std::wstring& url);
// The same for a narrow (UTF-8 or ASCII) address.
std::string LoggedUrl(const std::string& url);

// A text that may hold addresses (a library's error text, which names the
// address it failed on) with the user information of each of them left out.
// An address starts with a scheme and "://", or with "//" where a word
// starts, either slash also a backslash; its authority ends at a slash, '?',
// '#', a line break, where a following address starts or at the text's
// end, and everything in it up to its last '@' goes, white space, quotes and
// brackets included ("http://u:se cret@host/" shows as "http://host/"). An
// authority without a '@' may have ended inside a password holding a slash,
// '?' or '#': then everything up to the last '@' before white space or a
// following address with a scheme goes. A text in single quotes that holds a '@' and no
// such address is shown as LoggedUrl shows it (libcurl quotes a proxy it
// cannot use, "user:password@host:port" included).
std::string LoggedText(const std::string& text);

} // namespace qelstd
