#include "activex/SiteLock.h"

#include "platform/Registry.h"
#include "platform/UrlParts.h"
#include "platform/WinError.h"
#include "platform/com/ObjectSafety.h"

namespace qelax {

const char kSiteLockRegistryKey[] = "SOFTWARE\\Qel\\QelPKIServiceActiveX";

namespace {

constexpr size_t kMaxUrlChars = 2084;
constexpr size_t kMaxSchemeChars = 32;
constexpr size_t kMaxDomainChars = 256;
constexpr uint32_t kMaxSitesBytes = 64 * 1024;

bool EndsWithDotName(const std::string& domain, const std::string& name) {
    return domain.size() > name.size() && domain.compare(domain.size() - name.size(), name.size(), name) == 0 &&
           domain[domain.size() - name.size() - 1] == '.';
}

std::vector<std::string> DeploymentRows() {
    using namespace qelwin;
    HKEY key = nullptr;
    if (RegOpenRootWrittenMachineKeyA(kSiteLockRegistryKey, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    std::vector<std::string> rows;
    if (RegQueryValueExA(key, "ApprovedSites", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_MULTI_SZ && size <= kMaxSitesBytes) {
        std::string data(size, '\0');
        if (RegQueryValueExA(key, "ApprovedSites", nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) ==
            ERROR_SUCCESS) {
            data.resize(std::min<size_t>(size, data.size()));
            size_t start = 0;
            while (start < data.size()) {
                size_t end = data.find('\0', start);
                if (end == std::string::npos)
                    end = data.size();
                if (end > start)
                    rows.push_back(data.substr(start, end - start));
                start = end + 1;
            }
        }
    }
    RegCloseKey(key);
    return rows;
}

} // namespace

std::optional<SiteRow> ParseSiteRow(const std::string& text) {
    const size_t first = text.find('|');
    const size_t second = first == std::string::npos ? first : text.find('|', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    SiteRow row;
    const std::string action = text.substr(0, first);
    if (action == "allow")
        row.allow = true;
    else if (action == "deny")
        row.allow = false;
    else
        return std::nullopt;
    row.scheme = text.substr(first + 1, second - first - 1);
    row.domain = text.substr(second + 1);
    if (row.scheme.empty())
        return std::nullopt;
    return row;
}

std::vector<SiteRow> ApprovedSiteRows() {
    std::vector<SiteRow> rows{{true, "http", "localhost"}, {true, "https", "localhost"}};
    for (const std::string& text : DeploymentRows())
        if (std::optional<SiteRow> row = ParseSiteRow(text))
            rows.push_back(*row);
    return rows;
}

bool DomainMatches(const std::string& pattern, const std::string& domain, uint32_t zone) {
    using namespace qelcom;
    if (pattern.empty())
        return domain.empty();
    if (pattern == "%intranet%")
        return zone == URLZONE_INTRANET || zone == URLZONE_TRUSTED;
    if (pattern == "%localmachine%")
        return zone == URLZONE_LOCAL_MACHINE;
    if (pattern == "%trusted%")
        return zone == URLZONE_TRUSTED;
    if (pattern.compare(0, 2, "*.") == 0)
        return EndsWithDotName(domain, pattern.substr(2));
    if (pattern[0] == '=')
        return domain == pattern.substr(1);
    return domain == pattern || EndsWithDotName(domain, pattern);
}

bool ApprovePage(const std::vector<SiteRow>& rows, const std::string& pageUrl, uint32_t zone) {
    qelwin::UrlParts parts;
    if (pageUrl.size() > kMaxUrlChars || !qelwin::SplitUrl(pageUrl, parts) || parts.url.size() > kMaxUrlChars ||
        parts.scheme.size() > kMaxSchemeChars)
        return false;
    const std::string domain = parts.host.size() > kMaxDomainChars ? std::string() : parts.host;
    for (const SiteRow& row : rows)
        if (row.scheme == parts.scheme && DomainMatches(row.domain, domain, zone))
            return row.allow;
    return false;
}

} // namespace qelax
