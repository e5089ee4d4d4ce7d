// The WinINet stand-in's cookie store: libcurl's cookie-jar lines and the
// cookies that go with a URL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/InternetCookies.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/WinInet.h"

using namespace qelwin;

TEST(CookieFile, ReadsCurlJarLinesAndSkipsDamagedOnes) {
    const std::string text = "# Netscape HTTP Cookie File\n"
                             "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\ta\t1\n"
                             "127.0.0.1\tFALSE\t/\tFALSE\t0\tb\t2\r\n"
                             ".name.cz\tTRUE\t/app\tTRUE\t4102444800\tc\t\n"
                             "broken line\n"
                             "x\tMAYBE\t/\tFALSE\t0\td\t4\n"
                             "x\tFALSE\t/\tFALSE\t-1\te\t5\n";
    const std::vector<InternetCookie> cookies = ParseCookieFile(text);
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_TRUE(cookies[0].httpOnly);
    EXPECT_EQ(cookies[0].name + "=" + cookies[0].value, "a=1");
    EXPECT_EQ(cookies[1].value, "2");
    EXPECT_FALSE(cookies[1].httpOnly);
    EXPECT_EQ(cookies[2].domain, "name.cz");
    EXPECT_TRUE(cookies[2].includeSubdomains);
    EXPECT_TRUE(cookies[2].secure);
    EXPECT_EQ(cookies[2].value, "");
}

TEST(CookieFile, MatchesDomainPathSchemeAndExpiry) {
    InternetCookie c;
    c.domain = "name.cz";
    c.includeSubdomains = true;
    c.path = "/app";
    c.name = "n";
    const auto url = [](const std::string& text) {
        UrlParts parts;
        EXPECT_TRUE(SplitUrl(text, parts)) << text;
        return parts;
    };
    EXPECT_TRUE(CookieMatches(c, url("http://name.cz/app"), 100));
    EXPECT_TRUE(CookieMatches(c, url("http://www.NAME.cz/app/x"), 100));
    EXPECT_FALSE(CookieMatches(c, url("http://xname.cz/app"), 100));
    EXPECT_FALSE(CookieMatches(c, url("http://name.cz/apple"), 100));
    EXPECT_FALSE(CookieMatches(c, url("ftp://name.cz/app"), 100));
    c.includeSubdomains = false;
    EXPECT_FALSE(CookieMatches(c, url("http://www.name.cz/app"), 100));
    c.secure = true;
    EXPECT_FALSE(CookieMatches(c, url("http://name.cz/app"), 100));
    EXPECT_TRUE(CookieMatches(c, url("https://name.cz/app"), 100));
    c.expires = 100;
    EXPECT_FALSE(CookieMatches(c, url("https://name.cz/app"), 100));
    EXPECT_TRUE(CookieMatches(c, url("https://name.cz/app"), 99));
}

TEST(CookieFile, InternetGetCookieExAnswersFromTheUsersFile) {
    char folder[] = "/tmp/qel-cookies-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_DATA_HOME", folder, 1);
    ASSERT_EQ(system((std::string("mkdir -p '") + folder + "/qel-inet'").c_str()), 0);
    {
        std::ofstream out(CookieFilePath());
        out << "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\ta\t1\n127.0.0.1\tFALSE\t/\tFALSE\t0\tb\t2\n";
    }
    DWORD size = 0;
    ASSERT_TRUE(InternetGetCookieEx(L"http://127.0.0.1:8080/x", L"a", nullptr, &size, INTERNET_COOKIE_HTTPONLY));
    EXPECT_EQ(size, 4u);
    std::wstring data(size, L'\0');
    ASSERT_TRUE(InternetGetCookieEx(L"http://127.0.0.1:8080/x", L"a", &data[0], &size, INTERNET_COOKIE_HTTPONLY));
    EXPECT_EQ(data.substr(0, size), L"a=1");
    EXPECT_FALSE(InternetGetCookieEx(L"http://127.0.0.1/", L"a", nullptr, &size, 0)); // HttpOnly without the flag
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_NO_MORE_ITEMS));
    size = 3;
    wchar_t small[3];
    EXPECT_FALSE(InternetGetCookieEx(L"http://127.0.0.1/", L"", small, &size, INTERNET_COOKIE_HTTPONLY));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 9u); // "a=1; b=2" and the terminator
    EXPECT_FALSE(InternetGetCookieEx(L"file:///x", L"a", nullptr, &size, INTERNET_COOKIE_HTTPONLY));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
    ASSERT_EQ(system((std::string("rm -rf '") + folder + "'").c_str()), 0);
}

// Root run with a user's HOME (sudo -E): the cookie jar is read below that
// home through none of the links the user placed there, and not from a data
// folder the environment names outside it.
TEST(CookieFile, RootRunWithAUsersHomeFollowsNoneOfItsLinks) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root and another user's home";
    char made[] = "/tmp/qel-cookies-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string folder = made;
    const std::string jar = "127.0.0.1\tFALSE\t/\tFALSE\t0\troot\tsecret\n";
    // Root's own jar, and the user's home whose data folder leads to it.
    ASSERT_EQ(system(("cd '" + folder + "' && chmod 0755 . && mkdir -p secret/qel-inet outside/qel-inet home/.local && "
                      "chmod 0700 secret && printf '" + jar + "' > secret/qel-inet/cookies.txt && "
                      "cp secret/qel-inet/cookies.txt outside/qel-inet/ && ln -s ../../secret home/.local/share && "
                      "chown -hR 65534:65534 home outside").c_str()),
              0);
    const char* const oldHome = getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (folder + "/home").c_str(), 1);
    const struct {
        const char* name;
        const char* dataHome;
    } cases[] = {{"the data folder a link", nullptr}, {"a data folder outside the home", "outside"}};
    for (const auto& c : cases) {
        if (c.dataHome)
            setenv("XDG_DATA_HOME", (folder + "/" + c.dataHome).c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        EXPECT_TRUE(ReadCookieFile(CookieFilePath()).empty()) << c.name;
        DWORD size = 0;
        EXPECT_FALSE(InternetGetCookieEx(L"http://127.0.0.1/", L"root", nullptr, &size, 0)) << c.name;
    }
    // Through folders of the user's own, the user's jar is read.
    ASSERT_EQ(system(("cd '" + folder + "/home/.local' && rm share && mkdir -p share/qel-inet && cp ../../outside/qel-inet/cookies.txt share/qel-inet/ && chown -R 65534:65534 share").c_str()), 0);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ReadCookieFile(CookieFilePath()).size(), 1u);
    setenv("HOME", savedHome.c_str(), 1);
    ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}
