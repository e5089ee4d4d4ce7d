/*
 * Tests the decoder and encoder for CADES_ContentInfo and the ownership rules of X509Attribute.
 * Messages are made, printed and verified with the openssl command line, so the encoder's output
 * is also judged by another reader. The helpers turn DER strings into owned structures and back,
 * and report failure as a null pointer or an empty string.
 */
#include "TestSupport.h"

#include "crypt2/CadesAsn1.h"
#include "crypt2/CryptException.h"
#include "crypt2/X509Attribute.h"

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/objects.h>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

struct ContentInfoDeleter {
    void operator()(CADES_ContentInfo* info) const { FreeCadesContentInfo(info); }
};
using ContentInfoPtr = std::unique_ptr<CADES_ContentInfo, ContentInfoDeleter>;

ContentInfoPtr Decode(const std::string& der)
{
    return ContentInfoPtr(
        DecodeCadesContentInfo(reinterpret_cast<const unsigned char*>(der.data()), static_cast<long>(der.size())));
}

// The encoder allocates the buffer, so the bytes are copied into the string before it is freed.
// Failure gives an empty string, which can't be mistaken for a message.
std::string Encode(const CADES_ContentInfo* info)
{
    unsigned char* der = nullptr;
    int size = 0;
    if (!EncodeCadesContentInfo(info, &der, &size))
        return std::string();
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
    return out;
}

// An attribute of type `oid` with one INTEGER value.
X509_ATTRIBUTE* IntegerAttribute(const char* oid, long value)
{
    // On success the attribute takes over the number, so it isn't freed here. The caller owns the
    // attribute returned.
    ASN1_INTEGER* number = ASN1_INTEGER_new();
    ASN1_INTEGER_set(number, value);
    // An OID can be registered only once per process, so the table is asked first and OBJ_create
    // is called only for an unknown one.
    X509_ATTRIBUTE* attribute = X509_ATTRIBUTE_create(OBJ_txt2nid(oid) != NID_undef ? OBJ_txt2nid(oid)
                                                                                    : OBJ_create(oid, nullptr, nullptr),
                                                      V_ASN1_INTEGER, number);
    return attribute;
}

// DER sorts the members of a SET OF, but unsigned attributes must be written in the order they
// were added. The test adds three in descending order and looks for that order in the raw bytes,
// in openssl's printout and after decoding.
TEST(CadesAsn1, UnsignedAttributesKeepTheirOrder)
{
    TempDir dir;
    WriteFile(dir.File("data.txt"), "signed content\n");
    int status = 0;
    RunCommand("openssl cms -sign -binary -nodetach -outform DER -in " + dir.File("data.txt") + " -signer " +
                   PkiFile("chain/good.pem") + " -inkey " + PkiFile("chain/leaf.key") + " -out " +
                   dir.File("signed.der") + " 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    const std::string original = ReadFile(dir.File("signed.der"));
    ContentInfoPtr info = Decode(original);
    ASSERT_TRUE(info);
    EXPECT_EQ(OBJ_obj2nid(info->contentType), NID_pkcs7_signed);
    CADES_SignedData* signedData = info->d.signedData;
    ASSERT_NE(signedData, nullptr);
    EXPECT_EQ(signedData->version, 1);
    ASSERT_EQ(sk_CADES_SignerInfo_num(signedData->signerInfos), 1);
    ASSERT_EQ(sk_CADES_CertificateChoices_num(signedData->certificates), 1);
    EXPECT_EQ(sk_CADES_CertificateChoices_value(signedData->certificates, 0)->type, CADES_CertificateChoices::certificate);
    // Makes sure that the round trip itself changes nothing, so later differences come from the
    // added attributes alone.
    EXPECT_EQ(Encode(info.get()), original) << "a DER message re-encodes unchanged";

    // A's encoding sorts after C's, B's between them.
    CADES_SignerInfo* signer = sk_CADES_SignerInfo_value(signedData->signerInfos, 0);
    EXPECT_GT(sk_X509_ATTRIBUTE_num(signer->signedAttrs), 2);
    EXPECT_EQ(signer->unsignedAttrs, nullptr);
    // The signer had no unsigned attributes, so the stack is created here. It then belongs to the
    // message and is freed with info.
    signer->unsignedAttrs = sk_X509_ATTRIBUTE_new_null();
    // All three encodings have equal lengths and first differ in the last OID byte: 09, 05, 01. A
    // sorting encoder would write them as 01, 05, 09 and fail the position checks.
    sk_X509_ATTRIBUTE_push(signer->unsignedAttrs, IntegerAttribute("1.2.3.4.9", 1));
    sk_X509_ATTRIBUTE_push(signer->unsignedAttrs, IntegerAttribute("1.2.3.4.5", 2));
    sk_X509_ATTRIBUTE_push(signer->unsignedAttrs, IntegerAttribute("1.2.3.4.1", 3));
    const std::string changed = Encode(info.get());
    ASSERT_FALSE(changed.empty());
    const size_t a = changed.find("\x06\x04\x2A\x03\x04\x09", 0);
    const size_t b = changed.find("\x06\x04\x2A\x03\x04\x05", 0);
    const size_t c = changed.find(std::string("\x06\x04\x2A\x03\x04\x01", 6), 0);
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);

    WriteFile(dir.File("changed.der"), changed);
    const std::string printed = RunCommand("openssl cms -cmsout -print -inform DER -in " + dir.File("changed.der") +
                                               " 2>&1",
                                           &status);
    ASSERT_EQ(status, 0) << printed;
    const size_t pa = printed.find("1.2.3.4.9");
    const size_t pb = printed.find("1.2.3.4.5");
    const size_t pc = printed.find("1.2.3.4.1");
    ASSERT_NE(pc, std::string::npos) << printed;
    EXPECT_LT(pa, pb);
    EXPECT_LT(pb, pc);
    // The -noverify option skips the check of the signer's certificate, but the signature is still
    // verified. Unsigned attributes lie outside the signed data, so adding them must not break it.
    RunCommand("openssl cms -verify -noverify -binary -inform DER -in " + dir.File("changed.der") + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "the signature is untouched";

    // Decoded again, the attributes come back in the order written.
    ContentInfoPtr again = Decode(changed);
    ASSERT_TRUE(again);
    const CADES_SignerInfo* read = sk_CADES_SignerInfo_value(again->d.signedData->signerInfos, 0);
    ASSERT_EQ(sk_X509_ATTRIBUTE_num(read->unsignedAttrs), 3);
    char oid[32];
    // The final 1 asks for the dotted form, even if the OID has a registered name.
    OBJ_obj2txt(oid, sizeof(oid), X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(read->unsignedAttrs, 0)), 1);
    EXPECT_STREQ(oid, "1.2.3.4.9");
}

