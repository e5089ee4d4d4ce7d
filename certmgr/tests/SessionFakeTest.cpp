// Sessions and object loading against the scripted module: the answers no
// real module gives on demand.
#include "FakeModuleFixture.h"

#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/Session.h"

#include <memory>

using namespace QelCertMgrc;

namespace {

// Drives Session and Object::Create against a module whose answers come from a FakeScript. A test
// opens a session through the fixture, appends objects to the script or forces a result code for
// one function, then checks the exception, the session's state and the script's call counters.
// Open has to come first, because it obtains the script that the helpers write to. Objects are
// numbered in the order they are added, so the first one is handle 1 for Object::Create. Loops
// that open a module on each pass tear it down at the end of the pass.
void AddAttribute(FakeObject& object, CK_ATTRIBUTE_TYPE type, CK_ULONG value)
{
    FakeAttribute& attribute = object.attributes[object.count++];
    attribute.type = type;
    attribute.length = sizeof value;
    std::memcpy(attribute.value, &value, sizeof value);
}

// A zero length stands for the size of bytes, so an explicit length matters only where it differs
// from the data, as with FAKE_INVALID, which has no value bytes behind it. A string literal passed
// as bytes ends at its first zero byte.
void AddBytes(FakeObject& object, CK_ATTRIBUTE_TYPE type, const std::string& bytes, CK_ULONG length = 0)
{
    FakeAttribute& attribute = object.attributes[object.count++];
    attribute.type = type;
    attribute.length = length ? length : bytes.size();
    std::memcpy(attribute.value, bytes.data(), bytes.size());
}

// Resetting count makes the slot start empty whatever it held before. The class goes in first, so
// callers add only what comes on top of it.
FakeObject& AddObject(FakeScript* script, CK_ULONG objectClass)
{
    FakeObject& object = script->objects[script->objectCount++];
    object.count = 0;
    AddAttribute(object, CKA_CLASS, objectClass);
    return object;
}

// Takes ownership of the raw pointers that FindObjects returns and deletes them even when an
// assertion or an exception leaves the test early.
struct Owned {
    qelstd::QelVector<Object*> objects;
    ~Owned()
    {
        for (Object* object : objects)
            delete object;
    }
};

class SessionFakeTest : public FakeModuleFixture {
protected:
    // Fills in the script, slot and token data before the module is created, so that Initialize
    // and GetReaders already find them. The session is then opened on the first reader.
    void Open(const char* path, bool tarnel = false, CK_FLAGS tokenFlags = 0, const char* manufacturer = nullptr)
    {
        script_ = Script(path);
        if (tarnel)
            MakeTarnel(script_);
        if (manufacturer)
            std::strcpy(script_->manufacturer, manufacturer);
        AddSlot(script_, "R", CKR_OK, "Token");
        // Index 0 is the slot AddSlot has just made, since the script is new and has no other.
        script_->slots[0].extraTokenFlags = tokenFlags;
        module_.reset(new PKCS11Module(Wide(path)));
        module_->Initialize();
        session_.Open(module_->GetReaders(true, false).at(0), false);
    }
    // Without Forget, session_ would outlive the module its reader belongs to, because module_ is
    // released here and session_ only with the fixture. Tests also call this between passes, so it
    // must bear running again when the test ends.
    void TearDown() override
    {
        session_.Forget();
        module_.reset();
        FakeModuleFixture::TearDown();
    }

    FakeScript* script_ = nullptr;
    std::unique_ptr<PKCS11Module> module_;
    Session session_;
};

} // namespace

