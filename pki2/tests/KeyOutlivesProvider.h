// A CryptoAPI or CNG key that a host keeps after it let its provider go:
// what needs the provider answers 102, as a PKCS#11 key whose session ended
// does, its clones too; what the key's own handle does (signing) still
// works, and a new provider finds the key again (the refused deletion left
// it). The providers' tests run it on a provider of theirs.
#pragma once

#include "BareProvider.h"

#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/KeyFlags.h"
#include "pki2/OwningProvider.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace PKI2Test {

inline void ExpectKeyOutlivingItsProviderAnswers102(
    const std::function<std::unique_ptr<QelPKI2Lib::IProvider>()>& make, const QelPKI2Lib::IProvider::WString& name,
    int keySpec)
{
    using QelPKI2Lib::IPrivateKey;
    std::unique_ptr<QelPKI2Lib::IProvider> provider = make();
    std::shared_ptr<IPrivateKey> key = provider->GenerateKeyRSA(1024, name, QelPKI2Lib::Sign, nullptr);
    ASSERT_TRUE(key);
    std::unique_ptr<IPrivateKey> clone = key->Clone();
    provider.reset();

    for (IPrivateKey* orphan : {key.get(), clone.get()}) {
        EXPECT_EQ(Caught([&] { orphan->IsEsignKey(); }).GetErrorNumber(), 102);
        EXPECT_EQ(Caught([&] { orphan->ExportRequest(); }).GetErrorNumber(), 102);
        EXPECT_EQ(Caught([&] { orphan->DeleteRequest(); }).GetErrorNumber(), 102);
        EXPECT_EQ(Caught([&] { orphan->SetAsDefaultContainer(); }).GetErrorNumber(), 102);
        EXPECT_EQ(Caught([&] { orphan->DeleteKey(); }).GetErrorNumber(), 102);
    }
    IPrivateKey::Bytes signature;
    key->SignData("Sha256", 1, IPrivateKey::Bytes(32, 0x42), signature);
    EXPECT_EQ(signature.size(), 128u);

    std::unique_ptr<QelPKI2Lib::IProvider> again = make();
    std::shared_ptr<IPrivateKey> found = again->GetKey(name, keySpec);
    ASSERT_TRUE(found);
    found->DeleteKey();
    EXPECT_FALSE(again->GetKey(name, keySpec));
}

// A provider released on another thread while a key's call holds it: the
// release waits until the call ends (the provider stays whole meanwhile),
// and a call after it answers 102.
inline void ExpectReleaseWaitsForAKeysCall(const std::function<std::unique_ptr<QelPKI2Lib::IProvider>()>& make)
{
    std::unique_ptr<QelPKI2Lib::IProvider> provider = make();
    const QelPKI2Lib::IProvider::WString name = provider->GetProviderName();
    QelPKI2Lib::OwningProvider owner;
    owner.Set(provider.get());
    std::atomic<bool> released{false};
    std::thread releasing;
    {
        const QelPKI2Lib::OwningProvider::Held call = owner.Required();
        ASSERT_EQ(call.get(), provider.get());
        releasing = std::thread([&] {
            provider.reset();
            released = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(released);
        EXPECT_EQ(call->GetProviderName(), name);
    }
    releasing.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(Caught([&] { owner.Live(); }).GetErrorNumber(), 102);
}

// A provider released on the thread of a key's call, from inside that call:
// the release could never wait for the call to end, so it ends the process at
// once with its reason (the alarm marks a release that waits instead).
inline void ExpectReleaseInsideAKeysCallFailsAtOnce(
    const std::function<std::unique_ptr<QelPKI2Lib::IProvider>()>& make)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            alarm(20);
            std::unique_ptr<QelPKI2Lib::IProvider> provider = make();
            QelPKI2Lib::OwningProvider owner;
            owner.Set(provider.get());
            const QelPKI2Lib::OwningProvider::Held call = owner.Required();
            provider.reset();
        },
        "released from inside one of its own calls on the same thread");
    // Once the call has ended, a release on its thread goes at once.
    std::unique_ptr<QelPKI2Lib::IProvider> provider = make();
    QelPKI2Lib::OwningProvider owner;
    owner.Set(provider.get());
    {
        QelPKI2Lib::OwningProvider::Held call = owner.Required();
        const QelPKI2Lib::OwningProvider::Held moved(std::move(call));
        EXPECT_EQ(moved.get(), provider.get());
    }
    provider.reset();
    EXPECT_EQ(Caught([&] { owner.Live(); }).GetErrorNumber(), 102);
}

} // namespace PKI2Test
