// The CAdES signed attributes: signing certificate v1/v2, mime type and
// signature-policy identifier, created and parsed back, and the time-stamp
// attribute's type check.
#include "TestSupport.h"
#include "TimeStampTokens.h"

#include "cms/CertificateRefsAttribute.h"
#include "cms/CertificateValuesAttribute.h"
#include "cms/ContentHintAttribute.h"
#include "cms/RevocationRefsAttribute.h"
#include "cms/RevocationValuesAttribute.h"
#include "cms/MimeTypeAttribute.h"
#include "cms/SignaturePolicyAttribute.h"
#include "cms/SigningCertificateAttribute.h"
#include "cms/TimeStampAttribute.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"

#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <memory>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// Hands back the DER of an attribute as an owned byte array, the form that Import reads and that
// the tests compare. If encoding fails, n is zero or less and der is still null, so the result is
// an empty array.
ByteArray AttributeDer(const X509_ATTRIBUTE* attribute)
{
    // Has to start as null: i2d then allocates the buffer itself, and OPENSSL_free must release it
    // after the copy. A non-null pointer would be written through and moved forward instead.
    unsigned char* der = nullptr;
    const int n = i2d_X509_ATTRIBUTE(attribute, &der);
    ByteArray out(der, der + (n > 0 ? n : 0));
    OPENSSL_free(der);
    return out;
}

// Hashes the whole encoded certificate with OpenSSL directly, so the expected value does not come
// from the class under test. X509_digest sets n to the real length, for example 20 for SHA-1 and
// 32 for SHA-256, and only that part of the buffer is returned.
ByteArray CertDigest(const X509Certificate& cert, const EVP_MD* md)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    X509_digest(cert.GetX509(), md, out, &n);
    return ByteArray(out, out + n);
}

// An attribute of `oid` with one value of `type` holding `der`.
std::unique_ptr<X509_ATTRIBUTE, void (*)(X509_ATTRIBUTE*)> MakeAttribute(const char* oid, int type,
                                                                         const std::string& der)
{
    // The 1 admits only dotted numbers, so a short or long object name is not looked up here.
    ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
    // What `der` must contain depends on the type. For V_ASN1_SEQUENCE OpenSSL keeps the complete
    // encoding, tag and length included, as in 30 00. For string types it keeps the content alone,
    // as in "text/plain", and adds the header when it encodes.
    std::unique_ptr<X509_ATTRIBUTE, void (*)(X509_ATTRIBUTE*)> attribute(
        // NULL takes no bytes (OpenSSL would not free them).
        type == V_ASN1_NULL ? X509_ATTRIBUTE_create_by_OBJ(nullptr, object, type, nullptr, -1)
                            : X509_ATTRIBUTE_create_by_OBJ(nullptr, object, type, der.data(), static_cast<int>(der.size())),
        X509_ATTRIBUTE_free);
    // The attribute holds its own duplicate of the object, so this one is released whether or not
    // the creation succeeded.
    ASN1_OBJECT_free(object);
    return attribute;
}

