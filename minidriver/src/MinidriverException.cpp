/*
 * Carries a cause, its description and the result code together, with the description looked up
 * once at construction.
 */
#include "MinidriverException.h"

namespace TarnelMinidriver {

MinidriverException::MinidriverException(int32_t cause, uint32_t result, const std::wstring& message)
    : QelException(cause, message.c_str()), description_(DescriptionOf(cause)), result_(result)
{
}

std::wstring MinidriverException::GetErrorDescription() const
{
    return description_;
}

// The copy is allocated with new, and the caller takes over its deletion.
qelstd::QelException* MinidriverException::Clone() const
{
    return new MinidriverException(*this);
}

// Throws a copy with the full derived type, so handlers for MinidriverException still match when
// the call comes through a base reference.
void MinidriverException::ReThrow() const
{
    throw MinidriverException(*this);
}

std::wstring MinidriverException::DescriptionOf(int32_t cause)
{
    switch (cause) {
    case CauseInternal:
        return L"An internal error.";
    case CauseInvalidParameter:
        return L"Invalid parameter value.";
    case CauseOutOfBounds:
        return L"Out of bounds.";
    case CauseOutOfMemory:
        return L"Out of memory.";
    case CauseBase64Encoding:
        return L"Base64 encoding error.";
    case CauseBase64Decoding:
        return L"Base64 decoding error.";
    case CauseInvalidPath:
        return L"Invalid path.";
    // CauseScard and CausePinExpired also end here; their detail is in the message and the result
    // code.
    default:
        return L"Unspecified error";
    }
}

} // namespace TarnelMinidriver
