// Text conversions, base64, files, folders and the UTC time formatter of
// the extension.
#include "ExtBase64.h"
#include "ExtFiles.h"
#include "ExtText.h"
#include "testsupport/FileSizeLimit.h"
#include "OvkxException.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace QelPennonExt;
using TestSupport::Bytes;
using TestSupport::TempDir;

namespace {

int32_t CodeOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const OvkxException& error) {
        return error.GetErrorNumber();
    }
    return 0;
}

std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(ExtensionTextTest, ConversionsGiveWholeTextsOrNothing)
{
    // Invalid UTF-8 gives nothing, not the part before the fault.
    EXPECT_EQ(ToWide("ab\xC3", 0, "UTF-8"), L"");
    EXPECT_EQ(ToWide(nullptr, 0, "UTF-8"), L"");
    EXPECT_EQ(ToWide("\xC5\xBElu\xC5\xA5", 0, "UTF-8"), L"\u017Elu\u0165");
    EXPECT_EQ(ToWide("abcdef", 3, "UTF-8"), L"abc");
    // Texts of three- and four-byte characters are converted whole.
    const std::wstring japanese = L"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8";
    EXPECT_EQ(ToUtf8(japanese), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88");
    EXPECT_EQ(ToWide(ToUtf8(L"\U0001F600\U0001F601"), "UTF-8"), L"\U0001F600\U0001F601");
    EXPECT_EQ(FromWide(L"x", "NO-SUCH-CHARSET"), "");
    EXPECT_EQ(ToNarrow(L"a\u017E", true), "");
    EXPECT_EQ(ToNarrow(L"abc", true), "abc");
}

TEST(ExtensionTextTest, CaseTrimReplaceSplitHex)
{
    EXPECT_EQ(TrimW(L" \t1A2B\r\n", L" \t\r\n"), L"1A2B");
    EXPECT_EQ(TrimW(L"   ", L" "), L"");
    EXPECT_EQ(ReplaceAllW(L"no line ends", L"\r\n", L" "), L"no line ends");
    EXPECT_EQ(ReplaceAllW(L"a\r\nb\r\n", L"\r\n", L" "), L"a b ");
    EXPECT_EQ(ReplaceAllW(L"aa", L"a", L"aa"), L"aaaa");
    EXPECT_EQ(SplitW(L";a;;b;"), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(SplitSlash("//x/y//"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(HexEncode({0x00, 0xAB, 0x7f}), "00ab7f");
    EXPECT_EQ(ToUpperW(L"abc1"), L"ABC1");
}

TEST(ExtensionTextTest, UtcTimeIgnoresTheLocalZone)
{
    EXPECT_EQ(FormatUtcTime("%d.%m.%Y", 0), L"01.01.1970");
    EXPECT_EQ(FormatUtcTime("%Y%m%d%H%M%SZ", 1706743800), L"20240131233000Z");
    EXPECT_EQ(FormatUtcTime(nullptr, 0), L"");
}

TEST(ExtensionBase64Test, DecodesAnyFormAndEncodesOneLine)
{
    const struct {
        const char* text;
        const char* bytes;
        int32_t code;
    } kCases[] = {
        {"", "", 0},
        {"YWJj", "abc", 0},
        {"YW\r\nJj\n", "abc", 0},
        {"-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n", "abc", 0},
        {"YWJ", nullptr, 104},
        {"YW*j", nullptr, 104},
        {"-----BEGIN X-----\nYWJj\n", nullptr, 104},
    };
    for (const auto& c : kCases) {
        Bytes out{'>'};
        const int32_t code = CodeOf([&]() { Base64Decode(c.text, out); });
        EXPECT_EQ(code, c.code) << c.text;
        if (c.bytes != nullptr) {
            EXPECT_EQ(Text(out), std::string(">") + c.bytes) << c.text;
        }
    }
    EXPECT_EQ(CodeOf([]() {
                  Bytes out;
                  Base64Decode(nullptr, out);
              }),
              100);
    std::string text = ">";
    const Bytes many(100, 0xFF);
    EXPECT_EQ(Base64Encode(many.data(), many.size(), text), 136u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.substr(0, 5), ">////");
    try {
        Base64Encode(many.data(), 0, text);
        FAIL();
    } catch (const OvkxException& error) {
        EXPECT_EQ(error.GetErrorNumber(), 100);
        EXPECT_EQ(error.GetErrorMessage(), L"len = 0");
    }
    EXPECT_EQ(CodeOf([&]() { Base64Encode(nullptr, 1, text); }), 100);
}

TEST(ExtensionFilesTest, WriteMakesFoldersAndReplacesLinksNotTheirTargets)
{
    TempDir dir;
    const std::string path = dir / "x/y/file.bin";
    ASSERT_TRUE(WriteFileBytes(path, {1, 2, 3}));
    Bytes read;
    ASSERT_TRUE(ReadFileBytes(path, read));
    EXPECT_EQ(read, (Bytes{1, 2, 3}));
    EXPECT_FALSE(WriteFileBytes("", {1}));
    EXPECT_FALSE(ReadFileBytes("", read));
    EXPECT_FALSE(ReadFileBytes(dir / "missing", read));

    TestSupport::WriteText(dir / "target", "kept");
    std::filesystem::create_symlink(dir / "target", dir / "link");
    ASSERT_TRUE(WriteFileBytes(dir / "link", {'n', 'e', 'w'}, 0600));
    EXPECT_EQ(Text(TestSupport::ReadFileBytes(dir / "target")), "kept");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link"));
    struct stat info {};
    ASSERT_EQ(stat((dir / "link").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ListFiles(dir.Path()).size(), 2u); // no temporary file left
}

// A save keeps the mode of the file it replaces, and gives a new file what
// open(2) gives it under the umask: a private file stays private.
TEST(ExtensionFilesTest, ASaveIsNeverWiderThanTheFileOrTheUmask)
{
    struct Umask {
        mode_t saved = ::umask(077);
        ~Umask() { ::umask(saved); }
    } privateUmask;
    TempDir dir;
    const std::string existing = dir / "private.pdf";
    TestSupport::WriteText(existing, "old");
    ASSERT_EQ(::chmod(existing.c_str(), 0600), 0);
    for (const std::string& path : {existing, dir / "new.pdf"}) {
        ASSERT_TRUE(WriteFileBytes(path, {'n', 'e', 'w'})) << path;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << path;
        EXPECT_EQ(Text(TestSupport::ReadFileBytes(path)), "new") << path;
    }
}

TEST(ExtensionFilesTest, FailedWriteLeavesTheOldFileWhole)
{
    TempDir dir;
    const std::string path = dir / "file";
    TestSupport::WriteText(path, "old contents");
    bool written = true;
    TestSupport::WithFileSizeLimit(4096, [&]() { written = WriteFileBytes(path, Bytes(100000, 'x')); });
    EXPECT_FALSE(written);
    EXPECT_EQ(Text(TestSupport::ReadFileBytes(path)), "old contents");
    EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"file"}));
}

TEST(ExtensionFilesTest, TrimKeepsTheLast2048Bytes)
{
    TempDir dir;
    std::string big;
    for (int i = 0; big.size() < 10240; ++i)
        big += "line " + std::to_string(i) + "\n";
    const struct {
        std::string contents;
        std::string after;
    } kCases[] = {
        {big, big.substr(big.size() - 2048)},
        {std::string(2048, 'a'), std::string(2048, 'a')},
        {std::string(1024, 'b'), std::string(1024, 'b')},
        {std::string(2049, 'c') + "d", std::string(2047, 'c') + "d"},
    };
    for (const auto& c : kCases) {
        TestSupport::WriteText(dir / "log", c.contents);
        EXPECT_TRUE(TrimLogFile(dir / "log"));
        EXPECT_EQ(Text(TestSupport::ReadFileBytes(dir / "log")), c.after);
    }
    EXPECT_FALSE(TrimLogFile(""));
}

TEST(ExtensionFilesTest, PathsAndFolders)
{
    EXPECT_EQ(ParentFolder("/a/b/"), "/a/b");
    EXPECT_EQ(ParentFolder("/a/b"), "/a");
    EXPECT_EQ(ParentFolder("name"), "");
    EXPECT_EQ(FileNameOf("/a/b.pdf"), "b.pdf");
    EXPECT_EQ(FileNameOf("b.pdf"), "b.pdf");
    EXPECT_EQ(FileExtension("/a.d/b.tar.gz"), ".gz");
    EXPECT_EQ(FileExtension("/a.d/b"), "");
    EXPECT_EQ(PathAppend("/a/", "/b"), "/a/b");
    EXPECT_EQ(PathAppend("/a", "b"), "/a/b");
    EXPECT_EQ(CodeOf([]() { PathAppend("", "b"); }), 108);
    EXPECT_EQ(FullPath("/x/a/b/c/../../../tmp"), "/x/tmp");
    EXPECT_EQ(FullPath("/x/a/"), "/x/a/");
    EXPECT_EQ(FullPath("rel"), CurrentDirectory() + "/rel");
    EXPECT_EQ(CodeOf([]() { FullPath(""); }), 108);

    TempDir dir;
    EXPECT_TRUE(CreateDirectories(dir / "p//q/r"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "p/q/r"));
    EXPECT_FALSE(CreateDirectories(""));
    TestSupport::WriteText(dir / "p/file", "x");
    EXPECT_FALSE(CreateDirectories(dir / "p/file/sub"));
    EXPECT_EQ(ListFiles(dir / "p"), (std::vector<std::string>{"file"}));
    EXPECT_TRUE(ListFiles(dir / "missing").empty());
}