// The hash type decides the attribute version: SHA-1 gives the v1 OID ending in 2.12, the other
// hashes give the v2 OID ending in 2.47. Each case is created, encoded and read by a second
// object, so the checks see what is in the DER and not what the creator remembers.
TEST(SigningCertificateAttribute, VersionByHashAndParsedBack)
{
    const X509Certificate cert = SignerCertificate("full.pem", "leaf.key");
    struct Case {
        int type;
        const char* oid;
        const char* name;
        const EVP_MD* md;
    };
    for (const Case& c : {Case{1, "1.2.840.113549.1.9.16.2.12", "sha1", EVP_sha1()},
                          Case{3, "1.2.840.113549.1.9.16.2.47", "SHA256", EVP_sha256()},
                          Case{5, "1.2.840.113549.1.9.16.2.47", "sha512", EVP_sha512()},
                          // 0: the hash of the certificate's own signature (SHA-256).
                          Case{0, "1.2.840.113549.1.9.16.2.47", "SHA256", EVP_sha256()}}) {
        SCOPED_TRACE(c.type);
        const SigningCertificateAttribute created(cert, c.type);
        EXPECT_EQ(created.GetOid(), c.oid);
        // Creating from a certificate fills the attribute but not the identifier list. The list
        // comes from decoding, which is why a separate object imports the DER below.
        EXPECT_TRUE(created.GetCertificateIdentifiers().empty());
        SigningCertificateAttribute parsed;
        parsed.Import(AttributeDer(created.GetAttribute()));
        // An assertion and not an expectation, because the next line takes element 0 and must not
        // run on an empty list.
        ASSERT_EQ(parsed.GetCertificateIdentifiers().size(), 1u);
        const CertificateIdentifier& id = parsed.GetCertificateIdentifiers()[0];
        EXPECT_EQ(id.hashAlgorithm, c.name);
        EXPECT_EQ(id.hashValue, CertDigest(cert, c.md));
        ASSERT_TRUE(id.GetSerialNumber().has_value());
        // 255 is a telling serial number: its DER INTEGER is 02 02 00 FF, with a leading zero
        // because the top bit of FF is set. Reading FF alone as a signed byte would give -1.
        EXPECT_EQ(*id.GetSerialNumber(), 255);
    }
}

TEST(SigningCertificateAttribute, BadInput)
{
    // An empty certificate, a null attribute and an empty buffer share code 102. Input that is
    // present but is not the expected attribute gives 109 in the lines below.
    EXPECT_EQ(CodeOf([] { SigningCertificateAttribute(X509Certificate(), 3); }), 102);
    EXPECT_EQ(CodeOf([] { SigningCertificateAttribute a(nullptr); }), 102);
    EXPECT_EQ(CodeOf([] { SigningCertificateAttribute a; a.Import(ByteArray()); }), 102);
    // The bytes announce tag 1 with two content bytes but bring only one, so no attribute can be
    // decoded from them.
    EXPECT_EQ(CodeOf([] { SigningCertificateAttribute a; a.Import(ByteArray{1, 2, 3}); }), 109);
    // A well-formed attribute under the signature-policy OID: the refusal has to come from the OID
    // check.
    auto other = MakeAttribute("1.2.840.113549.1.9.16.2.15", V_ASN1_SEQUENCE, std::string("\x30\x00", 2));
    EXPECT_EQ(CodeOf([&] { SigningCertificateAttribute a(other.get()); }), 109);
    // A value that does not decode leaves no identifier, without an error.
    auto garbage = MakeAttribute("1.2.840.113549.1.9.16.2.47", V_ASN1_SEQUENCE, std::string("\x30\x03\x02\x01\x05", 5));
    // The value 30 03 02 01 05 is valid DER, a SEQUENCE with the INTEGER 5, under the accepted v2
    // OID. Callers therefore have to test the list for emptiness, since the constructor does not
    // throw here.
    SigningCertificateAttribute parsed(garbage.get());
    EXPECT_TRUE(parsed.GetCertificateIdentifiers().empty());
}

TEST(MimeTypeAttribute, CreatedAsUtf8StringAndParsedBack)
{
    // The accented letter takes two bytes in UTF-8, C3 A9, so a conversion that handled one byte
    // per character would not survive the round trip.
    const MimeTypeAttribute created(L"application/p\u00e9df");
    EXPECT_EQ(created.GetOid(), "0.4.0.1733.2.1");
    // Index 0 asks for the first value. The call returns null if there is none, so the assertion
    // has to come before the type is read.
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(created.GetAttribute(), 0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, V_ASN1_UTF8STRING);
    MimeTypeAttribute parsed;
    parsed.Import(AttributeDer(created.GetAttribute()));
    EXPECT_EQ(parsed.GetMimeType(), L"application/p\u00e9df");

    // The cast picks the text constructor, since a bare nullptr would fit the X509_ATTRIBUTE
    // pointer constructor as well. A null text gives 102, an empty one 108.
    EXPECT_EQ(CodeOf([] { MimeTypeAttribute a(static_cast<const wchar_t*>(nullptr)); }), 102);
    EXPECT_EQ(CodeOf([] { MimeTypeAttribute a(L""); }), 108);
    // A value of another type leaves the type empty.
    auto printable = MakeAttribute("0.4.0.1733.2.1", V_ASN1_PRINTABLESTRING, "text/plain");
    // The OID is right and only the string type differs, so this is accepted without an error and
    // read as no mime type.
    MimeTypeAttribute other(printable.get());
    EXPECT_TRUE(other.GetMimeType().empty());
}

