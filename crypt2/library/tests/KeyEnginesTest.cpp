// The key-store engines as the library drives them: a stand-in "cng" engine
// records the control commands it receives and counts its initialisations.
// (The stand-in is made with OpenSSL's engine interface, deprecated in
// OpenSSL 3.)
#define OPENSSL_SUPPRESS_DEPRECATED

#include "library/CryptEngines.h"
#include "library/CryptLibrary.h"

#include <gtest/gtest.h>

#include <openssl/engine.h>

#include <string>
#include <vector>

using namespace QelCrypt2Lib;

namespace {

struct Command {
    int number;
    long value;
    std::string text;
    bool operator==(const Command& other) const
    {
        return number == other.number && value == other.value && text == other.text;
    }
};

std::vector<Command> g_commands;
int g_refusedCommand = -1;
int g_inits = 0;
int g_finishes = 0;
bool g_initFails = false;

int Control(ENGINE*, int number, long value, void* text, void (*)(void))
{
    if (number == g_refusedCommand)
        return 0;
    g_commands.push_back({number, value, text ? static_cast<const char*>(text) : ""});
    return 1;
}

int Init(ENGINE*)
{
    ++g_inits;
    return g_initFails ? 0 : 1;
}

int Finish(ENGINE*)
{
    ++g_finishes;
    return 1;
}

// A "cng" engine in OpenSSL's list for the length of a test.
class StandInEngine {
public:
    explicit StandInEngine(const char* id)
    {
        g_commands.clear();
        g_refusedCommand = -1;
        g_inits = g_finishes = 0;
        g_initFails = false;
        m_engine = ENGINE_new();
        ENGINE_set_id(m_engine, id);
        ENGINE_set_name(m_engine, "stand-in key store");
        ENGINE_set_ctrl_function(m_engine, Control);
        ENGINE_set_init_function(m_engine, Init);
        ENGINE_set_finish_function(m_engine, Finish);
        ENGINE_add(m_engine);
    }
    ~StandInEngine()
    {
        ENGINE_remove(m_engine);
        ENGINE_free(m_engine);
    }

private:
    ENGINE* m_engine;
};

TEST(KeyEnginesTest, ProviderTypeZeroSendsFourCommandsToCngAndSelectsIt)
{
    StandInEngine cng("cng");
    KeyLoadingLock lock;
    ASSERT_TRUE(SetKeyProvider(lock, L"Microsoft Software Key Storage Provider", 0, 2));
    const std::vector<Command> expected = {
        {204, 0, "Microsoft Software Key Storage Provider"}, {202, 2, ""}, {203, 3, ""}, {201, 0, ""}};
    EXPECT_EQ(g_commands, expected);
    ENGINE* selected = GetKeyEngine(lock);
    ASSERT_NE(selected, nullptr);
    EXPECT_STREQ(ENGINE_get_id(selected), "cng");
    ReleaseEngine(selected);

    // "capi" is not part of this system: provider types other than 0 fail.
    EXPECT_FALSE(SetKeyProvider(lock, L"Microsoft Enhanced Cryptographic Provider v1.0", 1, 1));
}

TEST(KeyEnginesTest, EmptyNameOrARefusedCommandFails)
{
    StandInEngine cng("cng");
    KeyLoadingLock lock;
    EXPECT_FALSE(SetKeyProvider(lock, L"", 0, 1));
    EXPECT_FALSE(SetKeyProvider(lock, nullptr, 0, 1));
    EXPECT_TRUE(g_commands.empty());
    g_refusedCommand = 203;
    EXPECT_FALSE(SetKeyProvider(lock, L"Provider", 0, 1));
    EXPECT_EQ(g_commands.size(), 2u) << "nothing is sent after the refused command";
}

TEST(KeyEnginesTest, LibraryStartTakesTheKeyStoreEngineAndStopReleasesIt)
{
    StandInEngine cng("cng");
    ASSERT_TRUE(InitializeLibrary(1));
    EXPECT_EQ(g_inits, 1);
    // A second start keeps the reference it holds.
    ASSERT_TRUE(InitializeLibrary(1));
    EXPECT_EQ(g_inits, 1);
    EXPECT_TRUE(FinalizeLibrary());
    EXPECT_EQ(g_finishes, 1);
    EXPECT_TRUE(FinalizeLibrary());
    EXPECT_EQ(g_finishes, 1);

    g_initFails = true;
    EXPECT_FALSE(InitializeLibrary(1));
    EXPECT_TRUE(FinalizeLibrary());
    EXPECT_EQ(g_finishes, 1) << "an engine that refused its start is not finished";
}

} // namespace
