// Downloads and uploads through the exports against a scripted loopback
// peer that keeps every request, and HTTPS against openssl s_server.
#include "ContentStore.h"
#include "ContentTransfers.h"
#include "ExtensionLog.h"
#include "ExtensionTestHome.h"

#include <pennonext/QelPennonExt.h>

#include <testsupport/Hex.h>
#include <tsa/PeerProcess.h>

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

using namespace PennonExtTest;
using namespace TestSupport;
using namespace QelPennonExt;
using QelTesting::PeerProcess;

namespace {

Bytes Payload()
{
    Bytes bytes;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 256; ++i)
            bytes.push_back(static_cast<uint8_t>(i));
    bytes.resize(bytes.size() + 88, 0);
    return bytes;
}

std::string Sha256(const Bytes& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    return ToHex(Bytes(digest, digest + sizeof digest));
}

class ContentTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(ExtensionHome::Started().Status(), 0); }

    void SetUp() override
    {
        m_peer = std::make_unique<PeerProcess>(
            std::vector<std::string>{"python3", QEL_TEST_DIR "/content_peer.py", m_requests.Path()},
            m_requests.Path());
        ASSERT_EQ(OvkxSetCookie(""), 0);
        ContentTransferBounds() = TransferBounds();
    }
    void TearDown() override { ContentTransferBounds() = TransferBounds(); }

    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_peer->Port()) + path;
    }

    // The status of a download; its ID, HTTP status and header text.
    int32_t Download(const std::string& url, std::string* id = nullptr, int32_t* httpStatus = nullptr,
                     std::string* header = nullptr)
    {
        char* contentId = nullptr;
        char* response = nullptr;
        int32_t status = -1;
        const int32_t result = OvkxContentDownload(url.c_str(), &contentId, &status, &response);
        const std::string idText = Taken(contentId);
        const std::string headerText = Taken(response);
        if (id != nullptr)
            *id = idText;
        if (httpStatus != nullptr)
            *httpStatus = status;
        if (header != nullptr)
            *header = headerText;
        return result;
    }

    std::string Upload(const std::string& id)
    {
        char* response = nullptr;
        int32_t status = -1;
        EXPECT_EQ(OvkxContentUpload(id.c_str(), Url("/upload").c_str(), &status, &response), 0);
        EXPECT_EQ(status, 200);
        return Taken(response);
    }

    // The request the peer kept under the number, its head or body.
    std::string Request(int n, const char* part) const
    {
        return ReadText(m_requests / ("request-" + std::to_string(n) + "." + part));
    }
    int Requests() const
    {
        int n = 0;
        while (std::ifstream(m_requests / ("request-" + std::to_string(n) + ".head")))
            ++n;
        return n;
    }

    static std::string Log() { return ReadText(CurrentWorkFolders().logFile); }

    // The parts of a kept multipart body as python's email parser reads them.
    std::string ParsedUpload(int n) const
    {
        const std::string head = Request(n, "head");
        const size_t at = head.find("Content-Type: ");
        const std::string type = head.substr(at + 14, head.find("\r\n", at) - at - 14);
        WriteText(m_requests / "type", type);
        const std::string script =
            "import email.parser, sys, base64\n"
            "d = sys.argv[1]\n"
            "raw = b'Content-Type: ' + open(d + '/type', 'rb').read() + b'\\r\\n\\r\\n' + open(d + '/request-" +
            std::to_string(n) +
            ".body', 'rb').read()\n"
            "m = email.parser.BytesParser().parsebytes(raw)\n"
            "parts = m.get_payload()\n"
            "print(len(parts))\n"
            "p = parts[0]\n"
            "print(p['Content-Disposition'])\n"
            "print(p['Content-Transfer-Encoding'], p['X-Content-Transfer-Encoding'])\n"
            "print(p['Content-Type'])\n"
            "print(p.get_payload().strip())\n";
        WriteText(m_requests / "parse.py", script);
        return Output({"python3", m_requests / "parse.py", m_requests.Path()}, m_requests);
    }

    TempDir m_requests;
    std::unique_ptr<PeerProcess> m_peer;
};

} // namespace