// Supplies a policy with both optional parts, the URI and the field of application, so that a
// created attribute carries two qualifiers.
class SignaturePolicyAttributeTest : public ::testing::Test {
protected:
    // The hash bytes count up from 1, which shows where a cut was made. With 40 bytes the first 32
    // are 1 to 32, while the last 32 would be 9 to 40.
    SignaturePolicy Policy(size_t hashLength)
    {
        SignaturePolicy policy;
        policy.SetOID("1.2.203.9999.1.2");
        policy.SetHashAlgorithmNID(NID_sha256);
        ByteArray hash(hashLength);
        for (size_t i = 0; i < hashLength; ++i)
            hash[i] = static_cast<unsigned char>(i + 1);
        policy.SetHashValue(hash);
        policy.SetURI("http://policy.example/p.der");
        policy.SetFieldOfApplication(L"Podpis \u010dlov\u011bkem");
        return policy;
    }
};

TEST_F(SignaturePolicyAttributeTest, CreatedAndParsedBack)
{
    // A 40-byte value with SHA-256 keeps its first 32 bytes.
    const SignaturePolicy policy = Policy(40);
    // Creation from a policy object, then a parse by a separate object: what is checked below has
    // passed through the DER.
    const SignaturePolicyAttribute created(policy);
    EXPECT_EQ(created.GetOid(), "1.2.840.113549.1.9.16.2.15");
    SignaturePolicyAttribute parsed;
    parsed.Import(AttributeDer(created.GetAttribute()));
    EXPECT_EQ(parsed.GetPolicyId(), "1.2.203.9999.1.2");
    // The hash algorithm is reported as an OpenSSL NID. This number is NID_sha256, the value
    // Policy sets.
    EXPECT_EQ(parsed.GetHashAlgorithm(), 672);
    EXPECT_EQ(parsed.GetHashValue(), ByteArray(policy.GetHashValue().begin(), policy.GetHashValue().begin() + 32));
    // The order of the qualifiers is part of the check: the URI comes first, the text second. The
    // size is asserted because both elements are then accessed by index.
    ASSERT_EQ(parsed.GetQualifiers().size(), 2u);
    EXPECT_EQ(parsed.GetQualifiers()[0].qualifierId, "1.2.840.113549.1.9.16.5.1");
    EXPECT_EQ(parsed.GetQualifiers()[0].uri, "http://policy.example/p.der");
    EXPECT_EQ(parsed.GetQualifiers()[1].qualifierId, "1.2.840.113549.1.9.16.5.2");
    EXPECT_EQ(parsed.GetQualifiers()[1].explicitText, L"Podpis \u010dlov\u011bkem");

    // Assigns over a default-constructed object. The copy is compared through its DER, which must
    // still equal that of the attribute first created, after one parse and one assignment.
    SignaturePolicyAttribute copy;
    copy = parsed;
    EXPECT_EQ(copy.GetQualifiers().size(), 2u);
    EXPECT_EQ(AttributeDer(copy.GetAttribute()), AttributeDer(created.GetAttribute()));
}

