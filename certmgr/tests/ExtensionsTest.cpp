// The extension framework on a plain target.
#include "certmgr/Exceptions.h"
#include "certmgr/extensions/Factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QelCertMgrc;
using namespace QelCertMgrc::Extensions;

namespace {

// Exercises the extension framework on a bare target, using helper extensions that refuse
// construction, throw, or answer a name. A target keeps a list of type and pointer entries, and
// creation, lookup and swapping are checked through that list's size and pointers. The refusal
// count lives in the target, so a case sets it before the first creation. Destructors write to a
// vector reached through g_deleted, which must point at a living vector or be null whenever a
// target is destroyed.
struct Target : Factory<Target> {
    int refusals = 0; // constructions to refuse before one succeeds
};

// Extensions outlive their target's own members: they record here.
std::vector<std::string>* g_deleted = nullptr;

struct Refusing : Extension<Target> {
    explicit Refusing(Target* target) : Extension(target)
    {
        // The count drops before the throw, so with refusals at 2 the first two constructions fail
        // and the third succeeds.
        if (target->refusals > 0) {
            --target->refusals;
            throw Exceptions::FuncLoadFailed(127, L"", "C_Missing");
        }
    }
    ~Refusing() override
    {
        // The pointer is null outside the swap case, so deletions elsewhere go unrecorded.
        if (g_deleted)
            g_deleted->push_back("Refusing");
    }
};

struct Failing : Extension<Target> {
    // Unlike FuncLoadFailed, this exception is not turned into nullptr by CreateExtension.
    explicit Failing(Target* target) : Extension(target) { throw Exceptions::CardError(0, L"", CKR_DEVICE_ERROR); }
};

// An interface with providers, and two implementations.
struct Utility : Extension<Target> {
    using Extension::Extension;
    virtual std::string Name() const = 0;
};
struct First : Utility {
    using Utility::Utility;
    std::string Name() const override { return "first"; }
};
struct Second : Utility {
    using Utility::Utility;
    std::string Name() const override { return "second"; }
    ~Second() override
    {
        if (g_deleted)
            g_deleted->push_back("Second");
    }
};

} // namespace

TEST(ExtensionsTest, RefusedCreationIsRetriedInItsEmptyEntry)
{
    Target target;
    target.refusals = 2;
    // First refusal, 2 to 1: the caller gets nullptr, yet an entry with a null pointer stays in
    // the list.
    EXPECT_EQ(target.CreateExtension<Refusing>(), nullptr);
    ASSERT_EQ(target.GetExtensionList().size(), 1u);
    EXPECT_EQ(target.GetExtensionList()[0].second, nullptr);
    // Second refusal, 1 to 0: the empty entry counts as not yet made and is reused, so the size
    // stays 1.
    EXPECT_EQ(target.GetOrCreateExtension<Refusing>(), nullptr);
    EXPECT_EQ(target.GetExtensionList().size(), 1u);
    // With the count at 0 the constructor completes and the object fills that same entry.
    Refusing* made = target.GetOrCreateExtension<Refusing>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(target.GetExtensionList().size(), 1u);
    EXPECT_EQ(target.GetExtensionList()[0].second, made);
    EXPECT_EQ(target.GetOrCreateExtension<Refusing>(), made);
    auto found = FindExtension(target.GetExtensionList().begin(), target.GetExtensionList().end(), typeid(Refusing));
    EXPECT_EQ(found->second, made);
    EXPECT_EQ(made->GetTarget(), &target);
}

TEST(ExtensionsTest, OtherConstructionFailuresPassOn)
{
    Target target;
    EXPECT_THROW(target.CreateExtension<Failing>(), Exceptions::CardError);
    ASSERT_EQ(target.GetExtensionList().size(), 1u);
    EXPECT_EQ(target.GetExtensionList()[0].second, nullptr);
}

TEST(ExtensionsTest, ANullTargetIsRefused)
{
    try {
        // First only inherits its constructors, so the check sits in the Extension base.
        First extension(nullptr);
        FAIL();
    } catch (const Exceptions::InvalidArgument& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Extension target is null");
        EXPECT_EQ(e.GetParameterName(), L"target");
        EXPECT_EQ(e.GetResultCode(), 0u);
    }
}

TEST(ExtensionsTest, ProvidersAnswerInRegistrationOrder)
{
    Target target;
    EXPECT_EQ(target.GetExtension<Utility>(), nullptr) << "no providers";
    std::vector<std::string> asked;
    RegisterExtensionProvider<Utility>([&](Target*) -> Utility* {
        asked.push_back("none");
        return nullptr;
    });
    RegisterExtensionProvider<Utility>([&](Target* t) -> Utility* {
        asked.push_back("second");
        return t->GetOrCreateExtension<Second>();
    });
    RegisterExtensionProvider<Utility>([&](Target* t) -> Utility* {
        asked.push_back("first");
        return t->GetOrCreateExtension<First>();
    });
    // The search stops at the first answer that is not null, so the third provider is not asked.
    Utility* utility = target.GetExtension<Utility>();
    ASSERT_NE(utility, nullptr);
    EXPECT_EQ(utility->Name(), "second");
    EXPECT_EQ(asked, (std::vector<std::string>{"none", "second"}));
    EXPECT_EQ(target.GetExtension<Utility>(), utility) << "the provider's cached object";
    // The lambdas hold a reference to the local vector, so they must not stay registered after
    // this case.
    ExtensionProviders<Utility>().clear();
}

TEST(ExtensionsTest, SwapRetargetsAndDestructionDeletesInListOrder)
{
    // Declared outside the inner block because the targets delete their extensions when that block
    // ends.
    std::vector<std::string> deleted;
    g_deleted = &deleted;
    {
        Target a;
        // The refusal reserves Refusing's entry ahead of Second's. The later success fills it, so
        // list order differs from construction order.
        a.refusals = 1;
        EXPECT_EQ(a.CreateExtension<Refusing>(), nullptr);
        Second* second = a.CreateExtension<Second>();
        Refusing* refusing = a.CreateExtension<Refusing>();
        Target b;
        First* first = b.CreateExtension<First>();
        a.SwapExtensions(b);
        EXPECT_EQ(second->GetTarget(), &b);
        EXPECT_EQ(refusing->GetTarget(), &b);
        EXPECT_EQ(first->GetTarget(), &a);
        EXPECT_EQ(b.GetExtensionList().size(), 2u);
    }
    // a (holding First) goes first, then b: Refusing's entry before Second's.
    g_deleted = nullptr;
    EXPECT_EQ(deleted, (std::vector<std::string>{"Refusing", "Second"}));
}
