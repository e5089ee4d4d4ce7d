// The token's object list and its core objects without a card: handle
// lookups, the lock flag, ownership, the loaded flags, the attribute block
// in the core objects' attribute area, key identifiers and the refusals of
// the private keys' card operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Pkcs11LogCapture.h"
#include "common/CoreResult.h"
#include "core/EccPublicKey.h"
#include "core/Key.h"
#include "core/ReaderCardPair.h"
#include "core/RsaPublicKey.h"
#include "objects/AsymPrivateKey.h"
#include "objects/AttributeBlock.h"
#include "objects/CryptokiId.h"
#include "objects/FileStorage.h"
#include "objects/KeyIdentifier.h"
#include "objects/Pkcs11ObjectList.h"

using namespace Tarnel;
using Core::CoreObject;
using Core::CoreObjectList;

namespace {

// A core object that counts its destruction; kind 0 is no kind the module
// knows.
class Counted : public CoreObject {
public:
    // Without a counter the destruction goes uncounted, which suits the tests that need just any
    // object.
    explicit Counted(int* destroyed = nullptr, uint32_t kind = 0) : CoreObject(kind), destroyed_(destroyed) {}
    ~Counted() override
    {
        if (destroyed_ != nullptr)
            ++*destroyed_;
    }

private:
    // Not owned: the counter has to outlive the object, as in the ownership test, where it is
    // declared outside the list's scope.
    int* destroyed_;
};

// A key of any type of the card core.
class AnyKey : public Core::Key {
public:
    // Takes the type from the caller, so a test can have a symmetric key without a class for it.
    explicit AnyKey(uint32_t type) : Key(type) {}
};

// A list holding objects[0] to objects[2] under the handles 1 to 3. The list owns them; the array
// keeps plain pointers for comparison, valid as long as the list holds the objects.
struct ThreeObjects {
    CoreObjectList list;
    CoreObject* objects[3] = {};
    ThreeObjects()
    {
        // A reference to the pointer, so the assignment fills the array and not a copy.
        for (CoreObject*& object : objects) {
            object = new Counted();
            list.Add(object);
        }
    }
};

// 64 bits are enough here: the tests load these bytes and derive an identifier from them, but do
// no RSA operation with them.
const uint8_t kModulus[] = {0xC3, 0x5A, 0x11, 0x07, 0x99, 0x42, 0x10, 0x01};
const uint8_t kExponent[] = {0x01, 0x00, 0x01};

} // namespace

// Table of getters, each with the handle that goes in, the object expected and the handle that
// comes out.
TEST(CoreObjectList, GettersWalkTheListAndAnswerNoneForMissingHandles)
{
    ThreeObjects fixture;
    CoreObjectList& list = fixture.list;
    ASSERT_EQ(list.GetCount(), 3u);
    struct Row {
        const char* name;
        // The argument is both input and output, which is why each row also states the handle it
        // expects back.
        std::function<CoreObject*(uint32_t&)> get;
        uint32_t from;   // the handle given
        int expected;    // index of the object, -1 none
        uint32_t handle; // the handle answered
    } rows[] = {
        {"first", [&](uint32_t& h) { return list.GetFirstObject(h, false); }, 0, 0, 1},
        {"last", [&](uint32_t& h) { return list.GetLastObject(h, false); }, 0, 2, 3},
        {"next of 1", [&](uint32_t& h) { return list.GetNextObject(h, false); }, 1, 1, 2},
        {"next of the last", [&](uint32_t& h) { return list.GetNextObject(h, false); }, 3, -1, 0},
        {"next of a missing handle", [&](uint32_t& h) { return list.GetNextObject(h, false); }, 77, -1, 0},
        {"prev of 3", [&](uint32_t& h) { return list.GetPrevObject(h, false); }, 3, 1, 2},
        {"prev of the first", [&](uint32_t& h) { return list.GetPrevObject(h, false); }, 1, -1, 0},
        {"prev of a missing handle", [&](uint32_t& h) { return list.GetPrevObject(h, false); }, 77, -1, 0},
        {"find 2", [&](uint32_t& h) { return list.FindObject(h, false); }, 2, 1, 2},
        {"find a missing handle", [&](uint32_t& h) { return list.FindObject(h, false); }, 77, -1, 77},
        {"find handle 0", [&](uint32_t& h) { return list.FindObject(h, false); }, 0, -1, 0},
        {"at index 2", [&](uint32_t& h) { return list.GetObjectAt(h, false); }, 2, 2, 2},
        {"at index 3", [&](uint32_t& h) { return list.GetObjectAt(h, false); }, 3, -1, 3},
    };
    // The getters differ on a miss: first, last, next and prev belong to one family, whose next
    // and prev set the handle to 0, while FindObject and GetObjectAt leave it alone. So "next"
    // from 77 gives 0, but "find" 77 gives 77. GetObjectAt counts from 0: index 2 is the object
    // with handle 3, and the argument stays 2.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t handle = row.from;
        CoreObject* found = row.get(handle);
        EXPECT_EQ(found, row.expected < 0 ? nullptr : fixture.objects[row.expected]);
        EXPECT_EQ(handle, row.handle);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.FindObjectHandle(fixture.objects[i]), i + 1);
        EXPECT_EQ(list.GetHandleAt(i), i + 1);
    }
    // Never added to the list, so its lookup answers 0, which is free to mean "none" because
    // handles start at 1.
    Counted stranger;
    EXPECT_EQ(list.FindObjectHandle(&stranger), 0u);
    EXPECT_EQ(list.FindObjectHandle(nullptr), 0u);
    EXPECT_EQ(list.Handles(), (std::vector<uint32_t>{1, 2, 3}));
}

