/*
 * Runs the connection manager for an already open card handle against scripted PC/SC answers and
 * checks which calls it makes. A test sets the answers before it builds the manager, since the
 * constructor may already query the card, and then calls Connect. The result is either an error
 * code or a connection that holds the transaction until it is destroyed. Recorded calls are
 * strings with their arguments: "Reconnect 2 0" is protocol 2 with disposition 0, and "End 1" is
 * disposition 1. Tests that block a call release it afterwards and wait for the clean-up, which
 * happens after Connect has returned.
 */
#include <chrono>
#include <gtest/gtest.h>

#include "common/CoreExceptions.h"
#include "core/CardConnectionManager.h"
#include "core/SCardUtils.h"
#include "testsupport/SimulatedReaders.h"

using namespace Tarnel::Core;
using ScriptedWinSCard = TestSupport::SimulatedReaders;
using Clock = std::chrono::steady_clock;

namespace {

// Cut to 32 bits this would be 0x42, and the check of Handle() in the first test would fail.
constexpr SCARDHANDLE kCard = 0x1000000042ull; // does not fit 32 bits: handles keep their width
constexpr DWORD kT0T1 = qelwin::SCARD_PROTOCOL_T0 | qelwin::SCARD_PROTOCOL_T1;

LONG ErrorOf(const ConnectResult& r) { return std::holds_alternative<LONG>(r) ? std::get<LONG>(r) : 0; }

} // namespace

TEST(CardConnectionManager, ConnectBeginsOneTransactionAndResetsAtTheEnd)
{
    ScriptedWinSCard scard;
    // With this result the attribute query succeeds and the manager knows its protocol, T=1,
    // before Connect. Tests that leave it out start with protocol 0.
    scard.attribResult = 0;
    CardConnectionManagerExistingConnection manager(7, kCard, scard);
    EXPECT_EQ(manager.ReaderName(), "Scripted Reader 00 00");
    EXPECT_EQ(manager.ActiveProtocol(), qelwin::SCARD_PROTOCOL_T1);
    {
        // The result lives in this inner scope. Leaving it destroys the connection, which ends the
        // transaction, so "End" is counted as 0 inside and "End 1" as 1 after it.
        ConnectResult r = manager.Connect(2000, kT0T1);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CardConnection>>(r)) << std::hex << ErrorOf(r);
        auto& connection = std::get<std::unique_ptr<CardConnection>>(r);
        EXPECT_EQ(connection->Handle(), kCard);
        EXPECT_EQ(connection->Context(), 7u);
        EXPECT_EQ(*connection->ReaderName(), "Scripted Reader 00 00");
        EXPECT_EQ(scard.Count("End"), 0);
    }
    EXPECT_EQ(scard.Count("Begin"), 1);
    EXPECT_EQ(scard.Count("Status"), 1);
    EXPECT_EQ(scard.Count("End 1"), 1) << "the session ends with SCARD_RESET_CARD";
    EXPECT_EQ(scard.Count("FreeMemory"), 1) << "the reader-name buffer is released";
}

TEST(CardConnectionManager, TimeoutZeroWithAKnownProtocolMakesNoCall)
{
    ScriptedWinSCard scard;
    scard.attribResult = 0;
    CardConnectionManagerExistingConnection manager(7, kCard, scard);
    // Taken after construction, so that calls made by the constructor do not count against
    // Connect.
    const size_t before = scard.Calls().size();
    EXPECT_EQ(ErrorOf(manager.Connect(0, kT0T1)), qelwin::SCARD_E_TIMEOUT);
    EXPECT_EQ(scard.Calls().size(), before);
}

