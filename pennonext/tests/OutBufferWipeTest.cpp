// A buffer the host gives back with OvkxFreeBuffer leaves what it held (a
// decrypted key, a signature) in no freed memory; an address the library
// did not hand out is left alone.
#include "OutBuffer.h"

#include <pennonext/QelPennonExt.h>

#include <testsupport/FreedMemoryWatch.h>

#include <gtest/gtest.h>

using namespace QelPennonExt;

TEST(OutBufferWipeTest, FreedBuffersAreWiped)
{
    const std::string key = "c2VjcmV0IGtleSBvZiBhIGNpcGhlciBzZXNzaW9u";
    const std::vector<std::vector<uint8_t>> forms = {TestSupport::FreedMemoryWatch::Bytes(key)};
    char* buffer = nullptr;
    {
        TestSupport::FreedMemoryWatch watch(forms);
        ASSERT_EQ(CopyOut(key, &buffer), 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(OvkxFreeBuffer(buffer), 0);
        EXPECT_EQ(watch.LeftBehind(), 0);
    }
    char own[16] = "not handed out";
    EXPECT_EQ(OvkxFreeBuffer(own), 0);
    EXPECT_STREQ(own, "not handed out");
    EXPECT_EQ(OvkxFreeBuffer(nullptr), 0);
}
