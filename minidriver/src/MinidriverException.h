// The minidriver's one exception: a cause number, a message and the result
// that the entry returns for it.
#pragma once

#include <cstdint>
#include <string>

#include "common/QelException.h"

namespace TarnelMinidriver {

class MinidriverException : public qelstd::QelException {
public:
    static constexpr int32_t CauseUnspecified = 100;
    static constexpr int32_t CauseInternal = 101;
    static constexpr int32_t CauseInvalidParameter = 102;
    static constexpr int32_t CauseOutOfBounds = 103;
    static constexpr int32_t CauseOutOfMemory = 104;
    static constexpr int32_t CauseBase64Encoding = 105;
    static constexpr int32_t CauseBase64Decoding = 106;
    static constexpr int32_t CauseInvalidPath = 107;
    static constexpr int32_t CauseScard = 108;
    static constexpr int32_t CausePinExpired = 109;

    MinidriverException(int32_t cause, uint32_t result, const std::wstring& message);

    std::wstring GetErrorDescription() const override;
    QelException* Clone() const override;
    void ReThrow() const override;

    uint32_t GetResult() const { return result_; }

    // The text of a cause.
    static std::wstring DescriptionOf(int32_t cause);

private:
    std::wstring description_;
    uint32_t result_;
};

} // namespace TarnelMinidriver
