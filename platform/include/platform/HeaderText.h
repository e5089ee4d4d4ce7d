// Text that a caller hands us for an HTTP request line or header (a value, a
// cookie, a user agent, a content type, a user name or password, a proxy
// name): a CR or LF in it would end the line and start a header of the
// caller's choosing, a NUL would cut it. Every client checks such text here
// before it becomes part of a request.
#pragma once

#include <algorithm>
#include <string_view>

namespace qelwin {

namespace detail {

template <typename Char>
bool HoldsNoBreak(std::basic_string_view<Char> text)
{
    static constexpr Char kBreaks[] = {Char('\r'), Char('\n'), Char(0)};
    return text.find_first_of(std::basic_string_view<Char>(kBreaks, 3)) == std::basic_string_view<Char>::npos;
}

// The user and password of a URL ("http://user:password@host/") are
// percent-decoded by libcurl and go into the authentication header: an
// encoded CR, LF or NUL there breaks the line as a raw one does.
template <typename Char>
bool AuthorityHoldsNoEncodedBreak(std::basic_string_view<Char> url)
{
    using View = std::basic_string_view<Char>;
    static constexpr Char kScheme[] = {Char(':'), Char('/'), Char('/')};
    static constexpr Char kAuthorityEnd[] = {Char('/'), Char('?'), Char('#')};
    const size_t scheme = url.find(View(kScheme, 3));
    const size_t start = scheme == View::npos ? 0 : scheme + 3;
    const size_t end = std::min(url.find_first_of(View(kAuthorityEnd, 3), start), url.size());
    for (size_t i = start; i + 2 < end; ++i) {
        if (url[i] != Char('%') || url[i + 1] != Char('0'))
            continue;
        const Char c = url[i + 2];
        if (c == Char('0') || c == Char('a') || c == Char('A') || c == Char('d') || c == Char('D'))
            return false;
    }
    return true;
}

} // namespace detail

inline bool IsHeaderText(std::string_view text) { return detail::HoldsNoBreak(text); }
inline bool IsHeaderText(std::wstring_view text) { return detail::HoldsNoBreak(text); }
inline bool IsHeaderText(std::u16string_view text) { return detail::HoldsNoBreak(text); }

// A URL (or a proxy address, with or without a scheme) that a request line,
// a Host header or an authentication header is made from: no CR, LF or NUL,
// and none percent-encoded before the path.
inline bool IsHeaderUrl(std::string_view url)
{
    return detail::HoldsNoBreak(url) && detail::AuthorityHoldsNoEncodedBreak(url);
}
inline bool IsHeaderUrl(std::wstring_view url)
{
    return detail::HoldsNoBreak(url) && detail::AuthorityHoldsNoEncodedBreak(url);
}
inline bool IsHeaderUrl(std::u16string_view url)
{
    return detail::HoldsNoBreak(url) && detail::AuthorityHoldsNoEncodedBreak(url);
}

} // namespace qelwin
