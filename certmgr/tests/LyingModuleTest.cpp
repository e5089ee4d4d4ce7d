// A module that lies about lengths and counts, or keeps asking for a larger
// buffer, fails with the library's own exception at once: no endless
// retries, no allocation of what it claims. A generated pair that cannot be
// read back is removed again. The module is softhsm2 behind the tests'
// lying module.
#include "ScriptedPinDialog.h"
#include "SoftHsmTokens.h"
#include "testsupport/SoftHsm.h"

#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/ModuleList.h"
#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/TextConversions.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace QelCertMgrc;

namespace {

const qelstd::QelArray<unsigned char> kEcP256Params{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};

// The module lies as asked while this lives.
class Lies {
public:
    explicit Lies(const char* behaviours) { setenv("QEL_LYING_PKCS11", behaviours, 1); }
    ~Lies() { unsetenv("QEL_LYING_PKCS11"); }
};

class LyingModuleTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { SoftHsmTokens::RemoveAll(); }

    void SetUp() override
    {
        reader_ = SoftHsmTokens::TestToken(modules_, QEL_LYING_PKCS11, label_);
        ASSERT_NE(reader_, nullptr);
        card_ = Card(reader_, true, &dialog_);
    }
    void TearDown() override { card_ = Card(); }

    std::string ListObjects()
    {
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label '" +
                            label_ + "' --login --pin " + SoftHsm::kPin + " --list-objects 2>&1; echo \"rc=$?\"");
    }

    std::string label_;
    ModuleList modules_;
    Reader* reader_ = nullptr;
    ScriptedPinDialog dialog_{MultiByte2WideChar(SoftHsm::kPin, "UTF-8")};
    Card card_;
};

std::unique_ptr<Object> OnlyObject(qelstd::QelVector<Object*> found)
{
    std::vector<std::unique_ptr<Object>> owned(found.begin(), found.end());
    EXPECT_EQ(owned.size(), 1u);
    return owned.empty() ? nullptr : std::move(owned[0]);
}

} // namespace

// Each lie ends in InternalError (a QelException, which callers such as the
// algorithm lists treat as a failing reader), never in std::bad_alloc,
// std::length_error or a loop.
static void ExpectLibraryError(const char* lie, const std::function<void()>& call)
{
    SCOPED_TRACE(lie);
    Lies lies(lie);
    try {
        call();
        ADD_FAILURE() << "the lie was believed";
    } catch (const Exceptions::InternalError&) {
    } catch (const qelstd::QelException& e) {
        ADD_FAILURE() << "not the expected exception: " << WideChar2MultiByte(e.ToString().c_str(), "UTF-8");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not the library's exception: " << e.what();
    }
}

TEST_F(LyingModuleTest, ReportedLengthsAndCountsAreBounded)
{
    std::string made = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                                    " --token-label '" + label_ + "' --login --pin " + SoftHsm::kPin +
                                    " --keypairgen --key-type EC:prime256v1 --id 01 --label K 2>&1; echo rc=$?");
    ASSERT_NE(made.find("rc=0"), std::string::npos) << made;
    card_.Login(CKU_USER);
    EnumAttribute<ObjectClass::Class> privateClass(CKA_CLASS, ObjectClass::Class::PrivateKey);
    const qelstd::QelVector<const AttributeBase*> privateKeys{&privateClass};
    std::unique_ptr<Object> key = OnlyObject(card_.FindObjects(privateKeys));
    ASSERT_NE(key, nullptr);
    const qelstd::QelArray<unsigned char> digest(32, 0x5A);

    ExpectLibraryError("mechanism-count-huge", [&] { reader_->GetMechanismList(); });
    ExpectLibraryError("attribute-length-huge", [&] { OnlyObject(card_.FindObjects(privateKeys)); });
    // Told the truth again, the module serves as before.
    EXPECT_FALSE(reader_->GetMechanismList().empty());
    EXPECT_TRUE(OnlyObject(card_.FindObjects(privateKeys)));
    EXPECT_EQ(card_.Sign(CKM_ECDSA, key.get(), digest, nullptr).size(), 64u);
    // (The signing operation the lie leaves open is the module's own.)
    ExpectLibraryError("signature-length-huge", [&] { card_.Sign(CKM_ECDSA, key.get(), digest, nullptr); });
}

