// Connections by reader name while another program holds the card
// exclusively, and a connect call that does not return, on simulated
// readers in the test's own process.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "core/CardConnectionManagerByReaderName.h"
#include "core/CoreLog.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SimulatedReaders.h"

using namespace Tarnel::Core;

namespace {

constexpr DWORD kT0T1 = qelwin::SCARD_PROTOCOL_T0 | qelwin::SCARD_PROTOCOL_T1;
const char* const kReader = "Held Reader 00 00";

// A result that holds a connection gives 0, so comparing it with an SCARD error code fails the
// check instead of throwing std::bad_variant_access.
LONG ErrorOf(const ConnectResult& r) { return std::holds_alternative<LONG>(r) ? std::get<LONG>(r) : 0; }

// A reader with a card and the core log in a file of the test's own.
class HeldCard : public ::testing::Test {
protected:
    // The card holds nothing but a master file, which is enough because these tests connect and
    // never read.
    void SetUp() override
    {
        reader_ = readers_.AddReader(kReader);
        CardSim::CardState blank;
        blank.mf = std::make_unique<CardSim::CardFile>();
        blank.mf->kind = CardSim::FileKind::Df;
        readers_.Insert(reader_, std::move(blank));
        CoreLogTarget& target = GetCoreLogTarget();
        target.SetFile(log_.c_str());
        target.SetLevel(3);
    }
    // The log target is not owned by the fixture and stays in use after it, so its level goes back
    // to 0 before the temporary folder is destroyed.
    void TearDown() override { GetCoreLogTarget().SetLevel(0); }

    // Reads the whole file anew, so text logged by earlier rows of the same test is still in it.
    std::string Log() const
    {
        const auto bytes = TestSupport::ReadFileBytes(log_);
        return std::string(bytes.begin(), bytes.end());
    }

    TestSupport::SimulatedReaders readers_;
    size_t reader_ = 0;
    // Must stay above log_, whose initializer uses it: members are initialized in the order of
    // their declaration.
    TestSupport::TempDir dir_;
    std::string log_ = dir_ / "core.log";
};

} // namespace

TEST_F(HeldCard, ConnectWaitsUntilTheOtherProgramLetsGo)
{
    readers_.HoldExclusively(reader_, true);
    CardConnectionManagerByReaderName manager(kReader, readers_);
    // The future is declared after the manager and so destroyed first. Its destructor waits for
    // the thread, which keeps the captured manager alive until Connect has returned.
    auto pending = std::async(std::launch::async, [&] { return manager.Connect(5000, kT0T1); });
    // Refused once; the second try comes only after the hold ends.
    ASSERT_TRUE(readers_.WaitFor("Connect", 1));
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "gave up while the card was held";
    // A count of one after 200 ms of waiting shows that the manager does not retry in a loop while
    // the hold lasts.
    EXPECT_EQ(readers_.Count("Connect"), 1);
    readers_.HoldExclusively(reader_, false);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ConnectResult r = pending.get();
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CardConnection>>(r)) << std::hex << ErrorOf(r);
    EXPECT_EQ(readers_.Count("Connect"), 2);
    EXPECT_EQ(readers_.Count("Begin"), 1);
}

TEST_F(HeldCard, AHoldOrARemovalEndsTheWait)
{
    struct Row {
        const char* name;
        bool removeCard;
        LONG expected;
        const char* line;
    } rows[] = {
        {"held beyond the time-out", false, qelwin::SCARD_E_TIMEOUT, "Connect timeout elapsed (400 ms)"},
        {"card pulled while held", true, qelwin::SCARD_E_SHARING_VIOLATION, "Card not present or mute"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row that pulled the card leaves the reader empty, so the card is put back and the rows
        // do not depend on their order.
        if (readers_.CardIn(reader_) == nullptr) {
            CardSim::CardState blank;
            blank.mf = std::make_unique<CardSim::CardFile>();
            blank.mf->kind = CardSim::FileKind::Df;
            readers_.Insert(reader_, std::move(blank));
        }
        readers_.HoldExclusively(reader_, true);
        CardConnectionManagerByReaderName manager(kReader, readers_);
        // The count runs on across rows, so the wait below is for one more connect than before
        // this call.
        const int connects = readers_.Count("Connect");
        auto pending = std::async(std::launch::async, [&] { return manager.Connect(400, kT0T1); });
        ASSERT_TRUE(readers_.WaitFor("Connect", connects + 1));
        // The card goes after the first attempt was counted. The row therefore expects the error
        // of a held card and not a time-out.
        if (row.removeCard)
            readers_.Remove(reader_);
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(ErrorOf(pending.get()), row.expected);
        EXPECT_NE(Log().find(row.line), std::string::npos) << Log();
        readers_.HoldExclusively(reader_, false);
    }
}

TEST_F(HeldCard, AConnectThatDoesNotReturnIsBoundedByTheDeadline)
{
    readers_.BlockConnect(true);
    CardConnectionManagerByReaderName manager(kReader, readers_);
    auto pending = std::async(std::launch::async, [&] { return manager.Connect(300, kT0T1); });
    // Kept in a variable because a failed assertion here would leave the test with the connect
    // still blocked, and the destructor of the future would then wait for it.
    const bool returned = pending.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The connection made after the caller gave up is not kept.
    readers_.BlockConnect(false);
    ASSERT_TRUE(returned) << "the call waited for the blocked connect";
    EXPECT_EQ(ErrorOf(pending.get()), qelwin::SCARD_E_TIMEOUT);
    EXPECT_TRUE(readers_.WaitFor("Disconnect", 1));
    EXPECT_EQ(readers_.Count("Begin"), 0);
}
