// The card facade over the scripted module: choosing a reader without a
// card drops the card of the reader chosen before.
#include "FakeModuleFixture.h"

#include "workers/PKCS11Interface.h"

#include "cardmanager/CardManagerException.h"
#include "certmgr/Reader.h"
#include "common/QelException.h"

namespace {

class FacadeFakeTest : public FakeModuleFixture {};

TEST_F(FacadeFakeTest, AReaderWithoutACardLeavesNoCard)
{
    FakeScript* script = Script(QEL_FAKE_FULL);
    ASSERT_NE(nullptr, script);
    AddSlot(script, "Reader with card", CKR_OK, "card");
    AddSlot(script, "Reader without card", CKR_TOKEN_NOT_PRESENT);
    PKCS11Interface facade(nullptr, nullptr);
    facade.loadModule(Wide(QEL_FAKE_FULL));
    auto& readers = facade.GetReaders(true, false);
    ASSERT_EQ(2u, readers.size());
    const int withCard = readers[0]->IsCardPresent() ? 0 : 1;
    const int withoutCard = 1 - withCard;

    ASSERT_TRUE(facade.setReader(withCard));
    ASSERT_NE(nullptr, facade.getCard());
    const unsigned closedBefore = script->calls[FAKE_CLOSE_SESSION];
    ASSERT_TRUE(facade.setReader(withoutCard));
    EXPECT_EQ(readers[static_cast<size_t>(withoutCard)], facade.currentReader());
    // The other reader's session is closed, not kept for this reader.
    EXPECT_EQ(closedBefore + 1, script->calls[FAKE_CLOSE_SESSION]);
    EXPECT_EQ(nullptr, facade.getCard());
    EXPECT_THROW(facade.checkState(), CardManagerException);
    EXPECT_THROW(facade.setReader(2), qelstd::StdLibException);
    EXPECT_THROW(facade.setReader(-1), qelstd::StdLibException);
}

} // namespace
