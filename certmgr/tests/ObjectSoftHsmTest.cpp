// Objects written by pkcs11-tool into softhsm2, read through a session.
#include "SoftHsmTokens.h"
#include "testsupport/SoftHsm.h"

#include "certmgr/Exceptions.h"
#include "certmgr/ModuleList.h"
#include "certmgr/Object.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/Session.h"
#include "certmgr/TextConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace QelCertMgrc;

namespace {

std::wstring Wide(const std::string& text) { return MultiByte2WideChar(text, "UTF-8"); }

std::string Tool(const std::string& arguments)
{
    return SoftHsm::Run(std::string("pkcs11-tool --module ") + SoftHsm::kModule + " --login --pin " + SoftHsm::kPin +
                        " " + arguments + " 2>&1");
}

struct Owned {
    qelstd::QelVector<Object*> objects;
    ~Owned()
    {
        for (Object* object : objects)
            delete object;
    }
};

class ObjectSoftHsmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SoftHsm::InitToken("Objects");
        const std::string dir = SoftHsm::Folder();
        Tool("--keypairgen --key-type rsa:1024 --id 01 --label key");
        SoftHsm::Run("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=Holder -keyout '" + dir +
                     "/c.key' -outform DER -out '" + dir + "/cert.der' 2>/dev/null");
        Tool("--write-object '" + dir + "/cert.der' --type cert --id 01 --label cert");
        SoftHsm::Run("printf 'payload' >'" + dir + "/data.bin'");
        Tool("--write-object '" + dir + "/data.bin' --type data --label data");
        Tool("--keygen --key-type AES:16 --label aes");
        Tool("--read-object --type pubkey --id 01 -o '" + dir + "/pub.der'");
        std::string modulus =
            SoftHsm::Run("openssl rsa -pubin -inform DER -in '" + dir + "/pub.der' -noout -modulus 2>/dev/null");
        expectedModulus_ = modulus.substr(modulus.find('=') + 1, modulus.find_last_not_of("\n") - modulus.find('='));
    }
    static void TearDownTestSuite() { SoftHsmTokens::RemoveAll(); }

    void SetUp() override
    {
        modules_.LoadModule(Wide(SoftHsm::kModule));
        for (Reader* reader : modules_.GetReaders(true, false)) {
            if (reader->GetTokenInfo().label == L"Objects")
                session_.Open(reader, true);
        }
        ASSERT_NE(session_.GetReader(), nullptr);
        session_.Login(CKU_USER, Wide(SoftHsm::kPin));
    }
    void TearDown() override { session_.Close(); }

    static std::string expectedModulus_;
    ModuleList modules_;
    Session session_;
};

std::string ObjectSoftHsmTest::expectedModulus_;

// Every attribute type GetAttributes may emit, per class, in declaration order.
const std::map<ObjectClass::Class, std::vector<CK_ATTRIBUTE_TYPE>> kDeclarationOrder = {
    {ObjectClass::Class::Data, {CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_MODIFIABLE, CKA_LABEL, CKA_APPLICATION,
                                CKA_OBJECT_ID, CKA_VALUE}},
    {ObjectClass::Class::Certificate,
     {CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_MODIFIABLE, CKA_LABEL, CKA_CERTIFICATE_TYPE, CKA_TRUSTED,
      CKA_CERTIFICATE_CATEGORY, CKA_CHECK_VALUE, CKA_START_DATE, CKA_END_DATE, CKA_SUBJECT, CKA_ID, CKA_ISSUER,
      CKA_SERIAL_NUMBER, CKA_VALUE, CKA_URL, CKA_HASH_OF_SUBJECT_PUBLIC_KEY, CKA_HASH_OF_ISSUER_PUBLIC_KEY}},
    {ObjectClass::Class::PublicKey,
     {CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_MODIFIABLE, CKA_LABEL, CKA_KEY_TYPE, CKA_ID, CKA_START_DATE,
      CKA_END_DATE, CKA_DERIVE, CKA_LOCAL, CKA_KEY_GEN_MECHANISM, CKA_ALLOWED_MECHANISMS, CKA_SUBJECT, CKA_ENCRYPT,
      CKA_VERIFY, CKA_VERIFY_RECOVER, CKA_WRAP, CKA_TRUSTED, CKA_WRAP_TEMPLATE, CKA_MODULUS, CKA_MODULUS_BITS,
      CKA_PUBLIC_EXPONENT}},
    {ObjectClass::Class::PrivateKey,
     {CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_MODIFIABLE, CKA_LABEL, CKA_KEY_TYPE, CKA_ID, CKA_START_DATE,
      CKA_END_DATE, CKA_DERIVE, CKA_LOCAL, CKA_KEY_GEN_MECHANISM, CKA_ALLOWED_MECHANISMS, CKA_SUBJECT, CKA_SENSITIVE,
      CKA_DECRYPT, CKA_SIGN, CKA_SIGN_RECOVER, CKA_UNWRAP, CKA_EXTRACTABLE, CKA_ALWAYS_SENSITIVE,
      CKA_NEVER_EXTRACTABLE, CKA_WRAP_WITH_TRUSTED, CKA_UNWRAP_TEMPLATE, CKA_ALWAYS_AUTHENTICATE, CKA_MODULUS,
      CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, CKA_PRIME_1, CKA_PRIME_2, CKA_EXPONENT_1, CKA_EXPONENT_2,
      CKA_COEFFICIENT}},
};

