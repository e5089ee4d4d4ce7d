// Signature-policy files made by openssl's ASN.1 generator, read into the
// policy record.
#include <gtest/gtest.h>

#include "signer/cryptoapi/TSignPolicy.h"
#include "testsupport/OpenSslCli.h"
#include "SignPolicyFile.h"

namespace {

using TestSupport::Bytes;

// 100-ns units since 1601 of a UTC second since 1970.
uint64_t FileTimeOf(uint64_t unixSeconds) { return (unixSeconds + 11644473600ULL) * 10000000ULL; }
// The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
uint64_t Value(const qelwin::FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

TEST(SignPolicy, FileIsReadIntoTheRecordAndLeftUnchanged) {
    const Bytes file = MakePolicy(Variant());
    ASSERT_FALSE(file.empty());
    const Bytes copy = file;
    TSignPolicy policy;
    ASSERT_TRUE(ParseSignPolicy(file, policy));
    EXPECT_EQ(file, copy);
    EXPECT_EQ(policy.policyOid, "1.2.3.4");
    // Tag 06, length 3, then the arcs: the first two share a byte, 1 * 40 + 2 = 42 = 0x2A,
    // followed by 3 and 4.
    EXPECT_EQ(policy.policyOidDer, (Bytes{0x06, 0x03, 0x2A, 0x03, 0x04}));
    EXPECT_EQ(policy.policyHashAlgorithmOid, "2.16.840.1.101.3.4.2.1");
    ASSERT_GE(policy.policyHashAlgorithmDer.size(), 2u);
    // The whole AlgorithmIdentifier is kept, from its SEQUENCE tag on, and not the identifier
    // alone.
    EXPECT_EQ(policy.policyHashAlgorithmDer[0], 0x30);
    EXPECT_EQ(policy.policyHashHex, "0011 2233 4455 6677 8899 AABB CCDD EEFF");
    // The hash is kept with its header: one byte of tag, one of length and the 16 of content.
    EXPECT_EQ(policy.policyHashDer.size(), 18u);
    EXPECT_EQ(policy.policyIssuerDN, "C=CZ, CN=Policy Authority");
    ASSERT_EQ(policy.policyIssuerAttrs.size(), 2u);
    EXPECT_EQ(policy.policyIssuerAttrs[1].oid, "2.5.4.3");
    EXPECT_EQ(policy.policyIssuerAttrs[1].value, "Policy Authority");
    EXPECT_EQ(policy.policyUri, "http://127.0.0.1/policy.der");
    EXPECT_EQ(policy.fieldOfApplication, "Signing of contracts");
    ASSERT_FALSE(policy.fieldOfApplicationDer.empty());
    // The tag of a UTF8String: this field too is kept with its header.
    EXPECT_EQ(policy.fieldOfApplicationDer[0], 0x0C);
    // The three times are 2024-01-01 00:00:00, 2024-02-01 00:00:00 and 2030-12-31 23:59:59 UTC, as
    // MakePolicy writes them.
    EXPECT_EQ(Value(policy.dateOfIssue), FileTimeOf(1704067200));
    EXPECT_EQ(Value(policy.signingNotBefore), FileTimeOf(1706745600));
    EXPECT_EQ(Value(policy.signingNotAfter), FileTimeOf(1924991999));
}

TEST(SignPolicy, IssuerNameOfALongFormLengthIsRead) {
    Variant v;
    // 300 characters do not fit the one-byte length form, which ends at 127: the length is written
    // 82 01 2C, and the SEQUENCEs around the name grow likewise. The location comes after the
    // name, so it is read right only if the reader steps over these lengths correctly.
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
    // Low half 7, high half 9: a value no policy here contains, to show that a missing end date
    // leaves the caller's field as it was and does not zero it.
    policy.signingNotAfter = qelwin::FILETIME{7, 9};
    ASSERT_TRUE(ParseSignPolicy(MakePolicy(noEnd), policy));
    EXPECT_EQ(policy.signingNotAfter.dwLowDateTime, 7u);
    EXPECT_EQ(policy.signingNotAfter.dwHighDateTime, 9u);
    EXPECT_EQ(Value(policy.signingNotBefore), FileTimeOf(1706745600));

    // A policy without the hash field is still accepted, with both forms of the hash empty. An
    // empty hash that is present is refused, see MalformedFilesFail.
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
    // Each case starts as the valid default and differs in one member, so the failure can be put
    // down to that member.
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
    // One byte short, so the outer length reaches past the end of the data.
    EXPECT_FALSE(ParseSignPolicy(Bytes(good.begin(), good.end() - 1), policy));
    // Well-formed DER, but a SEQUENCE without any of the fields.
    EXPECT_FALSE(ParseSignPolicy({0x30, 0x00}, policy));
}

} // namespace