// A search ends only on an empty batch, not on a short one. The counts fit a batch of ten: 9 or 10
// objects take one filled call and one empty call, 11 or 20 take two filled calls and the empty
// one.
TEST_F(SessionFakeTest, SearchesAskUntilABatchIsEmpty)
{
    const struct {
        unsigned objects;
        unsigned findCalls;
    } cases[] = {{0, 1}, {9, 2}, {10, 2}, {11, 3}, {20, 3}};
    for (const auto& c : cases) {
        Open(QEL_FAKE_NOVENDOR);
        for (unsigned i = 0; i < c.objects; ++i)
            AddObject(script_, 0x80000001);
        Owned found;
        found.objects = session_.FindObjects(0x20);
        EXPECT_EQ(found.objects.size(), c.objects);
        EXPECT_EQ(script_->calls[FAKE_FIND], c.findCalls) << c.objects << " objects";
        EXPECT_EQ(script_->calls[FAKE_FIND_FINAL], 1u);
        EXPECT_EQ(script_->findTemplateCount, 0u) << "0x20 searches with an empty template";
        for (Object* object : found.objects) {
            // typeid compares the exact dynamic type, where a dynamic_cast to Object would accept
            // every derived class as well.
            EXPECT_EQ(typeid(*object), typeid(Object)) << "a vendor class is a plain object";
            qelstd::QelVector<const AttributeBase*> attributes;
            object->GetAttributes(attributes);
            EXPECT_EQ(attributes.size(), 1u);
        }
        TearDown();
    }
}

// Four results mean that the token or the session is gone. After one of them the session has
// dropped its reader and handle, so the next search is refused with a different exception.
TEST_F(SessionFakeTest, RemovalResultsForgetTheSession)
{
    for (CK_RV removal : {CKR_DEVICE_REMOVED, CKR_SESSION_CLOSED, CKR_SESSION_HANDLE_INVALID, CKR_TOKEN_NOT_PRESENT}) {
        Open(QEL_FAKE_NOVENDOR);
        script_->forced[FAKE_FIND_INIT] = removal;
        EXPECT_THROW(session_.FindObjects(0x1), Exceptions::CardError) << std::hex << removal;
        EXPECT_EQ(session_.GetReader(), nullptr);
        EXPECT_EQ(session_.GetHandle(), 0u);
        EXPECT_THROW(session_.FindObjects(0x1), Exceptions::InvalidOperation) << "no session any more";
        TearDown();
    }
    Open(QEL_FAKE_NOVENDOR);
    script_->forced[FAKE_FIND_INIT] = CKR_DEVICE_ERROR;
    EXPECT_THROW(session_.FindObjects(0x1), Exceptions::CardError);
    EXPECT_NE(session_.GetReader(), nullptr) << "other failures keep the session";
    // A close that fails keeps the session, so it can be tried again. An invalid handle counts as
    // already closed: Close returns normally and the reader is cleared.
    script_->forced[FAKE_CLOSE_SESSION] = CKR_DEVICE_ERROR;
    EXPECT_THROW(session_.Close(), Exceptions::CardError);
    EXPECT_NE(session_.GetReader(), nullptr);
    script_->forced[FAKE_CLOSE_SESSION] = CKR_SESSION_HANDLE_INVALID;
    EXPECT_NO_THROW(session_.Close());
    EXPECT_EQ(session_.GetReader(), nullptr);
}

// C_FindObjects fails after the search was started, so the search is still active on the token.
// PKCS#11 allows one active search per session, so the second FindObjects would be refused if the
// first had not been ended.
TEST_F(SessionFakeTest, AFailedSearchIsEndedAndTheNextOneWorks)
{
    Open(QEL_FAKE_NOVENDOR);
    for (unsigned i = 0; i < 3; ++i)
        AddObject(script_, CKO_DATA);
    script_->forced[FAKE_FIND] = CKR_DEVICE_ERROR;
    EXPECT_THROW(session_.FindObjects(0x20), Exceptions::CardError);
    EXPECT_EQ(script_->calls[FAKE_FIND_FINAL], 1u) << "the failed search is ended";
    EXPECT_NE(session_.GetReader(), nullptr);

    script_->forced[FAKE_FIND] = CKR_OK;
    Owned found;
    found.objects = session_.FindObjects(0x20);
    EXPECT_EQ(found.objects.size(), 3u);
}

