#include "maintenance/IMException.h"
#include "maintenance/Sha1Hash.h"
#include "TempTree.h"

#include <platform/TextConv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QelMaintenance;

namespace {

class MaintenanceSha1 : public ::testing::Test {
protected:
    void SetUp() override { Sha1Hash::Initialize(); }
    void TearDown() override { Sha1Hash::UnInitialize(); }

    // sha1sum's digest of the file, upper-cased; checks its exit status.
    static std::string Sha1sum(const std::string& path)
    {
        std::string command = "sha1sum '" + path + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        char line[128] = {};
        EXPECT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        EXPECT_EQ(::pclose(pipe), 0);
        std::string digest(line, 40);
        std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
        return digest;
    }

    static int ErrorOf(Sha1Hash& hash, const char* text)
    {
        try {
            hash.LoadFromString(text);
        } catch (const qelstd::QelException& e) {
            return e.GetErrorNumber();
        }
        return 0;
    }

    TempTree tree;
};

TEST_F(MaintenanceSha1, CalcFromFileMatchesSha1sum)
{
    std::string mebibyte(1 << 20, '\0');
    for (size_t i = 0; i < mebibyte.size(); ++i)
        mebibyte[i] = static_cast<char>(i * 7 + i / 1024);
    for (const auto& file : {tree.Write("empty", ""), tree.Write("one", "a"), tree.Write("mib", mebibyte),
                             tree.Write("odd", mebibyte.substr(0, 1025))}) {
        Sha1Hash hash;
        hash.CalcFromFile(qelwin::Utf8ToWideLossy(file));
        EXPECT_EQ(hash.Print(), Sha1sum(file)) << file;
    }
    Sha1Hash empty;
    empty.CalcFromFile(qelwin::Utf8ToWideLossy(tree.Path() + "/empty"));
    EXPECT_EQ(empty.Print(), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST_F(MaintenanceSha1, CalcFromFileWhileAnotherWriterHoldsIt)
{
    const std::string path = tree.Write("held", "x");
    const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    Sha1Hash hash;
    hash.CalcFromFile(qelwin::Utf8ToWideLossy(path));
    ::close(writer);
    EXPECT_EQ(hash.Print(), Sha1sum(path));
}

TEST_F(MaintenanceSha1, UnopenableFilesRaise116)
{
    const std::string fifo = tree.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {tree.Path() + "/missing", tree.Path(), fifo}) {
        Sha1Hash hash;
        try {
            hash.CalcFromFile(qelwin::Utf8ToWideLossy(path));
            FAIL() << path;
        } catch (const qelstd::QelException& e) {
            EXPECT_EQ(e.GetErrorNumber(), 116) << path;
        }
    }
}

TEST_F(MaintenanceSha1, WithoutInitializeHashingFailsWith117)
{
    Sha1Hash::UnInitialize();
    Sha1Hash hash;
    try {
        hash.CalcFromFile(qelwin::Utf8ToWideLossy(tree.Write("f", "x")));
        FAIL();
    } catch (const qelstd::QelException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 117);
    }
}

TEST_F(MaintenanceSha1, LoadFromString)
{
    const std::string lower = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    const std::string upper = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
    Sha1Hash hash;
    hash.LoadFromString(lower.c_str());
    EXPECT_EQ(hash.Print(), upper);

    // Length errors keep the old value.
    EXPECT_EQ(ErrorOf(hash, (lower + "0").c_str()), 100);
    EXPECT_EQ(hash.Print(), upper);
    EXPECT_EQ(ErrorOf(hash, ""), 100);
    EXPECT_EQ(hash.Print(), upper);

    // Character errors clear it.
    std::string spaced = lower;
    spaced[20] = ' ';
    EXPECT_EQ(ErrorOf(hash, spaced.c_str()), 100);
    EXPECT_EQ(hash.Print(), "");
    hash.LoadFromString(lower.c_str());
    std::string g = lower;
    g[39] = 'g';
    EXPECT_EQ(ErrorOf(hash, g.c_str()), 100);
    EXPECT_EQ(hash.Print(), "");

    // A NUL after 40 digits ends the text.
    const std::string withNul = upper + std::string(1, '\0') + "FF";
    hash.LoadFromString(withNul.c_str());
    EXPECT_EQ(hash.Print(), upper);

    Sha1Hash copy(hash);
    EXPECT_EQ(copy.Print(), upper);
}

} // namespace
