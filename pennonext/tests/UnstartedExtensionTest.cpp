// What a page can make the extension do through its transfers and desktop
// exports, also before OvkxInitializeLibrary: no file outside a work folder
// and no program started, no scheme but http and https, no header of the
// page's own making. A program of its own, which never starts the library.
#include <pennonext/QelPennonExt.h>

#include <testsupport/LoopbackListener.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using TestSupport::LoopbackListener;

namespace {

constexpr int32_t kNotStarted = static_cast<int32_t>(0x87820006);
constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x87820011);
constexpr int32_t kHttpFailed = static_cast<int32_t>(0x87820012);

const char* const kOk = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nYWJj";

std::string Local(int port) { return "127.0.0.1:" + std::to_string(port); }

TEST(UnstartedExtension, PreviewAnswersNotStartedAndWritesNothing)
{
    char* id = nullptr;
    TestSupport::TempDir dir;
    TestSupport::WriteText(dir / "report.txt", "report");
    ASSERT_EQ(OvkxContentLoadFile((dir / "report.txt").c_str(), &id), 0);
    for (const char* content : {"aGVsbG8=", static_cast<const char*>(id)}) {
        EXPECT_EQ(OvkxContentPreview(content, "txt"), kNotStarted) << content;
    }
    EXPECT_FALSE(std::filesystem::exists("/preview_content.txt"));
    EXPECT_FALSE(std::filesystem::exists("/preview_report.txt"));
    OvkxFreeBuffer(id);
}

TEST(UnstartedExtension, OnlyHttpAndHttpsAreFetched)
{
    LoopbackListener service;
    LoopbackListener redirect(TestSupport::RedirectReply("gopher://" + Local(service.Port()) + "/_SET%20k%20v%0D%0A"));
    for (const std::string& url : {"gopher://" + Local(service.Port()) + "/_SET%20key%20injected%0D%0AQUIT%0D%0A",
                                   "dict://" + Local(service.Port()) + "/d:injected",
                                   "ftp://" + Local(service.Port()) + "/file", std::string("file:///etc/passwd"),
                                   "http://" + Local(redirect.Port()) + "/page"}) {
        char* id = nullptr;
        char* header = nullptr;
        int32_t status = 0;
        EXPECT_EQ(OvkxContentDownload(url.c_str(), &id, &status, &header), kHttpFailed) << url;
        EXPECT_EQ(id, nullptr) << url;
    }
    EXPECT_EQ(service.Connections(), 0);
    EXPECT_EQ(service.Received(), "");
}

TEST(UnstartedExtension, CookieWithALineBreakIsRefused)
{
    ASSERT_EQ(OvkxSetCookie("a=1; b=2"), 0);
    for (const char* cookie : {"a=1\r\nX-Injected: evil", "a=1\nX-Injected: evil", "a=1\rX-Injected: evil"})
        EXPECT_EQ(OvkxSetCookie(cookie), kInvalidArgument) << cookie;
    LoopbackListener web(kOk);
    char* id = nullptr;
    char* header = nullptr;
    int32_t status = 0;
    ASSERT_EQ(OvkxContentDownload(("http://" + Local(web.Port()) + "/doc").c_str(), &id, &status, &header), 0);
    const std::string request = web.Received();
    EXPECT_NE(request.find("\r\nCookie: a=1; b=2\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find("X-Injected"), std::string::npos) << request;
    OvkxFreeBuffer(id);
    OvkxFreeBuffer(header);
    ASSERT_EQ(OvkxSetCookie(""), 0);
}

// A file name goes into the upload's part header: a line break in it would
// add headers of the name's choosing.
TEST(UnstartedExtension, UploadOfAFileNamedWithALineBreakIsRefused)
{
    TestSupport::TempDir dir;
    const std::string file = dir / "a\r\nX-Injected: evil.txt";
    TestSupport::WriteText(file, "content");
    char* id = nullptr;
    ASSERT_EQ(OvkxContentLoadFile(file.c_str(), &id), 0);
    LoopbackListener web(kOk);
    char* reply = nullptr;
    int32_t status = 0;
    EXPECT_EQ(OvkxContentUpload(id, ("http://" + Local(web.Port()) + "/up").c_str(), &status, &reply),
              kInvalidArgument);
    EXPECT_EQ(web.Received().find("X-Injected"), std::string::npos);
    OvkxFreeBuffer(id);
}

} // namespace
