/*
 * Runs TInetTransfer through whole HTTP and TLS exchanges against local peer processes and checks
 * the result code, the status and the answer buffer. One Python server is started for the suite
 * and shared by its tests; what it saw of a path is read back over HTTP through Ask and Sends.
 * Requests go through Exchange, which sets the address, connects, sends and closes. The server
 * remembers paths for as long as it runs, so a path whose sends are counted has to belong to one
 * test. The dialog callback is shared state too: a test that installs a ScriptedDialog must take
 * it out before the object goes out of scope.
 */
#include "signer/services/TInetTransfer.h"
#include "signer/services/TXMLInetTransfer.h"

#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/WinInet.h"
#include "tsa/PeerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using QelTesting::PeerProcess;
using Bytes = std::vector<uint8_t>;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The password dialog as a script: counts its calls, and for a refused
// password types a user name and password into the request.
struct ScriptedDialog {
    int calls = 0;
    // Returned by Show as it stands. The tests leave it 0 to let the transfer try again and set
    // ERROR_CANCELLED to end the exchange.
    qelwin::DWORD answer = 0;
    bool typesCredentials = false;

    // Static so that it fits a plain function pointer. The object comes back through data, so the
    // pointer registered with the callback must be a ScriptedDialog.
    static qelwin::DWORD Show(qelwin::HINTERNET request, qelwin::DWORD error, void* data) {
        auto* self = static_cast<ScriptedDialog*>(data);
        ++self->calls;
        // Other errors, such as a certificate problem, leave the credentials alone, so one type
        // serves both the password and the TLS tests.
        if (self->typesCredentials && error == qelwin::ERROR_INTERNET_INCORRECT_PASSWORD)
            qelwin::InternetSetCredentials(request, false, L"alice", L"wonderland");
        return self->answer;
    }
};

class TInetTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The final 1 overwrites a value already in the environment, so the test root is used
        // whatever the shell has set.
        setenv("QEL_TRUST_BUNDLE", (QelTesting::TsaPkiDirectory() + "/root.pem").c_str(), 1);
        // Proxy variables inherited from the shell could lead the loopback requests away from the
        // server and spoil its counts.
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        server_ = new PeerProcess({"python3", std::string(QEL_TEST_DIR) + "/counting_server.py"}, QEL_TEST_DIR);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // Runs also after an ASSERT has left the test early, so no callback keeps a pointer to a
    // dialog that lived on that test's stack.
    void TearDown() override { qelwin::SetInternetDialogCallback(nullptr, nullptr); }

    static std::string Url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server_->Port()) + path;
    }
    // One whole exchange as a caller makes it.
    static int Exchange(TInetTransfer& transfer, const std::string& url, Bytes* answer,
                        const std::string& body = "request") {
        // A hang fails the test by its own deadline.
        transfer.timeoutSeconds = 10;
        transfer.SetURL(url);
        // SendRequest is skipped when Connect fails, so the result is that of the first step that
        // went wrong.
        int result = transfer.Connect();
        if (result == 0)
            result = transfer.SendRequest(BytesOf(body), answer);
        // Close runs after a failure as well. Tests read HttpStatus and the last error only after
        // it, so both have to survive it.
        transfer.Close();
        return result;
    }
    // Puts a query word in front of the tested path: Ask("count", "/reset/four") requests
    // /count/reset/four. The query is a real exchange on a transfer of its own, so the state of
    // the tested transfer is not disturbed.
    static std::string Ask(const std::string& what, const std::string& path) {
        TInetTransfer transfer;
        Bytes answer;
        EXPECT_EQ(Exchange(transfer, Url("/" + what + path), &answer), 0);
        return Text(answer);
    }
    // stoi throws on text that does not start with a number, so an empty answer to the query
    // cannot pass for a count of zero.
    static int Sends(const std::string& path) { return std::stoi(Ask("count", path)); }

    // Owned by the suite: made in SetUpTestSuite, deleted and nulled in TearDownTestSuite. Url
    // dereferences it, so it may be called only in between.
    static PeerProcess* server_;
};

PeerProcess* TInetTransferTest::server_ = nullptr;