// Calls the static creator directly, so that the error number and the detail text can both be
// compared for each bad argument. The second half covers values that are parsed, not created.
TEST_F(SignaturePolicyAttributeTest, Refusals)
{
    const ByteArray hash32(32, 7);
    struct Case {
        const char* oid;
        int type;
        ByteArray hash;
        int code;
        const wchar_t* detail;
    };
    // The length needed follows the hash type. Type 3 refuses 31 bytes and takes 32, while type 5
    // refuses the same 32 bytes as too short. An unknown type gives 113 and an unreadable policy
    // OID 108, both with an empty detail.
    for (const Case& c : {Case{"", 3, hash32, 102, L"CreateSignaturePolicy - szPolicyId is empty"},
                          Case{"1.2.3", 3, ByteArray(), 102, L"CreateSignaturePolicy - aHashValue is empty"},
                          Case{"1.2.3", 3, ByteArray(31, 7), 102, L"CreateSignaturePolicy - aHashValue is too short"},
                          Case{"1.2.3", 5, hash32, 102, L"CreateSignaturePolicy - aHashValue is too short"},
                          Case{"1.2.3", 9, hash32, 113, L""},
                          Case{"not.an.oid", 3, hash32, 108, L""}}) {
        SCOPED_TRACE(c.oid);
        try {
            // The creator returns an attribute that the caller owns. Freeing it at once avoids a
            // leak in the case where the expected exception does not come.
            X509_ATTRIBUTE_free(SignaturePolicyAttribute::CreateSignaturePolicy(c.oid, c.type, c.hash, "", L""));
            // Without this line a call that returned normally would let the case pass.
            ADD_FAILURE() << "no exception";
        } catch (const CryptException& e) {
            EXPECT_EQ(e.GetErrorNumber(), c.code);
            EXPECT_EQ(e.GetErrorMessage(), c.detail);
        }
    }
    // Without URI and field of application: no qualifiers.
    std::unique_ptr<X509_ATTRIBUTE, void (*)(X509_ATTRIBUTE*)> bare(
        SignaturePolicyAttribute::CreateSignaturePolicy("1.2.3", 3, hash32, "", L""), X509_ATTRIBUTE_free);
    SignaturePolicyAttribute parsed(bare.get());
    EXPECT_TRUE(parsed.GetQualifiers().empty());
    // The implied form (NULL) and an unknown hash OID.
    auto implied = MakeAttribute("1.2.840.113549.1.9.16.2.15", V_ASN1_NULL, "");
    // Unlike a damaged signing-certificate value, which is read as empty, the NULL form of the
    // policy makes the constructor throw.
    EXPECT_EQ(CodeOf([&] { SignaturePolicyAttribute a(implied.get()); }), 109);
    // SEQUENCE { 1.2.3, SEQUENCE { SEQUENCE { 1.2.3.4 }, OCTET STRING 01 } }
    const std::string unknownHash("\x30\x11\x06\x02\x2a\x03\x30\x0b\x30\x05\x06\x03\x2a\x03\x04\x04\x02\x01\x02", 19);
    auto odd = MakeAttribute("1.2.840.113549.1.9.16.2.15", V_ASN1_SEQUENCE, unknownHash);
    SignaturePolicyAttribute unknown(odd.get());
    // A hash OID without a known NID is reported as 0 and is no error, so the policy identifier
    // can still be read.
    EXPECT_EQ(unknown.GetHashAlgorithm(), 0);
    EXPECT_EQ(unknown.GetPolicyId(), "1.2.3");
}

