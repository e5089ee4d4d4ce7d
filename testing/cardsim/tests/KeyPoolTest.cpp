// The card's key pool: every key at most once per process, never one in use,
// only the keys of the process's share; empty when none is left.
#include "cardsim/CardKey.h"
#include "cardsim/KeyPool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace CardSim;

// A pool folder with `count` keys of `bits` (a size no other test takes, as
// the process reads each size once), in force while the object lives.
class PoolFolder {
public:
    PoolFolder(int bits, int count, const char* share)
    {
        folder_ = ::testing::TempDir() + "/cardsim-keypool-" + std::to_string(::getpid()) + "-" + std::to_string(bits);
        std::filesystem::create_directories(folder_);
        const std::string file = folder_ + "/rsa-" + std::to_string(bits) + ".pem";
        for (int i = 0; i < count; ++i) {
            const std::string one = folder_ + "/one.pem";
            const std::string command = "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" +
                                        std::to_string(bits) + " -out '" + one + "' 2>/dev/null && cat '" + one +
                                        "' >> '" + file + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
            std::ifstream in(one);
            std::stringstream text;
            text << in.rdbuf();
            keys.push_back(text.str());
        }
        Save("CARDSIM_KEY_POOL", folder_.c_str());
        Save("CARDSIM_KEY_POOL_SHARE", share);
    }
    ~PoolFolder()
    {
        for (const auto& [name, value] : saved_)
            value.first ? ::setenv(name.c_str(), value.second.c_str(), 1) : ::unsetenv(name.c_str());
        std::filesystem::remove_all(folder_);
    }
    std::vector<std::string> keys; // in the pool's order

private:
    void Save(const std::string& name, const char* value)
    {
        const char* was = std::getenv(name.c_str());
        saved_.push_back({name, {was != nullptr, was != nullptr ? was : ""}});
        value != nullptr ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
    }
    std::string folder_;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

TEST(CardSimKeyPool, HandsOutEachKeyOnceAndNoneInUse)
{
    PoolFolder pool(1536, 4, nullptr);
    ASSERT_EQ(pool.keys.size(), 4u);
    KeyPool::NoteInUse(pool.keys[2]);
    std::set<std::string> taken;
    for (int i = 0; i < 3; ++i) {
        const std::string pem = KeyPool::TakeRsa(1536);
        ASSERT_FALSE(pem.empty()) << i;
        EXPECT_EQ(taken.count(pem), 0u);
        taken.insert(pem);
    }
    EXPECT_EQ(taken, (std::set<std::string>{pool.keys[0], pool.keys[1], pool.keys[3]}));
    EXPECT_EQ(KeyPool::TakeRsa(1536), "");
    // Used up, the card generates: a key of that size, none of the pool's.
    const std::string fresh = CardKey::GenerateRsa(1536);
    EXPECT_EQ(CardKey::ModulusBytes(fresh), 1536u / 8);
    EXPECT_EQ(std::count(pool.keys.begin(), pool.keys.end(), fresh), 0);
}

TEST(CardSimKeyPool, TakesOnlyItsShare)
{
    PoolFolder pool(1280, 4, "1/2");
    ASSERT_EQ(pool.keys.size(), 4u);
    std::set<std::string> taken;
    for (std::string pem = KeyPool::TakeRsa(1280); !pem.empty(); pem = KeyPool::TakeRsa(1280))
        taken.insert(pem);
    EXPECT_EQ(taken, (std::set<std::string>{pool.keys[1], pool.keys[3]}));
}

TEST(CardSimKeyPool, GeneratedCardKeysComeFromThePool)
{
    PoolFolder pool(1792, 2, nullptr);
    ASSERT_EQ(pool.keys.size(), 2u);
    const std::set<std::string> generated = {CardKey::GenerateRsa(1792), CardKey::GenerateRsa(1792)};
    EXPECT_EQ(generated, (std::set<std::string>(pool.keys.begin(), pool.keys.end())));
}

} // namespace
