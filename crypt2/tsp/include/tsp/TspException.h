// The time-stamp library's exception: a code of the library's table, the
// thrower's message and the code's description.
#pragma once

#include <common/QelException.h>

#include <string>

namespace QelTsp2Lib {

class TspException : public qelstd::QelException {
public:
    // The description is looked up from the code ("Unspecified error" for a
    // code outside the table).
    TspException(int code, const std::wstring& message = std::wstring());
    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;

    static std::wstring DescriptionOf(int code);

private:
    std::wstring m_description;
};

// Every failure of the library goes through here.
[[noreturn]] void ThrowTspException(int code, const std::wstring& message = std::wstring());

} // namespace QelTsp2Lib
