// OvkOpenWinCardCertStore over in-process simulated readers: what the
// smart-card store refuses to open with comes back as the crypto library's
// status, and no handle is made.
#include <pennon/QelPennon.h>

#include <platform/IWinSCard.h>

#include <testsupport/OpenSslCli.h>
#include <testsupport/SimulatedReaders.h>

#include <cardsim/CardProfile.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace TestSupport;

namespace {

// Opens the card store against simulated readers that replace the system's smart-card interface.
// The readers are installed before the library starts and detached after it is finalized, so the
// library does not run without them and no pointer to the fixture's member remains. The test then
// goes from no reader, to an empty reader, to an unknown card.
class OvkCardStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QEL_PROGRAMDATA", (dir / "pd").c_str(), 1);
        Tarnel::Core::SetSCardInterface(&readers);
        ASSERT_EQ(OvkInitializeLibrary(nullptr), 0);
    }
    void TearDown() override
    {
        OvkFinalizeLibrary();
        Tarnel::Core::SetSCardInterface(nullptr);
    }

    TempDir dir;
    SimulatedReaders readers;
};

TEST_F(OvkCardStoreTest, RefusalsAreTheStoresCodes)
{
    CertStoreHandle* store = nullptr;
    EXPECT_EQ(OvkOpenWinCardCertStore(&store), (int32_t)0x8781007E) << "no reader";
    const size_t reader = readers.AddReader("Card Reader 00 00");
    EXPECT_EQ(OvkOpenWinCardCertStore(&store), (int32_t)0x8781007F) << "no card";
    CardSim::CardState state;
    // The card has a profile but an empty root directory, so it is present yet not recognized.
    state.profile = CardSim::CardProfile::ForType(2);
    state.mf = std::make_unique<CardSim::CardFile>();
    state.mf->kind = CardSim::FileKind::Df;
    readers.Insert(reader, std::move(state));
    EXPECT_EQ(OvkOpenWinCardCertStore(&store), (int32_t)0x87810064) << "a card the smart-card database does not know";
    // One check after the three refusals is enough, since the pointer started as null and is
    // shared by all of them.
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(OvkOpenWinCardCertStore(nullptr), OVK_NTE_INVALID_PARAMETER);
}

} // namespace