// Every value reported at the bound of one value: the objects of one
// search together stay within the bound of one load.
TEST_F(LyingModuleTest, OneLoadsValuesAreBoundedInTotal)
{
    std::string made = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                                    " --token-label '" + label_ + "' --login --pin " + SoftHsm::kPin +
                                    " --keypairgen --key-type EC:prime256v1 --id 01 --label K 2>&1; echo rc=$?");
    ASSERT_NE(made.find("rc=0"), std::string::npos) << made;
    card_.Login(CKU_USER);
    EnumAttribute<ObjectClass::Class> publicClass(CKA_CLASS, ObjectClass::Class::PublicKey);
    const qelstd::QelVector<const AttributeBase*> publicKeys{&publicClass};
    ExpectLibraryError("attribute-length-16m", [&] { OnlyObject(card_.FindObjects(publicKeys)); });
    ExpectLibraryError("attribute-length-16m", [&] {
        for (Object* object : card_.FindObjects(0x20))
            delete object;
    });
    EXPECT_TRUE(OnlyObject(card_.FindObjects(publicKeys)));
}

TEST_F(LyingModuleTest, SlotListLiesAreBounded)
{
    // A new slot list deletes the readers: the session goes first.
    card_ = Card();
    reader_ = nullptr;
    PKCS11Module* module = modules_.GetModules()[0];
    ExpectLibraryError("slot-count-huge", [&] { module->GetReaders(true, false); });
    ExpectLibraryError("slot-list-too-small", [&] { module->GetReaders(true, false); });
    // The endless "buffer too small" was asked a few times only.
    void* library = dlopen(QEL_LYING_PKCS11, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto calls = reinterpret_cast<unsigned long (*)()>(dlsym(library, "QelLyingPkcs11_SlotListCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_GE(calls(), 1u);
    EXPECT_LE(calls(), 8u);
    dlclose(library);
    EXPECT_FALSE(module->GetReaders(true, false).empty());
}

// Callers come from several threads: the module is asked to lock for
// itself with the system's primitives.
TEST_F(LyingModuleTest, ModulesAreStartedForSeveralThreads)
{
    void* library = dlopen(QEL_LYING_PKCS11, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto flags = reinterpret_cast<CK_FLAGS (*)()>(dlsym(library, "QelLyingPkcs11_InitializeFlags"));
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags() & CKF_OS_LOCKING_OK, static_cast<CK_FLAGS>(CKF_OS_LOCKING_OK));
    dlclose(library);
}

// A pair the module made but whose public half cannot be read back is
// destroyed again: the token keeps no half the program never saw.
TEST_F(LyingModuleTest, GeneratedPairThatCannotBeLoadedIsRemoved)
{
    card_.Login(CKU_USER);
    ECPublicKey publicTemplate;
    publicTemplate.Token.SetValue(true);
    publicTemplate.Verify.SetValue(true);
    publicTemplate.Label.SetValue(L"Unreadable");
    publicTemplate.EcParams.SetValue(kEcP256Params);
    ECPrivateKey privateTemplate;
    privateTemplate.Token.SetValue(true);
    privateTemplate.Private.SetValue(true);
    privateTemplate.Sign.SetValue(true);
    privateTemplate.Label.SetValue(L"Unreadable");
    Object* newPublic = nullptr;
    Object* newPrivate = nullptr;
    {
        Lies lies("generated-unreadable");
        EXPECT_THROW(
            card_.GenerateKeyPair(CKM_EC_KEY_PAIR_GEN, &publicTemplate, &privateTemplate, &newPublic, &newPrivate),
            qelstd::QelException);
    }
    EXPECT_EQ(newPublic, nullptr);
    EXPECT_EQ(newPrivate, nullptr);
    const std::string listed = ListObjects();
    EXPECT_NE(listed.find("rc=0"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Unreadable"), std::string::npos) << listed;
}