// Runs the same getter without and with the lock flag and compares the lock depth of the object it
// hands out.
TEST(CoreObjectList, TheLockFlagHandsTheObjectOutLocked)
{
    ThreeObjects fixture;
    uint32_t handle = 0;
    // The last two set the shared handle before each call, since the call itself moves it: from 1
    // the next object is 2, and from 3 the previous one is 2 as well.
    const std::function<CoreObject*(bool)> getters[] = {
        [&](bool lock) { return fixture.list.FindObject(2, lock); },
        [&](bool lock) { return fixture.list.GetFirstObject(handle, lock); },
        [&](bool lock) { return fixture.list.GetLastObject(handle, lock); },
        [&](bool lock) { return fixture.list.GetObjectAt(1, lock); },
        [&](bool lock) { return handle = 1, fixture.list.GetNextObject(handle, lock); },
        [&](bool lock) { return handle = 3, fixture.list.GetPrevObject(handle, lock); },
    };
    for (const auto& get : getters) {
        CoreObject* plain = get(false);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->GetLockDepth(), 0u);
        CoreObject* locked = get(true);
        ASSERT_EQ(locked, plain);
        EXPECT_EQ(locked->GetLockDepth(), 1u);
        // The depth has to return to 0 before the next getter runs: four of the six reach object
        // 2, and a lock left on it would fail their first check.
        EXPECT_TRUE(locked->Unlock());
        EXPECT_EQ(locked->GetLockDepth(), 0u);
    }
}

// Counts destructions to see who deletes what. Handles 1 to 3 are the list's, 4 is taken out
// again, 2 is removed, 5 is added; at the end of the scope 1, 3 and 5 go, which makes 4 with the
// one removed.
TEST(CoreObjectList, TheListOwnsItsObjects)
{
    int destroyed = 0;
    Counted* kept = new Counted(&destroyed);
    {
        Pkcs11::Pkcs11ObjectList list;
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(list.AddObject(std::make_unique<Counted>(&destroyed)), 0u);
        ASSERT_EQ(list.Add(kept), 4u);
        // Detach gives the object up without destroying it, so the counter does not include it.
        EXPECT_EQ(list.Detach(4), kept) << "a detached object is the caller's";
        EXPECT_TRUE(list.RemoveObject(2));
        EXPECT_EQ(destroyed, 1);
        // A second removal of the same handle finds nothing and destroys nothing.
        EXPECT_FALSE(list.RemoveObject(2));
        EXPECT_FALSE(list.RemoveObject(77));
        EXPECT_EQ(destroyed, 1);
        // The next handle follows the last one issued.
        EXPECT_EQ(list.AddObject(std::make_unique<Counted>(&destroyed)), 5u);
    }
    EXPECT_EQ(destroyed, 4) << "the list destroys what it still holds";
    // Deleted after the count is checked; earlier, it would raise the count to 5.
    delete kept;
}

// A handle wider than the list's own numbering must not be shortened into a valid one.
TEST(CoreObjectList, HandlesBeyondTheNumberingAreUnknownNotCutShort)
{
    Pkcs11::Pkcs11ObjectList list;
    ASSERT_EQ(list.AddObject(std::make_unique<Counted>()), 1u);
    ASSERT_NE(list.FindObject(1), nullptr);
    // 2^32 + 1: cut to 32 bits it would be 1, the handle of the object in the list.
    const CK_OBJECT_HANDLE wide = (CK_OBJECT_HANDLE{1} << 32) | 1;
    EXPECT_EQ(list.FindObject(wide), nullptr);
    // 65537 cut to 16 bits would be 1 too.
    EXPECT_EQ(list.FindObject(65536 + 1), nullptr);
    // A shortened handle would delete object 1 here; the count below shows that it is still there.
    EXPECT_FALSE(list.RemoveObject(wide));
    EXPECT_EQ(list.GetCount(), 1u);
}

