#include "platform/InternetCookies.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "FileReplace.h"
#include "platform/Folders.h"
#include "platform/RegularFile.h"

namespace qelwin {

namespace {

constexpr char kHttpOnlyMark[] = "#HttpOnly_";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool Flag(const std::string& text, bool& flag) {
    if (text == "TRUE")
        flag = true;
    else if (text == "FALSE")
        flag = false;
    else
        return false;
    return true;
}

bool Number(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 19)
        return false;
    int64_t out = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    value = out;
    return true;
}

bool ParseLine(std::string line, InternetCookie& cookie) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    cookie = InternetCookie();
    if (line.compare(0, sizeof kHttpOnlyMark - 1, kHttpOnlyMark) == 0) {
        cookie.httpOnly = true;
        line.erase(0, sizeof kHttpOnlyMark - 1);
    } else if (line.empty() || line[0] == '#') {
        return false;
    }
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 6) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string::npos)
            return false;
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start)); // the value may be empty
    cookie.domain = fields[0];
    if (!cookie.domain.empty() && cookie.domain[0] == '.')
        cookie.domain.erase(0, 1);
    cookie.path = fields[2];
    cookie.name = fields[5];
    cookie.value = fields[6];
    return !cookie.domain.empty() && !cookie.path.empty() && cookie.path[0] == '/' && !cookie.name.empty() &&
           Flag(fields[1], cookie.includeSubdomains) && Flag(fields[3], cookie.secure) &&
           Number(fields[4], cookie.expires);
}

} // namespace

std::vector<InternetCookie> ParseCookieFile(const std::string& text) {
    std::vector<InternetCookie> cookies;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        InternetCookie cookie;
        if (ParseLine(text.substr(start, end - start), cookie))
            cookies.push_back(std::move(cookie));
        start = end + 1;
    }
    return cookies;
}

bool CookieMatches(const InternetCookie& cookie, const UrlParts& url, int64_t now) {
    if (url.scheme != "http" && url.scheme != "https")
        return false;
    if (cookie.secure && url.scheme != "https")
        return false;
    if (cookie.expires != 0 && cookie.expires <= now)
        return false;
    const std::string& host = url.host;
    bool domainMatches = EqualNoCase(host, cookie.domain);
    if (!domainMatches && cookie.includeSubdomains && host.size() > cookie.domain.size() + 1) {
        const size_t at = host.size() - cookie.domain.size();
        domainMatches = host[at - 1] == '.' && EqualNoCase(host.substr(at), cookie.domain);
    }
    if (!domainMatches)
        return false;
    const std::string& path = url.path;
    if (path.compare(0, cookie.path.size(), cookie.path) != 0)
        return false;
    return path.size() == cookie.path.size() || cookie.path.back() == '/' || path[cookie.path.size()] == '/';
}

std::string CookieFilePath() { return UserDataFolder() + "/qel-inet/cookies.txt"; }

std::vector<InternetCookie> ReadCookieFile(const std::string& path) {
    // Below a home not the process' own, reached through no link.
    FileDescriptor folder;
    std::string reached;
    if (ReachBelowHome(path, false, folder, reached) != 0)
        return {};
    struct stat info;
    const int fd = OpenRegularFile(reached, &info);
    if (fd < 0)
        return {};
    std::string text;
    if (static_cast<uint64_t>(info.st_size) <= kMaxCookieFileBytes) {
        char buffer[8192];
        while (text.size() <= kMaxCookieFileBytes) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    if (text.size() > kMaxCookieFileBytes)
        return {};
    return ParseCookieFile(text);
}

} // namespace qelwin
