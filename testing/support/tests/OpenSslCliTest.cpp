// The key pool behind the openssl command line of tests: `genrsa`, `genpkey`
// and `req -newkey` of RSA keys copy the process's next pool key, so the keys
// of one process differ and a second process takes the same keys.
#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using TestSupport::OpenSsl;
using TestSupport::ReadFileBytes;
using TestSupport::TempDir;

// The key's size as openssl reads it, 0 when it reads none.
int BitsOf(const TempDir& dir, const std::string& file)
{
    if (!OpenSsl(dir, {"pkey", "-in", file, "-noout", "-text", "-out", file + ".txt"}))
        return 0;
    const TestSupport::Bytes text = ReadFileBytes(dir.Path() + "/" + file + ".txt");
    const std::string head(text.begin(), text.end());
    const size_t open = head.find('(');
    return open == std::string::npos ? 0 : std::atoi(head.c_str() + open + 1);
}

TEST(OpenSslCliKeyPool, NewRsaKeysAreTheNextPoolKeysOfTheirSize)
{
    TempDir pool, dir;
    const char* before = std::getenv("QEL_TEST_KEY_POOL");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("QEL_TEST_KEY_POOL", pool.Path().c_str(), 1);
    ASSERT_TRUE(OpenSsl(dir, {"genrsa", "-out", "a.pem", "1024"}));
    ASSERT_TRUE(OpenSsl(dir, {"genrsa", "-out", "b.pem", "1024"}));
    ASSERT_TRUE(OpenSsl(dir, {"req", "-new", "-newkey", "rsa:1024", "-nodes", "-keyout", "c.pem", "-subj", "/CN=Pool",
                              "-out", "c.csr"}));
    ASSERT_TRUE(OpenSsl(dir, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", "d.pem"}));
    if (before != nullptr)
        ::setenv("QEL_TEST_KEY_POOL", saved.c_str(), 1);
    else
        ::unsetenv("QEL_TEST_KEY_POOL");
    EXPECT_EQ(BitsOf(dir, "a.pem"), 1024);
    EXPECT_EQ(BitsOf(dir, "b.pem"), 1024);
    EXPECT_EQ(BitsOf(dir, "c.pem"), 1024);
    EXPECT_NE(ReadFileBytes(dir.Path() + "/a.pem"), ReadFileBytes(dir.Path() + "/b.pem"));
    EXPECT_NE(ReadFileBytes(dir.Path() + "/b.pem"), ReadFileBytes(dir.Path() + "/c.pem"));
    EXPECT_NE(ReadFileBytes(dir.Path() + "/a.pem"), ReadFileBytes(dir.Path() + "/c.pem"));
    EXPECT_EQ(BitsOf(dir, "d.pem"), 1024);
    EXPECT_NE(ReadFileBytes(dir.Path() + "/c.pem"), ReadFileBytes(dir.Path() + "/d.pem"));
    // Each came from the pool, where the next process finds it.
    int pooled = 0;
    for (const auto& entry : std::filesystem::directory_iterator(pool.Path()))
        pooled += entry.path().filename().string().rfind("rsa1024-", 0) == 0;
    EXPECT_GE(pooled, 4);
}

} // namespace
