// Cards pulled in the middle of reading and of login, through pcsc-lite and a
// private pcscd (run by the cardsim harness with empty readers; this program
// puts a simulated card in for each case). A card goes either right after
// answering command N ("pulled") or when command N+1 arrives, whose answer
// is then lost ("remove"). Every operation from there on must report an
// error; none may report success with empty data.
//
// The vpcd driver does not take a new card on a slot whose card left on its
// own during a command, so every such case gets a slot of its own: each
// harness reader has two (" 00 00" on its port, " 00 01" on the next).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/ReaderCardPair.h"
#include "core/SecureMessagingKeys.h"
#include "core/StarcosCard.h"
#include "support/TestConfig.h"
#include "testsupport/Hex.h"
#include "testsupport/Spawn.h"

using namespace Tarnel::Core;

namespace {

const char* const kCardNumber = "12345678901234567890123456789012";

std::string Env(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

// Runs a program with arguments; its exit status, -1 when it did not run.
int Run(std::vector<std::string> args, pid_t* background = nullptr)
{
    TestSupport::SpawnActions actions;
    actions.Open(1, "/dev/null", O_WRONLY);
    const pid_t pid = TestSupport::Spawn(std::move(args), actions);
    if (pid < 0)
        return -1;
    if (background != nullptr) {
        *background = pid;
        return 0;
    }
    return TestSupport::WaitExitStatus(pid);
}

// The profiles of this test and their images.
struct Profile {
    int type;
    const char* image;
};

// A simulated card in slot `slot` (from 0: reader slot / 2 + 1 of the
// harness, its first or second slot) for the life of the object.
class InsertedCard {
public:
    InsertedCard(const Profile& profile, int slot, const std::string& fault)
        : m_reader(Env("CARDSIM_READER_" + std::to_string(slot / 2 + 1)) + (slot % 2 ? " 00 01" : " 00 00")),
          m_log(Env("CARDSIM_WORKDIR") + "/removal-" + std::to_string(slot) + ".log")
    {
        const std::string port = Env("CARDSIM_PORT_" + std::to_string(slot / 2 + 1));
        std::vector<std::string> args = {Env("CARDSIM_BIN") + "/cardsim",
                                         "--image",
                                         Env("CARDSIM_IMAGES") + "/" + profile.image,
                                         "--port",
                                         std::to_string(std::atoi(port.c_str()) + slot % 2),
                                         "--log",
                                         m_log};
        if (!fault.empty()) {
            args.push_back("--fault");
            args.push_back(fault);
        }
        EXPECT_EQ(Run(args, &m_pid), 0);
        EXPECT_EQ(Run({Env("CARDSIM_BIN") + "/cardsim-pcsc", "wait", m_reader, "present", "15000"}), 0)
            << "no card seen in " << m_reader;
    }
    ~InsertedCard()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        Run({Env("CARDSIM_BIN") + "/cardsim-pcsc", "wait", m_reader, "absent", "15000"});
    }
    const std::string& Reader() const { return m_reader; }
    // Commands the card has received so far.
    int Commands() const
    {
        std::ifstream in(m_log);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.rfind("C: ", 0) == 0;
        return count;
    }

private:
    std::string m_reader;
    std::string m_log;
    pid_t m_pid = -1;
};

struct Outcome {
    int32_t open = -1;
    bool infoRead = false;
    std::string cardNumber;
    int32_t login = -1;
};

// Opening and reading the card, then a login, on a new pair; `afterRead`
// receives the command count once the card information was read.
Outcome OpenReadLogin(const Profile& profile, const InsertedCard& card, int* afterOpen = nullptr,
                      int* afterRead = nullptr)
{
    Outcome outcome;
    ReaderCardPair pair;
    const std::string& name = card.Reader();
    if (pair.CreateReader(pair.DetectReaderType(name.c_str()), name.c_str()) != OK ||
        pair.CreateCard(static_cast<uint32_t>(profile.type)) != OK) {
        ADD_FAILURE() << "no pair for " << name;
        return outcome;
    }
    outcome.open = pair.OpenCard();
    if (afterOpen != nullptr)
        *afterOpen = card.Commands();
    if (CardInfo* info = pair.GetCardInfo(false)) {
        outcome.infoRead = true;
        outcome.cardNumber = info->cardNumber;
    }
    if (afterRead != nullptr)
        *afterRead = card.Commands();
    outcome.login = pair.Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0);
    pair.CloseCard();
    return outcome;
}

class PcscdCardRemoval : public ::testing::TestWithParam<Profile> {
protected:
    static void SetUpTestSuite()
    {
        testsupport::LoadCoreConfig("ConnectTimeout=10000");
        SecureMessagingKeys& keys = GetSecureMessagingKeys();
        keys.SetEsign35Keys(TestSupport::Hex(Env("CARDSIM_ESIGN_MAC_KEY")),
                            TestSupport::Hex(Env("CARDSIM_ESIGN_ENC_KEY")));
        keys.SetStarcos37Keys(TestSupport::Hex(Env("CARDSIM_37_MAC_KEY")), TestSupport::Hex(Env("CARDSIM_37_ENC_KEY")));
        keys.SetTerminalSerialNumber(TestSupport::Hex(Env("CARDSIM_SN_IFD")));
        StarcosCard::InstallCardFactory();
    }
};

} // namespace

TEST_P(PcscdCardRemoval, EveryOperationAfterTheCardLeftFails)
{
    const Profile& profile = GetParam();
    // A run without a fault tells where reading and login start.
    int afterOpen = 0;
    int afterRead = 0;
    int afterLogin = 0;
    int slot = 0;
    {
        InsertedCard card(profile, slot, "");
        const Outcome whole = OpenReadLogin(profile, card, &afterOpen, &afterRead);
        afterLogin = card.Commands();
        ASSERT_EQ(whole.open, OK);
        ASSERT_EQ(whole.cardNumber, kCardNumber);
        ASSERT_EQ(whole.login, OK);
    }
    ASSERT_LT(afterOpen, afterRead) << "the card information is read after opening";
    ASSERT_LT(afterRead, afterLogin);

    // The first commands of reading the card information and of the login.
    std::vector<int> cuts;
    for (int n = afterOpen + 1; n <= afterRead && n <= afterOpen + 2; ++n)
        cuts.push_back(n);
    for (int n = afterRead + 1; n < afterLogin && n <= afterRead + 2; ++n)
        cuts.push_back(n);

    for (const char* kind : {"pulled", "remove"}) {
        for (int n : cuts) {
            const std::string fault = std::string(kind) + "=" + std::to_string(n);
            SCOPED_TRACE(fault);
            InsertedCard card(profile, ++slot, fault);
            const Outcome outcome = OpenReadLogin(profile, card);
            EXPECT_NE(outcome.login, OK) << "a login on a card that left";
            if (n < afterRead) {
                EXPECT_TRUE(outcome.open != OK || !outcome.infoRead) << "reading a card that left";
            }
            if (outcome.infoRead) {
                EXPECT_EQ(outcome.cardNumber, kCardNumber) << "card information read as success must be whole";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, PcscdCardRemoval,
                         ::testing::Values(Profile{1, "3.0-in-use.json"}, Profile{4, "3.7-in-use.json"}),
                         [](const ::testing::TestParamInfo<Profile>& info) {
                             return info.param.type == 1 ? std::string("Starcos30") : std::string("Starcos37");
                         });
