// A CryptHash computes its digest once, and the state it exports is the
// state of that computation: finished by the reader of the exported state
// (SHA_CTX, SHA256_CTX or SHA512_CTX bytes), it gives the digest that Final
// gives. The program counts OpenSSL's own allocations, so it has its own
// main: the counting functions must be in place before OpenSSL allocates.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "crypt2/CryptHash.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace QelCrypt2Lib;

namespace {

std::atomic<long> g_allocations{0};

void* CountingMalloc(size_t size, const char*, int)
{
    ++g_allocations;
    return std::malloc(size);
}
void* CountingRealloc(void* block, size_t size, const char*, int)
{
    ++g_allocations;
    return std::realloc(block, size);
}
void CountingFree(void* block, const char*, int)
{
    std::free(block);
}

// Finishes an exported state the way its reader does.
std::vector<unsigned char> FinishState(int type, const std::vector<unsigned char>& state)
{
    std::vector<unsigned char> digest(64);
    if (type == 1 && state.size() == sizeof(SHA_CTX)) {
        SHA_CTX ctx;
        std::memcpy(&ctx, state.data(), sizeof ctx);
        SHA1_Final(digest.data(), &ctx);
        digest.resize(20);
    } else if ((type == 2 || type == 3) && state.size() == sizeof(SHA256_CTX)) {
        SHA256_CTX ctx;
        std::memcpy(&ctx, state.data(), sizeof ctx);
        type == 2 ? SHA224_Final(digest.data(), &ctx) : SHA256_Final(digest.data(), &ctx);
        digest.resize(type == 2 ? 28 : 32);
    } else if ((type == 4 || type == 5) && state.size() == sizeof(SHA512_CTX)) {
        SHA512_CTX ctx;
        std::memcpy(&ctx, state.data(), sizeof ctx);
        type == 4 ? SHA384_Final(digest.data(), &ctx) : SHA512_Final(digest.data(), &ctx);
        digest.resize(type == 4 ? 48 : 64);
    } else {
        digest.clear();
    }
    return digest;
}

} // namespace

TEST(CryptHashDigest, TheExportedStateIsTheStateOfTheDigest)
{
    for (int type = 1; type <= 5; ++type) {
        for (size_t length : {0u, 3u, 64u, 200u, 1000u}) {
            SCOPED_TRACE(CryptHash::GetHashName(type) + " over " + std::to_string(length) + " bytes");
            const std::string data(length, 'q');
            CryptHash hash(type);
            hash.Update(data.data(), data.size());
            const auto state = hash.ExportState();
            ByteArray digest;
            const int size = hash.Final(digest);
            ASSERT_GT(size, 0);
            const std::vector<unsigned char> fromState =
                FinishState(type, std::vector<unsigned char>(state.second.begin(), state.second.end()));
            EXPECT_EQ(fromState, std::vector<unsigned char>(digest.begin(), digest.end()));
        }
    }
}

// No second computation beside the exported one: making a digest asks
// OpenSSL for no memory (an EVP digest context would).
TEST(CryptHashDigest, RunsOnce)
{
    for (int type = 1; type <= 5; ++type)
        CryptHash::GetEvpMd(type); // the digest tables, set up once per process
    for (int type = 1; type <= 5; ++type) {
        SCOPED_TRACE(CryptHash::GetHashName(type));
        g_allocations = 0;
        {
            CryptHash hash(type);
            hash.Update("abc", 3);
            hash.ExportState();
            ByteArray digest;
            hash.Final(digest);
        }
        EXPECT_EQ(g_allocations.load(), 0);
    }
}

int main(int argc, char** argv)
{
    CRYPTO_set_mem_functions(CountingMalloc, CountingRealloc, CountingFree);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
