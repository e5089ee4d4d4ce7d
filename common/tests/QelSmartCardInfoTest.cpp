// The smart-card-info request attributes as openssl asn1parse reads them,
// and the request's subject key identifier against openssl's
// subjectKeyIdentifier=hash of a certificate for the same key.
#include "common/QelHelpers.h"
#include "common/QelSmartCardInfo.h"
#include "common/QelX509Req.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bytes counting up from `first`, wrapping after 0xFF through the cast. Sequence(3, 0xC0) gives C0
// C1 C2, which makes the expected hex dumps easy to work out.
std::vector<unsigned char> Sequence(size_t count, unsigned char first)
{
    std::vector<unsigned char> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// QEL_str2hex returns heap text that the caller releases with free, so it is copied into a string
// first. A null result becomes an empty string.
std::string Hex(const std::vector<unsigned char>& bytes)
{
    char* text = QEL_str2hex(bytes.data(), bytes.size(), nullptr);
    std::string hex = text ? text : "";
    std::free(text);
    return hex;
}

// `openssl asn1parse` of the DER and its exit status.
std::string Asn1Parse(const TestSupport::TempDir& dir, const std::vector<unsigned char>& der)
{
    const std::string path = dir.Path() + "/value.der";
    TestSupport::WriteFile(path, TestSupport::Bytes(der.begin(), der.end()));
    std::string output;
    // The echo adds openssl's exit status to the output as "rc=N", so tests look for "rc=0" in the
    // same text as the parsed values; pclose would report the status of the echo. Error messages
    // are merged in and show up when a test fails.
    FILE* pipe = popen(("openssl asn1parse -inform DER -in '" + path + "' 2>&1; echo rc=$?").c_str(), "r");
    char buffer[512];
    // A line longer than 511 characters arrives in several pieces, and appending them joins it
    // again.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    if (pipe)
        pclose(pipe);
    return output;
}

// Encodes in two passes: a null output pointer yields the length, then the buffer of that size is
// filled. The encoder moves the pointer it is given past the last byte, so it gets `cursor` and
// not the start of the vector. The caller still owns `value`.
template <class T>
std::vector<unsigned char> Der(T* value, int (*encode)(const T*, unsigned char**))
{
    const int length = encode(value, nullptr);
    std::vector<unsigned char> der(length > 0 ? length : 0);
    unsigned char* cursor = der.data();
    EXPECT_EQ(encode(value, &cursor), length);
    return der;
}

} // namespace

