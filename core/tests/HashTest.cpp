// Hash objects: digests, DigestInfo encodings, values set from outside, and
// errors instead of silent zero digests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "testsupport/OpenSslCli.h"
#include "common/CoreExceptions.h"
#include "core/CoreLog.h"
#include "core/Hash.h"

using namespace Tarnel::Core;
using TestSupport::Bytes;

namespace {

// Takes two digits at a time, so "a448" gives A4 48. A single digit left at the end is dropped,
// and stoul throws on text that does not start with a hex digit.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Reading the value also finishes an open hash, so calling this helper changes the state of its
// argument. The bytes are copied and stay valid after the hash is gone.
Bytes Value(Hash& hash)
{
    const uint8_t* value = hash.GetValue();
    return Bytes(value, value + hash.GetLength());
}

Bytes DigestInfo(Hash& hash)
{
    const uint8_t* info = hash.GetDigestInfo();
    return Bytes(info, info + hash.GetDigestInfoLength());
}

} // namespace

TEST(Hash, ComputesDigestsWithTheirDigestInfo)
{
    // Each prefix is the DER header that precedes the digest in a DigestInfo. For SHA-256 it has
    // 19 bytes: the second byte, 0x31, counts the 49 bytes that follow it, and the last one, 0x20,
    // is the digest length of 32, for 51 bytes in total.
    const struct {
        std::unique_ptr<Hash> hash;
        uint32_t algorithm;
        int nid;
        const char* prefix;
        const char* abc;
    } cases[] = {
        {std::make_unique<HashMd4>(), Hash::Md4, 257, "3020300c06082a864886f70d020405000410", "a448017aaf21d8525fc10ae87aa6729d"},
        {std::make_unique<HashMd5>(), Hash::Md5, 4, "3020300c06082a864886f70d020505000410", "900150983cd24fb0d6963f7d28e17f72"},
        {std::make_unique<HashSha1>(), Hash::Sha1, 64, "3021300906052b0e03021a05000414", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::make_unique<HashSha224>(), Hash::Sha224, 675, "302d300d06096086480165030402040500041c",
         "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {std::make_unique<HashSha256>(), Hash::Sha256, 672, "3031300d060960864801650304020105000420",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::make_unique<HashSha384>(), Hash::Sha384, 673, "3041300d060960864801650304020205000430",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {std::make_unique<HashSha512>(), Hash::Sha512, 674, "3051300d060960864801650304020305000440",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algorithm);
        // The table is const, but a const unique_ptr still gives access to a mutable object, so
        // the hash can be updated here.
        Hash& hash = *c.hash;
        EXPECT_EQ(hash.GetKind(), CoreObject::KindHash);
        EXPECT_EQ(hash.GetAlgorithm(), c.algorithm);
        EXPECT_EQ(hash.GetOpenSslNid(), c.nid);
        // Feeding "abc" in two pieces shows that the state carries over from one Update to the
        // next.
        hash.Update(reinterpret_cast<const uint8_t*>("a"), 1);
        hash.Update(reinterpret_cast<const uint8_t*>("bc"), 2);
        // Update alone leaves the hash open. It is the read in the next line that finishes it,
        // without an explicit call of Final.
        EXPECT_FALSE(hash.IsFinal());
        EXPECT_EQ(Value(hash), FromHex(c.abc));
        EXPECT_TRUE(hash.IsFinal());
        const Bytes prefix = FromHex(c.prefix);
        const Bytes abc = FromHex(c.abc);
        Bytes expectedInfo = prefix;
        expectedInfo.insert(expectedInfo.end(), abc.begin(), abc.end());
        EXPECT_EQ(DigestInfo(hash), expectedInfo);
        EXPECT_EQ(hash.GetDigestInfoLength(), prefix.size() + hash.GetLength());
        // Final hashes take no more data.
        hash.Update(reinterpret_cast<const uint8_t*>("more"), 4);
        hash.Final();
        EXPECT_EQ(Value(hash), FromHex(c.abc));
    }
    // 114 is OpenSSL's NID for the joined MD5 and SHA-1 digest, which HashSsl3 reports as well. A
    // number without an algorithm gives 0, the undefined NID.
    EXPECT_EQ(Hash::OpenSslNidOf(7), 114);
    EXPECT_EQ(Hash::OpenSslNidOf(8), 0);
}

TEST(Hash, EmptyInputAndOneShotSha1)
{
    HashSha256 empty;
    EXPECT_EQ(Value(empty), FromHex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(empty.GetDigestInfoLength(), 51u);

    const std::string text = "The quick brown fox jumps over the lazy dog";
    HashSha1 oneShot(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    EXPECT_EQ(Value(oneShot), FromHex("2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"));

    // A null pointer is accepted as long as the length is 0 and gives the digest of the empty
    // input. With a length of 3 it raises an exception.
    HashSha1 nothing(nullptr, 0);
    EXPECT_EQ(Value(nothing), FromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    HashSha256 bad;
    EXPECT_THROW(bad.Update(nullptr, 3), TarnelCoreException);
}

TEST(Hash, CreatesFromDigestInfo)
{
    const Bytes md5 = FromHex("3020300c06082a864886f70d020505000410900150983cd24fb0d6963f7d28e17f72");
    auto hash = Hash::CreateFromDigestInfo(md5.data(), static_cast<uint32_t>(md5.size()));
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(hash->GetAlgorithm(), Hash::Md5);
    EXPECT_TRUE(hash->IsFinal());
    // The digest is the last 16 of the 34 bytes, after a header of 18.
    EXPECT_EQ(Value(*hash), Bytes(md5.end() - 16, md5.end()));
    EXPECT_EQ(DigestInfo(*hash), md5);
    hash->Update(md5.data(), 4);
    EXPECT_EQ(Value(*hash), Bytes(md5.end() - 16, md5.end()));

    const Bytes md4 = FromHex("3020300c06082a864886f70d020405000410a448017aaf21d8525fc10ae87aa6729d");
    // MD4 and MD5 DigestInfos are both 34 bytes long, so the length cannot decide between them.
    // They differ in the last byte of the algorithm identifier, 04 against 05.
    hash = Hash::CreateFromDigestInfo(md4.data(), 34);
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(hash->GetAlgorithm(), Hash::Md4);

    HashSha512 sha512;
    // Nothing was fed in, so this is the digest of the empty input: 19 header bytes and 64 digest
    // bytes make the 83 passed below.
    const Bytes info512 = DigestInfo(sha512);
    hash = Hash::CreateFromDigestInfo(info512.data(), 83);
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(hash->GetAlgorithm(), Hash::Sha512);

    // 35 bytes that start with the SHA-224 header are no SHA-1 DigestInfo.
    Bytes wrong = FromHex("302d300d06096086480165030402040500041c");
    // The 19 header bytes grow to 35, the size of a SHA-1 DigestInfo with 15 and 20 bytes. A
    // matching length is not enough, the header has to match too.
    wrong.resize(35, 0xAB);
    EXPECT_EQ(Hash::CreateFromDigestInfo(wrong.data(), 35), nullptr);
    EXPECT_EQ(Hash::CreateFromDigestInfo(md5.data(), 33), nullptr);
    EXPECT_EQ(Hash::CreateFromDigestInfo(nullptr, 34), nullptr);
}

TEST(Hash, Ssl3CarriesOnlyAGivenValue)
{
    Bytes value(36);
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<uint8_t>(i * 7);
    HashSsl3 hash;
    // Update does not finish this hash, and the value set afterwards comes back unchanged.
    hash.Update(value.data(), 36);
    EXPECT_FALSE(hash.IsFinal());
    hash.SetValue(value.data());
    EXPECT_EQ(Value(hash), value);
    // There is no DER header for this kind: the DigestInfo is the bare 36 bytes, the size of an
    // MD5 and a SHA-1 digest together.
    EXPECT_EQ(DigestInfo(hash), value);
    EXPECT_EQ(hash.GetDigestInfoLength(), 36u);
    EXPECT_EQ(hash.GetOpenSslNid(), 114);
}

TEST(Hash, SetValueOverridesAnOpenHash)
{
    HashSha1 hash;
    hash.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
    const Bytes given(20, 0x5A);
    hash.SetValue(given.data());
    EXPECT_EQ(Value(hash), given);
    // The digest starts after the 15 header bytes of SHA-1 and ends at 35.
    EXPECT_EQ(Bytes(hash.GetDigestInfo() + 15, hash.GetDigestInfo() + 35), given);
    EXPECT_THROW(hash.SetValue(nullptr), TarnelCoreException);
}

TEST(Hash, LogsItsBackEnd)
{
    TestSupport::TempDir dir;
    CoreLogTarget& target = GetCoreLogTarget();
    const std::string file = dir / "core.log";
    target.SetFile(file.c_str());
    target.SetLevel(3);
    { HashSha384 hash; }
    { HashSsl3 ssl3; }
    // The target is shared by the whole process, so it is silenced again before later tests create
    // hashes.
    target.SetLevel(0);
    const Bytes log = TestSupport::ReadFileBytes(file);
    const std::string text(log.begin(), log.end());
    EXPECT_NE(text.find("| Info    | "), std::string::npos) << text;
    const std::string tail = " | Hash - OpenSSL\n";
    // Without this check a shorter text would make the subtraction below wrap around, and substr
    // would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// Without the legacy provider MD4 cannot be computed: the hash raises an
// error instead of handing out a zero digest. (Runs in a fresh process, so
// that no provider is loaded yet.)
TEST(HashDeathTest, Md4WithoutLegacyProviderRaises)
{
    // This style starts the test program anew for the child, whereas a plain fork would inherit
    // any provider that is already loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("OPENSSL_MODULES", "/nonexistent-qel-modules", 1);
            HashMd4 hash;
            try {
                hash.GetValue();
            } catch (const TarnelCoreException& e) {
                // Exit code 0 needs both the expected error number and a hash that is still open.
                // Code 2 means a different outcome of the exception, code 1 that nothing was
                // thrown.
                std::_Exit(e.GetErrorNumber() == 110 && !hash.IsFinal() ? 0 : 2);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}
