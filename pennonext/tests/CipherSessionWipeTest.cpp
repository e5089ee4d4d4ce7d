// A closed cipher session leaves its key and IV in no freed memory: a
// program of its own, as the watch replaces the global operator delete.
#include "CipherSessionStore.h"

#include <testsupport/FreedMemoryWatch.h>

#include <gtest/gtest.h>

using namespace QelPennonExt;

TEST(CipherSessionWipeTest, ClosedSessionsKeyAndIvAreWiped)
{
    CipherSessionStore& store = CipherSessionStore::Instance();
    CipherSession session;
    session.id = NewSessionId();
    session.secretKey = "S2V5IG9mIGEgY2lwaGVyIHNlc3Npb24gKDMyIGJ5dGVzKQ==";
    session.iv = "SVYgb2YgdGhlIHNlc3Npb24gMTY=";
    ASSERT_TRUE(store.Add(session));
    const std::vector<std::vector<uint8_t>> forms = {TestSupport::FreedMemoryWatch::Bytes(session.secretKey),
                                                     TestSupport::FreedMemoryWatch::Bytes(session.iv)};
    TestSupport::FreedMemoryWatch watch(forms);
    CipherSession* stored = store.Find(session.id.c_str());
    ASSERT_NE(stored, nullptr);
    store.Close(*stored);
    store.Close(session);
    EXPECT_EQ(store.Find(session.id.c_str()), nullptr);
    EXPECT_TRUE(session.secretKey.empty());
    EXPECT_EQ(watch.LeftBehind(), 0);
}
