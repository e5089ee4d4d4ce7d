#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "TestFiles.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/Sha1Hash.h"

namespace {

class Sha1HashTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Sha1Hash::init(), QELUPGR_OK); }
    void TearDown() override { Sha1Hash::close(); }

    // What sha1sum says of a file, upper-cased.
    static std::string Sha1Sum(const std::string& path)
    {
        std::string digest = RunCommand("sha1sum " + ShellQuote(path)).substr(0, 40);
        std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return std::toupper(c); });
        return digest;
    }

    TempDir dir;
};

TEST_F(Sha1HashTest, FileDigestEqualsSha1sum)
{
    const size_t sizes[] = {0, 1, 1023, 1024, 1025, 70000};
    for (size_t size : sizes) {
        std::string content;
        for (size_t i = 0; i < size; ++i)
            content += static_cast<char>(i * 7 + size);
        std::string path = dir.file("f" + std::to_string(size) + " ž.bin");
        WriteFile(path, content);
        Sha1Hash hash;
        ASSERT_EQ(hash.calcFromFile(Wide(path)), QELUPGR_OK) << size;
        EXPECT_EQ(hash.print(), Sha1Sum(path)) << size;
        if (size == 0) {
            EXPECT_EQ(hash.print(), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
        }
    }
}

TEST_F(Sha1HashTest, LoadedLowerCaseEqualsComputed)
{
    std::string path = dir.file("a.txt");
    WriteFile(path, "abc");
    Sha1Hash computed, loaded;
    ASSERT_EQ(computed.calcFromFile(Wide(path).c_str()), QELUPGR_OK);
    ASSERT_EQ(loaded.loadFromString("a9993e364706816aba3e25717850c26c9cd0d89d"), QELUPGR_OK);
    EXPECT_TRUE(loaded == computed);
    EXPECT_FALSE(loaded != computed);
    Sha1Hash wide;
    ASSERT_EQ(wide.loadFromWString(L"A9993E364706816ABA3E25717850C26C9CD0D89D"), QELUPGR_OK);
    EXPECT_EQ(wide, computed);
}

TEST_F(Sha1HashTest, BadTextKeepsOrEmptiesTheValue)
{
    const std::string good = "A9993E364706816ABA3E25717850C26C9CD0D89D";
    struct Case {
        std::string text;
        int32_t code;
        std::string valueAfter;
    };
    const Case cases[] = {
        {good.substr(0, 39), QELUPGR_ERR_HASH_LENGTH, good},
        {good + "0", QELUPGR_ERR_HASH_LENGTH, good},
        {"", QELUPGR_ERR_HASH_LENGTH, good},
        {"G" + good.substr(1), QELUPGR_ERR_HASH_CHAR, ""},
        {good.substr(0, 39) + " ", QELUPGR_ERR_HASH_CHAR, ""},
        {good.substr(0, 39) + "\xC3", QELUPGR_ERR_HASH_CHAR, ""},
    };
    for (const Case& c : cases) {
        Sha1Hash hash;
        ASSERT_EQ(hash.loadFromString(good), QELUPGR_OK);
        EXPECT_EQ(hash.loadFromString(c.text), c.code) << c.text;
        EXPECT_EQ(hash.print(), c.valueAfter) << c.text;
    }
}

TEST_F(Sha1HashTest, FailuresLeaveTheValue)
{
    Sha1Hash hash;
    ASSERT_EQ(hash.loadFromString("A9993E364706816ABA3E25717850C26C9CD0D89D"), QELUPGR_OK);
    EXPECT_EQ(hash.calcFromFile(static_cast<const wchar_t*>(nullptr)), QELUPGR_ERR_ARGUMENT);
    EXPECT_EQ(hash.calcFromFile(Wide(dir.file("missing"))), QELUPGR_ERR_FILE_OPEN);
    EXPECT_EQ(hash.calcFromFile(Wide(dir.path())), QELUPGR_ERR_FILE_READ) << "a folder opens but does not read";
    std::string path = dir.file("x");
    WriteFile(path, "x");
    ASSERT_EQ(Sha1Hash::close(), QELUPGR_OK);
    EXPECT_EQ(Sha1Hash::close(), QELUPGR_OK) << "second close";
    EXPECT_EQ(hash.calcFromFile(Wide(path)), QELUPGR_ERR_HASH_CREATE);
    EXPECT_EQ(hash.print(), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    ASSERT_EQ(Sha1Hash::init(), QELUPGR_OK);
    ASSERT_EQ(Sha1Hash::init(), QELUPGR_OK) << "init while held";
    EXPECT_EQ(hash.calcFromFile(Wide(path)), QELUPGR_OK);
    EXPECT_EQ(hash.print(), "11F6AD8EC52A2984ABAAFD7C3B516503785C2072");
}

} // namespace
