// Secrets (PINs, passwords, keys) are overwritten before the memory that
// held them is given back; a plain memset before a free may be dropped by
// the compiler as a dead store, these may not.
#pragma once

#include <cstddef>
#include <string>

namespace qelwin {

void SecureWipe(void* data, size_t size);

// Overwrites the characters of `text` and leaves it empty.
template <typename CharT>
void SecureWipe(std::basic_string<CharT>& text)
{
    SecureWipe(&text[0], text.size() * sizeof(CharT));
    text.clear();
}

} // namespace qelwin
