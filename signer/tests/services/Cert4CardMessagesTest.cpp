#include "signer/services/Cert4CardGetCertificatesAnsw.h"
#include "signer/services/Cert4CardGetCertificatesReq.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

std::string Golden(const std::string& name) {
    std::ifstream in(std::string(QEL_TEST_DIR) + "/golden/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
}

std::string Request(int validOnly, int serverKind, const std::string& digests) {
    Cert4CardGetCertificatesReq request;
    EXPECT_EQ(request.BuildRequest("1.3.14.3.2.26", validOnly, serverKind, digests), 0);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(request.SaveToBuffer(bytes), 1);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Cert4CardMessagesTest, RequestMatchesTheGoldenFile) {
    const std::string digests = "00112233445566778899aabbccddeeff00112233\nffeeddccbbaa99887766554433221100ffeeddcc";
    EXPECT_EQ(Request(0, 2, digests), Golden("getcert4card-request.xml"));
}

TEST(Cert4CardMessagesTest, ValidityAndServerKind) {
    struct Case {
        int validOnly;
        int serverKind;
        const char* validity;
        const char* server;
    } cases[] = {
        {1, 3, "OK", "All"}, {0, 2, "All", "QCA"}, {5, 1, "OK", "SCA"}, {0, 0, "All", "All"}, {0, 5, "All", "All"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverKind);
        const std::string document = Request(c.validOnly, c.serverKind, "d");
        EXPECT_NE(document.find(std::string("<CertificateValidity>") + c.validity + "</CertificateValidity>"),
                  std::string::npos);
        EXPECT_NE(document.find(std::string("<CAServer>") + c.server + "</CAServer>"), std::string::npos);
    }
}

std::string Block(const std::string& name) {
    return "-----BEGIN CERTIFICATE-----\n" + name + "\n-----END CERTIFICATE-----";
}

std::vector<uint8_t> OkAnswer(const std::string& type, const std::string& content) {
    const std::string text = "<QEL><Answer><Header><Type>" + type + "</Type></Header><Body status=\"ok\"><OK>" +
                             content + "</OK></Body></Answer></QEL>";
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(Cert4CardMessagesTest, CertificatesAndCaBundles) {
    Texts certificates{"kept"};
    Texts cas;
    Cert4CardGetCertificatesAnsw answer;
    const std::string content = "<Certificate>one</Certificate><Certificate>two</Certificate>"
                                "<CACertificates>" + Block("A") + "\n" + Block("B") + "\n</CACertificates>";
    ASSERT_EQ(answer.ProcessAnswer(OkAnswer("GetCert4Card", content), certificates, cas), 0);
    EXPECT_EQ(certificates, (Texts{"kept", "one", "two"}));
    EXPECT_EQ(cas, (Texts{Block("A") + "\n", Block("B") + "\n"}));
}

TEST(Cert4CardMessagesTest, CaBundleSplitting) {
    struct Case {
        std::string text;
        Texts entries;
    } cases[] = {
        {Block("A"), {Block("A") + "\n"}},
        {"comment\n" + Block("A") + "\ntrailing\n-----BEGIN X-----\nhalf", {"comment\n" + Block("A") + "\n"}},
        {"a\r\n-----END X-----\r\n", {"a\r\n-----END X-----\r\n"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        Texts entries;
        Cert4CardGetCertificatesAnsw::SplitCaBundle(in, entries);
        EXPECT_EQ(entries, c.entries);
    }
}

TEST(Cert4CardMessagesTest, AnswersThatHandNothingOver) {
    const std::string error = "<QEL><Answer><Header><Type>getcert4card</Type></Header><Body status=\"error\"><Error>"
                              "<Code>5</Code><Message>No card</Message></Error></Body></Answer></QEL>";
    struct Case {
        std::vector<uint8_t> body;
        int result;
    } cases[] = {
        {std::vector<uint8_t>(error.begin(), error.end()), 1120},
        {OkAnswer("getcertinfo", "<Certificate>x</Certificate>"), 1141},
        {std::vector<uint8_t>{}, 1132},
    };
    for (const auto& c : cases) {
        Texts certificates;
        Texts cas;
        Cert4CardGetCertificatesAnsw answer;
        EXPECT_EQ(answer.ProcessAnswer(c.body, certificates, cas), c.result);
        EXPECT_TRUE(certificates.empty());
        EXPECT_TRUE(cas.empty());
        if (c.result == 1120) {
            EXPECT_EQ(answer.Info().Text(), "5: No card");
        }
    }
    const std::string noOk = "<QEL><Answer><Header><Type>getcert4card</Type></Header><Body status=\"ok\"/></Answer></QEL>";
    Texts certificates;
    Texts cas;
    Cert4CardGetCertificatesAnsw answer;
    EXPECT_EQ(answer.ProcessAnswer(std::vector<uint8_t>(noOk.begin(), noOk.end()), certificates, cas), 1138);
    EXPECT_EQ(answer.ProcessAnswer(OkAnswer("getcert4card", ""), certificates, cas), 0);
    EXPECT_TRUE(certificates.empty() && cas.empty());
}

} // namespace
