// Signing, key-pair generation and mechanism lists against the scripted
// module: the results and the lying lengths no real module gives on demand.
#include "FakeModuleFixture.h"
#include "ScriptedPinDialog.h"

#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/MechanismParameter.h"
#include "certmgr/ModuleList.h"
#include "certmgr/Object.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/SignOperation.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace QelCertMgrc;

namespace {

// Checks signing, key-pair generation and mechanism queries by scripting the module's answers and
// reading back its trace of calls. Open builds a token with one RSA private key, connects a Card
// to a scripted PIN dialog, loads the key and clears the trace, so the trace then shows only what
// the test itself caused. A test forces a result code or inflates a length, runs the operation and
// compares the exception with the calls made. The field signActive tells whether the token still
// has a signing operation open. Many tests turn on this, because an operation left open blocks the
// next one.
void AddNumber(FakeObject& object, CK_ATTRIBUTE_TYPE type, CK_ULONG value)
{
    FakeAttribute& attribute = object.attributes[object.count++];
    attribute.type = type;
    attribute.length = sizeof value;
    std::memcpy(attribute.value, &value, sizeof value);
}

// Stores a CK_BBOOL, which is one byte long, where AddNumber stores a whole CK_ULONG. A boolean
// attribute of the wrong length would not be a valid answer.
void AddFlag(FakeObject& object, CK_ATTRIBUTE_TYPE type, bool value)
{
    FakeAttribute& attribute = object.attributes[object.count++];
    attribute.type = type;
    attribute.length = 1;
    attribute.value[0] = value ? CK_TRUE : CK_FALSE;
}

// The functions of one kind the module saw since the trace was cleared.
unsigned Count(const FakeScript* script, FakeFunction function)
{
    return static_cast<unsigned>(std::count(script->trace, script->trace + script->traceCount, function));
}

// Copies the calls in order, so that comparing the whole vector also catches an extra or misplaced
// call, which Count for a single function would not show.
std::vector<int> Trace(const FakeScript* script) { return std::vector<int>(script->trace, script->trace + script->traceCount); }

const qelstd::QelArray<unsigned char> kData{1, 2, 3};

class SigningFakeTest : public FakeModuleFixture {
protected:
    // One token with an RSA private key (handle 1) whose
    // CKA_ALWAYS_AUTHENTICATE is absent, true or false (-1, 1, 0).
    void Open(int alwaysAuthenticate = 0)
    {
        script_ = Script(QEL_FAKE_NOVENDOR);
        AddSlot(script_, "R", CKR_OK, "Token");
        FakeObject& key = script_->objects[script_->objectCount++];
        AddNumber(key, CKA_CLASS, CKO_PRIVATE_KEY);
        AddNumber(key, CKA_KEY_TYPE, CKK_RSA);
        // With -1 the attribute is left out altogether. The loaded key then has it unset, which is
        // not the same as false.
        if (alwaysAuthenticate >= 0)
            AddFlag(key, CKA_ALWAYS_AUTHENTICATE, alwaysAuthenticate == 1);
        script_->signatureLength = 8;
        module_.reset(new PKCS11Module(Wide(QEL_FAKE_NOVENDOR)));
        module_->Initialize();
        card_ = Card(module_->GetReaders(true, false).at(0), true, &dialog_);
        key_.reset(Object::Create(1, &card_.GetSession()));
        // Drops the calls made by initialising and loading, so a trace begins with the tested
        // operation. The per-function counters in calls are not reset here.
        script_->traceCount = 0;
    }
    // Releases in the reverse order of Open: the key was loaded through the card's session, and
    // that session needs the module. Assigning an empty Card lets go of the session while the
    // module is still loaded.
    void TearDown() override
    {
        key_.reset();
        card_ = Card();
        module_.reset();
        FakeModuleFixture::TearDown();
    }

    FakeScript* script_ = nullptr;
    std::unique_ptr<PKCS11Module> module_;
    // Declared before card_, which is given its address, so that it is destroyed after it.
    ScriptedPinDialog dialog_{L"1234"};
    Card card_;
    std::unique_ptr<Object> key_;
};

} // namespace

