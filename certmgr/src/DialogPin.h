// A PIN the dialog gave, wiped when it goes out of scope. Internal to the
// library.
#pragma once

#include <string>
#include <utility>

#include "platform/SecureWipe.h"

namespace QelCertMgrc {

class DialogPin {
public:
    explicit DialogPin(std::wstring text) : text_(std::move(text)) {}
    DialogPin(const DialogPin&) = delete;
    DialogPin& operator=(const DialogPin&) = delete;
    ~DialogPin() { qelwin::SecureWipe(text_); }
    const std::wstring& Text() const { return text_; }

private:
    std::wstring text_;
};

} // namespace QelCertMgrc
