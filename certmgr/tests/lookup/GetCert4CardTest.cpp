// The online certificate lookup against a loopback HTTPS stand-in of the
// authority's service (test PKI of testing/tsa): the request as posted, the
// answers as read, and the transfer's bounds.
#include "CurlOptionsRecorder.h"

#include "certmgr/Exceptions.h"
#include "certmgr/GetCert4CardAnswer.h"
#include "certmgr/GetCert4CardRequest.h"
#include "certmgr/Object.h"
#include "certmgr/PostRequest.h"
#include "certmgr/Xml.h"
#include "common/QelHelpers.h"

#include "testsupport/OpenSslCli.h"
#include "tsa/PeerProcess.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using QelCertMgrc::GetCert4CardAnswer;
using QelCertMgrc::GetCert4CardRequest;
using QelCertMgrc::RSAPublicKey;
using TestSupport::Bytes;

std::vector<unsigned char> AsBytes(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

std::string ReadText(const std::string& path)
{
    const Bytes bytes = TestSupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Wraps DER bytes in certificate armour with Base64 lines of 64 characters. The bytes need not be
// a real certificate, which lets a test use a tiny value. The encoder's buffer is copied into the
// string before it is freed.
std::string Pem(const Bytes& der)
{
    char* base64 = qel_base64_encode(der.data(), static_cast<long>(der.size()), 64, "\n");
    std::string text = std::string("-----BEGIN CERTIFICATE-----\n") + base64 + "\n-----END CERTIFICATE-----\n";
    std::free(base64);
    return text;
}

// Builds an answer by plain concatenation, without escaping. A case can therefore pass an entity
// reference as the status or as the content, and root attributes must bring their own leading
// space.
std::string Answer(const std::string& status, const std::string& certificates, const std::string& rootAttributes = "")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Qel" + rootAttributes + "><Answer><Header/><Body status=\"" +
           status + "\"><OK>" + certificates + "</OK></Body></Answer></Qel>\n";
}

std::string Certificate(const std::string& text) { return "<Certificate>" + text + "</Certificate>"; }

// The description of what the call threw, or "" when it returned.
template <typename Call>
std::wstring Thrown(Call&& call)
{
    // The bar between description and message keeps a caught exception's text from being empty, so
    // an empty result means that the call returned. Exceptions of other types pass through to the
    // test framework.
    try {
        call();
    } catch (const qelstd::QelException& e) {
        return e.GetErrorDescription() + L"|" + e.GetErrorMessage();
    }
    return std::wstring();
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// Shares one server process, one temporary folder and three RSA keys among the tests of the suite,
// because starting the server and generating keys for each test would be slow. A test writes its
// answer file into the folder, asks the server for it by name and can read back what was posted
// from a file of the same name with ".request" added.
class GetCert4CardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The order matters: the server is started with paths below the PKI directory and with the
        // folder, so both must exist first.
        pki_ = QelTesting::TsaPkiDirectory();
        folder_ = new TestSupport::TempDir;
        server_ = new QelTesting::PeerProcess({"python3", QEL_TEST_DIR "/lookup/lookup_server.py", pki_ + "/server.pem",
                                               pki_ + "/server.key"},
                                              folder_->Path());
        // Three keys of the pool, with the digests the openssl command line
        // gives their RSAPublicKey.
        for (int i = 0; i < 3; ++i) {
            // The expected digests come from the openssl command line and not from the code under
            // test, so an error in the product's encoding or hashing cannot cancel itself out.
            const std::string name = "key" + std::to_string(i);
            ASSERT_TRUE(TestSupport::GenerateKeyFile(folder_->Path(), "rsa2048", name + ".pem"));
            ASSERT_TRUE(TestSupport::OpenSsl(folder_->Path(), {"pkey", "-in", name + ".pem", "-pubout", "-out",
                                                               name + ".pub"}));
            // The first command writes the public key with its algorithm identifier around it.
            // This one strips that to the bare RSAPublicKey of modulus and exponent, the form
            // whose SHA-1 the request is expected to carry.
            ASSERT_TRUE(TestSupport::OpenSsl(folder_->Path(), {"rsa", "-pubin", "-in", name + ".pub",
                                                               "-RSAPublicKey_out", "-outform", "DER", "-out",
                                                               name + ".rsa"}));
            ASSERT_TRUE(TestSupport::OpenSsl(folder_->Path(), {"sha1", "-r", "-out", name + ".sha1", name + ".rsa"}));
            // With -r the line starts with the digest and the file name follows, so the first 40
            // characters are the 20 bytes of SHA-1 in hex. They are put in upper case because the
            // posted text is compared exactly.
            std::string digest = ReadText(*folder_ / (name + ".sha1")).substr(0, 40);
            std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
            digests_.push_back(digest);
            keys_.push_back(ReadKey(*folder_ / (name + ".pem")));
        }
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder that it was given to work in. The pointers are nulled
        // and the lists emptied, so nothing stale is left once the suite has ended.
        delete server_;
        server_ = nullptr;
        for (RSAPublicKey* key : keys_)
            delete key;
        keys_.clear();
        digests_.clear();
        delete folder_;
        folder_ = nullptr;
    }
    // Set anew before each test and removed after it, so a test that points the variable at other
    // roots does not affect the next one.
    void SetUp() override { setenv("QEL_TRUST_BUNDLE", (pki_ + "/root.pem").c_str(), 1); }
    void TearDown() override { unsetenv("QEL_TRUST_BUNDLE"); }

    // Builds a public key object from a private key file by copying the modulus and the public
    // exponent. The caller owns the result; the fixture deletes its keys in TearDownTestSuite.
    static RSAPublicKey* ReadKey(const std::string& path)
    {
        FILE* file = std::fopen(path.c_str(), "r");
        EVP_PKEY* key = file ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
        if (file)
            std::fclose(file);
        auto* object = new RSAPublicKey;
        for (auto [name, attribute] : {std::pair<const char*, QelCertMgrc::ByteArrayAttribute*>{OSSL_PKEY_PARAM_RSA_N,
                                                                                               &object->Modulus},
                                       {OSSL_PKEY_PARAM_RSA_E, &object->PublicExponent}}) {
            // A null number makes OpenSSL allocate one, which is freed at the end of each round.
            BIGNUM* number = nullptr;
            EXPECT_EQ(1, EVP_PKEY_get_bn_param(key, name, &number));
            // BN_num_bytes gives the least length that holds the number, so the big-endian bytes
            // have no leading zero: the usual exponent 65537 becomes 01 00 01.
            qelstd::QelArray<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(number)));
            BN_bn2bin(number, bytes.data());
            attribute->SetValue(bytes);
            BN_free(number);
        }
        EVP_PKEY_free(key);
        return object;
    }

    // The port is asked of the running server, so the result is usable only between suite set-up
    // and tear-down.
    static std::string Url(const std::string& path)
    {
        return "https://127.0.0.1:" + std::to_string(server_->Port()) + path;
    }
    // A request of the first `count` keys to the answer file of that text.
    static GetCert4CardRequest Request(const std::string& file, const std::string& answer, size_t count = 1)
    {
        // The answer is written before the request exists, so it is in place when the server is
        // asked for it. The file name should differ between tests, since a second use overwrites
        // the first answer.
        TestSupport::WriteText(*folder_ / file, answer);
        GetCert4CardRequest request;
        // The request gets pointers to the fixture's keys, which stay owned by the fixture and
        // must outlive the request. The count may not exceed the three keys in the pool.
        request.keys.assign(keys_.begin(), keys_.begin() + static_cast<long>(count));
        request.url = Url("/answer/" + file);
        return request;
    }

    static std::string pki_;
    // Held by pointer so that the folder is made and the server started in SetUpTestSuite rather
    // than during static initialisation.
    static TestSupport::TempDir* folder_;
    static QelTesting::PeerProcess* server_;
    static std::vector<RSAPublicKey*> keys_;
    static std::vector<std::string> digests_;
};

