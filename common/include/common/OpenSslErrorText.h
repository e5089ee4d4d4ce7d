// OpenSSL's pending errors as one text.
#pragma once

#include <string>

namespace QelCrypt2Lib {

// The text, " openssl errors:\n" and the lines of OpenSSL's error queue,
// which is emptied in every case; empty when fewer than 19 characters
// (terminator included) were written.
std::string GetOpenSslErrorText(const std::string& text);

} // namespace QelCrypt2Lib
