#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "crypt2/OcspException.h"
#include "ocsp/OcspResponse.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>

using namespace QelOcsp2Lib;
using namespace Crypt2Test;

namespace {

OcspResponse Load(const std::string& name)
{
    const std::string der = ReadFile(PkiFile("chain/" + name));
    OcspResponse response;
    response.Decode(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    return response;
}

OcspCertificate Cert(const std::string& name)
{
    BIO* bio = BIO_new_file(PkiFile("chain/" + name).c_str(), "r");
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    OcspCertificate cert(x);
    X509_free(x);
    return cert;
}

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
        EXPECT_EQ(response.GetStatus(), 0);
        EXPECT_EQ(response.GetStatusText(), "successful");
        EXPECT_EQ(response.GetResponderName(), L"CN=Qel Chain Intermediate");
        EXPECT_NE(response.GetResponderCertificate(), nullptr);
        EXPECT_GT(response.GetProducedAt(), 1700000000);
        ASSERT_EQ(response.GetSingleResponses().size(), row.statuses.size()) << row.file;
        for (size_t i = 0; i < row.statuses.size(); ++i)
            EXPECT_EQ(response.GetSingleResponses().at(i).GetCertificateStatus(), row.statuses[i]) << row.file;
        EXPECT_NO_THROW(response.Verify({Cert("inter.pem"), Cert("root.pem"), Cert("inter.pem")})) << row.file;
        EXPECT_NO_THROW(response.Verify({})) << "the signature alone";
        EXPECT_EQ(OcspCodeOf([&] { response.Verify({Cert("../ca.pem")}); }), 118) << "no path to the responder";
        const OcspResponse copy(response);
        EXPECT_TRUE(copy == response);
        EXPECT_FALSE(copy.GetBasicResponse().empty());
    }
    const OcspResponse response = Load("revoked.ocsp.der");
    const OcspSingleResponse& revoked = response.GetSingleResponses().at(0);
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
    ASSERT_EQ(altered.GetSingleResponses().size(), 1u);
    EXPECT_NE(altered.GetProducedAt(), Load("good.ocsp.der").GetProducedAt());
    EXPECT_EQ(OcspCodeOf([&] { altered.Verify({}); }), 117);
    EXPECT_EQ(OcspCodeOf([&] { altered.Verify({Cert("inter.pem"), Cert("root.pem")}); }), 117);
    EXPECT_EQ(OcspCodeOf([&] { Load("good.ocsp.der").Verify({Cert("inter.pem"), Cert("root.pem")}); }), 0);
}

TEST(OcspResponse, UnsuccessfulAndBrokenInput)
{
    OcspResponse response;
    const unsigned char tryLater[] = {0x30, 0x03, 0x0A, 0x01, 0x03};
    response.Decode(tryLater, sizeof tryLater);
    EXPECT_EQ(response.GetStatusText(), "trylater");
    EXPECT_EQ(OcspCodeOf([&] { response.Verify({}); }), 115);
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(OcspCodeOf([&] { response.Decode(junk, sizeof junk); }), 116);
    EXPECT_EQ(response.GetEncoded().size(), sizeof junk) << "the bytes stay";
    EXPECT_EQ(OcspCodeOf([&] { response.Decode(nullptr, 3); }), 107);
    EXPECT_EQ(OcspCodeOf([&] { response.Decode(junk, 0); }), 113);
    EXPECT_EQ(OcspCodeOf([] { OcspCertificate(nullptr); }), 102);
}

} // namespace