// Separates two failures for each loader: no pair at all is a wrong parameter, a pair without a
// card is a failed operation.
TEST(CoreObjectList, EachKindLoadsFromTheCardOrAnswersItsError)
{
    Core::ReaderCardPair noCard;
    struct Row {
        const char* name;
        std::function<int(CoreObjectList&, Core::ReaderCardPair*)> load;
        CoreObjectList::LoadedKind kind;
    } rows[] = {
        {"certificates", [](CoreObjectList& l, Core::ReaderCardPair* p) { return l.AddAllCertificateFromCard(p); },
         CoreObjectList::Certificates},
        {"public keys", [](CoreObjectList& l, Core::ReaderCardPair* p) { return l.AddAllPublicKeyFromCard(p); },
         CoreObjectList::PublicKeys},
        {"private keys", [](CoreObjectList& l, Core::ReaderCardPair* p) { return l.AddAllPrivateKeyFromCard(p); },
         CoreObjectList::PrivateKeys},
        {"data files", [](CoreObjectList& l, Core::ReaderCardPair* p) { return l.AddAllFileStorageFromCard(p); },
         CoreObjectList::FileStorages},
        {"all", [](CoreObjectList& l, Core::ReaderCardPair* p) { return l.AddAllFromCard(p); },
         CoreObjectList::Certificates},
    };
    // A new list for each row, so no flag or object carries over. The row "all" is checked by the
    // certificates' flag.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CoreObjectList list;
        EXPECT_EQ(row.load(list, nullptr), Core::ERR_INVALID_PARAMETER);
        EXPECT_EQ(row.load(list, &noCard), Core::ERR_OPERATION_FAILED) << "no record list";
        EXPECT_FALSE(list.IsKindLoaded(row.kind));
        EXPECT_EQ(list.GetCount(), 0u);
    }
    Pkcs11::Pkcs11ObjectList tokenList;
    EXPECT_EQ(tokenList.AddAllObjectsFromCard(noCard), static_cast<CK_RV>(CKR_FUNCTION_FAILED));
    EXPECT_FALSE(tokenList.IsLoaded()) << "a card that does not open leaves the list unloaded";
}

// Writes a block into an object, reads it back through the block and through the core's own flag
// getters, then tries identifiers that are too long or missing.
TEST(AttributeBlock, TheBlockLivesInTheAttributeArea)
{
    Counted object;
    Core::AttributeBlock block;
    block.token = block.sign = block.esign = true;
    // Six bytes longer than the 64 that fit. The copy below stops at MaxIdLength, while
    // SetCryptokiIdBytes further down is given all 70 and has to cut them itself.
    const std::vector<uint8_t> id(70, 0xA5);
    std::copy(id.begin(), id.begin() + Core::AttributeBlock::MaxIdLength, block.id);
    block.idLength = Core::AttributeBlock::MaxIdLength;
    Core::SetAttributes(object, block);
    const Core::AttributeBlock read = Core::AttributeBlock::Of(object);
    EXPECT_TRUE(read.token && read.sign && read.esign);
    EXPECT_FALSE(read.isPrivate || read.exportable || read.modifiable || read.encrypt || read.decrypt ||
                 read.verify || read.application);
    EXPECT_EQ(Core::GetCryptokiIdBytes(object), std::vector<uint8_t>(64, 0xA5));
    // The flags are the core's own eight flag bytes, in the block's order.
    const bool flags[] = {true, false, false, false, false, false, true, false};
    // Three flags were set above but two of these eight are true, so one of the three is kept
    // outside the eight bytes.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(object.GetAttributeFlag(i), flags[i]) << i;

    Core::SetCryptokiIdBytes(object, id.data(), static_cast<uint32_t>(id.size()));
    EXPECT_EQ(Core::GetCryptokiIdBytes(object).size(), 64u) << "an identifier keeps at most 64 bytes";
    // A null pointer clears the identifier even with a length of 5; the 64 bytes stored just
    // before must be gone.
    Core::SetCryptokiIdBytes(object, nullptr, 5);
    EXPECT_TRUE(Core::GetCryptokiIdBytes(object).empty());

    // Key material loaded by the core marks the key exportable, for
    // encryption and for verification.
    Core::RsaPublicKey key;
    // Nothing but SetKey touches this object, so the flags read below come from loading the key.
    ASSERT_EQ(key.SetKey(kModulus, sizeof kModulus, kExponent, sizeof kExponent), Core::OK);
    const Core::AttributeBlock loaded = Core::AttributeBlock::Of(key);
    EXPECT_TRUE(loaded.exportable && loaded.encrypt && loaded.verify);
    EXPECT_FALSE(loaded.token || loaded.decrypt || loaded.sign);
}

using CryptokiId = Pkcs11LogCapture;

