// Signature-policy files made by openssl's ASN.1 generator, for the tests
// of the policy reader and of signing under a policy.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testsupport/OpenSslCli.h"

namespace {

// With no member changed the variant gives a file that ParseSignPolicy accepts, so a test sets
// just the one member it is about.
struct Variant {
    std::string policyId = "OID:1.2.3.4";
    std::string commonName = "Policy Authority";
    bool location = true;
    bool notAfter = true;
    // A whole configuration line with its own line end, as MakePolicy pastes it in unchanged:
    // cleared, the field is missing from the file; by default it holds 16 bytes.
    std::string hash = "hash=FORMAT:HEX,OCTETSTRING:00112233445566778899AABBCCDDEEFF\n";
};

// The DER policy file of the variant.
TestSupport::Bytes MakePolicy(const Variant& v) {
    TestSupport::TempDir dir;
    // Lines of a section become the fields of its SEQUENCE in the order written, so moving a line
    // changes the file's structure. The hash has to stay directly behind info, before the next
    // section header, to remain a field of the outer policy.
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
    // EXPECT and not ASSERT, since a function that returns a value cannot be left by ASSERT.
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"asn1parse", "-genconf", "policy.cnf", "-out", "policy.der", "-noout"}));
    return TestSupport::ReadFileBytes(dir / "policy.der");
}

} // namespace
