// The card-core object is asked for only on a module that is our own: our
// identity texts and the vendor entry point, both.
#include "FakeModuleFixture.h"

#include "certmgr/Exceptions.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/Card.h"
#include "certmgr/Object.h"
#include "certmgr/ext/InitMgrcExt.h"
#include "certmgr/extensions/CertReqStorage.h"
#include "certmgr/extensions/ContainerUtils.h"
#include "certmgr/extensions/PINUtils.h"
#include "certmgr/extensions/ReaderInfo.h"
#include "certmgr/extensions/starcos/AuditLog.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "certmgr/extensions/starcos/CoreObjectAttribute.h"
#include "certmgr/extensions/starcos/SecureFileStorage.h"
#include "certmgr/extensions/starcos/TarnelAuthenticator.h"
#include "certmgr/extensions/starcos/TarnelBase.h"
#include "certmgr/extensions/starcos/WindowsCertificateStore.h"
#include "certmgr/extensions/starcos/WinlogonCertSetter.h"
#include "core/ReaderCardPair.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace QelCertMgrc;
using Extensions::Starcos::TarnelBase;

class TarnelBaseTest : public FakeModuleFixture {};

TEST_F(TarnelBaseTest, OnlyOurOwnModuleIsAskedForThePair)
{
    // The first row meets both conditions. Each of the others lacks one: the second our texts, the
    // third the vendor entry points, the fourth this one entry point among others.
    const struct {
        const char* module;
        bool ourTexts;
        bool bound;
    } cases[] = {
        {QEL_FAKE_PAIR, true, true},
        {QEL_FAKE_PAIR, false, false},    // another maker with an entry point of that name
        {QEL_FAKE_NOVENDOR, true, false}, // our texts copied, no vendor entry points
        {QEL_FAKE_FULL, true, false},     // vendor entry points, but not this one
    };
    for (const auto& c : cases) {
        FakeScript* script = Script(c.module);
        if (c.ourTexts)
            MakeTarnel(script);
        AddSlot(script, "R", CKR_OK, "Token");
        {
            // The module lives in a block of its own, so that it is destroyed before TearDown is
            // called for the row.
            PKCS11Module module(Wide(c.module));
            module.Initialize();
            Reader* reader = module.GetReaders(true, false).at(0);
            TarnelBase* base = reader->GetOrCreateExtension<TarnelBase>();
            EXPECT_EQ(base != nullptr, c.bound) << c.module << " " << c.ourTexts;
            // Whether the extension exists is decided without a call for the pair, so the count
            // stays at zero even in the row where it is bound.
            EXPECT_EQ(script->calls[FAKE_GET_READER_CARD_PAIR], 0u);
        }
        // Called by hand so that the next row starts from a fresh script. googletest calls it once
        // more after the test, so it has to bear being run repeatedly.
        TearDown();
    }
}

TEST_F(TarnelBaseTest, ThePairIsHeldLockedAndFailuresAreMapped)
{
    FakeScript* script = Script(QEL_FAKE_PAIR);
    MakeTarnel(script);
    AddSlot(script, "R", CKR_OK, "Token");
    PKCS11Module module(Wide(QEL_FAKE_PAIR));
    module.Initialize();
    TarnelBase* base = module.GetReaders(true, false).at(0)->GetOrCreateExtension<TarnelBase>();
    ASSERT_NE(base, nullptr);

    Tarnel::Core::ReaderCardPair pair;
    script->readerCardPair = &pair;
    // Depth 1 stands for the lock the caller receives together with the pair. The holder has to
    // take over this lock and not add one: a depth of 2 below would mean a second lock, and 1
    // after the block a lock never released.
    pair.Lock(); // as the module hands it out
    {
        auto held = base->GetReaderCardPair();
        EXPECT_EQ(held.get(), &pair);
        EXPECT_EQ(pair.LockDepth(), 1u);
    }
    EXPECT_EQ(pair.LockDepth(), 0u) << "released once by the holder";

    // Without a pair to hand out, the caller gets an exception and not a holder of null, so code
    // that uses the holder need not test it.
    script->readerCardPair = nullptr;
    try {
        base->GetReaderCardPair();
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_GetReaderCardPair");
    }
    // The forced result comes back as a CardError, a different class from the InternalError above,
    // so callers can tell a missing token from an unexpected answer.
    script->forced[FAKE_GET_READER_CARD_PAIR] = CKR_TOKEN_NOT_PRESENT;
    EXPECT_THROW(base->GetReaderCardPair(), Exceptions::CardError);
}

