// A PIN as UTF-8 bytes for one call, wiped when the call is over. Internal
// to the library.
#pragma once

#include <string>
#include <vector>

#include "certmgr/TextConversions.h"
#include "platform/SecureWipe.h"

namespace QelCertMgrc {

class PinBytes {
public:
    explicit PinBytes(const std::wstring& pin)
    {
        std::string text = WideChar2MultiByte(pin.c_str(), "UTF-8");
        bytes_.assign(text.begin(), text.end());
        qelwin::SecureWipe(text);
    }
    PinBytes(const PinBytes&) = delete;
    PinBytes& operator=(const PinBytes&) = delete;
    ~PinBytes() { qelwin::SecureWipe(bytes_.data(), bytes_.size()); }

    // Null for an empty PIN.
    unsigned char* Data() { return bytes_.empty() ? nullptr : bytes_.data(); }
    size_t Length() const { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
};

} // namespace QelCertMgrc