TEST(CardConnectionManager, UnknownProtocolIsLearnedByReconnectFirst)
{
    ScriptedWinSCard scard;
    // Differs from the T=1 that the attribute query reports in the other tests, so T=0 in the
    // connection can only come from the reconnect.
    scard.reconnectProtocol = qelwin::SCARD_PROTOCOL_T0;
    CardConnectionManagerExistingConnection manager(7, kCard, scard);
    EXPECT_EQ(manager.ActiveProtocol(), 0u);
    ConnectResult r = manager.Connect(2000, kT0T1);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CardConnection>>(r));
    EXPECT_EQ(std::get<std::unique_ptr<CardConnection>>(r)->Protocol(), qelwin::SCARD_PROTOCOL_T0);
    const auto calls = scard.Calls();
    // The 3 is T=0 (1) combined with T=1 (2), the whole mask given to Connect, because no single
    // protocol is known yet.
    auto reconnect = std::find(calls.begin(), calls.end(), "Reconnect 3 0");
    auto begin = std::find(calls.begin(), calls.end(), "Begin");
    EXPECT_TRUE(reconnect != calls.end() && reconnect < begin) << "reconnect with the preferred protocols, leave card";
}

TEST(CardConnectionManager, ResetAnsweredTwiceThenSuccessWithinOneDeadline)
{
    ScriptedWinSCard scard;
    scard.attribResult = 0;
    // The answers are used in order, one for each Begin. Two resets lead to two reconnects, and
    // the third Begin succeeds, which gives the counts of 2 and 3 below.
    scard.beginResults = {qelwin::SCARD_W_RESET_CARD, qelwin::SCARD_W_RESET_CARD, 0};
    CardConnectionManagerExistingConnection manager(7, kCard, scard);
    ConnectResult r = manager.Connect(2000, kT0T1);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CardConnection>>(r));
    EXPECT_EQ(scard.Count("Reconnect 2 0"), 2) << "reconnect with the active protocol and SCARD_LEAVE_CARD";
    EXPECT_EQ(scard.Count("Begin"), 3);
}

TEST(CardConnectionManager, FailuresAreReportedAndTransactionsEnded)
{
    // An empty queue means that the call succeeds. leaveEnds is 1 where Begin succeeded before the
    // failure, because that transaction must be closed, and 0 where Begin itself failed. In the
    // third row Begin succeeds, Status reports a reset and Reconnect fails: the caller gets the
    // error of the reconnect, not the reset, and one "End 0" is recorded.
    struct Case {
        const char* name;
        std::deque<LONG> begin, status, reconnect;
        LONG expected;
        int leaveEnds;
    };
    const Case cases[] = {
        {"begin fails", {qelwin::SCARD_E_NO_SMARTCARD}, {}, {}, qelwin::SCARD_E_NO_SMARTCARD, 0},
        {"status fails", {}, {qelwin::SCARD_W_REMOVED_CARD}, {}, qelwin::SCARD_W_REMOVED_CARD, 1},
        {"reconnect after status reset fails", {}, {qelwin::SCARD_W_RESET_CARD}, {qelwin::SCARD_E_NO_SMARTCARD},
         qelwin::SCARD_E_NO_SMARTCARD, 1},
        {"reconnect after begin reset fails", {qelwin::SCARD_W_RESET_CARD}, {}, {qelwin::SCARD_F_COMM_ERROR},
         qelwin::SCARD_F_COMM_ERROR, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new simulation for each row, so counts start at 0 and no unused answer carries over.
        ScriptedWinSCard scard;
        scard.attribResult = 0;
        scard.beginResults = tc.begin;
        scard.statusResults = tc.status;
        scard.reconnectResults = tc.reconnect;
        CardConnectionManagerExistingConnection manager(7, kCard, scard);
        EXPECT_EQ(ErrorOf(manager.Connect(2000, kT0T1)), tc.expected);
        EXPECT_EQ(scard.Count("End 0"), tc.leaveEnds);
    }
}

TEST(CardConnectionManager, LateTransactionIsEndedAtOnce)
{
    ScriptedWinSCard scard;
    scard.attribResult = 0;
    scard.Block();
    CardConnectionManagerExistingConnection manager(7, kCard, scard);
    const auto start = Clock::now();
    EXPECT_EQ(ErrorOf(manager.Connect(300, kT0T1)), qelwin::SCARD_E_TIMEOUT);
    const auto elapsed = Clock::now() - start;
    // An earlier return would mean that the manager gave up before its deadline. The 10 ms below
    // the time-out of 300 ms leave room for timer rounding.
    EXPECT_GE(elapsed, std::chrono::milliseconds(290));
    EXPECT_LT(elapsed, std::chrono::seconds(10)); // the blocked call would never return
    scard.Unblock();
    // The late transaction begins on another thread after Connect has returned, so the end is
    // waited for and not counted at once.
    EXPECT_TRUE(scard.WaitFor("End 0", 1)) << "the transaction that began late is ended with SCARD_LEAVE_CARD";
}

TEST(CardConnectionManager, ReconnectAfterResetHonoursTheDeadline)
{
    ScriptedWinSCard scard;
    scard.attribResult = 0;
    // Begin succeeds and Status reports a reset, so the manager is inside a transaction when it
    // enters the blocked reconnect.
    scard.statusResults = {qelwin::SCARD_W_RESET_CARD};
    scard.BlockReconnect(true);
    CardConnectionManagerExistingConnection manager(7, kCard, scard);
    const auto start = Clock::now();
    EXPECT_EQ(ErrorOf(manager.Connect(300, kT0T1)), qelwin::SCARD_E_TIMEOUT);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)); // the blocked call would never return
    // The transaction cannot be ended while the reconnect still hangs, so it is released before
    // the wait.
    scard.BlockReconnect(false);
    EXPECT_TRUE(scard.WaitFor("End 0", 1)) << "the transaction is ended once the reconnect returns";
}