std::vector<CK_ATTRIBUTE_TYPE> TypesOf(const Object& object)
{
    qelstd::QelVector<const AttributeBase*> attributes;
    object.GetAttributes(attributes);
    std::vector<CK_ATTRIBUTE_TYPE> types;
    for (const AttributeBase* attribute : attributes)
        types.push_back(attribute->GetType());
    return types;
}

} // namespace

TEST_F(ObjectSoftHsmTest, EachHandleLoadsAsItsClass)
{
    Owned found;
    found.objects = session_.FindObjects(0x1 | 0x2 | 0x4 | 0x8);
    ASSERT_EQ(found.objects.size(), 4u);
    // One search per class, in class order.
    EXPECT_NE(dynamic_cast<DataObject*>(found.objects[0]), nullptr);
    auto* certificate = dynamic_cast<X509Certificate*>(found.objects[1]);
    auto* publicKey = dynamic_cast<RSAPublicKey*>(found.objects[2]);
    auto* privateKey = dynamic_cast<RSAPrivateKey*>(found.objects[3]);
    ASSERT_NE(certificate, nullptr);
    ASSERT_NE(publicKey, nullptr);
    ASSERT_NE(privateKey, nullptr);

    EXPECT_EQ(static_cast<DataObject*>(found.objects[0])->Label.GetValue(), L"data");
    auto& value = static_cast<DataObject*>(found.objects[0])->Value.GetValue();
    EXPECT_EQ(std::string(value.begin(), value.end()), "payload");
    EXPECT_EQ(certificate->Label.GetValue(), L"cert");
    EXPECT_GT(certificate->Value.GetValue().size(), 100u);
    EXPECT_EQ(certificate->CertificateType.GetValue(), CertificateType::Type::X509);

    const auto& modulus = publicKey->Modulus.GetValue();
    EXPECT_EQ(ToHexString(modulus.data(), modulus.size()), expectedModulus_);
    EXPECT_EQ(publicKey->ModulusBits.GetValue(), 1024u);
    EXPECT_EQ(privateKey->Modulus.GetValue(), modulus);
    EXPECT_TRUE(privateKey->PublicExponent.HasValue());
    for (const ByteArrayAttribute* secret : {&privateKey->PrivateExponent, &privateKey->Prime1, &privateKey->Prime2,
                                             &privateKey->Exponent1, &privateKey->Exponent2, &privateKey->Coefficient})
        EXPECT_FALSE(secret->HasValue()) << std::hex << secret->GetType();
    EXPECT_TRUE(privateKey->Sensitive.GetValue());

    for (Object* object : found.objects) {
        const auto& order = kDeclarationOrder.at(object->Class.GetValue());
        std::vector<CK_ATTRIBUTE_TYPE> types = TypesOf(*object);
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(types.front(), static_cast<CK_ATTRIBUTE_TYPE>(CKA_CLASS));
        size_t position = 0;
        for (CK_ATTRIBUTE_TYPE type : types) {
            auto at = std::find(order.begin() + position, order.end(), type);
            ASSERT_NE(at, order.end()) << "attribute 0x" << std::hex << type << " out of declaration order";
            position = static_cast<size_t>(at - order.begin()) + 1;
        }
    }
}

TEST_F(ObjectSoftHsmTest, SecretKeysAreNotImplemented)
{
    try {
        Owned found;
        found.objects = session_.FindObjects(0x10);
        FAIL() << "loaded a secret key";
    } catch (const Exceptions::NotImplemented& e) {
        EXPECT_EQ(e.GetOperation(), L"ObjectLoader::LoadSecretKey");
    }
}