std::string GetCert4CardTest::pki_;
TestSupport::TempDir* GetCert4CardTest::folder_ = nullptr;
QelTesting::PeerProcess* GetCert4CardTest::server_ = nullptr;
std::vector<RSAPublicKey*> GetCert4CardTest::keys_;
std::vector<std::string> GetCert4CardTest::digests_;

TEST_F(GetCert4CardTest, TheRequestAsPostedCarriesTheKeysDigests)
{
    // One key shows the digest without a separator, three show how several are joined.
    for (size_t count : {size_t(1), size_t(3)}) {
        SCOPED_TRACE(count);
        const std::string file = "digests" + std::to_string(count) + ".xml";
        GetCert4CardRequest request = Request(file, Answer("ok", ""), count);
        // Ties the second switch to the count, so two rounds cover both values: one key asks for
        // "All", three keys ask for "OK".
        request.validOnly = count == 3;
        const GetCert4CardAnswer answer = request.Send();
        EXPECT_TRUE(answer.statusOk);
        EXPECT_TRUE(answer.certificates.empty());
        const std::string posted = ReadText(*folder_ / (file + ".request"));
        // Checks with a separate XML tool that the posted bytes are well formed; the comparison
        // below then fixes them to the character.
        EXPECT_EQ(0, TestSupport::WaitExitStatus(TestSupport::Spawn({"xmllint", "--noout", *folder_ / (file + ".request")})));
        std::string digests = digests_[0];
        for (size_t i = 1; i < count; ++i)
            digests += "\n" + digests_[i];
        // One digest has 40 characters; three have 3 * 40 = 120 and two line feeds between them,
        // 122 in all. No line feed follows the last one.
        EXPECT_EQ(count == 1 ? 40u : 122u, digests.size());
        EXPECT_EQ("<?xml version=\"1.0\"?>\n<Qel><Request product_version=\"9.0\" product_name=\"Certification "
                  "Authority\"><Header><Type version=\"1\">getcert4card</Type></Header><Body><Digests "
                  "algorithm=\"1.3.14.3.2.26\">" +
                      digests + "</Digests><CertificateValidity>" + (count == 3 ? "OK" : "All") +
                      "</CertificateValidity></Body></Request></Qel>\n",
                  posted);
    }
}

