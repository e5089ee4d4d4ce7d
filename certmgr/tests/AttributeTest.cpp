#include "certmgr/Attribute.h"
#include "certmgr/AttributeTemplate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace QelCertMgrc;

namespace {

// Encodes and takes the value bytes, freeing the buffer.
std::string EncodedBytes(const AttributeBase& attribute)
{
    CK_ATTRIBUTE raw = attribute.Encode();
    EXPECT_EQ(raw.type, attribute.GetType());
    std::string bytes(static_cast<const char*>(raw.pValue), raw.ulValueLen);
    std::free(raw.pValue);
    return bytes;
}

CK_ATTRIBUTE Raw(CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length)
{
    return CK_ATTRIBUTE{type, const_cast<void*>(value), length};
}

std::string ULongBytes(CK_ULONG value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

} // namespace

TEST(AttributeTest, EncodeAndDecodeRoundTrips)
{
    BoolAttribute flag(CKA_TOKEN);
    const unsigned char two = 0x02;
    flag.Decode(Raw(CKA_TOKEN, &two, 1));
    EXPECT_TRUE(flag.GetValue());
    EXPECT_EQ(EncodedBytes(flag), std::string("\x01", 1));
    EXPECT_EQ(EncodedBytes(BoolAttribute(CKA_TOKEN, false)), std::string("\x00", 1));

    ULongAttribute bits(CKA_MODULUS_BITS, 2048);
    EXPECT_EQ(EncodedBytes(bits), ULongBytes(2048));
    EnumAttribute<ObjectClass::Class> objectClass(CKA_CLASS);
    std::string classBytes = ULongBytes(CKO_PRIVATE_KEY);
    objectClass.Decode(Raw(CKA_CLASS, classBytes.data(), classBytes.size()));
    EXPECT_EQ(objectClass.GetValue(), ObjectClass::Class::PrivateKey);

    WStringAttribute label(CKA_LABEL, L"\u00DA\u010Det");
    EXPECT_EQ(EncodedBytes(label), "\xC3\x9A\xC4\x8D\x65\x74");
    WStringAttribute back(CKA_LABEL);
    back.Decode(Raw(CKA_LABEL, "\xC3\x9A\xC4\x8D\x65\x74", 6));
    EXPECT_EQ(back.GetValue(), L"\u00DA\u010Det");
    EXPECT_EQ(EncodedBytes(WStringAttribute(CKA_LABEL, L"")), "");
    EXPECT_EQ(EncodedBytes(ByteArrayAttribute(CKA_VALUE, qelstd::QelArray<unsigned char>())), "")
        << "an empty file is a zero-length value";

    WStringAttribute broken(CKA_LABEL);
    broken.Decode(Raw(CKA_LABEL, "\xC5", 1));
    EXPECT_TRUE(broken.HasValue()) << "text that does not convert is an empty value";
    EXPECT_EQ(broken.GetValue(), L"");

    Date date;
    std::memcpy(date.value, "20261217", 8);
    DateAttribute start(CKA_START_DATE, date);
    std::unique_ptr<AttributeBase> copy(start.Clone());
    start.SetValue(Date());
    auto* copied = dynamic_cast<DateAttribute*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::string(copied->GetValue().value, 8), "20261217");
    EXPECT_EQ(EncodedBytes(*copied), "20261217");
}

TEST(AttributeTest, MechanismLists)
{
    EnumVectorAttribute<MechanismType::Type> mechanisms(CKA_ALLOWED_MECHANISMS);
    std::string three = ULongBytes(CKM_RSA_PKCS) + ULongBytes(CKM_SHA256_RSA_PKCS) + ULongBytes(CKM_ECDSA);
    mechanisms.Decode(Raw(CKA_ALLOWED_MECHANISMS, three.data(), three.size()));
    ASSERT_EQ(mechanisms.GetValue().size(), 3u);
    EXPECT_EQ(mechanisms.GetValue()[1], MechanismType::Type::Sha256RsaPkcs);
    EXPECT_EQ(EncodedBytes(mechanisms), three);

    EnumVectorAttribute<MechanismType::Type> shortValue(CKA_ALLOWED_MECHANISMS);
    shortValue.Decode(Raw(CKA_ALLOWED_MECHANISMS, "abc", 3));
    EXPECT_TRUE(shortValue.HasValue());
    EXPECT_TRUE(shortValue.GetValue().empty());
    EXPECT_EQ(EncodedBytes(shortValue), "");
}