// An attribute the module reports with FAKE_INVALID stays unset and does not stop the load.
// Failing results are split into removals, which become CardError, and unexpected codes, which
// become InternalError.
TEST_F(SessionFakeTest, LoadingKeepsUnknownAttributesUnsetAndMapsFailures)
{
    Open(QEL_FAKE_NOVENDOR);
    FakeObject& certificate = AddObject(script_, CKO_CERTIFICATE);
    AddAttribute(certificate, CKA_CERTIFICATE_TYPE, CKC_X_509);
    AddBytes(certificate, CKA_LABEL, "c");
    AddBytes(certificate, CKA_URL, "", FAKE_INVALID);
    AddBytes(certificate, CKA_VALUE, "\x30\x03\x02\x01\x01");
    AddBytes(certificate, CKA_TRUSTED, "\x01", 1);
    Owned found;
    found.objects = session_.FindObjects(0x2);
    auto* x509 = dynamic_cast<X509Certificate*>(found.objects.at(0));
    ASSERT_NE(x509, nullptr);
    EXPECT_FALSE(x509->Url.HasValue());
    EXPECT_TRUE(x509->Trusted.GetValue());
    EXPECT_EQ(x509->Value.GetValue().size(), 5u);

    script_->forced[FAKE_GET_ATTRIBUTE] = CKR_DEVICE_REMOVED;
    // Limits the forced result to requests for this attribute, so the class is still read and
    // Create gets as far as loading the rest.
    script_->forcedType = CKA_ISSUER;
    EXPECT_THROW(Object::Create(1, &session_), Exceptions::CardError) << "mapped, not InternalError";
    script_->forced[FAKE_GET_ATTRIBUTE] = CKR_PIN_EXPIRED;
    try {
        Object::Create(1, &session_);
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_EQ(e.GetErrorNumber(), 0) << "Load reports code 0";
        EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_GetAttributeValue");
    }
    // Now the failure hits the class itself, before Create can know which type to build. This path
    // passes the result code on as the error number, while loading the other attributes gave 0.
    script_->forcedType = CKA_CLASS;
    try {
        Object::Create(1, &session_);
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_EQ(e.GetErrorNumber(), static_cast<int32_t>(CKR_PIN_EXPIRED)) << "Create reports the result";
    }
}

// An empty template counts as unset, while one with content reaches the decoder, which throws
// NotImplemented. Secret keys are refused in the same way, and a key type without a class of its
// own, here CKK_DSA, is loaded as the base PublicKey.
TEST_F(SessionFakeTest, KeyTemplatesAndSecretKeys)
{
    Open(QEL_FAKE_NOVENDOR);
    FakeObject& emptyTemplate = AddObject(script_, CKO_PUBLIC_KEY);
    AddAttribute(emptyTemplate, CKA_KEY_TYPE, CKK_EC);
    // With an empty string and length 0 the attribute is reported as present but 0 bytes long,
    // unlike FAKE_INVALID.
    AddBytes(emptyTemplate, CKA_WRAP_TEMPLATE, "", 0);
    AddBytes(emptyTemplate, CKA_EC_POINT, "\x04\x01\x02");
    FakeObject& withTemplate = AddObject(script_, CKO_PRIVATE_KEY);
    AddAttribute(withTemplate, CKA_KEY_TYPE, CKK_RSA);
    // The count constructor is needed here, because a literal of zero bytes would convert to an
    // empty string and take the unset path.
    AddBytes(withTemplate, CKA_UNWRAP_TEMPLATE, std::string(16, '\0'));
    FakeObject& secret = AddObject(script_, CKO_SECRET_KEY);
    (void)secret;
    FakeObject& otherKey = AddObject(script_, CKO_PUBLIC_KEY);
    AddAttribute(otherKey, CKA_KEY_TYPE, CKK_DSA);

    std::unique_ptr<Object> ec(Object::Create(1, &session_));
    ASSERT_NE(dynamic_cast<ECPublicKey*>(ec.get()), nullptr);
    EXPECT_FALSE(static_cast<ECPublicKey*>(ec.get())->WrapTemplate.HasValue());
    EXPECT_EQ(static_cast<ECPublicKey*>(ec.get())->EcPoint.GetValue().size(), 3u);
    try {
        Object::Create(2, &session_);
        FAIL();
    } catch (const Exceptions::NotImplemented& e) {
        EXPECT_EQ(e.GetOperation(), L"AttributeVectorAttribute::Decode");
    }
    EXPECT_THROW(Object::Create(3, &session_), Exceptions::NotImplemented);
    std::unique_ptr<Object> dsa(Object::Create(4, &session_));
    EXPECT_EQ(typeid(*dsa), typeid(PublicKey));
}