// Gives one object of each kind to SetCryptokiID and checks the result, the identifier's length
// and, for the unknown kind, the log.
TEST_F(CryptokiId, EachKindOfObjectGetsItsIdentifier)
{
    Core::RsaPublicKey rsa;
    ASSERT_EQ(rsa.SetKey(kModulus, sizeof kModulus, kExponent, sizeof kExponent), Core::OK);
    // The expected identifier, computed directly from the same modulus and exponent; the object
    // must end up with the same bytes.
    const std::vector<uint8_t> rsaId =
        Pkcs11::GetRSAKeyIdentifier(kModulus, sizeof kModulus, kExponent, sizeof kExponent);
    ASSERT_EQ(rsaId.size(), 20u);
    Core::EccPublicKey emptyEcc;
    Core::FileStorage storage;
    Core::RsaPrivateKey privateKey(7);
    AnyKey des(Core::Key::TypeDes);
    Counted unknown;
    struct Row {
        const char* name;
        CoreObject* object;
        int result;
        size_t idLength;
    } rows[] = {
        {"RSA public key", &rsa, Core::OK, 20},
        {"EC public key without a point", &emptyEcc, Core::ERR_NO_MEMORY, 0},
        {"data file", &storage, Core::OK, 0},
        {"private key without a pair", &privateKey, Core::ERR_OPERATION_FAILED, 0},
        {"symmetric key", &des, Core::OK, 2},
        {"unknown kind", &unknown, Core::ERR_INVALID_PARAMETER, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No pair is passed: the RSA, symmetric and data objects manage without one, the private
        // key cannot. Where the call fails, the identifier stays empty.
        EXPECT_EQ(Core::SetCryptokiID(*row.object, nullptr), row.result);
        EXPECT_EQ(Core::GetCryptokiIdBytes(*row.object).size(), row.idLength);
    }
    EXPECT_EQ(Core::GetCryptokiIdBytes(rsa), rsaId);
    const std::string log = Log();
    // The text is Czech for "unknown object type"; the second line looked for is the result logged
    // for a failing call.
    EXPECT_NE(log.find("CoreObject::SetCryptokiID(): neznamy typ objektu"), std::string::npos);
    EXPECT_NE(log.find("CoreObject::SetCryptokiID() => 0x65"), std::string::npos);
}

// Tries both key algorithms, each with no pair and with a pair that has no card; every operation
// must refuse without output.
TEST(AsymPrivateKey, WithoutItsCardRecordNothingReachesTheCard)
{
    Core::ReaderCardPair noCard;
    const std::unique_ptr<Core::AsymPrivateKey> keys[] = {std::make_unique<Core::RsaPrivateKey>(0x1234),
                                                         std::make_unique<Core::EccPrivateKey>(0x1234)};
    for (const auto& key : keys) {
        SCOPED_TRACE(key->GetKeyType());
        EXPECT_EQ(key->GetCardObjectId(), 0x1234u);
        // The cast gives both elements of the braced list the same type; a bare nullptr would not
        // compile here.
        for (Core::ReaderCardPair* pair : {static_cast<Core::ReaderCardPair*>(nullptr), &noCard}) {
            EXPECT_EQ(key->FindCardRecord(pair), nullptr);
            EXPECT_EQ(key->GetPublicKey(pair), nullptr);
            uint8_t out[512];
            uint32_t length = sizeof out;
            const uint8_t data[32] = {};
            // Sign has two forms, one that takes the data's length and one that does not, and both
            // must refuse.
            EXPECT_EQ(key->Sign(pair, data, sizeof data, out, &length, 0), Core::ERR_OPERATION_FAILED);
            EXPECT_EQ(key->Sign(pair, nullptr, out, &length, 1), Core::ERR_OPERATION_FAILED);
            EXPECT_EQ(key->Decrypt(pair, data, sizeof data, out, &length, 0), Core::ERR_OPERATION_FAILED);
            // Still 512 after three refused calls: a refusal does not touch the caller's length.
            EXPECT_EQ(length, sizeof out);
        }
    }
    // Each private key makes the public key of its own algorithm.
    const std::unique_ptr<Core::AsymPublicKey> rsa = keys[0]->CreatePublicKeyObject();
    const std::unique_ptr<Core::AsymPublicKey> ecc = keys[1]->CreatePublicKeyObject();
    ASSERT_TRUE(rsa && ecc);
    EXPECT_EQ(rsa->GetKeyType(), Core::Key::TypeRsaPublic);
    EXPECT_NE(dynamic_cast<Core::RsaPublicKey*>(rsa.get()), nullptr);
    EXPECT_EQ(ecc->GetKeyType(), Core::Key::TypeEccPublic);
    EXPECT_NE(dynamic_cast<Core::EccPublicKey*>(ecc.get()), nullptr);
}
