#include "common/LoggedUrl.h"

#include <platform/TextConv.h>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qelstd {
namespace {

size_t AuthorityAt(const std::string& text, size_t at);

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> Part(CURLU* url, CURLUPart which)
{
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr)
        return std::nullopt;
    std::string part(text);
    curl_free(text);
    return part;
}

struct Reading {
    std::string rebuilt;
    bool credentials = false; // libcurl found a user, password or login options
};

// The address as libcurl reads it, rebuilt without user, password and login
// options, in the form it was given (with or without a scheme, a path only
// when it had one). None when libcurl cannot read it.
std::optional<Reading> Rebuilt(const std::string& address, size_t hostStart)
{
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url)
        return std::nullopt;
    const unsigned flags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE;
    if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), flags) != CURLUE_OK)
        return std::nullopt;
    const std::optional<std::string> host = Part(url.get(), CURLUPART_HOST);
    if (!host)
        return std::nullopt;
    Reading reading;
    reading.credentials = Part(url.get(), CURLUPART_USER) || Part(url.get(), CURLUPART_PASSWORD) ||
                          Part(url.get(), CURLUPART_OPTIONS);
    std::string& rebuilt = reading.rebuilt;
    rebuilt = address.substr(0, hostStart) + *host;
    if (const auto port = Part(url.get(), CURLUPART_PORT))
        rebuilt += ":" + *port;
    if (address.find_first_of("/?#", hostStart) != std::string::npos) {
        rebuilt += Part(url.get(), CURLUPART_PATH).value_or(std::string());
        if (const auto query = Part(url.get(), CURLUPART_QUERY))
            rebuilt += "?" + *query;
        if (const auto fragment = Part(url.get(), CURLUPART_FRAGMENT))
            rebuilt += "#" + *fragment;
    }
    return reading;
}

// Where the authority begins: after "scheme://" when the address starts
// with one (white space before it aside), else at its start
// ("user:password@host:port", whose path or query may name another address).
size_t HostStart(const std::string& address)
{
    const size_t begin = address.find_first_not_of(" \t");
    const size_t scheme = address.find("://");
    if (scheme == std::string::npos || begin >= scheme || !std::isalpha(static_cast<unsigned char>(address[begin])))
        return 0;
    for (size_t i = begin + 1; i < scheme; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return scheme + 3;
}

} // namespace

std::string LoggedUrl(const std::string& address)
{
    // An address with a scheme or "//" is read as in a text.
    const size_t begin = address.find_first_not_of(" \t");
    if (begin != std::string::npos && AuthorityAt(address, begin) != std::string::npos)
        return LoggedText(address);
    const size_t hostStart = HostStart(address);
    // Where libcurl found credentials, the authority ended at their '@' (as
    // for every client here, the authority ends at the first '/', '?' or
    // '#'): a later '@' is in the path, query or fragment and stays. A '@'
    // that libcurl does not take for the end of credentials (it cannot read
    // the address, or sees the '@' in the path because the password holds
    // a '/', '?' or '#') may still have credentials before it: then
    // everything between the scheme and the last '@' goes.
    const std::optional<Reading> reading = Rebuilt(address, hostStart);
    if (reading && (reading->credentials || reading->rebuilt.find('@', hostStart) == std::string::npos))
        return reading->rebuilt;
    const size_t at = address.rfind('@');
    if (at == std::string::npos || at < hostStart)
        return reading ? reading->rebuilt : address;
    return address.substr(0, hostStart) + address.substr(at + 1);
}

namespace {

bool InScheme(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// A backslash reads as a slash.
bool Slash(char c)
{
    return c == '/' || c == '\\';
}

bool Space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the authority of an address that starts at `at` begins: after
// "scheme://" (the scheme at the start of a run of scheme characters), or
// after "//" at the text's start or after white space, a quote, a bracket
// or a separator; npos when no address starts there. Either slash may be a
// backslash.
size_t AuthorityAt(const std::string& text, size_t at)
{
    const auto slashes = [&](size_t i) { return i + 1 < text.size() && Slash(text[i]) && Slash(text[i + 1]); };
    const char before = at > 0 ? text[at - 1] : ' ';
    if (std::isalpha(static_cast<unsigned char>(text[at])) && !InScheme(before)) {
        size_t colon = at + 1;
        while (colon < text.size() && InScheme(text[colon]))
            ++colon;
        return colon < text.size() && text[colon] == ':' && slashes(colon + 1) ? colon + 3 : std::string::npos;
    }
    if (slashes(at) && (Space(before) || std::strchr("'\"<>()[]{},;=", before) != nullptr))
        return at + 2;
    return std::string::npos;
}

// Where an address that starts at a place may end at the earliest: after
// the last '@' of its run of characters other than white space (a password
// may hold a quote, a double quote or an angle bracket), else at that
// place. The places are asked for in increasing order: each run is read
// once.
class PastCredentials {
public:
    explicit PastCredentials(const std::string& text) : m_text(text) {}

    size_t From(size_t from)
    {
        if (from >= m_runEnd) {
            m_runEnd = std::min(m_text.find_first_of(" \t\r\n", from), m_text.size());
            const size_t at = std::string_view(m_text).substr(from, m_runEnd - from).rfind('@');
            m_lastAt = at == std::string_view::npos ? std::string::npos : from + at;
        }
        return m_lastAt != std::string::npos && m_lastAt >= from ? m_lastAt + 1 : from;
    }

private:
    const std::string& m_text;
    size_t m_runEnd = 0;
    size_t m_lastAt = std::string::npos;
};

// Each text in single quotes that holds a '@', as LoggedUrl shows it.
std::string QuotedAddressesLogged(const std::string& text)
{
    std::string logged;
    size_t done = 0;
    PastCredentials past(text);
    for (size_t open = text.find('\''); open != std::string::npos; open = text.find('\'', done)) {
        // Without a quote after that '@', the first one closes it.
        size_t close = text.find('\'', past.From(open + 1));
        if (close == std::string::npos)
            close = text.find('\'', open + 1);
        if (close == std::string::npos)
            break;
        const std::string quoted = text.substr(open + 1, close - open - 1);
        // One that starts with a scheme or "//" is read as every address.
        const bool plain = quoted.find('@') == std::string::npos || AuthorityAt(text, open + 1) != std::string::npos;
        logged += text.substr(done, open + 1 - done) + (plain ? quoted : LoggedUrl(quoted)) + "'";
        done = close + 1;
    }
    return logged + text.substr(done);
}

// The last '@' before white space or an address with a scheme, from a
// place on: the places are asked for in increasing order, and each stretch
// up to such an end is read once.
class LastAtBeforeEnd {
public:
    explicit LastAtBeforeEnd(const std::string& text) : m_text(text) {}

    size_t From(size_t from)
    {
        if (from >= m_end) {
            m_lastAt = std::string::npos;
            for (m_end = from; m_end < m_text.size() && !Space(m_text[m_end]) &&
                               (Slash(m_text[m_end]) || AuthorityAt(m_text, m_end) == std::string::npos);
                 ++m_end)
                if (m_text[m_end] == '@')
                    m_lastAt = m_end;
        }
        return m_lastAt != std::string::npos && m_lastAt >= from ? m_lastAt : std::string::npos;
    }

private:
    const std::string& m_text;
    size_t m_end = 0;
    size_t m_lastAt = std::string::npos;
};

// The address that starts at `start`, its authority at `authority`, as a
// log line shows it, appended to `out`; where the text after it goes on.
// The authority ends at a slash, '?', '#', a line break, where a following
// address starts or at the text's end: its user information, which may hold
// white space, quotes and brackets, goes whole, up to the authority's last
// '@'. An authority without a '@' may still have ended inside a password
// that holds a slash, '?' or '#': then everything up to the last '@' before
// white space or a following address with a scheme goes (a "//" after the
// authority may be the password's own).
size_t AppendAddress(const std::string& text, size_t start, size_t authority, LastAtBeforeEnd& past,
                     std::string& out)
{
    size_t end = authority;
    size_t lastAt = std::string::npos;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (Slash(c) || c == '?' || c == '#' || c == '\r' || c == '\n' || AuthorityAt(text, end) != std::string::npos)
            break;
        if (c == '@')
            lastAt = end;
    }
    if (lastAt == std::string::npos && end < text.size() && !Space(text[end]))
        lastAt = past.From(end);
    out.append(text, start, authority - start);
    return lastAt == std::string::npos ? authority : lastAt + 1;
}

} // namespace

std::string LoggedText(const std::string& input)
{
    const std::string text = QuotedAddressesLogged(input);
    std::string logged;
    size_t done = 0;
    LastAtBeforeEnd past(text);
    for (size_t at = 0; at < text.size();) {
        const size_t authority = AuthorityAt(text, at);
        if (authority == std::string::npos) {
            ++at;
            continue;
        }
        logged.append(text, done, at - done);
        done = at = AppendAddress(text, at, authority, past, logged);
    }
    return logged.append(text, done, std::string::npos);
}

std::wstring LoggedUrl(const std::wstring& url)
{
    return qelwin::Utf8ToWideLossy(LoggedUrl(qelwin::WideToUtf8Lossy(url)));
}

} // namespace qelstd