TEST_F(SigningFakeTest, PssParameterIsTheNativeBlockHandedToSignInit)
{
    MechanismParameterRsaPss pss(CKM_SHA256, CKG_MGF1_SHA256, 32);
    void* block = nullptr;
    CK_ULONG length = 0;
    pss.GetRawParameter(&block, &length);
    ASSERT_EQ(length, sizeof(CK_RSA_PKCS_PSS_PARAMS));
    EXPECT_EQ(length, 3 * sizeof(CK_ULONG));
    // The three CK_ULONG fields in their order: the hash CKM_SHA256 (0x250), the mask function
    // CKG_MGF1_SHA256 (2) and the salt length 32.
    const CK_ULONG expected[3] = {0x250, 2, 32};
    EXPECT_EQ(std::memcmp(block, expected, sizeof expected), 0);
    // The caller owns the block that GetRawParameter returns and has to release it with free, not
    // delete.
    std::free(block);

    Open();
    qelstd::QelArray<unsigned char> signature = card_.Sign(CKM_RSA_PKCS_PSS, key_.get(), kData, &pss);
    EXPECT_EQ(signature, (qelstd::QelArray<unsigned char>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
    EXPECT_EQ(script_->lastSignMechanism, static_cast<CK_MECHANISM_TYPE>(CKM_RSA_PKCS_PSS));
    EXPECT_EQ(script_->lastSignKey, 1u);
    ASSERT_EQ(script_->lastSignParameterLength, sizeof expected);
    EXPECT_EQ(std::memcmp(script_->lastSignParameter, expected, sizeof expected), 0);
    EXPECT_EQ(script_->lastSignDataLength, 3u);
    // The first C_Sign asks for the length and the second fills the buffer. A successful filling
    // call ends the operation, so no C_SignFinal follows.
    EXPECT_EQ(Trace(script_), (std::vector<int>{FAKE_SIGN_INIT, FAKE_SIGN, FAKE_SIGN}));

    // A mechanism without parameter ignores the one given.
    script_->traceCount = 0;
    card_.Sign(CKM_SHA256_RSA_PKCS, key_.get(), kData, &pss);
    EXPECT_EQ(script_->lastSignParameterLength, 0u);
    EXPECT_EQ(Count(script_, FAKE_SIGN_FINAL), 0u);
}

// What each failure costs: the exception, and whether the operation's end
// still had to end it on the token.
TEST_F(SigningFakeTest, FailuresEndTheOperationOnlyWhileTheTokenKeepsIt)
{
    // One way for a signature to fail, with the answers that bring it about and what it is
    // expected to cost.
    struct Case {
        const char* name;
        CK_MECHANISM_TYPE mechanism;
        bool withParameter;
        CK_RV signResult;     // both C_Sign calls
        CK_RV fillResult;     // the filling C_Sign only
        CK_RV finalResult;    // C_SignFinal
        // Makes the module report a greater length on the filling call than the buffer was sized
        // for.
        CK_ULONG inflate;
        bool emptyData;
        const wchar_t* message; // of the exception; null: none
        unsigned signInits;
        // 0 when the token has already ended the operation or never began it, 1 when the sizing
        // C_SignFinal fails and thereby ends it, 2 when the final is sized and then filled.
        unsigned signFinals;
        bool sessionKept;
    };
    // PKCS#11 keeps an operation alive after a sizing call and after CKR_BUFFER_TOO_SMALL, while
    // another error from C_Sign ends it. The two buffer cases therefore need a final, and
    // CKR_DATA_LEN_RANGE from C_Sign does not. The first two cases fail before C_SignInit. Empty
    // data is refused only after C_SignInit and without a C_Sign, so the operation is still live
    // and takes both final calls.
    const Case cases[] = {
        {"PSS without parameter", CKM_SHA256_RSA_PKCS_PSS, false, 0, 0, 0, 0, false,
         L"mechanismParam == NULL for mechanism with parameter", 0, 0, true},
        {"unknown mechanism", CKM_SHA224_RSA_PKCS, false, 0, 0, 0, 0, false, L"", 0, 0, true},
        {"buffer too small, token ends on final", CKM_SHA256_RSA_PKCS, false, CKR_BUFFER_TOO_SMALL, 0,
         CKR_DATA_LEN_RANGE, 0, false, L"Unhandled return value of C_Sign", 1, 1, true},
        {"buffer too small on filling, final with two calls", CKM_SHA256_RSA_PKCS, false, 0, CKR_BUFFER_TOO_SMALL,
         0, 0, false, L"Unhandled return value of C_Sign", 1, 2, true},
        {"data length range ends it", CKM_SHA256_RSA_PKCS, false, CKR_DATA_LEN_RANGE, 0, 0, 0, false,
         L"Unhandled return value of C_Sign", 1, 0, true},
        {"inflated second length", CKM_SHA256_RSA_PKCS, false, 0, 0, 0, 4, false,
         L"Unhandled return value of C_Sign", 1, 0, true},
        {"device removed", CKM_SHA256_RSA_PKCS, false, CKR_DEVICE_REMOVED, 0, 0, 0, false, L"", 1, 0, false},
        {"empty data", CKM_ECDSA, false, 0, 0, 0, 0, true, L"data is empty", 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new script and card, because forced results, counts and a forgotten
        // session would otherwise carry over into the next one.
        Open();
        script_->forced[FAKE_SIGN] = c.signResult;
        script_->signFillResult = c.fillResult;
        script_->forced[FAKE_SIGN_FINAL] = c.finalResult;
        script_->inflate = c.inflate;
        MechanismParameterRsaPss pss(CKM_SHA256, CKG_MGF1_SHA256, 32);
        // No expected message has this text, so a case that throws nothing fails the comparison.
        std::wstring message = L"(none)";
        try {
            card_.Sign(c.mechanism, key_.get(), c.emptyData ? qelstd::QelArray<unsigned char>() : kData,
                       c.withParameter ? &pss : nullptr);
        } catch (const qelstd::QelException& e) {
            message = e.GetErrorMessage();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(Count(script_, FAKE_SIGN_INIT), c.signInits);
        EXPECT_EQ(Count(script_, FAKE_SIGN_FINAL), c.signFinals);
        EXPECT_EQ(script_->signActive, 0) << "no operation is left on the token";
        EXPECT_EQ(card_.GetSession().GetReader() != nullptr, c.sessionKept);
        // Repeats the steps of TearDown in the same order. The real TearDown later runs once more
        // on members that are already empty.
        key_.reset();
        card_ = Card();
        module_.reset();
        FakeModuleFixture::TearDown();
    }
}

// Each call breaks a single rule, so its exception points to one check: an unknown mechanism with
// a valid key, a valid key without the PSS parameter, then a null key with a mechanism that needs
// no parameter.
TEST_F(SigningFakeTest, MechanismsAreTypedAtTheStart)
{
    Open();
    try {
        card_.GetSession().Sign(0x1234, key_.get(), nullptr);
        FAIL();
    } catch (const Exceptions::NotImplemented& e) {
        EXPECT_EQ(e.GetOperation(), L"Session::Sign mechanism");
    }
    try {
        card_.GetSession().Sign(CKM_RSA_PKCS_PSS, key_.get(), nullptr);
        FAIL();
    } catch (const Exceptions::InvalidArgument& e) {
        EXPECT_EQ(e.GetParameterName(), L"mechanismParam");
    }
    try {
        card_.GetSession().Sign(CKM_RSA_PKCS, nullptr, nullptr);
        FAIL();
    } catch (const Exceptions::InvalidArgument& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"key == NULL");
        EXPECT_EQ(e.GetParameterName(), L"key");
    }
    EXPECT_EQ(script_->traceCount, 0u) << "no call reached the module";
}

// A key marked this way needs a CKU_CONTEXT_SPECIFIC login for each signature, and PKCS#11 accepts
// that login only while the operation is open. It must therefore fall after C_SignInit and before
// the first C_Sign. The PIN is the one dialog_ holds.
TEST_F(SigningFakeTest, AlwaysAuthenticateLogsInBetweenInitAndSign)
{
    Open(1);
    card_.Sign(CKM_SHA256_RSA_PKCS, key_.get(), kData, nullptr);
    EXPECT_EQ(Trace(script_), (std::vector<int>{FAKE_SIGN_INIT, FAKE_GET_TOKEN_INFO, FAKE_LOGIN, FAKE_SIGN,
                                                FAKE_SIGN}));
    EXPECT_EQ(script_->lastLoginUser, static_cast<CK_USER_TYPE>(CKU_CONTEXT_SPECIFIC));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(script_->lastLoginPin), script_->lastLoginPinLength), "1234");
}

TEST_F(SigningFakeTest, FailedContextLoginLeavesNoOperationBehind)
{
    // The login fails when C_SignInit has already succeeded, so an operation is open although
    // C_Sign is never reached. It has to be ended while the exception travels up, or the next
    // C_SignInit on this session would be refused.
    Open(1);
    script_->forced[FAKE_LOGIN] = CKR_PIN_INCORRECT;
    script_->forced[FAKE_SIGN_FINAL] = CKR_DATA_INVALID;
    EXPECT_THROW(card_.Sign(CKM_SHA256_RSA_PKCS, key_.get(), kData, nullptr), Exceptions::NotAuthorized);
    EXPECT_EQ(Count(script_, FAKE_SIGN), 0u);
    EXPECT_EQ(Count(script_, FAKE_SIGN_FINAL), 1u) << "the token ended it on the first call";

    // A token that goes on: its final is sized, then filled.
    script_->forced[FAKE_SIGN_FINAL] = 0;
    // Sets the fake back to having no operation, so the second round starts clean whatever the
    // forced final result left behind.
    script_->signActive = 0;
    script_->traceCount = 0;
    EXPECT_THROW(card_.Sign(CKM_SHA256_RSA_PKCS, key_.get(), kData, nullptr), Exceptions::NotAuthorized);
    EXPECT_EQ(Count(script_, FAKE_SIGN_FINAL), 2u);
    EXPECT_EQ(script_->signActive, 0);
}

TEST_F(SigningFakeTest, KeyWithoutAlwaysAuthenticateCannotSign)
{
    // Here the attribute is unset. Asking for its value throws instead of counting as false, and
    // this happens once the operation has been started, so the operation must be ended on the way
    // out.
    Open(-1);
    try {
        card_.Sign(CKM_SHA256_RSA_PKCS, key_.get(), kData, nullptr);
        FAIL();
    } catch (const Exceptions::InvalidOperation& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Attempted to get value of unset attribute");
    }
    EXPECT_EQ(Count(script_, FAKE_SIGN), 0u);
    EXPECT_EQ(script_->signActive, 0) << "the started operation was ended";
}

TEST_F(SigningFakeTest, EndOfALiveOperationNeverThrows)
{
    Open();
    script_->forced[FAKE_SIGN_FINAL] = CKR_GENERAL_ERROR;
    {
        // The operation is never finished, so its destructor calls C_SignFinal when the block
        // closes. The forced error must be swallowed there, because an exception leaving a
        // destructor would terminate the program.
        SignOperation operation = card_.GetSession().Sign(CKM_ECDSA, key_.get(), nullptr);
        EXPECT_TRUE(operation.IsActive());
    }
    EXPECT_EQ(Count(script_, FAKE_SIGN_FINAL), 1u);

    // A final whose filling call reports more than it was given.
    script_->forced[FAKE_SIGN_FINAL] = 0;
    script_->signActive = 0;
    script_->inflate = 100;
    SignOperation operation = card_.GetSession().Sign(CKM_ECDSA, key_.get(), nullptr);
    try {
        // Called directly, Finish reports the failure that the destructor would keep to itself.
        operation.Finish();
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_SignFinal");
    }
    // The operation is inactive in spite of the exception, so the destructor at the end of the
    // test does not try to end it a second time.
    EXPECT_FALSE(operation.IsActive());
}

TEST_F(SigningFakeTest, GenerateKeyPairMakesTheObjectsAskedFor)
{
    Open();
    ECPublicKey publicTemplate;
    publicTemplate.Token.SetValue(true);
    publicTemplate.EcParams.SetValue(qelstd::QelArray<unsigned char>{0x06, 0x01, 0x01});
    ECPrivateKey privateTemplate;
    privateTemplate.Token.SetValue(true);
    privateTemplate.Sign.SetValue(true);
    // A vendor-defined attribute has no member in the key class, so it is added by hand and must
    // still reach the module.
    privateTemplate.AddAttribute(BoolAttribute(0x80000001, true));

    const unsigned before = script_->objectCount;
    // Null result pointers mean that the caller does not want the objects, so nothing is loaded
    // after generation and the trace holds the one call.
    card_.GenerateKeyPair(CKM_EC_KEY_PAIR_GEN, &publicTemplate, &privateTemplate, nullptr, nullptr);
    EXPECT_EQ(script_->objectCount, before + 2);
    EXPECT_EQ(Trace(script_), std::vector<int>{FAKE_GENERATE_KEY_PAIR}) << "no object was read";
    EXPECT_EQ(script_->lastGenerateMechanism, static_cast<CK_MECHANISM_TYPE>(CKM_EC_KEY_PAIR_GEN));
    // The test sets two public and three private attributes. The templates contribute class and
    // key type themselves, which makes 2 + 2 = 4 and 3 + 2 = 5.
    EXPECT_EQ(script_->lastGenerateCounts[0], 4u) << "class, key type, token, EC parameters";
    EXPECT_EQ(script_->lastGenerateCounts[1], 5u) << "class, the added attribute, token, key type, sign";
    // The private key is stored after the public one, so the last object is the one that must
    // carry the added attribute.
    const FakeObject& kept = script_->objects[script_->objectCount - 1];
    EXPECT_TRUE(std::any_of(kept.attributes, kept.attributes + kept.count,
                            [](const FakeAttribute& a) { return a.type == 0x80000001 && a.value[0] == CK_TRUE; }));

    // The invalid start values show that both pointers are overwritten. On success the caller owns
    // the two objects and deletes them.
    Object* newPublic = reinterpret_cast<Object*>(1);
    Object* newPrivate = reinterpret_cast<Object*>(1);
    card_.GenerateKeyPair(CKM_EC_KEY_PAIR_GEN, &publicTemplate, &privateTemplate, &newPublic, &newPrivate);
    std::unique_ptr<Object> ownedPublic(newPublic), ownedPrivate(newPrivate);
    EXPECT_NE(dynamic_cast<ECPublicKey*>(newPublic), nullptr);
    EXPECT_NE(dynamic_cast<ECPrivateKey*>(newPrivate), nullptr);
    EXPECT_EQ(newPrivate->GetHandle(), script_->objectCount);
}

TEST_F(SigningFakeTest, GenerateKeyPairFailures)
{
    Open();
    RSAPublicKey publicTemplate;
    RSAPrivateKey privateTemplate;
    publicTemplate.ModulusBits.SetValue(2048);
    try {
        card_.GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN, &publicTemplate, nullptr, nullptr, nullptr);
        FAIL();
    } catch (const Exceptions::InvalidArgument& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"at least one keyTemplate is null");
        EXPECT_EQ(e.GetParameterName(), L"keyTemplate");
    }
    try {
        card_.GenerateKeyPair(CKM_DSA_KEY_PAIR_GEN, &publicTemplate, &privateTemplate, nullptr, nullptr);
        FAIL();
    } catch (const Exceptions::NotImplemented& e) {
        EXPECT_EQ(e.GetOperation(), L"Session::GenerateKeyPair mechanism");
    }
    // The null template and the unsupported mechanism are both refused before the module is
    // called.
    EXPECT_EQ(script_->traceCount, 0u);

    // The start value must be replaced by null even when generation fails, so that a caller can
    // delete the pointer without asking whether the call succeeded.
    Object* newPublic = reinterpret_cast<Object*>(1);
    script_->forced[FAKE_GENERATE_KEY_PAIR] = CKR_DEVICE_REMOVED;
    EXPECT_THROW(card_.GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN, &publicTemplate, &privateTemplate, &newPublic,
                                       nullptr),
                 Exceptions::CardError);
    EXPECT_EQ(newPublic, nullptr);
    EXPECT_EQ(card_.GetSession().GetReader(), nullptr) << "the session forgot its module";
    EXPECT_EQ(card_.GetSession().GetHandle(), 0u);
}

