// The proof keys come from [Core] of Tarnel.ini: hexadecimal of the exact
// length, anything else leaves the key empty; there is no built-in value.
#include <gtest/gtest.h>

#include "core/ProofKeys.h"
#include "support/TestConfig.h"

using Tarnel::Core::ProofKeys;

namespace {

std::vector<uint8_t> Repeat(uint8_t byte, size_t count)
{
    return std::vector<uint8_t>(count, byte);
}

} // namespace

TEST(ProofKeys, ReadFromTheSettings)
{
    testsupport::LoadCoreConfig("ProofKeyStarcos3x=0123456789abcdefFEDCBA9876543210\n"
                                "ProofKeyStarcos37Esign=" + std::string(64, 'A') + "\n"
                                "ProofKeyStarcos37=" + std::string(62, '1') + "\n");
    static int anchor = 0;
    ProofKeys keys;
    keys.Load(&anchor);
    EXPECT_EQ(keys.TripleDesKey(), (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC,
                                                         0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}));
    EXPECT_EQ(keys.Starcos37Key(true), Repeat(0xAA, 32));
    EXPECT_TRUE(keys.Starcos37Key(false).empty()); // 31 bytes

    testsupport::LoadCoreConfig("ProofKeyStarcos3x=0123456789ABCDEFFEDCBA987654321G\n");
    keys.Load(&anchor);
    EXPECT_TRUE(keys.TripleDesKey().empty());
    EXPECT_TRUE(keys.Starcos37Key(true).empty());
}

TEST(ProofKeys, NothingBuiltIn)
{
    ProofKeys keys;
    EXPECT_TRUE(keys.TripleDesKey().empty());
    EXPECT_TRUE(keys.Starcos37Key(true).empty());
    EXPECT_TRUE(keys.Starcos37Key(false).empty());
    keys.SetTripleDesKey(Repeat(1, 24));
    EXPECT_TRUE(keys.TripleDesKey().empty());
    keys.SetTripleDesKey(Repeat(1, 16));
    EXPECT_EQ(keys.TripleDesKey().size(), 16u);
}

TEST(ProofKeys, CipherFailureIsAResultNotAnException)
{
    const std::vector<uint8_t> digest(32, 0x5A);
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_NO_THROW(EXPECT_FALSE(Tarnel::Core::EncryptProofDigest(Repeat(7, 31), digest, true, &out)));
    EXPECT_TRUE(out.empty());
    EXPECT_NO_THROW(EXPECT_FALSE(Tarnel::Core::EncryptProofDigest(Repeat(7, 24), digest, false, &out)));
    EXPECT_FALSE(Tarnel::Core::EncryptProofDigest(Repeat(7, 32), digest, true, nullptr));

    ASSERT_TRUE(Tarnel::Core::EncryptProofDigest(Repeat(7, 32), digest, true, &out));
    EXPECT_EQ(out.size(), 48u);
    ASSERT_TRUE(Tarnel::Core::EncryptProofDigest(Repeat(7, 16), digest, false, &out));
    EXPECT_EQ(out.size(), 40u);
}