TEST_F(ObjectSoftHsmTest, CreateReadBackCloneAndDestroy)
{
    DataObject file;
    file.Label.SetValue(L"\u00DA\u010Det");
    file.Token.SetValue(false);
    file.Value.SetValue(qelstd::QelArray<unsigned char>{1, 2, 3});
    qelstd::QelVector<const AttributeBase*> attributes;
    file.GetAttributes(attributes);
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(attributes[0]->GetType(), static_cast<CK_ATTRIBUTE_TYPE>(CKA_CLASS));
    EXPECT_EQ(attributes[1]->GetType(), static_cast<CK_ATTRIBUTE_TYPE>(CKA_TOKEN));
    EXPECT_EQ(attributes[2]->GetType(), static_cast<CK_ATTRIBUTE_TYPE>(CKA_LABEL));

    Object* created = nullptr;
    session_.CreateObject(attributes, &created);
    std::unique_ptr<Object> holder(created);
    auto* data = dynamic_cast<DataObject*>(created);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Label.GetValue(), L"\u00DA\u010Det");
    EXPECT_EQ(data->Value.GetValue(), (qelstd::QelArray<unsigned char>{1, 2, 3}));

    data->AdditionalAttributes.push_back(new WStringAttribute(CKA_APPLICATION, L"app"));
    data->Label.SetValue(L"changed here only");
    std::unique_ptr<Object> copy(data->Clone());
    auto* copied = dynamic_cast<DataObject*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Label.GetValue(), L"\u00DA\u010Det") << "read again from the token";
    ASSERT_EQ(copied->AdditionalAttributes.size(), 1u);
    EXPECT_NE(copied->AdditionalAttributes[0], data->AdditionalAttributes[0]);

    BoolAttribute esign(0x80000013);
    EXPECT_FALSE(data->ReadAttribute(esign)) << "a vendor attribute softhsm does not know";
    EXPECT_FALSE(esign.HasValue());
    WStringAttribute label(CKA_LABEL);
    EXPECT_TRUE(data->ReadAttribute(label));
    EXPECT_EQ(label.GetValue(), L"\u00DA\u010Det");

    session_.DestroyObject(data);
    EXPECT_THROW(data->Clone(), Exceptions::InvalidArgument) << "the handle is gone";
    try {
        session_.DestroyObject(nullptr);
        FAIL();
    } catch (const Exceptions::InvalidArgument& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Object == nullptr");
        EXPECT_EQ(e.GetParameterName(), L"object");
        EXPECT_EQ(e.GetResultCode(), CKR_OBJECT_HANDLE_INVALID);
    }
    try {
        session_.CreateObject({}, nullptr);
        FAIL();
    } catch (const Exceptions::InvalidArgument& e) {
        EXPECT_EQ(e.GetParameterName(), L"objTemplate");
        EXPECT_EQ(e.GetResultCode(), CKR_TEMPLATE_INCOMPLETE);
    }
}

TEST_F(ObjectSoftHsmTest, SessionStateAndPinResults)
{
    EXPECT_EQ(session_.GetSessionInfo().state, static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));
    session_.Logout();
    EXPECT_EQ(session_.GetSessionInfo().state, static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
    try {
        session_.Login(CKU_USER, L"9999");
        FAIL();
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetResultCode(), CKR_PIN_INCORRECT);
        EXPECT_EQ(e.GetPinKind(), 0);
    }
    try {
        session_.Login(CKU_SO, L"99999999");
        FAIL();
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetPinKind(), 1);
    }
    session_.Login(CKU_USER, Wide(SoftHsm::kPin));
    Owned all;
    EXPECT_THROW(all.objects = session_.FindObjects(0x3F), Exceptions::NotImplemented) << "the AES key";
    Owned none;
    none.objects = session_.FindObjects(0x40);
    EXPECT_TRUE(none.objects.empty());
    Owned authorities;
    EnumAttribute<CertificateCategory::Category> category(CKA_CERTIFICATE_CATEGORY,
                                                          CertificateCategory::Category::Authority);
    authorities.objects = session_.FindObjects(qelstd::QelVector<const AttributeBase*>{&category});
    EXPECT_TRUE(authorities.objects.empty());
}

TEST_F(ObjectSoftHsmTest, PinsAreSetAndChangedThroughTheSession)
{
    session_.Logout();
    session_.Login(CKU_SO, L"12345678");
    session_.InitPIN(L"4321");
    session_.Logout();
    session_.Login(CKU_USER, L"4321");
    session_.SetPIN(L"4321", L"\u00E9\u00E9\u00E9\u00E9");
    session_.Logout();
    EXPECT_THROW(session_.Login(CKU_USER, L"4321"), Exceptions::NotAuthorized);
    session_.Login(CKU_USER, L"\u00E9\u00E9\u00E9\u00E9");
    try {
        session_.SetPIN(L"wrong", L"1234");
        FAIL();
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetPinKind(), 0);
    }
    session_.SetPIN(L"\u00E9\u00E9\u00E9\u00E9", Wide(SoftHsm::kPin));
    session_.Logout();
    try {
        session_.Login(CKU_SO, L"wrong-so");
        session_.InitPIN(L"1");
        FAIL();
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetPinKind(), 1);
    }
}