// Uses two different certificates, so a swapped order would show in the comparison.
TEST_F(GetCert4CardTest, AnAnswersCertificatesInDocumentOrder)
{
    const Bytes first = QelTesting::TsaCertificateDer("server.pem");
    const Bytes second = QelTesting::TsaCertificateDer("tsa.pem");
    ASSERT_FALSE(first.empty());
    const GetCert4CardAnswer answer =
        Request("two.xml", Answer("ok", Certificate(Pem(first)) + Certificate(Pem(second)))).Send();
    EXPECT_TRUE(answer.statusOk);
    EXPECT_EQ((std::vector<std::vector<unsigned char>>{first, second}), answer.certificates);
}

TEST(GetCert4CardAnswerTest, AnswersAsRead)
{
    // These five bytes are a DER sequence holding the integer 5, not a certificate. Finding them
    // unchanged in the answer shows that the armour is removed and the Base64 decoded without the
    // content being parsed as a certificate. Their Base64 is the MAMCAQU= that the cases below
    // write out by hand.
    const std::string pem = Pem(Bytes{0x30, 0x03, 0x02, 0x01, 0x05});
    // An empty thrown text means that the answer must be read, and then the status and the count
    // are checked. Otherwise the text must occur in the exception, and the status and count of the
    // row are not looked at. The status counts as success when it contains "ok" in lower case;
    // without it the certificates in the body are left out, as the rows that expect 0 show.
    struct Case {
        const char* name;
        std::string body;
        bool statusOk;
        size_t certificates;
        std::wstring thrown;  // description|message
    } cases[] = {
        {"ok without certificates", Answer("ok", ""), true, 0, L""},
        {"a value containing ok", Answer("lookup ok done", Certificate(pem)), true, 1, L""},
        {"OK is no success", Answer("OK", Certificate(pem)), false, 0, L""},
        {"no status", "<Qel><Answer><Body><OK>" + Certificate(pem) + "</OK></Body></Answer></Qel>", false, 0, L""},
        {"default namespace", Answer("ok", Certificate(pem), " xmlns=\"urn:qel:answer\""), true, 1, L""},
        {"prefixed namespace elsewhere", Answer("ok", Certificate(pem), " xmlns:x=\"urn:x\""), true, 1, L""},
        {"two bodies", "<Qel><Answer><Body status=\"ok\"/><Body status=\"ok\"/></Answer></Qel>", false, 0,
         L"Server error|Bad xml received from server"},
        {"no body", "<Qel><Answer/></Qel>", false, 0, L"Server error|Bad xml received from server"},
        {"another root", "<Lqe><Answer><Body status=\"ok\"/></Answer></Lqe>", false, 0,
         L"Server error|Bad xml received from server"},
        {"no closing armour", Answer("ok", Certificate("-----BEGIN CERTIFICATE-----\nMAMCAQU=\n")), false, 0,
         L"Server error|Received non-PEM cert"},
        {"no opening armour", Answer("ok", Certificate("MAMCAQU=\n-----END CERTIFICATE-----")), false, 0,
         L"Server error|Received non-PEM cert"},
        {"closing line before the opening one", Answer("ok", Certificate("x\n-----END-----\nMAMCAQU=")), false, 0,
         L"Server error|Received non-PEM cert"},
        {"armour without Base64", Answer("ok", Certificate("-----BEGIN-----\n\n-----END-----")), false, 0,
         L"parameter b64"},
        {"not XML", "status ok", false, 0, L"libxml2"},
        {"an entity of a DTD", "<!DOCTYPE Qel [<!ENTITY e \"ok\">]>" + Answer("&e;", ""), false, 0, L"libxml2"},
        {"an external entity", "<!DOCTYPE Qel [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>" + Answer("ok", "&e;"),
         false, 0, L"libxml2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GetCert4CardAnswer> answer;
        // The pointer is filled only when the constructor returns, so it stays null after an
        // exception.
        const std::wstring thrown = Thrown([&] { answer = std::make_unique<GetCert4CardAnswer>(AsBytes(c.body)); });
        if (!c.thrown.empty()) {
            EXPECT_TRUE(Contains(thrown, c.thrown)) << std::string(thrown.begin(), thrown.end());
            continue;
        }
        // Stops here when nothing was built, as the checks below dereference the pointer; the
        // message then shows what was thrown.
        ASSERT_TRUE(answer) << std::string(thrown.begin(), thrown.end());
        EXPECT_EQ(c.statusOk, answer->statusOk);
        ASSERT_EQ(c.certificates, answer->certificates.size());
        // Rows that expect certificates use the same small value, so checking the first one is
        // enough.
        if (c.certificates) {
            EXPECT_EQ((std::vector<unsigned char>{0x30, 0x03, 0x02, 0x01, 0x05}), answer->certificates[0]);
        }
    }
}

// Covers the XPath wrapper without a server: prefixes declared in the document can be used in an
// expression, and an absent attribute reads as an empty string, just as an empty one would.
TEST(XmlNodeTest, SelectionAttributesAndTheDefaultNamespace)
{
    const std::string text = "<a:Qel xmlns:a=\"urn:a\"><a:B k=\"v\"/><a:B/></a:Qel>";
    const QelCertMgrc::Xml::Document document =
        QelCertMgrc::Xml::ParseDocument(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    ASSERT_TRUE(document);
    const QelCertMgrc::Xml::Node root(xmlDocGetRootElement(document.get()));
    const auto found = root.Select("a:B");
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ("v", found[0].GetAttribute("k"));
    EXPECT_EQ("", found[1].GetAttribute("k"));
    EXPECT_TRUE(root.Select("a:C").empty());
    // This expression is valid but yields a number and not a set of nodes, so the selection is
    // empty rather than an error.
    EXPECT_TRUE(root.Select("count(a:B)").empty());
    // XPath 1.0 takes a name without a prefix as one in no namespace, so a document with a default
    // namespace would match nothing. The rewrite puts the prefix "default:" before such names.
    EXPECT_EQ("/default:Qel/default:Answer/default:Body",
              QelCertMgrc::Xml::WithDefaultPrefix("/Qel/Answer/Body"));
    // Only the plain element names _x and OK change; the dots, the wildcard, the attribute and the
    // name that already has a prefix stay as they are.
    EXPECT_EQ("./../default:_x/*/@a/p:q/default:OK", QelCertMgrc::Xml::WithDefaultPrefix("./../_x/*/@a/p:q/OK"));
}

TEST_F(GetCert4CardTest, RefusedRequestsAndTransfers)
{
    // The first two rows are refused before any transfer, so their code is left empty and not
    // checked. A leading bar in the text requires the message itself to begin there.
    struct Case {
        const char* name;
        std::string url;
        size_t keys;
        std::wstring thrown;
        std::wstring code = L"";
    } cases[] = {
        {"no keys", Url("/answer/x"), 0, L"|No public keys to send"},
        {"no URL", "", 1, L"|URL is empty"},
        {"404", Url("/status/404"), 1, L"HTTP status code wasn't 200 OK\n", L"CURL code:0\n"},
        {"a redirect is not followed", Url("/redirect"), 1, L"HTTP status code wasn't 200 OK\n", L"CURL code:0\n"},
        {"an answer past the bound", Url("/big"), 1, L"Sending post request failed\n", L"CURL code:23"},
        {"an announced answer past the bound", Url("/bigdeclared"), 1, L"Sending post request failed\n", L"CURL code:63"},
        {"neither http nor https", "file://" + *folder_ / "ok.xml", 1, L"Sending post request failed\n", L"CURL code:1\n"},
        {"nobody listening", "https://127.0.0.1:1/x", 1, L"Sending post request failed\n", L"CURL code:7\n"},
    };
    // Curl code 0 with a 404 or a redirect means that the transfer itself went well and the HTTP
    // status was refused. The two oversized answers differ in where they end: 23 is libcurl's
    // write error, raised while data arrives, and 63 its code for a size over the limit, known
    // from the announced length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetCert4CardRequest request;
        request.keys.assign(keys_.begin(), keys_.begin() + static_cast<long>(c.keys));
        request.url = c.url;
        const std::wstring thrown = Thrown([&] { request.Send(); });
        EXPECT_TRUE(Contains(thrown, c.thrown)) << std::string(thrown.begin(), thrown.end());
        // Holds for rows that got as far as a transfer, which are those with a key and a URL.
        if (c.keys && !c.url.empty()) {
            EXPECT_TRUE(Contains(thrown, L"Error in library Curl, function sending"));
            EXPECT_TRUE(Contains(thrown, c.code)) << std::string(thrown.begin(), thrown.end());
            // What failed, not the transfer log: no header of the request
            // or the answer, a text an error box can hold.
            EXPECT_FALSE(Contains(thrown, L"Content-Type")) << std::string(thrown.begin(), thrown.end());
            EXPECT_FALSE(Contains(thrown, L"POST ")) << std::string(thrown.begin(), thrown.end());
            EXPECT_LT(thrown.size(), 600u) << std::string(thrown.begin(), thrown.end());
        }
    }
    // A key without its modulus.
    RSAPublicKey bare;
    // The exact comparison, without a Curl text, shows that the unset modulus is noticed before
    // anything is sent.
    GetCert4CardRequest request;
    request.keys = {&bare};
    request.url = Url("/answer/x");
    EXPECT_EQ(L"Operation invalid for current state of object|Attempted to get value of unset attribute",
              Thrown([&] { request.Send(); }));
}

// Checks both halves of server authentication, the chain to a trusted root and the name in the
// certificate. Each half is broken alone, so neither check can hide the lack of the other.
TEST_F(GetCert4CardTest, OnlyTheServersOwnTrustedCertificateIsAccepted)
{
    // Another authority's roots.
    setenv("QEL_TRUST_BUNDLE", (pki_ + "/foreign.pem").c_str(), 1);
    std::wstring thrown = Thrown([] { Request("foreign.xml", Answer("ok", "")).Send(); });
    EXPECT_TRUE(Contains(thrown, L"Sending post request failed\n")) << std::string(thrown.begin(), thrown.end());
    // 60 is libcurl's code for a peer certificate that could not be verified.
    EXPECT_TRUE(Contains(thrown, L"CURL code:60")) << std::string(thrown.begin(), thrown.end());
    // The right roots, but a certificate for another name.
    setenv("QEL_TRUST_BUNDLE", (pki_ + "/root.pem").c_str(), 1);
    // A second server on the same folder presents the other certificate. It can serve the same
    // answer files, so the certificate is what differs from a lookup that works.
    QelTesting::PeerProcess other({"python3", QEL_TEST_DIR "/lookup/lookup_server.py", pki_ + "/other.pem",
                                   pki_ + "/other.key"},
                                  folder_->Path());
    // The helper builds a URL for the suite's server, so the URL is replaced with the second
    // server's port before sending.
    GetCert4CardRequest request = Request("other.xml", Answer("ok", ""));
    request.url = "https://127.0.0.1:" + std::to_string(other.Port()) + "/answer/other.xml";
    thrown = Thrown([&] { request.Send(); });
    EXPECT_TRUE(Contains(thrown, L"CURL code:60")) << std::string(thrown.begin(), thrown.end());
}

// Uses the transfer class directly, where the exception carries the whole log. The lookup above it
// shortens that text, which the refused requests check by finding no header in it.
TEST_F(GetCert4CardTest, A404KeepsItsBodyAndTheTransferLog)
{
    QelCertMgrc::PostRequest post;
    post.SetUrl(Url("/status/404"));
    // The length is given apart from the pointer: "<Qel/>" has 6 characters and its closing zero
    // is not sent.
    post.SetPostData(reinterpret_cast<const unsigned char*>("<Qel/>"), 6);
    try {
        post.Send();
        ADD_FAILURE() << "a 404 was taken";
    } catch (const QelCertMgrc::PostRequest::Exception& e) {
        EXPECT_EQ(0, e.GetCode());
        const std::string text = e.what();
        // A search backwards that starts at position 0 can match only there, so this tests how the
        // text begins.
        EXPECT_EQ(0u, text.rfind("HTTP status code wasn't 200 OK\n", 0)) << text;
        // The request's headers and body, the answer's headers.
        EXPECT_NE(std::string::npos, text.find("Content-Type: text/xml")) << text;
        EXPECT_NE(std::string::npos, text.find("<Qel/>")) << text;
        EXPECT_NE(std::string::npos, text.find("404 Not Found")) << text;
    }
    // The body stays readable from the object although Send threw.
    EXPECT_EQ(AsBytes("status body"), post.GetResponse());
}

// The product's bounds of a lookup's transfer, on the handle the lookup
// performs, as libcurl gets them: 10 s to connect, 20 s below a byte a
// second, 60 s in all, no redirect, an answer of at most 4 MiB.
TEST_F(GetCert4CardTest, TheLookupIsPerformedAtTheProductsBounds)
{
    // Drops what earlier tests recorded, so the values below can come only from this lookup.
    CurlOptionsRecorder::Clear();
    const GetCert4CardAnswer answer = Request("bounds.xml", Answer("ok", "")).Send();
    EXPECT_TRUE(answer.statusOk);
    const std::map<int, long long> options = CurlOptionsRecorder::OfLastPerformed();
    auto option = [&options](int name) {
        const auto found = options.find(name);
        // None of the expected values is -1, so an option that was not set at all fails its check.
        // This matters most for the redirect option, where 0 has to be set explicitly to pass.
        return found == options.end() ? -1 : found->second;
    };
    EXPECT_EQ(10, option(CURLOPT_CONNECTTIMEOUT));
    EXPECT_EQ(20, option(CURLOPT_LOW_SPEED_TIME));
    EXPECT_EQ(1, option(CURLOPT_LOW_SPEED_LIMIT));
    EXPECT_EQ(60000, option(CURLOPT_TIMEOUT_MS));
    EXPECT_EQ(0, option(CURLOPT_FOLLOWLOCATION));
    // 4 << 20 is 4194304 bytes. The option takes a curl_off_t, which the recorder stores in the
    // same map as the long options.
    EXPECT_EQ(4 << 20, option(CURLOPT_MAXFILESIZE_LARGE));
}

// Each bound, lowered, ends the transfer that only it stops: a silent
// server stalls, one that sends a byte now and then runs into the
// deadline.
TEST_F(GetCert4CardTest, StallAndDeadlineEndTheTransferThatTheyBound)
{
    // The silent server has a deadline of 30 s, so within the 10 s allowed below only the 1 s
    // stall limit can end it. The trickling one keeps resetting the stall limit and is ended by
    // the 1.5 s deadline.
    const struct {
        const char* path;
        long stallSeconds;
        long deadlineMilliseconds;
        const char* error;
    } cases[] = {
        {"/silent", 1, 30000, "Operation too slow"},
        {"/trickle", 1, 1500, "Operation timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QelCertMgrc::PostRequest post;
        QelCertMgrc::PostRequest::Limits limits;
        limits.stallSeconds = c.stallSeconds;
        limits.deadlineMilliseconds = c.deadlineMilliseconds;
        post.SetLimits(limits);
        post.SetUrl(Url(c.path));
        post.SetPostData(reinterpret_cast<const unsigned char*>("<Qel/>"), 6);
        const auto start = std::chrono::steady_clock::now();
        try {
            post.Send();
            ADD_FAILURE() << "the server was waited for";
        } catch (const QelCertMgrc::PostRequest::Exception& e) {
            // Both limits give the same libcurl code, so the error text has to tell which of them
            // fired.
            EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, e.GetCode());
            EXPECT_EQ(0u, std::string(e.what()).rfind("Sending post request failed\n", 0));
            EXPECT_NE(std::string::npos, std::string(post.GetErrorText()).find(c.error)) << post.GetErrorText();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

// A transfer under way ends once its cancel flag is set.
TEST_F(GetCert4CardTest, ACancelledTransferEndsAtOnce)
{
    // The flag is written by one thread while the transfer reads it in another, hence the atomic.
    // The callback holds a reference to it, so the flag must outlive the transfer.
    QelCertMgrc::PostRequest post;
    std::atomic<bool> cancelled{false};
    post.SetCancel([&cancelled] { return cancelled.load(); });
    post.SetUrl(Url("/silent"));
    post.SetPostData(reinterpret_cast<const unsigned char*>("<Qel/>"), 6);
    std::thread canceller([&cancelled] {
        // The pause gives the transfer time to start, so the cancel meets a request that is
        // waiting and not one yet to begin.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancelled = true;
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        post.Send();
        ADD_FAILURE() << "a silent server answered";
    } catch (const QelCertMgrc::PostRequest::Exception& e) {
        // A separate code from the timeout one, so a transfer that ended by a limit would not pass
        // as cancelled.
        EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, e.GetCode());
    }
    // Joined before the flag goes out of scope, since the thread refers to it; destroying a thread
    // that is still joinable would also end the program.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace
