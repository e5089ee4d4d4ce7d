// Automation strings: UTF-16 text preceded by its byte length (32 bits),
// always followed by a zero character; a null BSTR is the empty text.
#pragma once

#include <cstdint>
#include <string>

namespace qelcom {

using BSTR = char16_t*;

// Copy of `length` characters (null text: zero-filled); null when out of memory.
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
// Copy of a zero-ended text; null for a null text.
BSTR SysAllocString(const char16_t* text);
// `bytes` bytes taken as they are (an odd length keeps its last byte).
BSTR SysAllocStringByteLen(const char* bytes, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);
uint32_t SysStringByteLen(BSTR text);

// A BSTR owned until destruction.
class BstrHolder {
public:
    explicit BstrHolder(BSTR text = nullptr) : text_(text) {}
    ~BstrHolder() { SysFreeString(text_); }
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;
    BSTR get() const { return text_; }
    BSTR* out() {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }

private:
    BSTR text_;
};

} // namespace qelcom