// An empty address has a code of its own, -10. The -11 rows are a missing path, a scheme other
// than http and https, text that is no address, and an empty host.
TEST_F(TInetTransferTest, AddressesThatCannotBeUsed) {
    struct Case {
        const char* url;
        int result;
    } cases[] = {
        {"", -10},
        {"https://host", -11},
        {"ftp://h/p", -11},
        {"no address", -11},
        {"http:///path", -11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TInetTransfer transfer;
        transfer.SetURL(c.url);
        EXPECT_EQ(transfer.Connect(), c.result);
        transfer.Close();
    }
}

// The test starts no server on these ports, so Connect has to succeed without reaching a listener.
TEST_F(TInetTransferTest, PortsAndStateOfTheConnection) {
    struct Case {
        const char* url;
        uint16_t port;
        bool secure;
        const char* path;
    } cases[] = {
        {"https://localhost/a", 443, true, "/a"},
        {"http://localhost/a/b?x=1", 80, false, "/a/b?x=1"},
        {"http://localhost:8080/a", 8080, false, "/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TInetTransfer transfer;
        transfer.timeoutSeconds = 0;
        transfer.SetURL(c.url);
        ASSERT_EQ(transfer.Connect(), 0);
        EXPECT_EQ(transfer.Port(), c.port);
        EXPECT_EQ(transfer.Secure(), c.secure);
        EXPECT_EQ(transfer.HostName(), "localhost");
        EXPECT_EQ(transfer.UrlPath(), c.path);
        // A second Connect on an open connection is refused with -4, the same code SendRequest
        // gives below when there is no connection.
        EXPECT_EQ(transfer.Connect(), -4);
        transfer.Close();
    }
    TInetTransfer unconnected;
    EXPECT_EQ(unconnected.SendRequest(BytesOf("x"), nullptr), -4);
    EXPECT_FALSE(unconnected.AddHeader("X", uint16_t{1}));
}

// HttpStatus keeps the server's number for 404 and 505, which end in -3. Exchanges that get past
// that check report 400, even with result 0, and 506 is among them: its body is taken as an
// answer.
TEST_F(TInetTransferTest, AnswersOfTheServer) {
    struct Case {
        const char* path;
        const char* answerType;
        int result;
        uint32_t status;
        const char* answer;
    } cases[] = {
        {"/status/404", "", -3, 404, "kept"},
        {"/status/505", "", -3, 505, "kept"},
        {"/status/506", "", 0, 400, "keptstatus body 506"},
        {"/type/application%2Ftimestamp-reply%3B%20x%3Dy", "application/timestamp-reply", 0, 400, "keptanswer"},
        {"/type/text%2Fhtml", "application/timestamp-reply", -8, 400, "kept"},
        {"/empty", "", 0, 400, "kept"},
        {"/big/100000", "", 0, 400, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TInetTransfer transfer;
        transfer.SetAnswerContentType(c.answerType);
        // A good answer is appended to what the buffer holds, giving "keptanswer" or 4 + 100000
        // bytes; a failed exchange must leave just these four.
        Bytes answer = BytesOf("kept");
        EXPECT_EQ(Exchange(transfer, Url(c.path), &answer), c.result);
        EXPECT_EQ(transfer.HttpStatus(), c.status);
        // nullptr marks the answer that is too long to spell out, so only its size is compared.
        if (c.answer != nullptr)
            EXPECT_EQ(Text(answer), c.answer);
        else
            EXPECT_EQ(answer.size(), 4u + 100000u);
        // Neither a refused status nor a wrong content type may lead to a second send.
        EXPECT_EQ(Sends(c.path), 1);
    }
}

TEST_F(TInetTransferTest, AnswerOverTheBoundIsAReadFailureAndKeepsTheBuffer) {
    // Paths of their own: the answers test counts the sends of its paths.
    for (size_t bound : {size_t{99998}, IInetTransferConfig::kDefaultMaxAnswerBytes}) {
        SCOPED_TRACE(bound);
        TInetTransfer transfer;
        transfer.maxAnswerBytes = bound;
        Bytes answer = BytesOf("kept");
        // A bound of 99998 asks for /big/99999 and the exact case below for /big/100001, so the
        // count of /big/100000 stays 1 for the answers test.
        const std::string path = "/big/" + std::to_string(bound + 1);
        EXPECT_EQ(Exchange(transfer, Url(path), &answer), -7);
        ASSERT_EQ(answer.size(), 4u);
        EXPECT_EQ(Text(answer), "kept");
    }
    // The bound itself is still allowed: 100001 bytes pass under a bound of 100001, while one byte
    // more than the bound gives -7 above.
    TInetTransfer exact;
    exact.maxAnswerBytes = 100001;
    Bytes answer;
    EXPECT_EQ(Exchange(exact, Url("/big/100001"), &answer), 0);
    EXPECT_EQ(answer.size(), 100001u);
}

// A body is not read past the bound, whether it is kept or dropped: the
// server gets out no more than the bound and what the sockets buffer.
TEST_F(TInetTransferTest, LongBodiesAreNotReadPastTheBound) {
    constexpr size_t kServed = size_t{256} << 20;
    // Room for bytes the server has handed to its socket but the transfer never read. The default
    // bound plus these 60 MiB must stay below the 256 MiB served, or the check on sent would pass
    // even if the whole body were read.
    constexpr size_t kSocketSlack = size_t{60} << 20;
    struct Case {
        int status;
        int result;
    } cases[] = {{200, -7}, {404, -3}};
    // A 200 body fails with -7 for its length; for a 404 the status decides and gives -3, however
    // long the body is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        TInetTransfer transfer;
        Bytes answer = BytesOf("kept");
        const std::string path = "/stream/" + std::to_string(c.status) + "/" + std::to_string(kServed);
        EXPECT_EQ(Exchange(transfer, Url(path), &answer), c.result);
        EXPECT_EQ(Text(answer), "kept");
        const long long sent = std::stoll(Ask("sent", path));
        // A negative count has to fail here, because the cast below would only turn it into a huge
        // number.
        EXPECT_GE(sent, 0);
        EXPECT_LT(static_cast<size_t>(sent), IInetTransferConfig::kDefaultMaxAnswerBytes + kSocketSlack);
    }
}

TEST_F(TInetTransferTest, AcceptIsSentOnce) {
    TInetTransfer transfer;
    Bytes answer;
    EXPECT_EQ(Exchange(transfer, Url("/empty/accept"), &answer), 0);
    EXPECT_EQ(Ask("accept", "/empty/accept"), "*/*");
}

// A configured content type that would end its header line and start
// another is refused before anything is sent.
TEST_F(TInetTransferTest, ContentTypeWithALineBreakSendsNothing) {
    // A CR LF pair, a lone LF and a lone CR each have to be refused.
    for (const char* type : {"text/xml\r\nX-Injected: evil", "text/xml\nX-Injected: evil", "text/xml\rX: y"}) {
        TInetTransfer transfer;
        transfer.SetContentType(type);
        EXPECT_EQ(Exchange(transfer, Url("/empty/typed"), nullptr), TInetTransfer::kOpenRequestFailed) << type;
    }
    // The result code alone would not show that nothing went out. All three types use one path, so
    // a single count covers them.
    EXPECT_EQ(Sends("/empty/typed"), 0);
}

// So are proxy settings that would: the connection is refused.
TEST_F(TInetTransferTest, ProxySettingsWithALineBreakSendNothing) {
    // The proxy is the counting server itself, so a request that got through would arrive where it
    // is counted.
    const std::string proxy = "127.0.0.1:" + std::to_string(server_->Port());
    // A line break in the user name or password gives kConnectFailed. One in the proxy setting
    // gives kOpenSessionFailed, also when it is written as %0d%0a in the user part.
    struct Case {
        std::string proxy, user, password;
        int result;
    } cases[] = {
        {proxy, "user\r\nX-Injected: evil", "pass", TInetTransfer::kConnectFailed},
        {proxy, "user", "pass\nX-Injected: evil", TInetTransfer::kConnectFailed},
        {proxy + "\r\nX-Injected: evil", "user", "pass", TInetTransfer::kOpenSessionFailed},
        {"user%0d%0aX-Injected:%20evil@" + proxy, "", "", TInetTransfer::kOpenSessionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + " " + c.password + " " + c.proxy);
        TInetTransfer transfer;
        transfer.accessType = qelwin::INTERNET_OPEN_TYPE_PROXY;
        transfer.SetProxy(c.proxy);
        transfer.SetProxyUserName(c.user);
        transfer.SetProxyPassword(c.password);
        EXPECT_EQ(Exchange(transfer, Url("/empty/proxied"), nullptr), c.result);
    }
    EXPECT_EQ(Sends("/empty/proxied"), 0);
}

// One prompt and three sends: the third refusal ends the exchange with -6 and no second dialog.
TEST_F(TInetTransferTest, RefusedPasswordPromptsOnceAndCountsEachRetryAsASend) {
    ScriptedDialog dialog;
    dialog.typesCredentials = true;
    qelwin::SetInternetDialogCallback(&ScriptedDialog::Show, &dialog);
    TInetTransfer transfer;
    EXPECT_EQ(Exchange(transfer, Url("/auth/typed"), nullptr), -6);
    // Taken out before the server is asked, since Sends and Ask run transfers of their own.
    qelwin::SetInternetDialogCallback(nullptr, nullptr);
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_EQ(Sends("/auth/typed"), 3);
    // The last send carried what the user typed (alice:wonderland).
    EXPECT_EQ(Ask("seen", "/auth/typed"), "Basic YWxpY2U6d29uZGVybGFuZA==");
}

// Gives the same -6 as used-up retries, so only the count of one send tells a cancelled prompt
// from them.
TEST_F(TInetTransferTest, CancelledPasswordPromptEndsAfterOneSend) {
    ScriptedDialog dialog;
    dialog.answer = static_cast<qelwin::DWORD>(qelwin::ERROR_CANCELLED);
    qelwin::SetInternetDialogCallback(&ScriptedDialog::Show, &dialog);
    TInetTransfer transfer;
    EXPECT_EQ(Exchange(transfer, Url("/auth/cancelled"), nullptr), -6);
    qelwin::SetInternetDialogCallback(nullptr, nullptr);
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_EQ(Sends("/auth/cancelled"), 1);
}

// The limit of three sends holds here without any dialog taking part.
TEST_F(TInetTransferTest, ResetConnectionsEndAfterExactlyThreeSends) {
    TInetTransfer transfer;
    EXPECT_EQ(Exchange(transfer, Url("/reset/four"), nullptr), -6);
    EXPECT_EQ(Sends("/reset/four"), 3);
}

TEST_F(TInetTransferTest, XmlTransferSendsTextXml) {
    TXMLInetTransfer transfer;
    Bytes answer;
    EXPECT_EQ(Exchange(transfer, Url("/echo"), &answer, "<a/>"), 0);
    // The echo is the content type, a bar and the body, so one comparison covers both.
    EXPECT_EQ(Text(answer), "text/xml|<a/>");
}

// TLS problems are never waved through: the default dialog cancels, and a
// dialog the user accepts still gets no answer from a server that fails.
TEST_F(TInetTransferTest, ServerCertificateProblemsEndInTheDialog) {
    // An expired certificate, and one for another host name.
    for (const char* certificate : {"expired", "other"}) {
        SCOPED_TRACE(certificate);
        // With false the server does not ask for a client certificate; the last test of this suite
        // passes true.
        auto tls = QelTesting::StartTlsServer(certificate, false);
        const std::string url = "https://localhost:" + std::to_string(tls->Port()) + "/hello.txt";
        TInetTransfer transfer;
        // No callback is installed at this point, so the default dialog decides, with the same -15
        // as the cancelling one below.
        EXPECT_EQ(Exchange(transfer, url, nullptr), -15);

        ScriptedDialog dialog;
        dialog.answer = static_cast<qelwin::DWORD>(qelwin::ERROR_CANCELLED);
        qelwin::SetInternetDialogCallback(&ScriptedDialog::Show, &dialog);
        TInetTransfer counted;
        EXPECT_EQ(Exchange(counted, url, nullptr), -15);
        EXPECT_EQ(dialog.calls, 1);

        ScriptedDialog accepting;
        qelwin::SetInternetDialogCallback(&ScriptedDialog::Show, &accepting);
        TInetTransfer accepted;
        EXPECT_EQ(Exchange(accepted, url, nullptr), -6);
        // The answer stays 0, so each accepted problem leads to another try: three dialogs, then
        // -6.
        EXPECT_EQ(accepting.calls, 3);
        // The next round of the loop needs the default dialog again, and accepting is about to go
        // out of scope.
        qelwin::SetInternetDialogCallback(nullptr, nullptr);
    }
}

// A handshake that fails without a certificate to complain about is no
// case for the certificate dialog: a server that speaks only TLS 1.0, and
// one that does not speak TLS at all.
TEST_F(TInetTransferTest, HandshakeFailuresAreSecureChannelErrors) {
    const std::string dir = QelTesting::TsaPkiDirectory();
    // SECLEVEL=0 is there because newer OpenSSL refuses TLS 1.0 at higher levels. Port 0 lets the
    // system choose a free port, which Port() reports.
    PeerProcess tls10({"openssl", "s_server", "-WWW", "-accept", "127.0.0.1:0", "-tls1", "-cipher",
                       "DEFAULT:@SECLEVEL=0", "-cert", dir + "/server.pem", "-key", dir + "/server.key"},
                      dir);
    for (const std::string& url : {"https://localhost:" + std::to_string(tls10.Port()) + "/hello.txt",
                                   "https://127.0.0.1:" + std::to_string(server_->Port()) + "/empty"}) {
        SCOPED_TRACE(url);
        ScriptedDialog dialog;
        qelwin::SetInternetDialogCallback(&ScriptedDialog::Show, &dialog);
        TInetTransfer transfer;
        EXPECT_EQ(Exchange(transfer, url, nullptr), -1);
        // The result -1 is general; the last error names the cause, and it has to outlast the
        // Close inside Exchange.
        EXPECT_EQ(qelwin::GetLastError(), qelwin::ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
        EXPECT_EQ(dialog.calls, 0);
        qelwin::SetInternetDialogCallback(nullptr, nullptr);
    }
}

// The missing client certificate has its own code, -9, apart from -15 for the server's certificate
// and -1 for a failed handshake.
TEST_F(TInetTransferTest, ServerAskingForAClientCertificateWithoutOne) {
    auto tls = QelTesting::StartTlsServer("server", true);
    TInetTransfer transfer;
    EXPECT_EQ(Exchange(transfer, "https://localhost:" + std::to_string(tls->Port()) + "/hello.txt", nullptr), -9);
}

} // namespace