TEST_F(ContentTransferTest, Base64DownloadGoesBackAsItCame)
{
    std::string id, header;
    int32_t httpStatus = 0;
    ASSERT_EQ(Download(Url("/base64"), &id, &httpStatus, &header), 0);
    EXPECT_EQ(id.rfind("OVKX_", 0), 0u);
    EXPECT_EQ(httpStatus, 200);
    EXPECT_NE(header.find("Content-Transfer-Encoding: base64"), std::string::npos) << header;
    const ContentRecord* record = ContentStore::Instance().Find(id.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->base64Transfer);
    EXPECT_EQ(record->fileName, L"a b.pdf");
    EXPECT_EQ(record->fileNameStar, L"UTF-8''a%20b.pdf");
    EXPECT_EQ(record->contentType, L"application/pdf");
    EXPECT_EQ(record->data, Base64(Payload()));

    const std::string reply = Upload(id);
    EXPECT_NE(reply.find("stored 1"), std::string::npos) << reply;
    std::istringstream parsed(ParsedUpload(1));
    std::string count, disposition, encodings, type, payload;
    std::getline(parsed, count);
    std::getline(parsed, disposition);
    std::getline(parsed, encodings);
    std::getline(parsed, type);
    std::getline(parsed, payload);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(disposition, "attachment; filename=\"a b.pdf\"; filename*=UTF-8''a%20b.pdf");
    EXPECT_EQ(encodings, "base64 base64");
    EXPECT_EQ(type, "application/pdf");
    EXPECT_EQ(payload, Base64(Payload()));
}

TEST_F(ContentTransferTest, BinaryDownloadGoesBackAsItsBytes)
{
    std::string id;
    ASSERT_EQ(Download(Url("/binary"), &id), 0);
    const ContentRecord* record = ContentStore::Instance().Find(id.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->base64Transfer);
    EXPECT_EQ(record->name, L"doc");
    EXPECT_EQ(record->data, Base64(Payload()));
    Upload(id);
    const std::string body = Request(1, "body");
    const std::string head = "Content-Disposition: attachment; name=\"doc\"; filename=\"b.bin\"\r\n"
                             "Content-Transfer-Encoding: binary\r\nX-Content-Transfer-Encoding: binary\r\n\r\n";
    const size_t at = body.find(head);
    ASSERT_NE(at, std::string::npos) << body.substr(0, 300);
    const size_t start = at + head.size();
    const size_t end = body.rfind("\r\n--");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(Sha256(Bytes(body.begin() + start, body.begin() + end)), Sha256(Payload()));
}

TEST_F(ContentTransferTest, CookieIsSentAndNotLogged)
{
    ASSERT_EQ(OvkxSetCookie("session=s3cr3t-cookie"), 0);
    std::string id;
    ASSERT_EQ(Download(Url("/cookie"), &id), 0);
    const ContentRecord* record = ContentStore::Instance().Find(id.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->data, Base64(Bytes{'s', 'e', 's', 's', 'i', 'o', 'n', '=', 's', '3', 'c', 'r', '3', 't', '-',
                                         'c', 'o', 'o', 'k', 'i', 'e'}));
    // Nor are a URL's credentials.
    const std::string withCredentials = "http://user:pa55word@127.0.0.1:" + std::to_string(m_peer->Port()) + "/cookie";
    ASSERT_EQ(Download(withCredentials, &id), 0);
    const std::string log = Log();
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(log.find("pa55word"), std::string::npos);
    EXPECT_NE(log.find("OvkxContentDownload: url=http://"), std::string::npos) << log;
    ASSERT_EQ(OvkxSetCookie(""), 0);
    ASSERT_EQ(Download(Url("/cookie"), &id), 0);
    EXPECT_EQ(ContentStore::Instance().Find(id.c_str())->data, Base64(Bytes{'n', 'o', 'n', 'e'}));
    EXPECT_EQ(OvkxSetCookie(nullptr), OVKX_E_INVALID_ARGUMENT);
}

TEST_F(ContentTransferTest, FailedDownloadsStoreNothing)
{
    const struct {
        std::string path;
        int32_t status;
        std::vector<const char*> logged; // in the log after the failure
        const char* notLogged;           // never in the log
    } kCases[] = {
        {"/status/302", OVKX_E_HTTP, {"(122)"}, nullptr},
        {"/status/503", OVKX_E_HTTP, {"(120)", "body 503"}, nullptr},
        {"/status/401", OVKX_E_HTTP, {"(121)"}, "body 401"},
        {"/empty", OVKX_E_UNEXPECTED, {}, nullptr},
        {"/announced/268435457", OVKX_E_HTTP, {"(103)"}, nullptr},
    };
    for (const auto& test : kCases) {
        OvkxLogClear();
        const unsigned next = static_cast<unsigned>(std::stoul(NewContentId().substr(5))) + 1;
        std::string id = "untouched";
        EXPECT_EQ(Download(Url(test.path), &id), test.status) << test.path;
        EXPECT_EQ(id, "") << test.path;
        EXPECT_EQ(NewContentId(), "OVKX_" + std::to_string(next)) << test.path << ": nothing stored";
        const std::string log = Log();
        for (const char* text : test.logged) {
            EXPECT_NE(log.find(text), std::string::npos) << test.path << ": " << text << "\n" << log;
        }
        if (test.notLogged != nullptr) {
            EXPECT_EQ(log.find(test.notLogged), std::string::npos) << test.path << "\n" << log;
        }
    }
}

