// Text that a caller hands us for an HTTP header (a value, a cookie, a user
// agent, a content type): a CR or LF in it would end the line and start a
// header of the caller's choosing, a NUL would cut it. Every client checks
// such text here before it becomes part of a request.
#pragma once

#include <string_view>

namespace qelwin {

inline bool IsHeaderText(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

inline bool IsHeaderText(std::wstring_view text)
{
    return text.find_first_of(std::wstring_view(L"\r\n\0", 3)) == std::wstring_view::npos;
}

} // namespace qelwin
