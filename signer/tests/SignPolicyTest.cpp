// Signature-policy files made by openssl's ASN.1 generator, read into the
// policy record.
#include <gtest/gtest.h>

#include "signer/cryptoapi/TSignPolicy.h"
#include "testsupport/OpenSslCli.h"

namespace {

using TestSupport::Bytes;

// 100-ns units since 1601 of a UTC second since 1970.
uint64_t FileTimeOf(uint64_t unixSeconds) { return (unixSeconds + 11644473600ULL) * 10000000ULL; }
uint64_t Value(const qelwin::FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

struct Variant {
    std::string policyId = "OID:1.2.3.4";
    std::string commonName = "Policy Authority";
    bool location = true;
    bool notAfter = true;
    std::string hash = "hash=FORMAT:HEX,OCTETSTRING:00112233445566778899AABBCCDDEEFF\n";
};

// The DER policy file of the variant.
Bytes MakePolicy(const Variant& v) {
    TestSupport::TempDir dir;
    std::string conf = "asn1=SEQUENCE:policy\n"
                       "[policy]\nhashAlg=SEQUENCE:hashAlg\ninfo=SEQUENCE:info\n" +
                       v.hash +
                       "[hashAlg]\nalg=OID:sha256\nparams=NULL\n"
                       "[info]\nid=" +
                       v.policyId +
                       "\ndate=GENTIME:20240101000000Z\nissuer=SEQUENCE:issuer\n"
                       "field=UTF8:Signing of contracts\nvalidation=SEQUENCE:validation\n"
                       "[issuer]\ndn=EXPLICIT:4,SEQUENCE:dn\n" +
                       std::string(v.location ? "uri=EXPLICIT:6,IA5STRING:http://127.0.0.1/policy.der\n" : "") +
                       "[dn]\nc=SET:c\ncn=SET:cn\n"
                       "[c]\nattr=SEQUENCE:cattr\n[cattr]\noid=OID:countryName\nvalue=PRINTABLESTRING:CZ\n"
                       "[cn]\nattr=SEQUENCE:cnattr\n[cnattr]\noid=OID:commonName\nvalue=UTF8:" +
                       v.commonName +
                       "\n"
                       "[validation]\nperiod=SEQUENCE:period\ncommon=SEQUENCE:empty\ncommitment=SEQUENCE:empty\n"
                       "[period]\nnotBefore=GENTIME:20240201000000Z\n" +
                       std::string(v.notAfter ? "notAfter=GENTIME:20301231235959Z\n" : "") + "[empty]\n";
    TestSupport::WriteText(dir / "policy.cnf", conf);
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"asn1parse", "-genconf", "policy.cnf", "-out", "policy.der", "-noout"}));
    return TestSupport::ReadFileBytes(dir / "policy.der");
}

TEST(SignPolicy, FileIsReadIntoTheRecordAndLeftUnchanged) {
    const Bytes file = MakePolicy(Variant());
    ASSERT_FALSE(file.empty());
    const Bytes copy = file;
    TSignPolicy policy;
    ASSERT_TRUE(ParseSignPolicy(file, policy));
    EXPECT_EQ(file, copy);
    EXPECT_EQ(policy.policyOid, "1.2.3.4");
    EXPECT_EQ(policy.policyOidDer, (Bytes{0x06, 0x03, 0x2A, 0x03, 0x04}));
    EXPECT_EQ(policy.policyHashAlgorithmOid, "2.16.840.1.101.3.4.2.1");
    ASSERT_GE(policy.policyHashAlgorithmDer.size(), 2u);
    EXPECT_EQ(policy.policyHashAlgorithmDer[0], 0x30);
    EXPECT_EQ(policy.policyHashHex, "0011 2233 4455 6677 8899 AABB CCDD EEFF");
    EXPECT_EQ(policy.policyHashDer.size(), 18u);
    EXPECT_EQ(policy.policyIssuerDN, "C=CZ, CN=Policy Authority");
    ASSERT_EQ(policy.policyIssuerAttrs.size(), 2u);
    EXPECT_EQ(policy.policyIssuerAttrs[1].oid, "2.5.4.3");
    EXPECT_EQ(policy.policyIssuerAttrs[1].value, "Policy Authority");
    EXPECT_EQ(policy.policyUri, "http://127.0.0.1/policy.der");
    EXPECT_EQ(policy.fieldOfApplication, "Signing of contracts");
    ASSERT_FALSE(policy.fieldOfApplicationDer.empty());
    EXPECT_EQ(policy.fieldOfApplicationDer[0], 0x0C);
    EXPECT_EQ(Value(policy.dateOfIssue), FileTimeOf(1704067200));
    EXPECT_EQ(Value(policy.signingNotBefore), FileTimeOf(1706745600));
    EXPECT_EQ(Value(policy.signingNotAfter), FileTimeOf(1924991999));
}

TEST(SignPolicy, IssuerNameOfALongFormLengthIsRead) {
    Variant v;
    v.commonName = std::string(300, 'x');
    TSignPolicy policy;
    ASSERT_TRUE(ParseSignPolicy(MakePolicy(v), policy));
    EXPECT_EQ(policy.policyIssuerDN, "C=CZ, CN=" + v.commonName);
    EXPECT_EQ(policy.policyUri, "http://127.0.0.1/policy.der");
}

TEST(SignPolicy, OptionalParts) {
    Variant noEnd;
    noEnd.notAfter = false;
    TSignPolicy policy;
    policy.signingNotAfter = qelwin::FILETIME{7, 9};
    ASSERT_TRUE(ParseSignPolicy(MakePolicy(noEnd), policy));
    EXPECT_EQ(policy.signingNotAfter.dwLowDateTime, 7u);
    EXPECT_EQ(policy.signingNotAfter.dwHighDateTime, 9u);
    EXPECT_EQ(Value(policy.signingNotBefore), FileTimeOf(1706745600));

    Variant noHash;
    noHash.hash.clear();
    TSignPolicy unhashed;
    ASSERT_TRUE(ParseSignPolicy(MakePolicy(noHash), unhashed));
    EXPECT_TRUE(unhashed.policyHashDer.empty());
    EXPECT_TRUE(unhashed.policyHashHex.empty());
    EXPECT_EQ(unhashed.policyOid, "1.2.3.4");
}

TEST(SignPolicy, MalformedFilesFail) {
    struct Case {
        const char* name;
        Variant variant;
    };
    std::vector<Case> cases(3);
    cases[0].name = "identifier is no OBJECT IDENTIFIER";
    cases[0].variant.policyId = "INTEGER:5";
    cases[1].name = "issuer without location";
    cases[1].variant.location = false;
    cases[2].name = "empty hash";
    cases[2].variant.hash = "hash=OCTETSTRING:\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSignPolicy policy;
        EXPECT_FALSE(ParseSignPolicy(MakePolicy(c.variant), policy));
    }
    TSignPolicy policy;
    const Bytes good = MakePolicy(Variant());
    EXPECT_FALSE(ParseSignPolicy({}, policy));
    EXPECT_FALSE(ParseSignPolicy(Bytes(good.begin(), good.end() - 1), policy));
    EXPECT_FALSE(ParseSignPolicy({0x30, 0x00}, policy));
}

} // namespace
