// The common part of hashes, keys and certificates: attribute area, card
// object id and the card drivers' lock.
#include <gtest/gtest.h>

#include <thread>

#include <memory>

#include "core/Certificate.h"
#include "core/Hash.h"

using namespace Tarnel::Core;

TEST(CoreObject, AttributeAreaStartsZeroAndKeepsEightFlags)
{
    Certificate certificate;
    EXPECT_EQ(certificate.GetKind(), CoreObject::KindCertificate);
    EXPECT_EQ(certificate.GetCardObjectId(), 0u);
    for (uint32_t i = 0; i < CoreObject::AttributeAreaSize; ++i)
        EXPECT_EQ(certificate.GetAttributeArea()[i], 0) << i;

    certificate.SetAttributeFlag(3, true);
    certificate.SetAttributeFlag(8, true); // outside the flags: ignored
    EXPECT_TRUE(certificate.GetAttributeFlag(3));
    EXPECT_FALSE(certificate.GetAttributeFlag(8));
    EXPECT_EQ(certificate.GetAttributeArea()[8], 0);
    certificate.GetAttributeArea()[40] = 0x2A; // the identifier part, for the PKCS#11 module
    certificate.ClearAttributes();
    EXPECT_FALSE(certificate.GetAttributeFlag(3));
    EXPECT_EQ(certificate.GetAttributeArea()[40], 0);
}

// Only the thread that holds the lock releases it.
TEST(CoreObject, UnlockFromAnotherThreadIsRefused)
{
    HashSha256 hash;
    hash.Lock();
    bool released = true;
    std::thread other([&] { released = hash.Unlock(); });
    other.join();
    EXPECT_FALSE(released);
    EXPECT_EQ(hash.GetLockDepth(), 1u);
    EXPECT_TRUE(hash.Unlock());
    EXPECT_EQ(hash.GetLockDepth(), 0u);
    EXPECT_FALSE(hash.Unlock()) << "nothing held";
    // Free again: another thread takes it.
    bool taken = false;
    std::thread next([&] {
        hash.Lock();
        taken = hash.GetLockDepth() == 1;
        hash.Unlock();
    });
    next.join();
    EXPECT_TRUE(taken);
}

TEST(CoreObject, LockIsRecursiveAndReleasedOnDestruction)
{
    auto hash = std::make_unique<HashSha256>();
    hash->Lock();
    hash->Lock();
    EXPECT_EQ(hash->GetLockDepth(), 2u);
    hash->Unlock();
    EXPECT_EQ(hash->GetLockDepth(), 1u);
    hash->Unlock();
    hash->Unlock(); // more unlocks than locks change nothing
    EXPECT_EQ(hash->GetLockDepth(), 0u);

    hash->Lock();
    hash.reset(); // destroyed while locked: no error, no leak
}