TEST_F(SessionFakeTest, LoginPaths)
{
    // A Gemalto module that refuses an SO login as "not logged in" means a wrong PIN.
    Open(QEL_FAKE_NOVENDOR, false, 0, "Gemalto");
    script_->forced[FAKE_LOGIN] = CKR_USER_NOT_LOGGED_IN;
    try {
        session_.Login(CKU_SO, L"puk");
        FAIL();
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetResultCode(), CKR_PIN_INCORRECT);
        EXPECT_EQ(e.GetPinKind(), 1);
    }
    // The same result for the normal user is not taken for a wrong PIN, so the translation depends
    // on the user type.
    EXPECT_THROW(session_.Login(CKU_USER, L"1"), Exceptions::InvalidCardOperation);
    TearDown();

    // The Tarnel module's PIN pad: no PIN is sent, C_Login is not called.
    Open(QEL_FAKE_FULL, true, CKF_PROTECTED_AUTHENTICATION_PATH);
    session_.Login(CKU_USER, L"");
    EXPECT_EQ(script_->calls[FAKE_PINPAD_LOGIN], 1u);
    EXPECT_EQ(script_->lastPseudoLoginSession, 77u);
    EXPECT_EQ(script_->calls[FAKE_LOGIN], 0u);
    // On the same token an SO login with a PIN still goes through C_Login, and its 8 ASCII
    // characters arrive as 8 bytes.
    session_.Login(CKU_SO, L"12345678");
    EXPECT_EQ(script_->calls[FAKE_LOGIN], 1u);
    EXPECT_EQ(script_->lastLoginPinLength, 8u);
    TearDown();

    // Without a protected path the Tarnel module takes the PIN by C_Login.
    Open(QEL_FAKE_FULL, true);
    session_.Login(CKU_USER, L"\u00E91");
    EXPECT_EQ(script_->calls[FAKE_PINPAD_LOGIN], 0u);
    // The PIN is sent as UTF-8, so two characters become three bytes: U+00E9 is C3 A9, then the
    // digit. The literal is split because the 1 would otherwise be read as part of the hex escape.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(script_->lastLoginPin), script_->lastLoginPinLength), "\xC3\xA9" "1");
    // An empty PIN is passed to C_Login as length 0, replacing the length 3 of the call before.
    session_.Login(CKU_USER, L"");
    EXPECT_EQ(script_->lastLoginPinLength, 0u);
}

// A module that reports a longer value on the reading call than it gave on the
// sizing call would have the decoder read past the buffer sized by the first.
TEST_F(SessionFakeTest, AValueLongerThanItsBufferIsRefused)
{
    // One byte too many is the tightest case, and 4096 lies far beyond either value.
    for (CK_ULONG extra : {1ul, 4096ul}) {
        Open(QEL_FAKE_NOVENDOR);
        FakeObject& certificate = AddObject(script_, CKO_CERTIFICATE);
        AddAttribute(certificate, CKA_CERTIFICATE_TYPE, CKC_X_509);
        AddBytes(certificate, CKA_LABEL, "label");
        AddBytes(certificate, CKA_VALUE, "\x30\x03\x02\x01\x01");
        // Loaded while the module still tells the truth, so that ReadAttribute below has a valid
        // object to work on.
        std::unique_ptr<Object> loaded(Object::Create(1, &session_));

        script_->lieExtra = extra;
        for (CK_ATTRIBUTE_TYPE type : {CKA_LABEL, CKA_VALUE}) {
            script_->lieType = type;
            try {
                // The unnamed pointer deletes the object at once if the load succeeds against
                // expectation.
                std::unique_ptr<Object>(Object::Create(1, &session_));
                ADD_FAILURE() << "loading with a lying " << type;
            } catch (const Exceptions::InternalError& e) {
                EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_GetAttributeValue");
            }
            ByteArrayAttribute single(type);
            EXPECT_THROW(loaded->ReadAttribute(single), Exceptions::InternalError) << type;
            // The length is refused before anything is decoded, so the attribute stays unset
            // instead of holding part of a value.
            EXPECT_FALSE(single.HasValue());
        }
        // With the true length back, the same object can be read again, so a refused value costs
        // neither the object nor the session.
        script_->lieExtra = 0;
        ByteArrayAttribute honest(CKA_VALUE);
        EXPECT_TRUE(loaded->ReadAttribute(honest));
        EXPECT_EQ(honest.GetValue().size(), 5u);
        TearDown();
    }
}