TEST(CardConnectionManager, ConnectionReconnectResetsTheCardWithinTheTimeout)
{
    ScriptedWinSCard scard;
    scard.attribResult = 0;
    CardConnectionManagerExistingConnection manager(7, kCard, scard);
    ConnectResult r = manager.Connect(300, kT0T1);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CardConnection>>(r));
    auto& connection = std::get<std::unique_ptr<CardConnection>>(r);
    EXPECT_EQ(connection->Reconnect(), 0);
    // Disposition 1 resets the card, unlike the "2 0" that Connect uses to recover from a reset
    // that has already happened.
    EXPECT_EQ(scard.Count("Reconnect 2 1"), 1) << "SCARD_RESET_CARD with the active protocol";
    scard.BlockReconnect(true);
    // Reconnect() takes no time-out argument, yet it must come back with an error while the call
    // below it hangs.
    EXPECT_EQ(connection->Reconnect(), qelwin::SCARD_E_TIMEOUT);
    // The abandoned call has begun (the readers outlive it from then on).
    EXPECT_TRUE(scard.WaitFor("Reconnect 2 1", 2));
    scard.BlockReconnect(false);
}

namespace {

// Answers every attribute query with one result.
class AttributeResult : public ScriptedWinSCard {
public:
    explicit AttributeResult(LONG rv) : m_rv(rv) {}
    // The same error is given whichever attribute is asked for, so falling back to a second name
    // attribute cannot succeed. The buffer and its length are left untouched.
    LONG SCardGetAttrib(SCARDHANDLE, DWORD, BYTE*, DWORD*) override { return m_rv; }

private:
    LONG m_rv;
};

} // namespace

TEST(SCardUtils, ReaderNameFallsBackAndFailsCleanly)
{
    ScriptedWinSCard friendlyOnly;
    EXPECT_EQ(SCardUtils::GetReaderName(friendlyOnly, 1, kCard), "Scripted Reader 00 00");
    EXPECT_EQ(friendlyOnly.Count("FreeMemory"), 1) << "the PC/SC buffer is released";

    // A reader that does not support the attribute gives an empty name, while a bad handle is an
    // error and throws. ReaderNameOrEmpty turns that exception into an empty name as well.
    AttributeResult neither(qelwin::SCARD_E_UNSUPPORTED_FEATURE);
    EXPECT_EQ(SCardUtils::GetReaderName(neither, 1, kCard), "");

    AttributeResult unknownHandle(qelwin::SCARD_E_INVALID_HANDLE);
    EXPECT_THROW(SCardUtils::GetReaderName(unknownHandle, 1, kCard), SCardUtils::ScardFail);
    EXPECT_EQ(ReaderNameOrEmpty(unknownHandle, 1, kCard), "");
}
