// Content records, the record of a result over a stored content, preview
// file names and their clean-up, and the cipher-session registry.
#include "CipherSessionStore.h"
#include "ContentStore.h"
#include "PreviewFiles.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace QelPennonExt;

TEST(ContentStoreTest, ContentIdsAreCaseSensitive)
{
    EXPECT_TRUE(IsContentId("OVKX_1"));
    EXPECT_TRUE(IsContentId("OVKX_S1"));
    EXPECT_FALSE(IsContentId("ovkx_1"));
    EXPECT_FALSE(IsContentId("OVKX"));
    EXPECT_FALSE(IsContentId(""));
    EXPECT_FALSE(IsContentId(nullptr));
}

TEST(ContentStoreTest, PutReplacesAndFindMissesUnknownIds)
{
    ContentStore& store = ContentStore::Instance();
    ContentRecord record;
    record.id = NewContentId();
    record.data = "YQ==";
    store.Put(record);
    record.data = "Yg==";
    store.Put(record);
    ASSERT_NE(store.Find(record.id.c_str()), nullptr);
    EXPECT_EQ(store.Find(record.id.c_str())->data, "Yg==");
    EXPECT_EQ(store.Find("OVKX_999999"), nullptr);
    EXPECT_EQ(store.Find(nullptr), nullptr);
}

TEST(ContentStoreTest, SignedResultsGetTheSuffixOnce)
{
    const struct {
        const wchar_t* name;
        const wchar_t* fileName;
        const wchar_t* fileNameStar;
        const wchar_t* suffix;
        const wchar_t* newName;
        const wchar_t* newFileName;
        const wchar_t* newFileNameStar;
    } kCases[] = {
        {L"doc", L"a.pdf", L"UTF-8''a.pdf", L".p7m", L"doc.p7m", L"a.pdf.p7m", L"UTF-8''a.pdf.p7m"},
        {L"", L"A.P7M", L"", L".p7m", L"", L"A.P7M", L""},
        {L"m", L"a.P7s", L"", L".p7s", L"m.p7s", L"a.P7s", L""},
        {L"", L"", L"", L".p7m", L"", L"", L""},
        {L"x", L"a.pdf", L"", L"", L"x", L"a.pdf", L""},
        {L"", L"7m", L"", L".p7m", L"", L"7m.p7m", L""},
    };
    ContentStore& store = ContentStore::Instance();
    for (const auto& c : kCases) {
        ContentRecord source;
        source.id = NewContentId();
        source.data = "c291cmNl";
        source.contentType = L"application/pdf";
        source.name = c.name;
        source.fileName = c.fileName;
        source.fileNameStar = c.fileNameStar;
        source.base64Transfer = true;
        store.Put(source);
        const ContentRecord* result = store.AddSignedResult(source.id.c_str(), "c2lnbmVk", c.suffix);
        ASSERT_NE(result, nullptr);
        EXPECT_NE(result->id, source.id);
        EXPECT_EQ(store.Find(result->id.c_str()), result);
        EXPECT_EQ(result->data, "c2lnbmVk");
        EXPECT_EQ(result->contentType, L"application/pdf");
        EXPECT_TRUE(result->base64Transfer);
        EXPECT_EQ(result->name, c.newName);
        EXPECT_EQ(result->fileName, c.newFileName);
        EXPECT_EQ(result->fileNameStar, c.newFileNameStar);
        EXPECT_EQ(store.Find(source.id.c_str())->fileName, c.fileName);
    }
    EXPECT_EQ(store.AddSignedResult("OVKX_999999", "eA==", L".p7m"), nullptr);
}

TEST(PreviewFilesTest, NamesStayInsideTheFolder)
{
    const struct {
        std::string name;
        std::string extension;
        std::string file;
    } kCases[] = {
        {"report", "pdf", "preview_report.pdf"},
        {"", "pdf", "preview_content.pdf"},
        {"../../x", "pdf", "preview_....x.pdf"},
        {"..", "..", "preview_....."},
        {"a/b", "p/df", "preview_ab.pdf"},
        {std::string("a\0b", 3), "pdf", "preview_ab.pdf"},
        {"/", "", "preview_content."},
    };
    for (const auto& c : kCases) {
        const std::string file = PreviewFileName(c.name, c.extension);
        EXPECT_EQ(file, c.file) << c.name;
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_NE(file, "..");
    }
}

TEST(PreviewFilesTest, CleanUpDeletesOnlyPreviewFiles)
{
    TestSupport::TempDir dir;
    for (const char* name : {"Preview_a.pdf", "preview.txt", "preview_content.pdf", "other.txt", "apreview"})
        TestSupport::WriteText(dir / name, "x");
    std::filesystem::create_directory(dir / "preview_folder");
    CleanPreviewFiles(dir.Path());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Preview_a.pdf", "apreview", "other.txt", "preview_folder"}));
    CleanPreviewFiles(dir / "missing"); // nothing to do, no failure
}

TEST(CipherSessionStoreTest, AddKeepsTheFirstAndCloseWipesAndRemoves)
{
    CipherSessionStore& store = CipherSessionStore::Instance();
    CipherSession session;
    session.id = NewSessionId();
    session.secretKey = "c2VjcmV0IGtleSBieXRlcw==";
    session.iv = "aXYgYnl0ZXM=";
    session.state = 3;
    ASSERT_TRUE(store.Add(session));
    CipherSession other = session;
    other.secretKey = "b3RoZXI=";
    EXPECT_FALSE(store.Add(other));
    CipherSession* found = store.Find(session.id.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->secretKey, session.secretKey);

    CipherSession closing = *found;
    store.Close(closing);
    EXPECT_TRUE(closing.secretKey.empty());
    EXPECT_TRUE(closing.iv.empty());
    EXPECT_EQ(closing.cipher, nullptr);
    EXPECT_EQ(closing.state, 0u);
    EXPECT_EQ(store.Find(session.id.c_str()), nullptr);
}
