#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <future>
#include <memory>
#include <vector>

#include "TestFiles.h"
#include "UpdateService.h"
#include "upgrade/HTTPSException.h"
#include "upgrade/RequestPoster.h"
#include "upgrade/ResponseValidator.h"
#include "upgrade/XMLException.h"

namespace {

const std::string kSchema = std::string(QEL_UPGRADE_SCHEMA_DIR) + "/qelupgr_getfile_A_v1.rng";
const std::string kGoodAnswer =
    "<?xml version=\"1.0\"?>\n<QEL><Response><Body status=\"ok\"><OK/><File>aGk=</File></Body></Response></QEL>\n";

class RequestPosterTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("QEL_TRUST_BUNDLE", TestPki::Get().caCertificate.c_str(), 1); }
    void TearDown() override { unsetenv("QEL_TRUST_BUNDLE"); }

    struct Failure {
        int32_t step = 0;
        int32_t number = 0;
    };

    // The step and number of the HTTPSException that posting to `address`
    // throws; zeros when the post succeeds.
    static Failure FailureOf(const std::string& address, const TransferLimits& limits = {})
    {
        RequestPoster poster(address, L"agent", limits);
        ResponseValidator validator(kSchema);
        try {
            poster.post("<x/>", validator, nullptr);
        } catch (const HTTPSException& e) {
            EXPECT_NE(std::string(e.what()).find("Line: " + std::to_string(e.step()) + "\n"), std::string::npos);
            return {e.step(), e.number()};
        }
        return {};
    }

    static int32_t FailingStep(const std::string& address, const TransferLimits& limits = {})
    {
        return FailureOf(address, limits).step;
    }
};

TEST_F(RequestPosterTest, PostsTheBodyToThePathAndReadsTheAnswer)
{
    for (auto transport : {UpdateService::Transport::Plain, UpdateService::Transport::Tls}) {
        UpdateService service(transport);
        service.answer(kGoodAnswer);
        RequestPoster poster(service.address(), L"Tarnel agent");
        ResponseValidator validator(kSchema);
        poster.post("<QEL>\n</QEL>", validator, nullptr);
        ASSERT_EQ(service.requests(), std::vector<std::string>{"<QEL>\n</QEL>"});
        std::string head = service.requestHead(1);
        EXPECT_EQ(head.rfind("POST /cgi-bin/upgradeapp.cgi\n", 0), 0u) << head;
        EXPECT_NE(head.find("Content-Type: text/plain"), std::string::npos) << head;
        EXPECT_NE(head.find("User-Agent: Tarnel agent"), std::string::npos) << head;
        auto files = poster.document().evaluate("//File", nullptr);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(poster.document().text(files[0]), std::string("aGk="));
    }
}

