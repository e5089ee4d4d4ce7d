// The maintenance program's one exception: an error number of the
// program-wide numbering (100 to 156) and, rarely, a message.
#pragma once

#include <common/QelException.h>

#include <cstdint>
#include <string>

namespace QelMaintenance {

class IMException : public qelstd::QelException {
public:
    explicit IMException(int32_t errorNumber, const wchar_t* message = nullptr);

    // The English text of the error table.
    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;
};

// Every raise of the program goes through here.
[[noreturn]] void ThrowIMException(int32_t errorNumber, const std::wstring& message = std::wstring());

} // namespace QelMaintenance
