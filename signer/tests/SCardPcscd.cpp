// Readers and the wait for a card to come back over a private pcscd with
// vpcd readers: reader 1 holds the simulated card, reader 2 is empty. The
// card is taken out of reader 1 and put into reader 2 by the harness's
// helpers while the wait runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "signer/certificates/TSCard.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Reader(int n) { return Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00"; }

// One line of the harness's helpers in a shell of its own; its exit status.
int Harness(const std::string& line) {
    const std::string command = "bash -c 'source \"$CARDSIM_LIB\" && " + line + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SCardPcscd, ReadersAreListed) {
    TSCard card;
    std::vector<std::string> names;
    ASSERT_TRUE(card.GetReaderList(names));
    for (int n : {1, 2})
        EXPECT_NE(std::find(names.begin(), names.end(), Reader(n)), names.end()) << Reader(n);
    std::vector<TSCardReader> readers;
    ASSERT_TRUE(card.GetReaders(readers));
    bool anyPresent = false;
    ASSERT_TRUE(card.UpdateStatus(readers, anyPresent, 0));
    EXPECT_TRUE(anyPresent);
    for (const TSCardReader& reader : readers) {
        if (reader.name == Reader(1)) {
            EXPECT_NE(reader.cardPresent, 0u);
            EXPECT_EQ(reader.atr.size(), 36u);
        } else if (reader.name == Reader(2)) {
            EXPECT_EQ(reader.cardPresent, 0u);
        }
    }
}

TEST(SCardPcscd, CardOutThenIntoTheSecondReader) {
    TSCard card;
    int status = -1;
    int passes = 0;
    int statusWhileOut = -1;
    const TSCard::StopEvent stop = [&] {
        ++passes;
        if (passes == 2) {
            EXPECT_EQ(Harness("card_remove 1"), 0);
        }
        if (passes == 5) {
            statusWhileOut = status;
            EXPECT_EQ(Harness("card_insert 2 \"$CARDSIM_IMAGES/3.5-in-use.json\" && "
                              "echo $CARDSIM_PID_2 >\"$CARDSIM_WORKDIR/second.pid\""),
                      0);
        }
        // A wait that does not end fails here rather than at the harness's deadline.
        return passes > 100 ? TSCard::StopWait::Signalled : TSCard::StopWait::TimedOut;
    };
    EXPECT_TRUE(card.WaitForReInsert(Reader(1), stop, status));
    EXPECT_EQ(statusWhileOut, TSCard::kWaitCardOut);
    EXPECT_EQ(status, TSCard::kWaitCardBack);
    Harness("CARDSIM_PID_2=$(cat \"$CARDSIM_WORKDIR/second.pid\") card_remove 2");
}

TEST(SCardPcscd, NoReader) {
    TSCard card;
    std::vector<std::string> names;
    EXPECT_TRUE(card.GetReaderList(names));
    EXPECT_TRUE(names.empty());
    int status = -1;
    EXPECT_FALSE(card.WaitForReInsert("Cardsim Signer A 00 00", TSCard::StopEvent(), status));
    EXPECT_EQ(status, TSCard::kWaitNoReader);
}

} // namespace
