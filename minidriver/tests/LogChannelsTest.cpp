// The log side of the minidriver: level mappings, the logger over the
// "Minidriver" channel with its trace scopes, the byte dump, and card
// scopes that give the pair's lock back when the card cannot be opened.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "CardScopes.h"
#include "HexDump.h"
#include "LoggerImplCoreLog.h"
#include "MinidriverException.h"
#include "MinidriverLog.h"
#include "testsupport/OpenSslCli.h"
#include "core/ReaderCardPair.h"

using namespace TarnelMinidriver;

TEST(MinidriverLogChannels, LevelMappings)
{
    // The index is the channel level. Levels 5 to 7 have no counterpart and give -1.
    const int qelLevels[] = {0, 2, 3, 4, 6, -1, -1, -1};
    for (int level = 0; level < 8; ++level)
        EXPECT_EQ(QelLogLevelOfChannelLevel(level), qelLevels[level]) << level;
    // The opposite direction, where several levels share a result: 1 and 2 give 1, 4 and 5 give 3,
    // and the out-of-range 7 gives 0. Channel levels 0 to 4 survive the round trip, for example 3
    // to 4 and back to 3.
    const int coreLevels[] = {0, 1, 1, 2, 3, 3, 4, 0};
    for (uint8_t level = 0; level < 8; ++level)
        EXPECT_EQ(LoggerImplCoreLog::CoreLevelOf(level), coreLevels[level]) << static_cast<int>(level);
}

TEST(MinidriverLogChannels, LoggerWritesTheChannelWithTraceScopes)
{
    TestSupport::TempDir dir;
    Tarnel::Core::CoreLogTarget target;
    target.SetName("Minidriver");
    target.SetFile((dir / "log").c_str());
    // Level 3 is the boundary under test: debug lines are written, trace lines are dropped.
    target.SetLevel(3);
    auto logger = std::make_shared<LoggerImplCoreLog>(&target);
    logger->Log(QelLog::LevelDebug, "dbg");
    logger->Log(QelLog::LevelTrace, "never");
    logger->Log(QelLog::LevelError, "err");
    try {
        // The scope must live inside the try block: its destructor then runs during unwinding,
        // before the handler, and can write the "via exception" form of the exit line.
        auto scope = logger->CreateFuncScope("file.cpp", 7, "TarnelMinidriver::Op", QelLog::LevelInfo);
        throw MinidriverException(108, 1, L"");
    } catch (const MinidriverException&) {
    }
    // The logger and its target are still alive here, so the lines must already have reached the
    // file without a close.
    std::ifstream in(dir / "log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The channel name is padded to 14 characters, and the level name below to 7.
    EXPECT_NE(text.find("| Minidriver     | "), std::string::npos);
    EXPECT_NE(text.find("Debug: dbg\n"), std::string::npos);
    EXPECT_EQ(text.find("never"), std::string::npos);
    EXPECT_NE(text.find("| Error   | Minidriver     | "), std::string::npos);
    EXPECT_NE(text.find("Enter function TarnelMinidriver::Op at file.cpp:7\n"), std::string::npos);
    EXPECT_NE(text.find("Exit function TarnelMinidriver::Op entered at file.cpp:7, via exception\n"),
              std::string::npos);
}

TEST(MinidriverLogChannels, HexDumpBreaksEvery16Bytes)
{
    std::vector<uint8_t> bytes(20);
    for (uint8_t i = 0; i < 20; ++i)
        bytes[i] = i;
    // The dump starts with a line break of its own; 20 bytes make one full line of 16 and a rest
    // of 4.
    EXPECT_EQ(HexDump(bytes), "\n000102030405060708090a0b0c0d0e0f\n10111213");
    // Null gives the marker even with a length of 4, and nothing is read.
    EXPECT_EQ(HexDump(nullptr, 4), "<null>");
    EXPECT_EQ(HexNumber(0x8010006B), "8010006B");
}

TEST(MinidriverCardScopes, AFailedOpenGivesTheLockBack)
{
    Tarnel::Core::ReaderCardPair pair;
    try {
        // The call throws before `scope` exists, so no destructor in this test can release the
        // lock; OpenCard has to undo its own locking.
        OpenScope scope = OpenCard(pair);
        ADD_FAILURE() << "a pair without a card opened";
    } catch (const MinidriverException& error) {
        // SCARD_E_NO_SMARTCARD.
        EXPECT_EQ(error.GetResult(), 0x8010000Cu);
    }
    EXPECT_EQ(pair.LockDepth(), 0u);
    {
        PairHolder holder(pair);
        EXPECT_EQ(pair.LockDepth(), 1u);
        // Moving hands the one lock over without taking a second, so the depth stays 1. Both
        // holders end with the block, but only the moved-to one releases, which leaves 0.
        PairHolder moved(std::move(holder));
        EXPECT_EQ(pair.LockDepth(), 1u);
    }
    EXPECT_EQ(pair.LockDepth(), 0u);
}
