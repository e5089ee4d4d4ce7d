// BER-TLV objects and elements, the public-key data objects and the byte
// helpers, byte for byte.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/CoreExceptions.h"
#include "common/QelException.h"
#include "core/DataObjectBytes.h"
#include "core/PublicKeyDataObject.h"
#include "core/PublicKeyExportDataObject.h"
#include "core/TlvElement.h"
#include "core/TlvObject.h"

using namespace Tarnel::Core;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Repeat(uint8_t byte, size_t count)
{
    // The parentheses matter: with braces the two arguments would be taken as a list of two
    // elements.
    return Bytes(count, byte);
}

// Joins the parts in order. Literal header bytes and vectors can be mixed, as in Concat({{0x9C,
// 0x82}, value}).
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Runs `parse` and returns the TarnelCoreException it throws (number and
// message); fails the test when it throws nothing.
template <typename F>
std::pair<int, std::wstring> CoreError(F parse)
{
    // Only TarnelCoreException is caught here; an exception of an unrelated type leaves the helper
    // and fails the test by itself.
    try {
        parse();
    } catch (const TarnelCoreException& e) {
        return {e.GetErrorNumber(), e.GetErrorMessage()};
    }
    // ADD_FAILURE does not stop the test, so a pair must still be returned. Its number 0 matches
    // none of the expected error numbers.
    ADD_FAILURE() << "no TarnelCoreException";
    return {0, L""};
}

} // namespace

// The low five bits of 5F are all set, which announces more tag bytes; 20 has its top bit clear
// and ends the tag. Two tag bytes, one length byte and two value bytes make 5 consumed, and the
// trailing EE stays unread.
TEST(TlvObject, ParsesMultiByteTagAndReportsSize)
{
    const Bytes data = {0x5F, 0x20, 0x02, 0x41, 0x42, 0xEE};
    uint32_t consumed = 0;
    TlvObject object(data.data(), static_cast<uint32_t>(data.size()), &consumed);
    EXPECT_EQ(object.GetTag(), (Bytes{0x5F, 0x20}));
    EXPECT_EQ(object.GetValue(), (Bytes{0x41, 0x42}));
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(object.TagNumber(), 0x20u);
    // HasTag compares the whole tag, so the first byte of a two-byte tag is no match.
    EXPECT_FALSE(object.HasTag(0x5F));
    std::ostringstream text;
    object.TagText(text);
    EXPECT_EQ(text.str(), "0x5f20");
}

// The objects take 4, 2 and 4 bytes, so pos goes 0, 4, 6, 10. The second has an empty value and
// the last writes length 1 in the long form 81 01, which the parser accepts.
TEST(TlvObject, ParsesSequenceOneAfterAnother)
{
    const Bytes data = {0x87, 0x02, 0x01, 0x02, 0x8E, 0x00, 0x99, 0x81, 0x01, 0xAA};
    std::vector<uint32_t> numbers;
    uint32_t pos = 0;
    while (pos < data.size()) {
        uint32_t used = 0;
        TlvObject object(data.data() + pos, static_cast<uint32_t>(data.size() - pos), &used);
        numbers.push_back(object.TagNumber());
        pos += used;
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{7, 14, 0x19}));
}

// Number and message are both compared exactly. In the table 100 means there were too few bytes to
// start reading a field, and 105 that the bytes read make no valid object.
struct TlvErrorCase {
    const char* name;
    Bytes data;
    int number;
    std::wstring message;
};