TEST_F(RequestPosterTest, SchemeInAnyCaseSelectsTls)
{
    UpdateService service(UpdateService::Transport::Tls);
    service.answer(kGoodAnswer);
    std::string address = service.address();
    address.replace(0, 5, "HTTPS");
    EXPECT_EQ(FailingStep(address), 0);
    address.replace(0, 5, "Https");
    EXPECT_EQ(FailingStep(address), 0);
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(RequestPosterTest, TransportFailuresCarryTheirStep)
{
    UpdateService plain;
    const std::string port = std::to_string(plain.port());
    struct Case {
        std::string address;
        int32_t step;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:0/x", 171},
        {"http://127.0.0.1:65536/x", 171},
        {"http://127.0.0.1:70000/x", 171},
        {"http://127.0.0.1:8a/x", 171},
        {"http://127.0.0.1:99999999999999999999999/x", 171}, // no number, and no overflow
        {"http://user:secret@127.0.0.1/x", 171},
        {"http:///x", 171},
        {"https://127.0.0.1:" + port + "/x", 192}, // TLS to a plain server
        {"http://127.0.0.1:1/x", 192},             // nobody listens
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailingStep(c.address), c.step) << c.address;
}

TEST_F(RequestPosterTest, CertificateOfAnotherCaIsRefused)
{
    UpdateService service(UpdateService::Transport::Tls);
    service.answer(kGoodAnswer);
    setenv("QEL_TRUST_BUNDLE", TestPki::Get().otherCaCertificate.c_str(), 1);
    EXPECT_EQ(FailingStep(service.address()), 192);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(RequestPosterTest, AnswerWithoutContentLengthIsStep201)
{
    UpdateService service;
    for (const char* mode : {"chunked", "close"}) {
        service.answer(kGoodAnswer, mode);
        EXPECT_EQ(FailingStep(service.address()), 201) << mode;
    }
}

TEST_F(RequestPosterTest, StalledAnswerEndsAsReadFailure)
{
    UpdateService service;
    service.answer(kGoodAnswer + std::string(5000, ' '), "stall");
    TransferLimits shortWait;
    shortWait.stallMs = 300;
    EXPECT_EQ(FailingStep(service.address(), shortWait), 232);
}

TEST_F(RequestPosterTest, AnswerLongerThanTheLimitIsAFailedRead)
{
    UpdateService service;
    const uint64_t defaultLimit = TransferLimits().answerBytes;
    struct Case {
        const char* name;
        uint64_t limit;
        uint64_t announced;
        Failure expected;
    };
    const Case cases[] = {
        {"1.5 GiB at the default", defaultLimit, uint64_t{3} << 29, {232, CURLE_FILESIZE_EXCEEDED}},
        {"one byte over the default", defaultLimit, defaultLimit + 1, {232, CURLE_FILESIZE_EXCEEDED}},
        {"one byte over a set limit", kGoodAnswer.size() - 1, kGoodAnswer.size(), {232, CURLE_FILESIZE_EXCEEDED}},
        {"exactly the limit", kGoodAnswer.size(), kGoodAnswer.size(), {}},
    };
    for (const Case& c : cases) {
        service.answerAnnouncing(kGoodAnswer, c.announced);
        TransferLimits limits;
        limits.answerBytes = c.limit;
        Failure failure = FailureOf(service.address(), limits);
        EXPECT_EQ(failure.step, c.expected.step) << c.name;
        EXPECT_EQ(failure.number, c.expected.number) << c.name;
    }
}

TEST_F(RequestPosterTest, DrippingAnswerEndsAtTheExchangeDeadline)
{
    auto service = std::make_unique<UpdateService>();
    service->answer(kGoodAnswer, "drip");
    TransferLimits limits;
    limits.exchangeMs = 1000;
    const std::string address = service->address();
    auto failure = std::async(std::launch::async, [&] { return FailureOf(address, limits); });
    if (failure.wait_for(std::chrono::seconds(8)) != std::future_status::ready) {
        service.reset(); // the closed connection ends the exchange
        failure.wait();
        FAIL() << "the exchange ran past its deadline";
    }
    Failure result = failure.get();
    EXPECT_EQ(result.step, 232);
    EXPECT_EQ(result.number, CURLE_OPERATION_TIMEDOUT);
}

TEST_F(RequestPosterTest, ErrorPagesFailAsAnswersNotAsStatus)
{
    UpdateService service;
    struct Case {
        std::string body;
        std::string start;
    };
    const Case cases[] = {
        {"<html><body><h1>500 Internal Server Error<br></h1></body></html>", "Server response not well-formed"},
        {"", "Server response not well-formed"},
        {"<html><body>500</body></html>", "Response validation failed with the following errors:\n"},
    };
    for (const Case& c : cases) {
        service.answer(c.body, "length", 500, "text/html");
        RequestPoster poster(service.address(), L"agent");
        ResponseValidator validator(kSchema);
        try {
            poster.post("<x/>", validator, nullptr);
            ADD_FAILURE() << "accepted " << c.body;
        } catch (const XMLException& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.start, 0), 0u) << e.what();
        }
        EXPECT_TRUE(poster.document().empty());
    }
}

TEST_F(RequestPosterTest, ProgressKeepsTotalAndGrowsByAtMost500)
{
    UpdateService service;
    std::string answer = kGoodAnswer + std::string(12345, '\n');
    service.answer(answer);
    std::vector<std::pair<int32_t, int32_t>> calls;
    RequestPoster poster(service.address(), L"agent");
    ResponseValidator validator(kSchema);
    poster.post("<x/>", validator, [&](int32_t total, int32_t done) { calls.emplace_back(total, done); });
    ASSERT_FALSE(calls.empty());
    int32_t previous = 0;
    for (auto [total, done] : calls) {
        EXPECT_EQ(total, static_cast<int32_t>(answer.size()));
        EXPECT_GT(done, previous);
        EXPECT_LE(done - previous, 500);
        previous = done;
    }
    EXPECT_EQ(previous, static_cast<int32_t>(answer.size()));
}

} // namespace