TEST(AttributeTest, AbsentValuesLeaveTheAttributeAsItWas)
{
    WStringAttribute label(CKA_LABEL);
    label.Decode(Raw(CKA_LABEL, "x", CK_UNAVAILABLE_INFORMATION));
    EXPECT_FALSE(label.HasValue());
    try {
        label.GetValue();
        FAIL();
    } catch (const Exceptions::InvalidOperation& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Attempted to get value of unset attribute");
    }
    EXPECT_THROW(label.Encode(), Exceptions::InvalidOperation);

    ByteArrayAttribute id(CKA_ID, qelstd::QelArray<unsigned char>{1, 2});
    id.Decode(Raw(CKA_ID, "", 0));
    EXPECT_EQ(id.GetValue().size(), 2u) << "a held value is kept";

    // Fixed-size values shorter than their size are not read.
    const unsigned char shortBytes[4] = {1, 1, 1, 1};
    ULongAttribute number(CKA_MODULUS_BITS);
    number.Decode(Raw(CKA_MODULUS_BITS, shortBytes, 4));
    EXPECT_FALSE(number.HasValue());
    DateAttribute date(CKA_END_DATE);
    date.Decode(Raw(CKA_END_DATE, shortBytes, 4));
    EXPECT_FALSE(date.HasValue());
    EnumAttribute<KeyType::Type> keyType(CKA_KEY_TYPE);
    keyType.Decode(Raw(CKA_KEY_TYPE, shortBytes, 1));
    EXPECT_FALSE(keyType.HasValue());
    BoolAttribute flag(CKA_SIGN);
    flag.Decode(Raw(CKA_SIGN, nullptr, 1));
    EXPECT_FALSE(flag.HasValue()) << "a length without a buffer";
}

TEST(AttributeTest, RefusedCodings)
{
    WStringAttribute label(CKA_LABEL);
    try {
        label.Decode(Raw(CKA_ID, "ab", 2));
        FAIL();
    } catch (const Exceptions::InvalidArgument& e) {
        EXPECT_EQ(e.GetParameterName(), L"pAttr");
        EXPECT_EQ(e.GetResultCode(), CKR_ATTRIBUTE_TYPE_INVALID);
    }
    EXPECT_FALSE(label.HasValue());

    AttributeVectorAttribute unwrap(CKA_UNWRAP_TEMPLATE);
    unwrap.Decode(Raw(CKA_UNWRAP_TEMPLATE, nullptr, 0));
    EXPECT_FALSE(unwrap.HasValue());
    const unsigned char some[16] = {};
    try {
        unwrap.Decode(Raw(CKA_UNWRAP_TEMPLATE, some, sizeof some));
        FAIL();
    } catch (const Exceptions::NotImplemented& e) {
        EXPECT_EQ(e.GetOperation(), L"AttributeVectorAttribute::Decode");
    }
    for (const AttributeVectorAttribute& list :
         {AttributeVectorAttribute(CKA_WRAP_TEMPLATE), AttributeVectorAttribute(CKA_WRAP_TEMPLATE, {&label})}) {
        try {
            list.Encode();
            FAIL();
        } catch (const Exceptions::NotImplemented& e) {
            EXPECT_EQ(e.GetOperation(), L"AttributeVectorAttribute::Encode");
        }
    }
}

TEST(AttributeTest, TemplatesEncodeInOrderOrNotAtAll)
{
    BoolAttribute token(CKA_TOKEN, true);
    WStringAttribute label(CKA_LABEL, L"name");
    AttributeTemplate both({&token, &label});
    ASSERT_EQ(both.Count(), 2u);
    EXPECT_EQ(both.Data()[0].type, CKA_TOKEN);
    EXPECT_EQ(both.Data()[1].ulValueLen, 4u);

    WStringAttribute unset(CKA_LABEL);
    EXPECT_THROW(AttributeTemplate({&token, &unset}), Exceptions::InvalidOperation);
    AttributeTemplate empty({});
    EXPECT_EQ(empty.Count(), 0u);
    EXPECT_EQ(empty.Data(), nullptr);
}