TEST_F(SigningFakeTest, MechanismListInTheTokensOrder)
{
    Open();
    Reader* reader = card_.GetReader();
    // A token without mechanisms gives an empty list, not an error.
    EXPECT_TRUE(reader->GetMechanismList().empty());
    script_->mechanismCount = 3;
    const CK_MECHANISM_TYPE types[] = {CKM_ECDSA, CKM_RSA_PKCS, CKM_SHA256_RSA_PKCS_PSS};
    std::copy(types, types + 3, script_->mechanisms);
    // Information is paired with mechanisms by position, and index 2 is the PSS mechanism asked
    // for below.
    script_->mechanismInfo[2] = CK_MECHANISM_INFO{1024, 4096, CKF_SIGN | CKF_HW};
    EXPECT_EQ(reader->GetMechanismList(), (qelstd::QelVector<CK_MECHANISM_TYPE>(types, types + 3)));
    MechanismInfo info = reader->GetMechanismInfo(CKM_SHA256_RSA_PKCS_PSS);
    EXPECT_EQ(info.type, static_cast<CK_MECHANISM_TYPE>(CKM_SHA256_RSA_PKCS_PSS));
    EXPECT_EQ(info.minKeySize, 1024u);
    EXPECT_EQ(info.maxKeySize, 4096u);
    EXPECT_EQ(info.flags, static_cast<CK_FLAGS>(CKF_SIGN | CKF_HW));
    // A mechanism that the token does not list counts as a bad argument, not as an internal
    // failure.
    EXPECT_THROW(reader->GetMechanismInfo(CKM_DSA), Exceptions::InvalidArgument);

    // The filling call now reports more entries than the buffer, sized for three, can hold. The
    // list is refused rather than read past its end.
    script_->inflate = 5;
    try {
        reader->GetMechanismList();
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_GetMechanismList");
    }
    script_->inflate = 0;
    // C_GetMechanismInfo fills a fixed structure, so a result about buffer size has no meaning for
    // it and counts as unexpected.
    script_->forced[FAKE_GET_MECHANISM_INFO] = CKR_BUFFER_TOO_SMALL;
    try {
        reader->GetMechanismInfo(CKM_ECDSA);
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_GetMechanismInfo");
    }
}