// Content that isn't signed data is kept as a generic ASN1_TYPE in d.other and has to survive the
// round trip as well.
TEST(CadesAsn1, OtherContentTypesAndBadInput)
{
    TempDir dir;
    WriteFile(dir.File("data.cnf"), "asn1=SEQUENCE:ci\n[ci]\ntype=OID:pkcs7-data\ncontent=EXPLICIT:0,OCTETSTRING:hello\n");
    int status = 0;
    RunCommand("openssl asn1parse -genconf " + dir.File("data.cnf") + " -out " + dir.File("data.der") +
                   " >/dev/null 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    const std::string der = ReadFile(dir.File("data.der"));
    ContentInfoPtr info = Decode(der);
    ASSERT_TRUE(info);
    ASSERT_NE(info->d.other, nullptr);
    EXPECT_EQ(info->d.other->type, V_ASN1_OCTET_STRING);
    EXPECT_EQ(Encode(info.get()), der);

    // Tries no bytes, one byte, and the message without its last byte. The last case has a valid
    // start but ends before its declared length.
    for (size_t cut : {size_t(0), size_t(1), der.size() - 1})
        EXPECT_FALSE(Decode(der.substr(0, cut))) << cut;
    EXPECT_EQ(DecodeCadesContentInfo(nullptr, 10), nullptr);
}

// The least a concrete attribute needs, with the inherited operations under test opened up. Hold
// passes the result of SetValue to Own, which leaves the object with its own copy and a reference
// to the original.
class PlainAttribute : public X509Attribute {
public:
    void Import(const ByteArray&) override {}
    bool IsSignedAttribute() const override { return false; }
    void Hold(X509_ATTRIBUTE* attribute) { Own(SetValue(attribute)); }
    void Replace(const ByteArray& der) { ReplaceReferencedValue(der.data(), der.size()); }
};

// An attribute object deals with two things at once: a copy that it owns and reads from, and the
// caller's original, which it only points to and can change in place.
TEST(X509Attribute, ValuesOwnedCopyAndOriginal)
{
    PlainAttribute empty;
    EXPECT_TRUE(empty.GetValue().empty());
    EXPECT_EQ(empty.GetOid(), "");
    EXPECT_EQ(empty.SetValue(nullptr), nullptr);
    // There is no original to write into yet, which gives 102, unlike the 109 for an original of
    // the wrong type at the end.
    EXPECT_EQ(CodeOf([&] { empty.Replace({0x30, 0x00}); }), 102);

    // A SEQUENCE value: its whole DER.
    const unsigned char sequence[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    ASN1_STRING* value = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
    ASN1_STRING_set(value, sequence, sizeof(sequence));
    // The new attribute takes over value, which is therefore not freed separately.
    X509_ATTRIBUTE* original = X509_ATTRIBUTE_create(NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, value);
    PlainAttribute attribute;
    attribute.Hold(original);
    EXPECT_EQ(attribute.GetOid(), "1.2.840.113549.1.9.16.2.14");
    EXPECT_EQ(attribute.GetValue(), ByteArray(sequence, sequence + sizeof(sequence)));
    EXPECT_EQ(attribute.SetValue(nullptr), nullptr);
    EXPECT_EQ(attribute.GetReferencedAttribute(), original) << "null keeps the original";

    // The original changes in place, the owned copy does not.
    const ByteArray replacement = {0x30, 0x03, 0x02, 0x01, 0x07};
    attribute.Replace(replacement);
    // Reads straight from the original, bypassing the object, to see that the replacement reached
    // it: the last byte is now 07, while GetValue still gives 05.
    const ASN1_STRING* changed = X509_ATTRIBUTE_get0_type(original, 0)->value.sequence;
    EXPECT_EQ(ByteArray(ASN1_STRING_get0_data(changed), ASN1_STRING_get0_data(changed) + ASN1_STRING_length(changed)),
              replacement);
    EXPECT_EQ(attribute.GetValue(), ByteArray(sequence, sequence + sizeof(sequence)));
    // Clear drops the pointer to the original but doesn't free it, so the test does that itself.
    attribute.Clear();
    EXPECT_EQ(attribute.GetReferencedAttribute(), nullptr);
    X509_ATTRIBUTE_free(original);

    PlainAttribute integer;
    // The value is an INTEGER, not a SEQUENCE, so both reading and replacing it are refused with
    // 109.
    X509_ATTRIBUTE* octets = IntegerAttribute("1.2.3.4.7", 5);
    integer.Hold(octets);
    EXPECT_EQ(CodeOf([&] { integer.GetValue(); }), 109);
    EXPECT_EQ(CodeOf([&] { integer.Replace({0x30, 0x00}); }), 109);
    X509_ATTRIBUTE_free(octets);
}

} // namespace
