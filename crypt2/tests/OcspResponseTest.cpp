/*
 * Decodes OCSP responses and checks the fields read from them and the error numbers that Decode
 * and Verify throw. The responses come from prepared files, from the openssl command run during a
 * test, or from MakeOcspResponse, and they all pass through OcspResponse::Decode before anything
 * else is asked of them. Verify is then called with a list of anchor certificates: an empty list
 * checks the signature alone, any other list also needs a path to the responder. A failure is
 * reduced to its number so that one expectation can compare success and each kind of refusal.
 */
#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "crypt2/OcspException.h"
#include "ocsp/OcspResponse.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/sha.h>

#include <ctime>

using namespace QelOcsp2Lib;
using QelCrypt2Lib::CryptTime;
using namespace Crypt2Test;

namespace {

// The clock is read once, when the object is made, so times computed from one object share the
// same base second.
struct CryptTimeNow {
    CryptTime value = static_cast<CryptTime>(std::time(nullptr));
};

// The name is relative to the chain folder. A decoding error leaves as an exception, which fails a
// test that does not call this inside OcspCodeOf.
OcspResponse Load(const std::string& name)
{
    const std::string der = ReadFile(PkiFile("chain/" + name));
    OcspResponse response;
    response.Decode(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    return response;
}

// The name is relative to the chain folder, so "../ca.pem" takes a certificate from the folder
// above. The X509 is freed before the return, which relies on OcspCertificate holding its own copy
// or reference.
OcspCertificate Cert(const std::string& name)
{
    BIO* bio = BIO_new_file(PkiFile("chain/" + name).c_str(), "r");
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    OcspCertificate cert(x);
    X509_free(x);
    return cert;
}

// Returns 0 for a call that throws nothing. Only OcspException is turned into a number; another
// exception type passes through and fails the calling test.
int OcspCodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OcspException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

TEST(OcspResponse, AnswersOfTheTestResponder)
{
    // The statuses are those of the single responses in order: 0 good, 1 revoked, 2 unknown. The
    // file two.ocsp.der must hold a good answer followed by a revoked one.
    const struct {
        const char* file;
        std::vector<int> statuses;
    } rows[] = {
        {"good.ocsp.der", {0}},
        {"revoked.ocsp.der", {1}},
        {"unknown.ocsp.der", {2}},
        {"two.ocsp.der", {0, 1}},
    };
    for (const auto& row : rows) {
        const OcspResponse response = Load(row.file);
        // This status belongs to the response as a whole, so it is 0 even where the certificate
        // asked about is revoked or unknown.
        EXPECT_EQ(response.GetStatus(), 0);
        EXPECT_EQ(response.GetStatusText(), "successful");
        EXPECT_EQ(response.GetResponderName(), L"CN=Qel Chain Intermediate");
        EXPECT_NE(response.GetResponderCertificate(), nullptr);
        // A lower bound is enough to tell a decoded time from 0 or from a small wrong number.
        EXPECT_GT(response.GetProducedAt(), 1700000000);
        // A wrong count has to stop the test here, because the loop calls at(i) for each expected
        // status.
        ASSERT_EQ(response.GetSingleResponses().size(), row.statuses.size()) << row.file;
        for (size_t i = 0; i < row.statuses.size(); ++i)
            EXPECT_EQ(response.GetSingleResponses().at(i).GetCertificateStatus(), row.statuses[i]) << row.file;
        // The intermediate is listed twice on purpose of the check: a duplicate in the list must
        // not disturb the path to the responder.
        EXPECT_NO_THROW(response.Verify({Cert("inter.pem"), Cert("root.pem"), Cert("inter.pem")})) << row.file;
        EXPECT_NO_THROW(response.Verify({})) << "the signature alone";
        // An anchor that leads nowhere is an error, unlike the empty list above, which skips the
        // path.
        EXPECT_EQ(OcspCodeOf([&] { response.Verify({Cert("../ca.pem")}); }), 118) << "no path to the responder";
        const OcspResponse copy(response);
        EXPECT_TRUE(copy == response);
        EXPECT_FALSE(copy.GetBasicResponse().empty());
    }
    const OcspResponse response = Load("revoked.ocsp.der");
    const OcspSingleResponse& revoked = response.GetSingleResponses().at(0);
    // The serial number is rendered in decimal: 0x1001 reads as 4097.
    EXPECT_EQ(revoked.GetCertificateSerialNumberDec(), "4097");
    EXPECT_EQ(revoked.GetRevocationReason(), 1);
    EXPECT_GT(revoked.GetRevocationTime(), 0);
    EXPECT_GT(revoked.GetNextUpdate(), revoked.GetThisUpdate());
}

// The signed part altered after signing (producedAt one second later): the
// response decodes as before but its signature no longer holds, with or
// without anchors to build the responder's path to.
TEST(OcspResponse, AlteredResponseFailsItsSignatureCheck)
{
    const OcspResponse altered = AlteredChainOcsp("good.ocsp.der");
    // The altered bytes must still decode to one answer, so that the 117 below comes from the
    // signature and not from a parse error.
    ASSERT_EQ(altered.GetSingleResponses().size(), 1u);
    EXPECT_NE(altered.GetProducedAt(), Load("good.ocsp.der").GetProducedAt());
    EXPECT_EQ(OcspCodeOf([&] { altered.Verify({}); }), 117);
    EXPECT_EQ(OcspCodeOf([&] { altered.Verify({Cert("inter.pem"), Cert("root.pem")}); }), 117);
    // The control: the same anchors accept the unaltered file, so 117 is due to the change alone.
    EXPECT_EQ(OcspCodeOf([&] { Load("good.ocsp.der").Verify({Cert("inter.pem"), Cert("root.pem")}); }), 0);
}

TEST(OcspResponse, UnsuccessfulAndBrokenInput)
{
    OcspResponse response;
    // A response with a status and no signed answer inside. It decodes, but Verify has nothing to
    // check and gives 115.
    const unsigned char tryLater[] = {0x30, 0x03, 0x0A, 0x01, 0x03};
    response.Decode(tryLater, sizeof tryLater);
    EXPECT_EQ(response.GetStatusText(), "trylater");
    EXPECT_EQ(OcspCodeOf([&] { response.Verify({}); }), 115);
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(OcspCodeOf([&] { response.Decode(junk, sizeof junk); }), 116);
    EXPECT_EQ(response.GetEncoded().size(), sizeof junk) << "the bytes stay";
    // The arguments are told apart from bad content: a null pointer with a length gives 107, a
    // length of 0 gives 113, and bytes that do not parse give 116.
    EXPECT_EQ(OcspCodeOf([&] { response.Decode(nullptr, 3); }), 107);
    EXPECT_EQ(OcspCodeOf([&] { response.Decode(junk, 0); }), 113);
    EXPECT_EQ(OcspCodeOf([] { OcspCertificate(nullptr); }), 102);
}

// The counterpart of Load for bytes already in memory. The size is passed along because DER may
// contain zero bytes.
OcspResponse FromDer(const std::string& der)
{
    OcspResponse response;
    response.Decode(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    return response;
}

// The same answer identified by the responder's name and by its key hash,
// both made with `openssl ocsp`.
TEST(OcspResponse, ResponderByNameAndByKey)
{
    TempDir dir;
    int status = -1;
    // The cd makes the relative file names resolve, and 2>&1 puts the errors of openssl into the
    // text that the assertion prints. The option -resp_key_id selects the key hash as the
    // responder's identifier.
    const std::string said = RunCommand("cd " + PkiFile("chain") +
                                            " && openssl ocsp -index inter.ocsp.db -CA inter.pem -rsigner inter.pem"
                                            " -rkey inter.key -reqin good.ocsp.req -ndays 1 -resp_key_id -respout " +
                                            dir.File("bykey.der") + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << said;
    const OcspResponse byKey = FromDer(ReadFile(dir.File("bykey.der")));
    const OcspResponse byName = Load("good.ocsp.der");
    // A response identifies its responder in one way only, so the field for the other way must
    // stay empty.
    EXPECT_TRUE(byKey.GetResponderName().empty());
    EXPECT_TRUE(byName.GetResponderKeyHash().empty());
    // The key hash is held as its DER: OCTET STRING of the SHA-1 of the
    // responder's public key.
    const OcspCertificate inter = Cert("inter.pem");
    unsigned char digest[SHA_DIGEST_LENGTH];
    unsigned int length = 0;
    ASSERT_TRUE(X509_pubkey_digest(inter.GetX509(), EVP_sha1(), digest, &length));
    // The two header bytes are the OCTET STRING tag and the length 0x14, which is 20, so the
    // expected value has 22 bytes.
    std::vector<unsigned char> expected{0x04, 0x14};
    expected.insert(expected.end(), digest, digest + length);
    EXPECT_EQ(byKey.GetResponderKeyHash(), expected);
    // Either identifier must lead to the same carried certificate and to the same results from
    // Verify.
    for (const OcspResponse* response : {&byKey, &byName}) {
        ASSERT_NE(response->GetResponderCertificate(), nullptr);
        EXPECT_EQ(X509_cmp(response->GetResponderCertificate()->GetX509(), inter.GetX509()), 0);
        EXPECT_EQ(OcspCodeOf([&] { response->Verify({Cert("inter.pem"), Cert("root.pem")}); }), 0) << "right CA";
        EXPECT_EQ(OcspCodeOf([&] { response->Verify({Cert("../ca.pem")}); }), 118) << "wrong CA";
    }
}

// Answers that `openssl ocsp` cannot make, built on the OpenSSL API.
TEST(OcspResponse, HandBuiltAnswers)
{
    const CryptTimeNow now = CryptTimeNow();
    // The lengths on either side of the 20 bytes of a SHA-1 hash; both are refused while decoding.
    for (const int length : {19, 21}) {
        OcspSpec spec;
        spec.thisUpdate = now.value - 3600;
        spec.byKey = true;
        spec.keyHashLength = length;
        EXPECT_EQ(OcspCodeOf([&] { FromDer(MakeOcspResponse(spec)); }), 137) << length << "-byte key hash";
    }
    // The window of a single response, five minutes of tolerance. The
    // answer is made and checked within one second of the clock.
    for (const long age : {299L, 301L}) {
        int code = -1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The age counts from this second. If the clock moves on before Verify has run, 299
            // may have become 300 or more, so the attempt is repeated, three times at most.
            const std::time_t start = std::time(nullptr);
            OcspSpec spec;
            spec.thisUpdate = start - 3600;
            spec.nextUpdate = start - age;
            const OcspResponse response = FromDer(MakeOcspResponse(spec));
            code = OcspCodeOf([&] { response.Verify({Cert("inter.pem"), Cert("root.pem")}); });
            if (std::time(nullptr) == start)
                break;
        }
        // With 300 s of tolerance, an answer that ran out 299 s ago still passes and one of 301 s
        // gives 138.
        EXPECT_EQ(code, age < 300 ? 0 : 138) << "nextUpdate " << age << " s ago";
    }
    // No single response: it decodes, and Verify refuses it.
    OcspSpec empty;
    empty.noSingleResponse = true;
    const OcspResponse none = FromDer(MakeOcspResponse(empty));
    EXPECT_TRUE(none.GetSingleResponses().empty());
    // No anchors are given, so the refusal cannot come from a missing path.
    EXPECT_EQ(OcspCodeOf([&] { none.Verify({}); }), 107);

    // A responder certificate that is not carried leaves none; decoding
    // into an object that held an answer clears every old field.
    OcspSpec bare;
    bare.thisUpdate = now.value - 60;
    bare.byKey = true;
    bare.withoutCertificates = true;
    // Starts out with a name and a certificate, the two fields that the next answer does not have.
    OcspResponse reused = Load("good.ocsp.der");
    ASSERT_NE(reused.GetResponderCertificate(), nullptr);
    const std::string der = MakeOcspResponse(bare);
    reused.Decode(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    EXPECT_EQ(reused.GetResponderCertificate(), nullptr);
    EXPECT_TRUE(reused.GetResponderName().empty());
    EXPECT_EQ(reused.GetResponderKeyHash().size(), 22u);
    // One and not two: the new answer replaces the old one instead of being added to it.
    EXPECT_EQ(reused.GetSingleResponses().size(), 1u);
}

} // namespace