// The index is checked before anything changes: with one module loaded, index 1 is out of bounds
// and the list keeps its entry. Index 0 finalises the module once and takes its readers away with
// it, after which its path is unknown to FindModule.
TEST_F(SigningFakeTest, UnloadModuleFinalisesAndRemovesIt)
{
    // This test uses a ModuleList of its own and never calls Open, so TearDown works on members
    // that are still empty.
    FakeScript* script = Script(QEL_FAKE_NOVENDOR);
    AddSlot(script, "R", CKR_OK, "Token");
    ModuleList modules;
    modules.LoadModule(Wide(QEL_FAKE_NOVENDOR));
    ASSERT_EQ(modules.GetReaders(true, false).size(), 1u);
    try {
        modules.UnloadModule(1);
        FAIL();
    } catch (const qelstd::StdLibException& e) {
        EXPECT_EQ(e.GetErrorNumber(), qelstd::StdLibException::OutOfBounds);
    }
    EXPECT_EQ(modules.GetModules().size(), 1u);
    modules.UnloadModule(0);
    EXPECT_TRUE(modules.GetModules().empty());
    EXPECT_TRUE(modules.GetReaders(false, false).empty());
    EXPECT_EQ(script->initialized, 0u);
    EXPECT_EQ(script->calls[FAKE_FINALIZE], 1u);
    EXPECT_THROW(modules.FindModule(Wide(QEL_FAKE_NOVENDOR)), Exceptions::InvalidArgument);
}