TEST_F(ContentTransferTest, BoundsEndATransfer)
{
    // The defaults every transfer sets on its client.
    const TransferBounds defaults;
    EXPECT_EQ(defaults.maxBodyBytes, size_t{256} << 20);
    EXPECT_EQ(defaults.maxHeaderBytes, size_t{256} << 20);
    EXPECT_EQ(defaults.lowSpeedLimit, 1024);
    EXPECT_EQ(defaults.lowSpeedTime, 30);
    EXPECT_EQ(defaults.timeout, 1800);

    ContentTransferBounds().maxBodyBytes = 4096;
    EXPECT_EQ(Download(Url("/chunked/4000")), 0);
    OvkxLogClear();
    EXPECT_EQ(Download(Url("/chunked/5000")), OVKX_E_HTTP);
    EXPECT_NE(Log().find("(103)"), std::string::npos) << Log();
}

// The header bound that holds at the defaults is libcurl's own, far below
// the extension's 256 MiB: a reply whose header block exceeds 300 KiB, or
// with one header line of 100 KiB, ends the transfer. A bound set below
// libcurl's is the extension's own.
TEST_F(ContentTransferTest, HeaderBlocksEndAtLibcurlsBoundOrALowerOwn)
{
    const struct {
        const char* path;
        int32_t status;
    } kCases[] = {
        {"/headers/70/4000", 0},            // 280 KiB of header lines
        {"/headers/80/4000", OVKX_E_HTTP},  // 320 KiB
        {"/headers/1/100000", 0},           // one line under 100 KiB
        {"/headers/1/110000", OVKX_E_HTTP}, // one line over it
    };
    for (const auto& test : kCases) {
        std::string id;
        EXPECT_EQ(Download(Url(test.path), &id), test.status) << test.path;
        EXPECT_EQ(id.empty(), test.status != 0) << test.path;
    }
    ContentTransferBounds().maxHeaderBytes = 4096;
    EXPECT_EQ(Download(Url("/headers/3/1000")), 0);
    EXPECT_EQ(Download(Url("/headers/5/1000")), OVKX_E_HTTP);
}

// At the defaults: a byte a second is below 1024 bytes in 30 s.
TEST_F(ContentTransferTest, ASlowPeerEndsTheTransfer)
{
    OvkxLogClear();
    const unsigned next = static_cast<unsigned>(std::stoul(NewContentId().substr(5))) + 1;
    EXPECT_EQ(Download(Url("/trickle")), OVKX_E_HTTP);
    EXPECT_NE(Log().find("(123)"), std::string::npos) << Log();
    EXPECT_EQ(NewContentId(), "OVKX_" + std::to_string(next));
}

TEST_F(ContentTransferTest, UploadsRefuseBadIdsAndOutputs)
{
    char* response = nullptr;
    int32_t status = 0;
    EXPECT_EQ(OvkxContentUpload("abc", Url("/upload").c_str(), &status, &response), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(OvkxContentUpload("OVKX_999999", Url("/upload").c_str(), &status, &response),
              OVKX_E_CONTENT_NOT_FOUND);
    char* id = nullptr;
    EXPECT_EQ(OvkxContentDownload(Url("/binary").c_str(), &id, nullptr, &response), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(OvkxContentDownload(Url("/binary").c_str(), &id, &status, nullptr), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(Requests(), 0) << "nothing was sent";
}

TEST_F(ContentTransferTest, HttpsTrustsTheBundleOnly)
{
    const std::string bundle = QelTesting::TsaPkiDirectory() + "/root.pem";
    setenv("QEL_TRUST_BUNDLE", bundle.c_str(), 1);
    for (const auto& [certificate, expected] : {std::pair<const char*, int32_t>{"server", 0}, {"foreign", OVKX_E_HTTP}}) {
        std::unique_ptr<PeerProcess> server = QelTesting::StartTlsServer(certificate, false);
        const std::string url = "https://127.0.0.1:" + std::to_string(server->Port()) + "/hello.txt";
        EXPECT_EQ(Download(url), expected) << certificate;
    }
    unsetenv("QEL_TRUST_BUNDLE");
}