TEST(TlvObject, RejectsMalformedInput)
{
    // Shared by two rows. The length FF FF FF FF is the largest 32-bit value, where adding it to a
    // position in 32 bits would wrap around, and it must end in this same error.
    const std::wstring lengthTooShort = L"Error while parsing TLV data object: length of input data is smaller than data object's length field value.";
    // Each row breaks the encoding at one place. In 5F A0 81 both later tag bytes have the top bit
    // set, so the tag never ends; in 04 82 01 the length field promises two bytes and has one.
    const std::vector<TlvErrorCase> cases = {
        {"one byte", {0x9F}, 100, L"len < 2"},
        {"second tag byte below 1F", {0x5F, 0x05, 0x00}, 105,
         L"Error while parsing tag of TLV data object: invalid value of the second byte in multi-byte tag field."},
        {"second tag byte 80", {0x5F, 0x80, 0x01, 0x00}, 105,
         L"Error while parsing tag of TLV data object: invalid value of the second byte in multi-byte tag field."},
        {"tag runs off the end", {0x5F, 0xA0, 0x81}, 105,
         L"Error while parsing tag of TLV data object: end of input data encountered before end of multi-byte tag field."},
        {"no length byte after tag", {0x5F, 0x20}, 100, L"len < 1"},
        {"length 80", {0x04, 0x80, 0x00}, 105,
         L"Error while parsing TLV data object: value '80' is invalid for the first byte of length field."},
        {"length 85", {0x04, 0x85, 0x01, 0x02, 0x03, 0x04, 0x05}, 105,
         L"Error while parsing TLV data object: values greater than '84' are currently not supported for the first byte of length field."},
        {"short length field", {0x04, 0x82, 0x01}, 105,
         L"Error while parsing TLV data object: invalid encoding of length field."},
        {"value shorter than length", {0x04, 0x05, 0x01, 0x02}, 105, lengthTooShort},
        {"four-byte length beyond data", {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 105, lengthTooShort},
    };
    for (const TlvErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector's size is passed as the input length, so a read past it would leave the row's
        // data.
        auto error = CoreError([&] { TlvObject(c.data.data(), static_cast<uint32_t>(c.data.size())); });
        EXPECT_EQ(error.first, c.number);
        EXPECT_EQ(error.second, c.message);
    }
    EXPECT_EQ(CoreError([] { TlvObject(nullptr, 4); }).second, L"data == NULL");
}

// A one-byte tag gives its low five bits, so 8E is 14. Longer tags give seven bits per following
// byte: 9F 81 01 is (1 << 7) + 1 = 0x81, and 81 82 83 04 is (1 << 21) + (2 << 14) + (3 << 7) + 4 =
// 0x208184.
TEST(TlvObject, TagNumbersDecideMacParity)
{
    const Bytes value = {0x01};
    EXPECT_EQ(TlvObject(Bytes{0x87}, value).TagNumber(), 7u);
    EXPECT_EQ(TlvObject(Bytes{0x8E}, value).TagNumber(), 14u);
    EXPECT_EQ(TlvObject(Bytes{0x9F, 0x81, 0x01}, value).TagNumber(), 0x81u);
    EXPECT_EQ(TlvObject(Bytes{0x9F, 0x81, 0x82, 0x83, 0x04}, value).TagNumber(), 0x208184u);
    // Five following bytes would make 35 bits, so the number is refused with error 110.
    auto tooLong = CoreError([&] { TlvObject(Bytes{0x9F, 0x81, 0x82, 0x83, 0x84, 0x05}, value).TagNumber(); });
    std::ostringstream text;
    TlvObject(Bytes{0x9F, 0x01}, value).TagText(text);
    // TagText prints a byte below 10 hex as a single digit, so 9F 01 reads "0x9f1".
    EXPECT_EQ(text.str(), "0x9f1");
    EXPECT_EQ(tooLong.first, 110);
    EXPECT_EQ(tooLong.second, L"The tag number value exceeds the maximal value supported by this implementation.");
}

TEST(TlvObject, BuildsFromTagAndValue)
{
    const uint8_t tag[] = {0x80};
    EXPECT_EQ(CoreError([&] { TlvObject(nullptr, 1, nullptr, 0); }).second, L"value == NULL");
    EXPECT_EQ(CoreError([&] { TlvObject(tag, 0, nullptr, 0); }).second, L"len == 0");
    // A null value pointer is accepted only together with length 0, which makes the empty object
    // built next.
    EXPECT_EQ(CoreError([&] { TlvObject(tag, 1, nullptr, 3); }).second, L"value == NULL && valueLen != 0");
    TlvObject empty(tag, 1, nullptr, 0);
    EXPECT_TRUE(empty.HasTag(0x80));
    EXPECT_EQ(empty.Encode(), (Bytes{0x80, 0x00}));
}

// The lengths sit on both sides of each step in the encoding: up to 127 in the length byte itself,
// then 81 with one byte, 82 with two from 256, and 83 with three from 65536.
TEST(TlvObject, EncodesMinimalLengths)
{
    const struct {
        size_t length;
        Bytes header;
    } cases[] = {
        {0, {0x53, 0x00}},
        {127, {0x53, 0x7F}},
        {128, {0x53, 0x81, 0x80}},
        {255, {0x53, 0x81, 0xFF}},
        {256, {0x53, 0x82, 0x01, 0x00}},
        {65535, {0x53, 0x82, 0xFF, 0xFF}},
        {65536, {0x53, 0x83, 0x01, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes value = Repeat(0xA5, c.length);
        const Bytes encoded = TlvObject(Bytes{0x53}, value).Encode();
        EXPECT_EQ(encoded, Concat({c.header, value}));
        // The encoding parses back to the same object.
        uint32_t used = 0;
        // Parsing must use up the encoding exactly, which also checks the length field from the
        // reader's side.
        TlvObject back(encoded.data(), static_cast<uint32_t>(encoded.size()), &used);
        EXPECT_EQ(used, encoded.size());
        EXPECT_EQ(back.GetValue(), value);
        // TlvElement encodes the same bytes and predicts their size.
        TlvElement element(0x53, value);
        EXPECT_EQ(element.Encode(), encoded);
        EXPECT_EQ(element.EncodedSize(), encoded.size());
    }
}

TEST(TlvElement, BuildsPrimitiveAndConstructed)
{
    const Bytes value = Repeat(0x11, 257);
    TlvElement big(0x9C, value);
    // 257 is 0x0101 and needs 82 01 01, so the size is 1 + 3 + 257 = 261.
    EXPECT_EQ(big.EncodedSize(), 261u);
    EXPECT_EQ(big.Encode(), Concat({{0x9C, 0x82, 0x01, 0x01}, value}));

    const uint8_t raw[] = {0x01, 0x02, 0x03};
    // The second pointer is one past the last byte, as with iterators.
    TlvElement fromRange(0x84, raw, raw + 3);
    // The value of a constructed element is its children's encodings in order: 3 bytes for 83 and
    // 5 for 84 give the length 08.
    TlvElement constructed(0xB6, std::vector<TlvElement>{TlvElement(0x83, Bytes{0x81}), fromRange});
    EXPECT_EQ(constructed.Encode(), (Bytes{0xB6, 0x08, 0x83, 0x01, 0x81, 0x84, 0x03, 0x01, 0x02, 0x03}));
}

TEST(TlvElement, ParsesOneElement)
{
    const Bytes data = Concat({{0x80, 0x81, 0xC8}, Repeat(0x42, 200), {0xFF}});
    // C8 is 200, so the value ends just before FF. This constructor reports no consumed count and
    // ignores what follows the element.
    TlvElement element(data.data(), data.data() + data.size());
    EXPECT_EQ(element.GetTag(), 0x80u);
    EXPECT_EQ(element.GetValue(), Repeat(0x42, 200));

    // TlvElement reports errors as std::runtime_error with a narrow text, so CoreError cannot be
    // used here. In the last row 8A announces ten length bytes, all FF, more than a 64-bit size
    // can hold; the parser must call that too large and not let it wrap to something small.
    const struct {
        const char* name;
        Bytes data;
        const char* message;
    } errors[] = {
        {"only a tag", {0x80}, "invalid ASN1 length: no data available"},
        {"nothing", {}, "invalid ASN1 length: no data available"},
        {"short length", {0x80, 0x82, 0x01}, "invalid ASN1 length: not enough bytes for length"},
        {"short value", {0x80, 0x05, 0x01, 0x02}, "TLV value size too large"},
        {"huge length field", Concat({{0x80, 0x8A}, Repeat(0xFF, 10), {0x01}}), "TLV value size too large"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.name);
        try {
            TlvElement(c.data.data(), c.data.data() + c.data.size());
            ADD_FAILURE() << "parsed";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The first inner tag chooses the key class: 81 begins an RSA modulus, 86 an ECC point. The RSA
// object has 3 header bytes and 5 + 4 bytes inside, so 12 are used and EE is left.
TEST(PublicKeyDataObject, DecodesRsaAndEccKeys)
{
    const Bytes rsa = {0x7F, 0x49, 0x09, 0x81, 0x03, 0xC1, 0xC2, 0xC3, 0x82, 0x02, 0x01, 0x01, 0xEE};
    uint32_t used = 0;
    auto key = PublicKeyDataObject::Decode(rsa.data(), static_cast<uint32_t>(rsa.size()), &used);
    EXPECT_EQ(used, 12u);
    ASSERT_EQ(key->GetKeyType(), 0u);
    auto* rsaKey = dynamic_cast<RSAPublicKeyDataObject*>(key.get());
    // The pointer cast gives null for another class, so it is checked before use. The ECC part
    // below casts a reference, which throws std::bad_cast instead.
    ASSERT_NE(rsaKey, nullptr);
    EXPECT_EQ(rsaKey->GetModulus(), (Bytes{0xC1, 0xC2, 0xC3}));
    EXPECT_EQ(rsaKey->GetExponent(), (Bytes{0x01, 0x01}));

    const Bytes ecc = {0x7F, 0x49, 0x05, 0x86, 0x03, 0x04, 0xAA, 0xBB};
    key = PublicKeyDataObject::Decode(ecc.data(), static_cast<uint32_t>(ecc.size()));
    ASSERT_EQ(key->GetKeyType(), 1u);
    EXPECT_EQ(dynamic_cast<ECCPublicKeyDataObject&>(*key).GetPoint(), (Bytes{0x04, 0xAA, 0xBB}));
}

TEST(PublicKeyDataObject, RejectsWrongTags)
{
    // Tag 81 settles on RSA, so a wrong tag after it is reported by the exponent parser. A first
    // tag other than 81 goes to the ECC parser, which is why 85 is reported there.
    const struct {
        const char* name;
        Bytes data;
        std::wstring message;
    } cases[] = {
        {"outer tag", {0x7F, 0x48, 0x03, 0x86, 0x01, 0x00},
         L"PublicKeyDataObject::Decode : Incorrect tag found while parsing Public Key data object."},
        {"81 then 83", {0x7F, 0x49, 0x06, 0x81, 0x01, 0xC1, 0x83, 0x01, 0x03},
         L"RSAPublicKeyDataObject::ParseExponent : Incorrect tag found while parsing Exponent data object."},
        {"neither 81 nor 86", {0x7F, 0x49, 0x03, 0x85, 0x01, 0x00},
         L"ECCPublicKeyDataObject::ParsePublicKey : Incorrect tag found while parsing ECC Public Key data object."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = CoreError([&] { PublicKeyDataObject::Decode(c.data.data(), static_cast<uint32_t>(c.data.size())); });
        EXPECT_EQ(error.first, 105);
        EXPECT_EQ(error.second, c.message);
    }
}

namespace {

// The four parts of a valid template, in the order the decoder expects them. The chip serial
// number is the value of the 83 object inside B6.
const Bytes kB6 = {0xB6, 0x06, 0x83, 0x04, 0x12, 0x34, 0x56, 0x78};
// An RSA key with a two-byte modulus and a two-byte exponent: 4 + 4 bytes inside give the length
// 08.
const Bytes kKey = {0x7F, 0x49, 0x08, 0x81, 0x02, 0xC1, 0xC2, 0x82, 0x02, 0x01, 0x01};
const Bytes kC0 = {0xC0, 0x01, 0x5A};
const Bytes k9E = {0x9E, 0x03, 0x51, 0x52, 0x53};

// Computes the outer length from the body, so a damaged body still has a correct A8 header and the
// error comes from the inner check under test.
Bytes A8(const Bytes& body)
{
    return TlvElement(0xA8, body).Encode();
}

} // namespace

TEST(PublicKeyExportDataObject, DecodesTemplate)
{
    // The two zero bytes after the signature are inside A8 and are counted as used; EE is outside
    // it, so 31 of the 32 bytes are consumed.
    const Bytes data = Concat({A8(Concat({kB6, kKey, kC0, k9E, {0x00, 0x00}})), {0xEE}});
    PublicKeyExportDataObject exported;
    uint32_t used = 0;
    exported.Decode(data.data(), static_cast<uint32_t>(data.size()), &used);
    EXPECT_EQ(used, data.size() - 1);
    EXPECT_EQ(exported.GetChipSerialNumber(), (Bytes{0x12, 0x34, 0x56, 0x78}));
    ASSERT_NE(exported.GetPublicKey(), nullptr);
    EXPECT_EQ(exported.GetPublicKey()->GetKeyType(), 0u);
    EXPECT_EQ(exported.GetKeyGenerationData(), 0x5A);
    EXPECT_EQ(exported.GetSignature(), (Bytes{0x51, 0x52, 0x53}));
    // The signed data keeps the tags and lengths of its three objects, 8 + 11 + 3 = 22 bytes, and
    // leaves out the A8 header, the signature and the zeros.
    EXPECT_EQ(exported.GetSignedData(), Concat({kB6, kKey, kC0}));
}

TEST(PublicKeyExportDataObject, RejectsDamagedTemplates)
{
    // Each row spoils one part of the template, and the message names the step that noticed it.
    // With nothing after C0 the signature is parsed from zero bytes, so the general error 100
    // appears instead of a tag error.
    const struct {
        const char* name;
        Bytes data;
        int number;
        std::wstring message;
    } cases[] = {
        {"outer tag", TlvElement(0xA9, Concat({kB6, kKey, kC0, k9E})).Encode(), 105,
         L"PublicKeyExportDataObject::Decode : Incorrect tag found while parsing template for verification of digital signature."},
        {"no B6", A8(Concat({kKey, kC0, k9E})), 105,
         L"PublicKeyExportDataObject::ParseChipSerialNumber : Incorrect tag found while parsing digital signature template."},
        {"no 83 in B6", A8(Concat({{0xB6, 0x03, 0x84, 0x01, 0x00}, kKey, kC0, k9E})), 105,
         L"PublicKeyExportDataObject::ParseChipSerialNumber : Incorrect tag found while parsing Key Reference data object."},
        {"C0 of two bytes", A8(Concat({kB6, kKey, {0xC0, 0x02, 0x01, 0x02}, k9E})), 105,
         L"PublicKeyExportDataObject::ParseKeyGenerationDataObject : Incorrect length of Key Generation data object."},
        {"C1 for C0", A8(Concat({kB6, kKey, {0xC1, 0x01, 0x01}, k9E})), 105,
         L"PublicKeyExportDataObject::ParseKeyGenerationDataObject : Incorrect tag found while parsing Key Generation data object."},
        {"9D for 9E", A8(Concat({kB6, kKey, kC0, {0x9D, 0x01, 0x00}})), 105,
         L"PublicKeyExportDataObject::ParseSignature : Incorrect tag found while parsing Digital Signature data object."},
        {"nothing after C0", A8(Concat({kB6, kKey, kC0})), 100, L"len < 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PublicKeyExportDataObject exported;
        auto error = CoreError([&] { exported.Decode(c.data.data(), static_cast<uint32_t>(c.data.size())); });
        EXPECT_EQ(error.first, c.number);
        EXPECT_EQ(error.second, c.message);
        // Holds also for the last rows, where the key was read before the error: a failed Decode
        // leaves no key behind.
        EXPECT_EQ(exported.GetPublicKey(), nullptr);
    }
}

TEST(DataObjectBytes, PacksDigitsAndNumbers)
{
    EXPECT_EQ(PackBcdDigits("16122026143005"), (Bytes{0x16, 0x12, 0x20, 0x26, 0x14, 0x30, 0x05}));
    // An odd number of digits is filled with a zero on the right, so "123" becomes 12 30.
    EXPECT_EQ(PackBcdDigits("123"), (Bytes{0x12, 0x30}));
    EXPECT_EQ(PackBcdDigits(""), Bytes{});
    EXPECT_EQ(EncodeUInt16BigEndian(0x1234), (Bytes{0x12, 0x34}));
    // Always two bytes here: a zero high byte is written too.
    EXPECT_EQ(EncodeUInt16BigEndian(0x00FF), (Bytes{0x00, 0xFF}));

    Bytes bytes = {1, 2};
    EXPECT_EQ(CheckedAt(bytes, 1), 2);
    // CheckedAt returns a reference, so the assignment changes the vector itself.
    CheckedAt(bytes, 0) = 9;
    EXPECT_EQ(bytes[0], 9);
    try {
        // Index 2 equals the size and is the first one out of range.
        CheckedAt(bytes, 2);
        ADD_FAILURE() << "no exception";
    } catch (const qelstd::StdLibException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 100);
    }
}
