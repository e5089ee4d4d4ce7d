/*
 * Connects the library's logging to a capturing host and checks which objects' lines arrive there.
 */
#include "crypt2/CryptException.h"
#include "crypt2/CryptLogging.h"
#include "crypt2/X509Certificate.h"

#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

using namespace QelCrypt2Lib;
using QelTesting::LogCapture;

namespace {

class CryptLoggingTest : public ::testing::Test {
protected:
    // The callbacks are set for the whole process, so they are taken out after each test.
    void TearDown() override { InitializeLogging(nullptr); }
};

TEST_F(CryptLoggingTest, LibraryLoggerAndClassLoggersReachTheHost)
{
    // Made before logging starts, so its failed import below adds no lines.
    X509Certificate early;
    LogCapture capture(CryptLogDomain());
    const LogCallbacks table = LogCapture::Table();
    ASSERT_TRUE(InitializeLogging(&table));
    LibraryLogger().InfoF(L"version %d", 2);
    ASSERT_EQ(capture.LinesOf(L"QelCrypt2").size(), 1u);
    EXPECT_EQ(capture.LinesOf(L"QelCrypt2")[0].text, L"version 2");

    X509Certificate certificate;
    // The sequence announces 3 bytes but only 2 follow, so the import has to fail.
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01};
    EXPECT_THROW(certificate.Import(junk, sizeof junk), CryptException);
    EXPECT_THROW(early.Import(junk, sizeof junk), CryptException);
    const auto lines = capture.LinesOf(L"QelCrypt2.X509Certificate");
    EXPECT_EQ(lines.size(), 3u) << "enter, error and exit of the certificate made after the start only";
}

} // namespace
