// The web sites whose pages may script the control: rows 1 and 2 allow
// "http" and "https" for "localhost"; the deployment's rows follow, the
// REG_MULTI_SZ "ApprovedSites" of HKEY_LOCAL_MACHINE
// "SOFTWARE\Qel\QelPKIServiceActiveX" ("allow|https|name" or
// "deny|http|name"), read only from a machine file written by root.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelax {

extern const char kSiteLockRegistryKey[];

struct SiteRow {
    bool allow = true;
    std::string scheme;
    std::string domain; // a pattern; see DomainMatches
};

// "allow|scheme|pattern"; nullopt for a damaged row.
std::optional<SiteRow> ParseSiteRow(const std::string& text);
// The built-in rows and the deployment's (damaged rows skipped).
std::vector<SiteRow> ApprovedSiteRows();

// Patterns: "" only an empty domain; "*.name" domains ending in ".name";
// "=name" exactly the name; "name" the name or domains ending in ".name";
// "%intranet%", "%localmachine%", "%trusted%" by zone. Case-sensitive.
bool DomainMatches(const std::string& pattern, const std::string& domain, uint32_t zone);

// Whether the first row whose scheme (exactly) and domain pattern apply to
// the page allows it; no such row: not approved.
bool ApprovePage(const std::vector<SiteRow>& rows, const std::string& pageUrl, uint32_t zone);

} // namespace qelax
