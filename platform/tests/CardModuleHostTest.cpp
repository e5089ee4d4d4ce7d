// Hosts that load the card providers' PKCS#11 module themselves, each in a
// process of its own (CardModuleHost): the end of a card CSP context leaves
// the host's session working, whichever of the two started the module; and
// an exit handler that comes back to the card key storage after the
// module's own clean-up ran gets a failure, not a crash.
#include "testsupport/CardKeyStorage.h"

#include "StorageTestSupport.h"

#include <testsupport/SoftHsm.h>
#include <testsupport/Spawn.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

class CardModuleHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SoftHsm::InitToken("module host");
        SoftHsm::MakeKeyPair("module host", "host key", "05");
    }
    static void TearDownTestSuite() { SoftHsm::Remove(); }

    void SetUp() override { ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(SoftHsm::kModule)); }

    // The host's exit status, or 128 + the signal that ended it.
    static int Host(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {QEL_CARD_MODULE_HOST, SoftHsm::kModule});
        const pid_t host = TestSupport::Spawn(arguments);
        int status = 0;
        if (host <= 0 || waitpid(host, &status, 0) != host)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

    storagetest::Sandbox sandbox;
};

TEST_F(CardModuleHostTest, TheHostsSessionOutlivesACardCspContextInBothOrders)
{
    for (const char* order : {"host-first", "csp-first"})
        EXPECT_EQ(Host({order}), 0) << order;
}

TEST_F(CardModuleHostTest, AnExitHandlerAfterTheModulesCleanUpGetsAFailure)
{
    EXPECT_EQ(Host({"late-call", SoftHsm::kPin}), 0);
}

} // namespace
