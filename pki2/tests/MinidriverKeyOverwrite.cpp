// A key the smart-card key storage provider makes with
// NCRYPT_OVERWRITE_KEY_FLAG over one of the same name on the simulated
// Starcos 3.7 card that the authority's minidriver serves: the new key takes
// the name, and a creation that fails on the way (the card pulled) leaves
// the old key its name.
#include "MinidriverCardSteps.h"
#include "MinidriverPinDialogs.h"

#include <platform/NCrypt.h>
#include <testsupport/CardKeyStorage.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace w = qelwin;

const char kName[] = "Replaced key";

std::wstring FullName()
{
    const std::string name = "\\\\.\\" + MinidriverTest::Reader() + "\\" + kName;
    return std::wstring(name.begin(), name.end());
}

// Runs a line of the harness's helpers; the card's process number is kept
// in the work folder from one line to the next.
int Harness(const std::string& line)
{
    const std::string command = "bash -c 'source \"$CARDSIM_LIB\"; "
                                "pid=$(cat \"$CARDSIM_WORKDIR/overwrite-card.pid\" 2>/dev/null); "
                                "CARDSIM_PID_1=${pid:-$CARDSIM_PID_1}; " +
                                line + " && echo $CARDSIM_PID_1 >\"$CARDSIM_WORKDIR/overwrite-card.pid\"'";
    return std::system(command.c_str());
}

// The card of the reader taken out and put back as it was saved (once its
// simulator has ended: a card the simulator took out already leaves the
// reader empty before), with the simulator's options given.
int PutBack(const std::string& options = std::string())
{
    return Harness("old=$CARDSIM_PID_1; card_remove 1; while kill -0 $old 2>/dev/null; do sleep 0.1; done; "
                   "card_insert 1 \"$CARDSIM_SAVE_1\" " +
                   options);
}

// The status of a key of the name made (with or without overwrite), the
// minidriver's PIN dialogs answered.
w::SECURITY_STATUS MakeKey(w::NCRYPT_PROV_HANDLE provider, w::DWORD flags)
{
    w::SECURITY_STATUS status = -1;
    MinidriverTest::WithPinDialogsAnswered([&] {
        w::NCRYPT_KEY_HANDLE key = 0;
        status = w::NCryptCreatePersistedKey(provider, &key, w::BCRYPT_RSA_ALGORITHM, FullName().c_str(), 0, flags);
        if (status == 0)
            status = w::NCryptFinalizeKey(key, 0);
        if (key != 0)
            w::NCryptFreeObject(key);
    });
    return status;
}

class CardKeyOverwrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(QEL_PKCS11_MODULE));
        ASSERT_EQ(w::NCryptOpenStorageProvider(&m_provider, L"Microsoft Smart Card Key Storage Provider", 0), 0);
    }
    void TearDown() override
    {
        w::NCryptFreeObject(m_provider);
        // The card as the next case expects it: without a fault.
        EXPECT_EQ(PutBack(), 0);
    }

    w::NCRYPT_PROV_HANDLE m_provider = 0;
};

// A host's context of the card lasts throughout (it keeps the minidriver's
// view of the card, container map and all, across the card's absence). The
// card is pulled as the minidriver begins to remove the old key (its first
// DELETE FILE): the creation fails, and once the card is back the old key
// still has its name. Then the replacement is made whole.
TEST_F(CardKeyOverwrite, TheOldKeyKeepsItsNameUntilTheNewOneExists)
{
    if (ContainerKeyModulus(u"Replaced key").empty()) {
        ASSERT_EQ(MakeKey(m_provider, 0), 0);
    }
    const std::vector<uint8_t> old = ContainerKeyModulus(u"Replaced key");
    ASSERT_FALSE(old.empty());
    {
        const std::shared_ptr<void> host = HoldCardContext();
        ASSERT_EQ(PutBack("--fault removeon=0CE4:1"), 0);
        EXPECT_NE(MakeKey(m_provider, w::NCRYPT_OVERWRITE_KEY_FLAG), 0);
        ASSERT_EQ(PutBack(), 0);
        EXPECT_EQ(ContainerKeyModulus(u"Replaced key"), old);
    }
    EXPECT_EQ(MakeKey(m_provider, w::NCRYPT_OVERWRITE_KEY_FLAG), 0);
    const std::vector<uint8_t> made = ContainerKeyModulus(u"Replaced key");
    EXPECT_FALSE(made.empty());
    EXPECT_NE(made, old);
}

// The minidriver removes the old key before it makes the new one in its
// place; on a card without free memory the new one then cannot be made.
// The map, which a host's context keeps meanwhile, does not go on naming
// the key that went: the name is free for a key made without overwrite.
TEST_F(CardKeyOverwrite, AReplacementThatFailsAfterTheOldKeyWentFreesTheName)
{
    if (ContainerKeyModulus(u"Replaced key").empty()) {
        ASSERT_EQ(MakeKey(m_provider, 0), 0);
    }
    ASSERT_FALSE(ContainerKeyModulus(u"Replaced key").empty());
    const std::shared_ptr<void> host = HoldCardContext();
    ASSERT_EQ(PutBack("--fault memory=1"), 0);
    EXPECT_NE(MakeKey(m_provider, w::NCRYPT_OVERWRITE_KEY_FLAG), 0);
    ASSERT_EQ(PutBack(), 0);
    EXPECT_TRUE(ContainerKeyModulus(u"Replaced key").empty());
    EXPECT_EQ(MakeKey(m_provider, 0), 0);
    EXPECT_FALSE(ContainerKeyModulus(u"Replaced key").empty());
}

} // namespace
