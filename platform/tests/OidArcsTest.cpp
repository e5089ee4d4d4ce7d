// Object identifiers with arcs of any size (2^32 and more, a 2.25 UUID)
// between dotted text and DER, both ways, as openssl writes them; and
// certificates that carry them open through the CryptoAPI stand-in with
// their OIDs read back as written.
#include "platform/CryptoApiCertChecks.h"
#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiEncode.h"
#include "platform/OidText.h"

#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <string>
#include <vector>

using namespace qelwin;
using TestSupport::Bytes;

namespace {

const char kUuidOid[] = "2.25.329800735698586629295641978511506172918";

// The content octets openssl gives the text.
Bytes OpensslContent(const std::string& text)
{
    ASN1_OBJECT* object = OBJ_txt2obj(text.c_str(), 1);
    EXPECT_NE(object, nullptr) << text;
    if (object == nullptr)
        return {};
    const Bytes content(OBJ_get0_data(object), OBJ_get0_data(object) + OBJ_length(object));
    ASN1_OBJECT_free(object);
    return content;
}

TEST(OidArcs, TextAndContentAgreeWithOpenssl)
{
    const std::string hugeArc = "1" + std::string(150, '7');
    const std::vector<std::string> texts = {
        "1.2.4294967295", "1.2.4294967296", "1.2.1099511627776", "1.2.18446744073709551616", kUuidOid, "0.39", "1.0",
        "2.47", "2.48", "2.4294967216", "2.4294967217", "2.999.3", "2.25.0.0", "1.3.6.1.4.1.58213.4.3",
        "1.2." + hugeArc + ".5"};
    for (const std::string& text : texts) {
        std::vector<uint8_t> content;
        ASSERT_TRUE(OidTextToContent(text, content)) << text;
        EXPECT_EQ(content, OpensslContent(text)) << text;
        std::string again;
        ASSERT_TRUE(OidContentToText(content.data(), content.size(), ".", again)) << text;
        EXPECT_EQ(again, text);
    }
}

TEST(OidArcs, MalformedIsRefusedBothWays)
{
    const std::string longText = "1.2." + std::string(3070, '7');
    for (const std::string& text : std::vector<std::string>{"", "1", "3.1", "1.40", "0.4294967296", "1..2", "1.02",
                                                            "1.2.", ".1.2", "1.2.x", "1.2.-1", "01.2", longText}) {
        std::vector<uint8_t> content{0x01};
        EXPECT_FALSE(OidTextToContent(text, content)) << text;
        EXPECT_EQ(content, Bytes{0x01}) << text;
    }
    // One arc of 1,025 octets: past the bound of one OID.
    Bytes longArc(1025, 0xFF);
    longArc[0] = 0x2A;
    longArc.back() = 0x7F;
    const std::vector<Bytes> contents = {
        {}, {0x2A, 0x86}, {0x80, 0x01}, {0x2A, 0x80, 0x01}, {0x2A, 0x01, 0x80, 0x80, 0x01}, longArc,
    };
    for (const Bytes& content : contents) {
        std::string text = "kept";
        EXPECT_FALSE(OidContentToText(content.data(), content.size(), ".", text)) << content.size();
        EXPECT_EQ(text, "kept");
    }
}

// A certificate with the OID as an extension and as its extended key
// usage, made by openssl.
class OidArcsCertificate : public ::testing::Test {
protected:
    static Bytes Make(const TestSupport::TempDir& dir, const std::string& oid, const std::string& name)
    {
        EXPECT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", name));
        EXPECT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-x509", "-key", name + ".pem", "-subj", "/CN=arcs",
                                              "-days", "30", "-addext", oid + "=DER:0500", "-addext",
                                              "extendedKeyUsage=" + oid, "-outform", "DER", "-out", name + ".der"}));
        return TestSupport::ReadFileBytes(dir / (name + ".der"));
    }
};

TEST_F(OidArcsCertificate, OpensAndReadsItsOidsBack)
{
    TestSupport::TempDir dir;
    const std::vector<std::string> oids = {"1.2.4294967296", "1.2.1099511627776", kUuidOid};
    for (size_t i = 0; i < oids.size(); ++i) {
        const std::string& oid = oids[i];
        SCOPED_TRACE(oid);
        const Bytes der = Make(dir, oid, "arcs" + std::to_string(i));
        PCCERT_CONTEXT cert = CertCreateCertificateContext(kSignerEncoding, der.data(), static_cast<DWORD>(der.size()));
        ASSERT_NE(cert, nullptr) << std::hex << GetLastError();
        const CERT_INFO& info = *cert->pCertInfo;
        EXPECT_NE(CertFindExtension(oid.c_str(), info.cExtension, info.rgExtension), nullptr);

        DWORD size = 0;
        ASSERT_TRUE(CertGetEnhancedKeyUsage(cert, 0, nullptr, &size));
        std::vector<uint64_t> buffer((size + 7) / 8);
        ASSERT_TRUE(CertGetEnhancedKeyUsage(cert, 0, reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data()), &size));
        const auto* usage = reinterpret_cast<const CERT_ENHKEY_USAGE*>(buffer.data());
        ASSERT_EQ(usage->cUsageIdentifier, 1u);
        EXPECT_EQ(std::string(usage->rgpszUsageIdentifier[0]), oid);

        // Encoded again, the body is the one openssl wrote.
        DWORD encodedSize = 0;
        ASSERT_TRUE(CryptEncodeObject(kSignerEncoding, X509_CERT_TO_BE_SIGNED, &info, nullptr, &encodedSize));
        Bytes encoded(encodedSize);
        ASSERT_TRUE(CryptEncodeObject(kSignerEncoding, X509_CERT_TO_BE_SIGNED, &info, encoded.data(), &encodedSize));
        encoded.resize(encodedSize);
        const Bytes body(der.begin() + 4, der.begin() + 4 + static_cast<long>(encoded.size()));
        EXPECT_EQ(encoded, body);
        CertFreeCertificateContext(cert);
    }
}

} // namespace
