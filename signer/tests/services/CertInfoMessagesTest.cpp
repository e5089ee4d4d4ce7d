#include "signer/services/CertificateForGettingInfoAnsw.h"
#include "signer/services/CertificateForGettingInfoReq.h"

#include "signer/TUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Records = std::vector<TNextCertInfo>;

std::string Golden(const std::string& name) {
    std::ifstream in(std::string(QEL_TEST_DIR) + "/golden/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
}

TEST(CertInfoMessagesTest, RequestSkipsEmptyTextsAndMatchesTheGoldenFile) {
    CertificateForGettingInfoReq request;
    ASSERT_EQ(request.BuildRequest({"A", "", "B"}), 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(request.SaveToBuffer(bytes), 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Golden("getcertinfo-request.xml"));

    CertificateForGettingInfoReq none;
    ASSERT_EQ(none.BuildRequest({""}), 0);
    EXPECT_EQ(none.GetNodes("Certificate", TXml::Node{}).size(), 0u);
}

std::vector<uint8_t> Answer(const std::string& nextCertificates) {
    const std::string text = "<QEL><Answer><Header><Type>GetCertInfo</Type></Header><Body status=\"ok\"><OK>"
                             "<CertificateInfo>" + nextCertificates + "</CertificateInfo></OK></Body></Answer></QEL>";
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Next(const std::string& notBefore) {
    return "<NextCertificate><ReqID state=\" issued \">  17 </ReqID><UserID> u1 </UserID>"
           "<Certificate state=\"valid\"><SN> 0A1B </SN><NotBefore>" + notBefore + "</NotBefore>"
           "<NotAfter>2020-03-01T00:00:00Z</NotAfter></Certificate></NextCertificate>";
}

uint64_t FileTime(const char* text) {
    uint64_t value = 0;
    EXPECT_TRUE(TUtil::UtcTextToFileTime(text, value));
    return value;
}

TEST(CertInfoMessagesTest, CompleteRecordsTrimmedOfBlanks) {
    CertificateForGettingInfoAnsw answer;
    Records records;
    ASSERT_EQ(answer.ProcessAnswer(Answer(Next("2019-02-28T10:00:00Z") + "<NextCertificate/>"
                                          "<NextCertificate><ReqID state=\"new\">18</ReqID></NextCertificate>"),
                                   records),
              0);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].requestId, "17");
    EXPECT_EQ(records[0].requestState, "issued");
    EXPECT_EQ(records[0].userId, "u1");
    EXPECT_EQ(records[0].serialNumber, "0A1B");
    EXPECT_EQ(records[0].certificateState, "valid");
    EXPECT_EQ(records[0].notBefore, FileTime("2019-02-28T10:00:00Z"));
    EXPECT_EQ(records[0].notAfter, FileTime("2020-03-01T00:00:00Z"));
    EXPECT_EQ(records[1].requestId, "");
    EXPECT_EQ(records[1].notBefore, 0u);
    EXPECT_EQ(records[2].requestId, "18");
    EXPECT_EQ(records[2].serialNumber, "");
    EXPECT_EQ(records[2].notAfter, 0u);
}

TEST(CertInfoMessagesTest, MalformedFollowUpEndsTheAnswerAndKeepsEarlierRecords) {
    struct Case {
        std::string second;
    } cases[] = {
        {Next("2019-02-29T00:00:00Z")},
        {Next("2019-02-28 10:00:00Z")},
        {"<NextCertificate><ReqID>1</ReqID></NextCertificate>"},
        {"<NextCertificate><Certificate state=\"v\"><NotBefore>2019-01-01T00:00:00Z</NotBefore></Certificate>"
         "</NextCertificate>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        CertificateForGettingInfoAnsw answer;
        Records records;
        EXPECT_EQ(answer.ProcessAnswer(Answer(Next("2019-02-28T10:00:00Z") + c.second), records), 1161);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].requestId, "17");
    }
}

TEST(CertInfoMessagesTest, AnswersWithoutRecords) {
    const std::string error = "<QEL><Answer><Header><Type>getcertinfo</Type></Header><Body status=\"error\"><Error>"
                              "<Code>3</Code></Error></Body></Answer></QEL>";
    const std::string emptyOk = "<QEL><Answer><Header><Type>getcertinfo</Type></Header><Body status=\"ok\"><OK/>"
                                "</Body></Answer></QEL>";
    const std::string wrongType = "<QEL><Answer><Header><Type>getcert4card</Type></Header><Body status=\"ok\"><OK/>"
                                  "</Body></Answer></QEL>";
    struct Case {
        std::string body;
        int result;
    } cases[] = {{error, 1120}, {emptyOk, 0}, {wrongType, 1141}, {"", 1132}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        CertificateForGettingInfoAnsw answer;
        Records records;
        EXPECT_EQ(answer.ProcessAnswer(std::vector<uint8_t>(c.body.begin(), c.body.end()), records), c.result);
        EXPECT_TRUE(records.empty());
    }
}

} // namespace