TEST(TimeStampAttribute, OnlyTimeStampTypes)
{
    // The archive time stamp v1 and others are refused.
    auto v1 = MakeAttribute("1.2.840.113549.1.9.16.2.27", V_ASN1_SEQUENCE, std::string("\x30\x00", 2));
    // The OID alone leads to this refusal code; a null pointer in the next line gives 102 instead.
    EXPECT_EQ(CodeOf([&] { TimeStampAttribute a(v1.get()); }), 109);
    EXPECT_EQ(CodeOf([] { TimeStampAttribute a(nullptr); }), 102);
    // The OID is one the class accepts, so this time the value's type, OCTET STRING in place of
    // SEQUENCE, causes the refusal.
    auto octets = MakeAttribute("1.2.840.113549.1.9.16.2.14", V_ASN1_OCTET_STRING, "x");
    EXPECT_EQ(CodeOf([&] { TimeStampAttribute a(octets.get()); }), 109);
    // A SEQUENCE that is no token fails as the token's decoding does and
    // holds nothing.
    auto notToken = MakeAttribute("1.2.840.113549.1.9.16.2.14", V_ASN1_SEQUENCE, std::string("\x30\x03\x02\x01\x07", 5));
    TimeStampAttribute empty;
    // The code comes from decoding the token, so the test asks only that there is an error and
    // does not fix its number.
    EXPECT_NE(CodeOf([&] { empty.Import(AttributeDer(notToken.get())); }), 0);
    // The attribute itself decoded well and only its token failed. The object must not keep the
    // attribute in that case, or it would hold one without a usable time stamp.
    EXPECT_EQ(empty.GetAttribute(), nullptr);
    EXPECT_TRUE(empty.GetTokenDer().empty());
}

