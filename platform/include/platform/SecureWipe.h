// Secrets (PINs, passwords, keys) are overwritten before the memory that
// held them is given back; a plain memset before a free may be dropped by
// the compiler as a dead store, these may not.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace qelwin {

void SecureWipe(void* data, size_t size);

// Overwrites the characters of `text` and leaves it empty.
template <typename CharT>
void SecureWipe(std::basic_string<CharT>& text)
{
    SecureWipe(&text[0], text.size() * sizeof(CharT));
    text.clear();
}

// A narrow copy of a secret for one use, wiped when it goes.
struct WipedText {
    std::string text;
    WipedText() = default;
    explicit WipedText(std::string value) : text(std::move(value)) {}
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    ~WipedText() { SecureWipe(text); }
};

// Wipes a byte container (anything with data() and size()) when the scope
// ends, also when an exception leaves it.
template <typename Container>
struct ScopedWipe {
    Container& bytes;
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;
    ~ScopedWipe() { SecureWipe(bytes.data(), bytes.size()); }
};

} // namespace qelwin
