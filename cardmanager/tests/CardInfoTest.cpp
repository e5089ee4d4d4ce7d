// The card information object: PIN and PUK states from the token flags of
// the certificate manager's scripted module (with the Gemalto card
// properties giving the free key containers) and of a softhsm2 token, the
// memory count as it is kept, and a refresh without a card.
#include "AuditLogText.h"
#include "QmlShell.h"

#include "model/CAuditLog.h"
#include "model/CCardInfo.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"

#include "certmgr/Reader.h"
#include "testsupport/SoftHsm.h"

#include <QSignalSpy>

#undef slots
#include "FakeModuleFixture.h"

#include <atomic>
#include <limits>
#include <memory>

namespace {

// Serves as a member rather than a base, because the tests here already derive from another
// fixture. The using lines make the helpers callable from outside.
class FakeModule : public FakeModuleFixture {
public:
    using FakeModuleFixture::AddSlot;
    using FakeModuleFixture::Script;
    // A gtest fixture is abstract until it has a body; this empty one lets the class be created as
    // a plain object.
    void TestBody() override {}
    // Makes the teardown callable between cases. It runs once more from the test's own TearDown,
    // so it has to bear being called again when nothing is left.
    void Release() { TearDown(); }
};

class CardInfoTest : public QmlShellFixture {
protected:
    void TearDown() override
    {
        // The card information holds a bare pointer to the facade, and the facade has the scripted
        // module loaded, so they go in this order, before the script itself is released.
        info_.reset();
        facade_.reset();
        fake_.Release();
        QmlShellFixture::TearDown();
    }

    // Loads the module and selects the first reader with a token of the given label; an empty
    // label takes the first token present. Names are widened byte by byte, which holds for ASCII
    // only. A failed ASSERT leaves just this helper, not the test that called it.
    void Open(const std::string& module, const std::string& label = std::string())
    {
        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        facade_->loadModule(std::wstring(module.begin(), module.end()));
        auto& readers = facade_->GetReaders(true, true);
        for (size_t i = 0; i < readers.size(); ++i) {
            if (readers[i]->GetSlotInfo().IsTokenPresent() &&
                (label.empty() || readers[i]->GetTokenInfo().label == std::wstring(label.begin(), label.end()))) {
                ASSERT_TRUE(facade_->setReader(static_cast<int>(i)));
                break;
            }
        }
        // The loop reports nothing when no reader fits, so this is the check left to notice it.
        ASSERT_NE(nullptr, facade_->getCard());
        info_ = std::make_unique<CCardInfo>();
        info_->setFacade(facade_.get());
    }

    // Runs a refresh and waits for its values.
    void Update()
    {
        // The spy is new for each refresh and exists before the request, so the count starts at 0
        // and the signal can't slip by before anyone listens.
        QSignalSpy read(info_.get(), &CCardInfo::statusRead);
        info_->updateStatus();
        ASSERT_TRUE(WaitFor([&] { return read.count() == 1; }));
    }

