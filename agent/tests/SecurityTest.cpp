#include "agent/Security.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace QelREVOduroruVodu;

TEST(Security, AllowedBrowsersByPathAndDigest)
{
    char name[] = "/tmp/agent-image-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(name) << "abc";
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const struct {
        std::vector<std::string> allowed;
        bool expected;
    } cases[] = {
        {{"/usr/lib/chromium/chromium"}, true},
        {{"/usr/lib/chromium/chromium|" + abc}, true},
        {{"/usr/lib/chromium/chromium|BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}, true},
        {{"/usr/lib/chromium/chromium|" + std::string(64, '0')}, false},
        {{"/usr/lib/chromium/chromium|" + std::string(64, '0'), "/usr/lib/chromium/chromium"}, true},
        {{"chromium"}, false}, // not absolute
        {{"/usr/lib/chromium"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserImageAllowed("/usr/lib/chromium/chromium", name, c.allowed), c.expected)
            << (c.allowed.empty() ? "(none)" : c.allowed[0]);
    std::remove(name);
}

TEST(Security, ExtensionNamedByTheBrowser)
{
    const struct {
        std::vector<const char*> argv;
        const char* id;
    } cases[] = {
        {{"host", "chrome-extension://abcdefghijklmnop/"}, "abcdefghijklmnop"},
        {{"host", "/home/u/.mozilla/native-messaging-hosts/cz.qel.qelpkiservice.host.json", "qel@example"},
         "qel@example"},
        {{"host", "/x.json"}, ""},
        {{"host", "a", "b", "c"}, ""}, // wrong count: only logged
        // The ActiveX bridge names its origin after the parent window.
        {{"host", "--parent-window=0", "chrome-extension://QelPKIServiceActiveX/"}, "QelPKIServiceActiveX"},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.argv)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(Security(static_cast<int>(argv.size()), argv.data()).GetCallerExtensionId(), c.id);
    }
}

TEST(Security, BrowserKinds)
{
    const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"/usr/lib/chromium/chromium", 0}, {"/opt/google/chrome/chrome", 0}, {"/usr/lib/firefox-esr/firefox-esr", 3},
        {"/opt/microsoft/msedge/msedge", 5}, {"/usr/bin/opera", 1},         {"/usr/bin/python3", 6},
    };
    char* argv[] = {const_cast<char*>("host"), const_cast<char*>("x")};
    for (const auto& c : cases) {
        Security security(2, argv);
        security.GetBrowser(c.path);
        EXPECT_EQ(security.GetBrowserKind(), c.kind) << c.path;
    }
}
