// The site lock's rows and patterns.
#include <gtest/gtest.h>

#include "activex/SiteLock.h"
#include "platform/com/ObjectSafety.h"

using namespace qelax;

TEST(SiteLock, PatternsMatchAsTheRowsSay) {
    const uint32_t internet = qelcom::URLZONE_INTERNET;
    const struct {
        const char* pattern;
        const char* domain;
        uint32_t zone;
        bool matches;
    } cases[] = {
        {"name.cz", "name.cz", internet, true},       {"name.cz", "sub.name.cz", internet, true},
        {"name.cz", "xname.cz", internet, false},     {"name.cz", "Name.cz", internet, false},
        {"*.name.cz", "name.cz", internet, false},    {"*.name.cz", "a.b.name.cz", internet, true},
        {"=name.cz", "name.cz", internet, true},      {"=name.cz", "sub.name.cz", internet, false},
        {"", "", internet, true},                     {"", "name.cz", internet, false},
        {"%intranet%", "x", qelcom::URLZONE_INTRANET, true}, {"%intranet%", "x", qelcom::URLZONE_TRUSTED, true},
        {"%intranet%", "x", internet, false},         {"%trusted%", "x", qelcom::URLZONE_TRUSTED, true},
        {"%localmachine%", "", qelcom::URLZONE_LOCAL_MACHINE, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DomainMatches(c.pattern, c.domain, c.zone), c.matches) << c.pattern << " " << c.domain;
}

TEST(SiteLock, FirstApplicableRowDecidesSchemeExactlyPortIgnored) {
    std::vector<SiteRow> rows{{true, "http", "localhost"}, {true, "https", "localhost"},
                              {false, "https", "=bad.name.cz"}, {true, "https", "name.cz"},
                              {true, "HTTP", "upper.cz"}};
    const uint32_t zone = qelcom::URLZONE_INTERNET;
    EXPECT_TRUE(ApprovePage(rows, "http://localhost:8080/page.html", zone));
    EXPECT_TRUE(ApprovePage(rows, "https://localhost/", zone));
    EXPECT_TRUE(ApprovePage(rows, "https://sub.name.cz/x", zone));
    EXPECT_FALSE(ApprovePage(rows, "https://bad.name.cz/", zone));
    EXPECT_FALSE(ApprovePage(rows, "http://sub.name.cz/", zone));
    EXPECT_FALSE(ApprovePage(rows, "https://xname.cz/", zone));
    EXPECT_FALSE(ApprovePage(rows, "http://upper.cz/", zone));
    EXPECT_FALSE(ApprovePage(rows, "not a url", zone));
    EXPECT_FALSE(ApprovePage(rows, "https://" + std::string(3000, 'a') + ".name.cz/", zone));
}

TEST(SiteLock, RowsAreParsedStrictly) {
    auto row = ParseSiteRow("allow|https|name.cz");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->allow);
    EXPECT_EQ(row->scheme, "https");
    EXPECT_EQ(row->domain, "name.cz");
    row = ParseSiteRow("deny|http|");
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->allow);
    EXPECT_EQ(row->domain, "");
    EXPECT_FALSE(ParseSiteRow("permit|https|x"));
    EXPECT_FALSE(ParseSiteRow("allow|https"));
    EXPECT_FALSE(ParseSiteRow("allow||x"));
}