// Every extension of the card core stands on the pair: a module that only
// copies our identity texts, or lacks the entry point, gets none of them,
// and is never asked for a pair.
TEST_F(TarnelBaseTest, AForeignModuleGetsNoCardCoreExtension)
{
    InitMgrcExt();
    const struct {
        const char* module;
        bool ourTexts;
    } cases[] = {{QEL_FAKE_NOVENDOR, true}, {QEL_FAKE_FULL, true}, {QEL_FAKE_PAIR, false}};
    for (const auto& c : cases) {
        FakeScript* script = Script(c.module);
        if (c.ourTexts)
            MakeTarnel(script);
        AddSlot(script, "R", CKR_OK, "Token");
        {
            PKCS11Module module(Wide(c.module));
            module.Initialize();
            Reader* reader = module.GetReaders(true, false).at(0);
            EXPECT_EQ(reader->GetExtension<Extensions::PINUtils>(), nullptr) << c.module;
            EXPECT_EQ(reader->GetExtension<Extensions::ReaderInfo>(), nullptr) << c.module;
            // Declared after the module in the same block, the card is destroyed before the module
            // whose reader it uses.
            Card card(reader);
            using namespace Extensions::Starcos;
            EXPECT_EQ(card.GetExtension<Extensions::ContainerUtils>(), nullptr) << c.module;
            EXPECT_EQ(card.GetExtension<Extensions::CertReqStorage>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<TarnelAuthenticator>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<CardInfo>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<SecureFileStorage>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<AuditLog>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<WindowsCertificateStore>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<WinlogonCertSetter>(), nullptr) << c.module;
            // Checked after the last request, so it covers the reader's and the card's extensions
            // together.
            EXPECT_EQ(script->calls[FAKE_GET_READER_CARD_PAIR], 0u) << c.module;
        }
        TearDown();
    }
}

// The card-core object behind a token object is the address our module puts
// in its vendor attribute: a value of a whole pointer's size that is not
// null. Anything else is refused before it could be used as one.
TEST_F(TarnelBaseTest, ACoreObjectValueThatIsNoAddressIsRefused)
{
    // The top bit puts the type in the range PKCS#11 leaves to vendors, as it does for the object
    // class below.
    constexpr CK_ATTRIBUTE_TYPE kCoreObject = 0x80000100UL;
    // On a 64-bit build the rows give 4 bytes where 8 are needed, 8 bytes that are all zero, and 8
    // good bytes whose stated length is 4 too long. Each row breaks one condition and keeps the
    // others.
    const struct {
        const char* what;
        CK_ULONG length;
        unsigned char byte;
        CK_ULONG lieExtra;
    } cases[] = {
        {"a 4-byte value", 4, 0x41, 0},
        {"a null address", sizeof(void*), 0x00, 0},
        {"a length beyond the value", sizeof(void*), 0x41, 4},
    };
    for (const auto& c : cases) {
        FakeScript* script = Script(QEL_FAKE_PAIR);
        MakeTarnel(script);
        AddSlot(script, "R", CKR_OK, "Token");
        // The object is appended by raising the script's count, so it has to be filled in before
        // the module below searches for it.
        FakeObject& object = script->objects[script->objectCount++];
        object.attributes[0].type = CKA_CLASS;
        object.attributes[0].length = sizeof(CK_ULONG);
        const CK_ULONG vendorClass = 0x80000001UL;
        std::memcpy(object.attributes[0].value, &vendorClass, sizeof vendorClass);
        object.attributes[1].type = kCoreObject;
        object.attributes[1].length = c.length;
        // Filling with one byte settles whether the address is null: eight times 0x41 gives
        // 0x4141414141414141, eight times 0x00 gives null. The first is never followed, since the
        // value has to be refused by its length.
        std::memset(object.attributes[1].value, c.byte, c.length);
        object.count = 2;
        script->lieType = kCoreObject;
        script->lieExtra = c.lieExtra;
        {
            PKCS11Module module(Wide(QEL_FAKE_PAIR));
            module.Initialize();
            Card card(module.GetReaders(true, false).at(0));
            qelstd::QelVector<Object*> found = card.FindObjects(0x20u);
            // The pointers found belong to the caller. They are wrapped before the ASSERT, which
            // leaves the test when it fails and would otherwise leak them.
            std::vector<std::unique_ptr<Object>> owned(found.begin(), found.end());
            ASSERT_EQ(owned.size(), 1u) << c.what;
            try {
                Extensions::Starcos::GetCoreObject(&card, *owned[0]);
                // ADD_FAILURE records the failure and goes on, so that the remaining rows still
                // run. FAIL would return from the test here.
                ADD_FAILURE() << c.what << " taken for an address";
            } catch (const Exceptions::InternalError& e) {
                EXPECT_EQ(e.GetErrorMessage(), L"CoreObject is null") << c.what;
            }
            EXPECT_EQ(script->calls[FAKE_GET_READER_CARD_PAIR], 0u) << "no pair is needed to read the attribute";
        }
        TearDown();
    }
}