// Import must be all or nothing. One filled object goes through a series of failing imports, and
// after each one its OID, its source attribute, its token bytes and its decoded time must be what
// they were.
TEST(TimeStampAttribute, AFailedImportLeavesWhatItHeld)
{
    const int64_t t = 1700000000;
    const std::string token = MakeTimeStampTokenAt("held", t);
    auto source = MakeAttribute("1.2.840.113549.1.9.16.2.14", V_ASN1_SEQUENCE, token);
    TimeStampAttribute held(source.get());
    // Asserted first, because the later comparisons mean nothing unless the object was filled to
    // begin with.
    ASSERT_EQ(held.GetTimeStamp().GetGenTime(), t);

    // Carries the good token under a refused OID, so only the OID check can stop it. The next
    // attribute puts the same token under an accepted OID, but as an OCTET STRING.
    auto v1 = MakeAttribute("1.2.840.113549.1.9.16.2.27", V_ASN1_SEQUENCE, token);
    auto octets = MakeAttribute("1.2.840.113549.1.9.16.2.48", V_ASN1_OCTET_STRING, token);
    auto notToken = MakeAttribute("1.2.840.113549.1.9.16.2.14", V_ASN1_SEQUENCE, std::string("\x30\x03\x02\x01\x07", 5));
    // The rows fail at different depths: the OID, the value's type, the token inside, no input,
    // and finally 04 01 00, which is valid DER for an OCTET STRING but not an attribute.
    const struct {
        const char* what;
        ByteArray der;
    } cases[] = {
        {"archive time stamp v1", AttributeDer(v1.get())},
        {"OCTET STRING value", AttributeDer(octets.get())},
        {"SEQUENCE that is no token", AttributeDer(notToken.get())},
        {"no bytes", ByteArray()},
        {"no attribute", ByteArray{0x04, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(CodeOf([&] { held.Import(c.der); }), 0);
        EXPECT_EQ(held.GetOid(), "1.2.840.113549.1.9.16.2.14");
        // This is the very pointer that was given to the constructor, not a copy of the attribute,
        // hence the comparison of addresses.
        EXPECT_EQ(held.GetReferencedAttribute(), source.get());
        EXPECT_EQ(held.GetTokenDer(), ByteArray(token.begin(), token.end()));
        EXPECT_EQ(held.GetTimeStamp().GetGenTime(), t);
    }
}

TEST(TimeStampAttribute, HoldsTheDecodedTokenAndOrdersByGenerationTime)
{
    const int64_t t = 1700000000;
    const std::string earlyToken = MakeTimeStampTokenAt("a", t);
    // The first argument selects the kind of time stamp and with it the OID. As checked below, 1
    // gives the OID ending in 2.48 and 2 gives 0.4.0.1733.2.4.
    const TimeStampAttribute early =
        TimeStampAttribute::CreateFromTimeStamp(0, reinterpret_cast<const unsigned char*>(earlyToken.data()),
                                                static_cast<int>(earlyToken.size()));
    const std::string lateToken = MakeTimeStampTokenAt("b", t + 10);
    const std::string sameToken = MakeTimeStampTokenAt("c", t);
    const TimeStampAttribute late =
        TimeStampAttribute::CreateFromTimeStamp(1, reinterpret_cast<const unsigned char*>(lateToken.data()),
                                                static_cast<int>(lateToken.size()));
    const TimeStampAttribute same =
        TimeStampAttribute::CreateFromTimeStamp(2, reinterpret_cast<const unsigned char*>(sameToken.data()),
                                                static_cast<int>(sameToken.size()));
    EXPECT_EQ(early.GetTimeStamp().GetGenTime(), t);
    EXPECT_EQ(late.GetOid(), "1.2.840.113549.1.9.16.2.48");
    EXPECT_EQ(same.GetOid(), "0.4.0.1733.2.4");
    // The copy holds the token too.
    const TimeStampAttribute copy(late);
    // Both the time and the message imprint are read through the copy, which shows that copying
    // carries the decoded token along and not just the attribute.
    EXPECT_EQ(copy.GetTimeStamp().GetGenTime(), t + 10);
    EXPECT_EQ(copy.GetTimeStamp().GetMessageImprint(), late.GetTimeStamp().GetMessageImprint());

    // Compare looks at the generation time. `early` and `same` have different tokens and were
    // created with different kinds, yet they compare as 0 because both carry time t. A result of 0
    // therefore does not mean equal attributes.
    struct Case {
        const TimeStampAttribute* a;
        const TimeStampAttribute* b;
        int expected;
    } cases[] = {{&early, &late, -1}, {&late, &early, 1}, {&early, &same, 0}, {&same, &same, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TimeStampAttribute::Compare(c.a, c.b), c.expected);
    // Null is refused on either side, so each argument needs its own check.
    EXPECT_EQ(CodeOf([&] { TimeStampAttribute::Compare(nullptr, &late); }), 102);
    EXPECT_EQ(CodeOf([&] { TimeStampAttribute::Compare(&late, nullptr); }), 102);
}

// The detail of the error an empty Decode gives names the class.
TEST(CadesAttributes, EmptyDecodeNamesTheClass)
{
    SigningCertificateAttribute signingCertificate;
    MimeTypeAttribute mimeType;
    ContentHintAttribute contentHint;
    SignaturePolicyAttribute policy;
    TimeStampAttribute timeStamp;
    CertificateRefsAttribute certificateRefs;
    RevocationRefsAttribute revocationRefs;
    CertificateValuesAttribute certificateValues;
    RevocationValuesAttribute revocationValues;
    // The pointers refer to the local objects above and own nothing. Import is called through the
    // base class, yet the message has to name the derived one. The texts are compared exactly, so
    // a changed wording in a class must be changed here too.
    const std::pair<X509Attribute*, std::wstring> cases[] = {
        {&certificateRefs, L"CertificateRefsAttribute - attr is empty"},
        {&revocationRefs, L"RevocationRefsAttribute - attr is empty"},
        {&certificateValues, L"CertificateValuesAttribute - attr is empty"},
        {&revocationValues, L"RevocationValuesAttribute - attr is empty"},
        {&signingCertificate, L"SigningCertificateAttribute - attr is empty"},
        {&mimeType, L"MimeTypeAttribute - attr is empty"},
        {&contentHint, L"ContentHintAttribute - attr is empty"},
        {&policy, L"SignaturePolicyAttribute - attr is empty"},
        {&timeStamp, L"TimeStampAttribude - attr is empty"},
    };
    for (const auto& c : cases) {
        try {
            c.first->Import(ByteArray());
            ADD_FAILURE() << "no error";
        } catch (const CryptException& e) {
            EXPECT_EQ(e.GetCode(), 102);
            EXPECT_EQ(e.GetErrorMessage(), c.second);
        }
    }
}

} // namespace

namespace {

// SEQUENCE { UTF8String description, OBJECT IDENTIFIER type } as DER.
std::string ContentHints(const std::string& description, const std::string& oidDer)
{
    // Both lengths are written as a single byte, which is valid DER only up to 127. The largest
    // value built here, with the long object identifier, has 70 content bytes.
    std::string content = std::string("\x0c", 1) + static_cast<char>(description.size()) + description + oidDer;
    return std::string("\x30", 1) + static_cast<char>(content.size()) + content;
}

// A complete DER element, with tag 06, length 9 and nine content bytes, so it can be appended to
// the SEQUENCE as it is. It encodes 1.2.840.113549.1.7.1.
const std::string kIdData("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x01", 11);

TEST(ContentHintAttribute, DescriptionTypeAndMimeType)
{
    struct Case {
        std::string description;
        std::string type;
        const wchar_t* mime;
    };
    const std::string other("\x06\x03\x2a\x03\x04", 5);
    // The mime type is what follows "Content-Type:" in the description, after skipped spaces and
    // tabs and up to a semicolon. It is empty if that prefix is missing, and also if the content
    // type is not kIdData, even when the description names one, as in the last case.
    for (const Case& c : {Case{"Content-Type: \tapplication/vnd.x+xml; charset", kIdData, L"application/vnd.x+xml"},
                          Case{"Content-Type:text/plain", kIdData, L"text/plain"},
                          Case{"no type here", kIdData, L""},
                          Case{"Content-Type: text/plain", other, L""}}) {
        SCOPED_TRACE(c.description);
        auto attribute = MakeAttribute("1.2.840.113549.1.9.16.2.4", V_ASN1_SEQUENCE, ContentHints(c.description, c.type));
        const ContentHintAttribute hint(attribute.get());
        EXPECT_EQ(hint.GetMimeType(), c.mime);
        // Widening byte by byte is correct only because these descriptions are plain ASCII.
        EXPECT_EQ(hint.GetDescription(), std::wstring(c.description.begin(), c.description.end()));
    }
    // A content type whose dotted text is longer than 128 characters is kept whole.
    std::string dotted = "1.2";
    // Sixteen arcs of ten characters after "1.2" make 3 + 160 = 163 characters, well past 128, so
    // text cut to a fixed buffer would not match. In DER each arc takes four bytes, which keeps
    // the element short.
    for (int i = 0; i < 16; ++i)
        dotted += ".123456789";
    std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> object(OBJ_txt2obj(dotted.c_str(), 1), ASN1_OBJECT_free);
    ASSERT_TRUE(object);
    unsigned char* der = nullptr;
    const int derLength = i2d_ASN1_OBJECT(object.get(), &der);
    ASSERT_GT(derLength, 0);
    // Copies the encoded element before OPENSSL_free releases the buffer that i2d allocated.
    const std::string typeDer(reinterpret_cast<const char*>(der), static_cast<size_t>(derLength));
    OPENSSL_free(der);
    auto longHint = MakeAttribute("1.2.840.113549.1.9.16.2.4", V_ASN1_SEQUENCE, ContentHints("x", typeDer));
    EXPECT_EQ(ContentHintAttribute(longHint.get()).GetContentType(), std::wstring(dotted.begin(), dotted.end()));
    // Only the type (no description), and a value that is no SEQUENCE.
    auto typeOnly = MakeAttribute("1.2.840.113549.1.9.16.2.4", V_ASN1_SEQUENCE,
                                  std::string("\x30", 1) + static_cast<char>(kIdData.size()) + kIdData);
    // A SEQUENCE without the description gives 101, while a value that is no SEQUENCE gives 109
    // below.
    EXPECT_EQ(CodeOf([&] { ContentHintAttribute a(typeOnly.get()); }), 101);
    auto octets = MakeAttribute("1.2.840.113549.1.9.16.2.4", V_ASN1_OCTET_STRING, "x");
    EXPECT_EQ(CodeOf([&] { ContentHintAttribute a(octets.get()); }), 109);
}

} // namespace