    FakeModule fake_;
    std::unique_ptr<PKCS11Interface> facade_;
    std::unique_ptr<CCardInfo> info_;
};

TEST_F(CardInfoTest, TokenFlagsGiveTheStatesAndGemaltoPropertiesTheContainers)
{
    // Flags to add to the token's and to take away from them, then the texts expected. Where
    // several PIN flags are set the graver one decides: final try together with count low reads as
    // "PIN final try remaining", and locked as "PIN is blocked".
    struct Case {
        CK_FLAGS extra;
        CK_FLAGS cleared;
        const char* pin;
        const char* puk;
        bool pinBlocked;
    } cases[] = {
        {CKF_USER_PIN_INITIALIZED, 0, "PIN OK", "PUK OK", false},
        {CKF_USER_PIN_INITIALIZED | CKF_USER_PIN_COUNT_LOW, 0, "Incorrect PIN entered (at least once)", "PUK OK", false},
        {CKF_USER_PIN_INITIALIZED | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_COUNT_LOW | CKF_SO_PIN_LOCKED, 0,
         "PIN final try remaining", "PUK is blocked", false},
        {CKF_USER_PIN_INITIALIZED | CKF_USER_PIN_LOCKED | CKF_SO_PIN_FINAL_TRY, 0, "PIN is blocked",
         "PUK final try remaining", true},
        {CKF_SO_PIN_COUNT_LOW, CKF_TOKEN_INITIALIZED, "PIN has not been initialised yet",
         "Incorrect PUK entered (at least once)", false},
        {0, CKF_TOKEN_INITIALIZED, "PIN has not been initialised yet", "PUK has not been initialised yet", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        // The script is filled before Open, since Open loads the module and goes through its
        // slots.
        FakeScript* script = fake_.Script(QEL_FAKE_CARDPROP);
        std::strcpy(script->manufacturer, "Gemalto");
        FakeModule::AddSlot(script, "Fake Reader 0", CKR_OK, "card");
        script->slots[0].extraTokenFlags = c.extra;
        script->slots[0].clearedTokenFlags = c.cleared;
        Open(QEL_FAKE_CARDPROP);
        // Before the first refresh every secret is unknown.
        EXPECT_EQ(QStringLiteral("PIN status unknown"), info_->PINStatus());
        EXPECT_EQ(QStringLiteral("PUK status unknown"), info_->PUKStatus());
        EXPECT_EQ(QStringLiteral("PIN status unknown"), info_->userPINStatus());
        Update();
        EXPECT_EQ(QString::fromLatin1(c.pin), info_->PINStatus());
        EXPECT_EQ(QString::fromLatin1(c.puk), info_->PUKStatus());
        EXPECT_EQ(c.pinBlocked, info_->PINBlocked());
        EXPECT_EQ(QStringLiteral("<i>protected repository is not supported on this smart card</i>"),
                  info_->userPINStatus());
        // Bytes 5 to 8 of the properties' free space, little-endian; the
        // token's free memory (0) stays.
        EXPECT_EQ(QString::number(0x08070605), info_->freeContainers());
        EXPECT_EQ(QStringLiteral("0 B"), info_->freeCapacity());
        // Everything is let go inside the loop so that the next case loads the module with its own
        // flags. The order is that of TearDown.
        info_.reset();
        facade_.reset();
        fake_.Release();
    }
}

TEST_F(CardInfoTest, SoftHsmTokenReadsOkWithoutRepositoryOrCapacity)
{
    SoftHsm::InitToken("cardinfo");
    Open(SoftHsm::kModule, "cardinfo");
    // Set up before the first refresh, so the step from unknown to "PIN OK" is the one change
    // counted below.
    QSignalSpy pinChanged(info_.get(), &CCardInfo::PINStatusChanged);
    Update();
    EXPECT_EQ(QStringLiteral("PIN OK"), info_->PINStatus());
    EXPECT_EQ(QStringLiteral("PUK OK"), info_->PUKStatus());
    EXPECT_EQ(QStringLiteral("<i>protected repository is not supported on this smart card</i>"),
              info_->userPINStatus());
    // The scripted token's true zero reads "0 B" in the test above; a count the token doesn't give
    // must stay apart from it.
    EXPECT_EQ(QStringLiteral("<i>information is not available</i>"), info_->freeCapacity());
    EXPECT_EQ(QStringLiteral("<i>information is not available</i>"), info_->freeContainers());
    EXPECT_TRUE(info_->PINInitialized());
    EXPECT_FALSE(info_->hasSecureFileStorage());
    EXPECT_EQ(1, pinChanged.count());
    // The same states again: no change signal.
    Update();
    EXPECT_EQ(1, pinChanged.count());
    // Not the maker's card: no audit log.
    CAuditLog log(facade_.get());
    EXPECT_EQ(QStringLiteral("ERROR: Failed to get the audit log\n"), ReadAuditLog(log));
}

TEST_F(CardInfoTest, WithoutACardNothingIsReadOrSignalled)
{
    // No module is loaded and no reader is set, so the facade has no card to offer.
    facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
    info_ = std::make_unique<CCardInfo>();
    info_->setFacade(facade_.get());
    QSignalSpy read(info_.get(), &CCardInfo::statusRead);
    QSignalSpy pin(info_.get(), &CCardInfo::PINStatusChanged);
    QSignalSpy capacity(info_.get(), &CCardInfo::freeCapacityChanged);
    info_->updateStatus();
    // A second request queued behind the first has been answered when the
    // first would have been.
    info_->checkFreeCapacity();
    // Set on the worker's thread and read on this one, hence atomic.
    std::atomic<bool> passed{false};
    // Calls queued for one thread run in the order they were posted, so once this one has run the
    // worker is past the requests before it.
    QMetaObject::invokeMethod(info_->worker(), [&passed] { passed = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([&passed] { return passed.load(); }));
    // Signals from the worker arrive here through this thread's queue. Without this pass the zero
    // counts could merely mean not delivered yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(0, read.count());
    EXPECT_EQ(0, pin.count());
    EXPECT_EQ(0, capacity.count());
    EXPECT_EQ(QStringLiteral("PIN status unknown"), info_->PINStatus());
}

TEST(CardInfoMemoryTest, MemoryCountsNeverWrapNegative)
{
    // Plain narrowing to 32 bits would turn 0x80000000 negative and 0x100000000 into 0; both are
    // held at the maximum instead. The "unavailable" mark is itself the largest unsigned long, so
    // it has to be told apart before the limit applies, or it would come out as the maximum and
    // not as -1.
    struct {
        unsigned long value;
        int32_t kept;
    } cases[] = {
        {CK_UNAVAILABLE_INFORMATION, -1},
        {32768, 32768},
        {0x7FFFFFFFul, std::numeric_limits<int32_t>::max()},
        {0x80000000ul, std::numeric_limits<int32_t>::max()},
        {0xFFFFFFFFul, std::numeric_limits<int32_t>::max()},
        {0x100000000ul, std::numeric_limits<int32_t>::max()},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kept, CCardInfo::clampMemory(c.value)) << c.value;
}

} // namespace