TEST(QelSmartCardInfoTest, BothAttributesAsOpensslParsesThem)
{
    TestSupport::TempDir dir;
    // 10 to 1F here and 80 to A7 in `data`: the ranges don't overlap, so neither field can be
    // mistaken for the other. Both hold unprintable bytes, which is what makes asn1parse print an
    // octet string as [HEX DUMP].
    const std::vector<unsigned char> number = Sequence(16, 0x10);
    const std::vector<unsigned char> data = Sequence(40, 0x80);
    QEL_SMART_CARD_INFO* info = QEL_Attr_QelSmartCardInfo_Create(number.data(), number.size(), data.data(), data.size());
    ASSERT_NE(info, nullptr);
    std::string parsed = Asn1Parse(dir, Der(info, i2d_QEL_SMART_CARD_INFO));
    QEL_SMART_CARD_INFO_free(info);
    EXPECT_NE(parsed.find("rc=0"), std::string::npos) << parsed;
    // asn1parse prints integers in hexadecimal. The test passes neither 01 nor 2A01, so both
    // values come from the create function.
    EXPECT_NE(parsed.find("INTEGER           :01"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("INTEGER           :2A01"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("[HEX DUMP]:" + Hex(number)), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("[HEX DUMP]:" + Hex(data)), std::string::npos) << parsed;

    const std::vector<unsigned char> cryptogram = Sequence(3, 0xC0);
    // Here the caller supplies the first number, the card name and the application number, and
    // each must turn up in the parsed output: 0x2A03 as 2A03 and 5 as 05.
    QEL_SMART_CARD_INFO_QSCD* qscd = QEL_Attr_QelSmartCardInfoQscd_CreateEx(
        0x2A03, "Qel Starcos 3.7", 5, number.data(), number.size(), cryptogram.data(), cryptogram.size());
    ASSERT_NE(qscd, nullptr);
    // Kept in a variable because the same bytes are parsed by openssl and then decoded again after
    // the structure is freed.
    const std::vector<unsigned char> der = Der(qscd, i2d_QEL_SMART_CARD_INFO_QSCD);
    QEL_SMART_CARD_INFO_QSCD_free(qscd);
    parsed = Asn1Parse(dir, der);
    EXPECT_NE(parsed.find("rc=0"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("INTEGER           :2A03"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("UTF8STRING        :Qel Starcos 3.7"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("INTEGER           :05"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("[HEX DUMP]:C0C1C2"), std::string::npos) << parsed;

    // d2i moves the pointer past what it has read, so it works on a copy and `der` keeps its
    // start.
    const unsigned char* cursor = der.data();
    QEL_SMART_CARD_INFO_QSCD* back = d2i_QEL_SMART_CARD_INFO_QSCD(nullptr, &cursor, static_cast<long>(der.size()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ASN1_INTEGER_get(back->cardApplication), 5);
    EXPECT_EQ(ASN1_STRING_length(back->cryptogram), 3);
    QEL_SMART_CARD_INFO_QSCD_free(back);
}

TEST(QelSmartCardInfoTest, NullArgumentsMakeNothing)
{
    const unsigned char byte = 1;
    EXPECT_EQ(QEL_Attr_QelSmartCardInfo_Create(nullptr, 0, &byte, 1), nullptr);
    EXPECT_EQ(QEL_Attr_QelSmartCardInfo_Create(&byte, 1, nullptr, 0), nullptr);
    EXPECT_EQ(QEL_Attr_QelSmartCardInfoQscd_CreateEx(1, nullptr, 1, &byte, 1, &byte, 1), nullptr);
    EXPECT_EQ(QEL_Attr_QelSmartCardInfoQscd_CreateEx(1, "x", 1, &byte, 1, nullptr, 0), nullptr);
    // An impossible address that is compared but not dereferenced. Finding it unchanged shows that
    // a failed call leaves the output pointer alone.
    char* hex = reinterpret_cast<char*>(1);
    EXPECT_EQ(QEL_X509Req_GetSKID(nullptr, &hex), -1);
    EXPECT_EQ(hex, reinterpret_cast<char*>(1));
}

// The cryptogram's layout: its tags of three classes survive a round trip.
TEST(QelSmartCardInfoTest, CryptogramBodyRoundTrip)
{
    // The nested structures and their fields are allocated along with the body, so the lines below
    // can set them directly.
    QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY* body = QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY_new();
    ASSERT_NE(body, nullptr);
    ASN1_INTEGER_set(body->sig_tpl->chip_sn, 77);
    // The length is passed explicitly because these are binary bytes, not C strings.
    ASN1_OCTET_STRING_set(body->pub_key->modulus, reinterpret_cast<const unsigned char*>("\x01\x02"), 2);
    ASN1_OCTET_STRING_set(body->pub_key->pub_exp, reinterpret_cast<const unsigned char*>("\x03"), 1);
    ASN1_INTEGER_set(body->key_gen_flag, 1);
    ASN1_OCTET_STRING_set(body->signature, reinterpret_cast<const unsigned char*>("\x05\x06"), 2);
    const std::vector<unsigned char> der = Der(body, i2d_QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY);
    QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY_free(body);
    const std::string hex = Hex(der);
    // 0xB6 is 0x80 (context class) + 0x20 (constructed) + 22, 0x83 is 0x80 + 3, and 77 is 0x4D.
    EXPECT_NE(hex.find("B60383014D"), std::string::npos) << hex;   // [22] { [3] 77 }
    // Tag numbers above 30 don't fit in the first byte: 0x7F is 0x40 (application) + 0x20
    // (constructed) + 0x1F, and 0x49 = 73 follows. The length 07 is 4 bytes for the modulus
    // element (81 02 01 02) plus 3 for the exponent (82 01 03).
    EXPECT_NE(hex.find("7F4907810201028201"), std::string::npos) << hex; // [APPLICATION 73]
    EXPECT_NE(hex.find("C00101"), std::string::npos) << hex;         // [PRIVATE 0] 1
    // 0x9E is 0x80 + 30, the highest tag number that still fits in one byte.
    EXPECT_NE(hex.find("9E020506"), std::string::npos) << hex;       // [30]
    const unsigned char* cursor = der.data();
    body = d2i_QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY(nullptr, &cursor, static_cast<long>(der.size()));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(ASN1_INTEGER_get(body->sig_tpl->chip_sn), 77);
    QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY_free(body);
}

TEST(QelSmartCardInfoTest, RequestKeyIdentifierIsOpensslsHash)
{
    TestSupport::TempDir dir;
    TestSupport::WriteText(dir.Path() + "/ext.cnf", "[user]\nsubjectKeyIdentifier=hash\n");
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                           "-nodes", "-keyout", "key.pem", "-out", "req.pem", "-subj", "/CN=SKID"}));
    // Signing the request with its own key gives a certificate with the same public key, so the
    // two identifiers must be equal.
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-req", "-in", "req.pem", "-signkey", "key.pem", "-out",
                                           "cert.pem", "-days", "2", "-extfile", "ext.cnf", "-extensions", "user"}));
    FILE* file = std::fopen((dir.Path() + "/req.pem").c_str(), "r");
    ASSERT_NE(file, nullptr);
    X509_REQ* request = PEM_read_X509_REQ(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    ASSERT_NE(request, nullptr);
    file = std::fopen((dir.Path() + "/cert.pem").c_str(), "r");
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    ASSERT_NE(certificate, nullptr);
    // Points into the certificate, which therefore can't be freed until the comparison below is
    // done.
    const ASN1_OCTET_STRING* expected = X509_get0_subject_key_id(certificate);
    ASSERT_NE(expected, nullptr);

    char* hex = nullptr;
    ASSERT_EQ(QEL_X509Req_GetSKID(request, &hex), 0);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(std::string(hex), Hex(std::vector<unsigned char>(expected->data, expected->data + expected->length)));
    // The identifier is a SHA-1 hash: 20 bytes, two hex digits each.
    EXPECT_EQ(std::string(hex).size(), 40u);
    std::free(hex);
    X509_free(certificate);
    X509_REQ_free(request);

    // The separator goes between bytes and not after the last one. The leading zero of 0A must
    // stay.
    char* separated = QEL_str2hex(reinterpret_cast<const unsigned char*>("\x0A\xFF"), 2, ":");
    EXPECT_STREQ(separated, "0A:FF");
    std::free(separated);
}
