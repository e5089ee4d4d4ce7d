// The engine's time stamps against the local TSA: tokens that openssl
// verifies, the imprint's hash, the authority's refusals, the missing
// authentication certificate and policy refused before any connection, and
// a token added to a signed file's signer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "RegistrySandbox.h"
#include "RoleCertificates.h"
#include "SavedEnvironment.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/certificates/TBase64.h"
#include "platform/CertStore.h"
#include "tsa/PeerProcess.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A listening socket nobody answers on: whether anyone connected.
class Listener {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back for
    // Url(). The socket is non-blocking so that Connected() can ask without waiting.
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/tsa"; }
    // The system completes handshakes into the listen backlog by itself, so a connection made
    // during an earlier call is still found here afterwards. With none pending, accept fails at
    // once and the answer is false. Each call takes one connection off the queue.
    bool Connected() {
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0)
            return false;
        close(client);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The TSA process and the client certificate are costly to make and are shared by the suite, while
// each test gets its own data folder, work folder and engine. An engine starts without an
// authentication certificate; a test that needs one calls WithTsaCertificate() first.
class SignerTimeStamp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The TSA listens on the loopback address, and a proxy inherited from the environment
        // could divert the requests meant for it.
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        s_tsa = new QelTesting::PeerProcess({"python3", QelTesting::TsaServerScript(), QelTesting::TsaPkiDirectory()},
                                            QelTesting::TsaPkiDirectory());
        s_dir = new TestSupport::TempDir;
        s_client = new TCertInfo(RoleCertificates::Make(*s_dir, "client", "/CN=TSA Client/O=Qel", {}));
    }
    static void TearDownTestSuite() {
        delete s_client;
        delete s_dir;
        delete s_tsa;
    }
    // The body runs after the members are built, so saved_ and sandbox_ exist before the variable
    // changes. The variable is set before the root store is opened and before the engine is
    // created, so both work with this test's data folder.
    SignerTimeStamp() : saved_({"XDG_DATA_HOME"}) {
        setenv("XDG_DATA_HOME", (sandbox_.Dir() / "data").c_str(), 1);
        // The test PKI's root is trusted: the TSA's chain ends there.
        auto root = qelwin::CertStore::OpenSystem(L"Root", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        const std::vector<unsigned char> der = QelTesting::TsaCertificateDer("root.pem");
        auto context = qelwin::CertContext::FromDer(qelwin::CertBytes(der.begin(), der.end()));
        EXPECT_TRUE(root && context && root->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        TResource::GetInstance()->SetLanguage(2);
        engine_ = std::make_unique<TSigner>();
    }
    // The certificate goes into the MY store before the engine is given its PEM form. ASSERT_TRUE
    // in a helper leaves the helper alone: the test itself would run on and fail at its next step.
    void WithTsaCertificate() {
        RoleCertificates::AddToStore(L"MY", *s_client, L"client");
        ASSERT_TRUE(engine_->SetTsaAuthenticationCertPEM(RoleCertificates::Pem(*s_dir, "client")));
    }
    // The path picks how the TSA behaves: "tsa" answers properly, "text" with a wrong content
    // type, "imprint" with a stamp for another hash.
    static std::string Url(const std::string& variant) {
        return "http://127.0.0.1:" + std::to_string(s_tsa->Port()) + "/" + variant;
    }
    // The engine hands tokens out as Base64 in UTF-16, so the text is narrowed before it is
    // decoded to DER.
    Bytes Decode(const std::u16string& text) {
        Bytes bytes;
        const std::string narrow = TUtil::WideToMultiByte(text, 0);
        EXPECT_TRUE(TBase64().Decode(narrow.data(), narrow.size(), bytes));
        return bytes;
    }
    std::string OpensslText(const std::vector<std::string>& args) {
        // The log of an earlier openssl run is removed first, so the text returned can come from
        // this run alone.
        std::remove((work_ / "openssl.log").c_str());
        EXPECT_TRUE(TestSupport::OpenSsl(work_, args));
        const Bytes bytes = TestSupport::ReadFileBytes(work_ / "openssl.log");
        return std::string(bytes.begin(), bytes.end());
    }

    static QelTesting::PeerProcess* s_tsa;
    static TestSupport::TempDir* s_dir;
    static TCertInfo* s_client;
    // Members are destroyed in reverse order: the engine goes first, then the folders it worked
    // in, and saved_ last.
    SavedEnvironment saved_;
    RegistrySandbox sandbox_;
    TestSupport::TempDir work_;
    std::unique_ptr<TSigner> engine_;
};

QelTesting::PeerProcess* SignerTimeStamp::s_tsa = nullptr;
TestSupport::TempDir* SignerTimeStamp::s_dir = nullptr;
TCertInfo* SignerTimeStamp::s_client = nullptr;

TEST_F(SignerTimeStamp, TokenOfATextVerifiesWithItsImprintHash) {
    WithTsaCertificate();
    engine_->SetTimeStampServer(Url("tsa"), "");
    const std::string pki = QelTesting::TsaPkiDirectory();
    TestSupport::WriteText(work_ / "message.txt", "message to stamp");
    struct Case {
        int32_t hash;
        const char* name;
    };
    // With kNoHash the engine falls back to SHA-1, and 0x8006 selects SHA-256. Both runs use one
    // engine, so the second also shows that a changed hash type takes effect on the next stamp.
    for (const Case& c : {Case{TSigner::kNoHash, "sha1"}, Case{0x8006, "sha256"}}) {
        ASSERT_TRUE(engine_->SetHashAlgorithmType(c.hash));
        std::u16string text;
        ASSERT_TRUE(engine_->TimeStampString(u"message to stamp", text))
            << engine_->GetLastErrorNumber() << engine_->GetLastErrorStr();
        EXPECT_EQ(text.find(u'\r'), std::u16string::npos);
        EXPECT_EQ(text.back(), u'\n');
        TestSupport::WriteFile(work_ / "token.der", Decode(text));
        // openssl hashes message.txt itself, and that file holds one byte per character. The check
        // therefore passes only if the engine hashed the narrow form of the text and not its
        // UTF-16 units.
        EXPECT_TRUE(TestSupport::OpenSsl(work_, {"ts", "-verify", "-data", "message.txt", "-token_in", "-in",
                                                 "token.der", "-CAfile", pki + "/root.pem", "-untrusted",
                                                 pki + "/tsa.pem"}))
            << c.name;
        const std::string printed = OpensslText({"ts", "-reply", "-token_in", "-in", "token.der", "-text"});
        EXPECT_NE(printed.find(std::string("Hash Algorithm: ") + c.name), std::string::npos) << printed;
    }
}

TEST_F(SignerTimeStamp, RefusalsOfTheAuthority) {
    WithTsaCertificate();
    // A failed call must leave the caller's text alone; the value is compared after both refusals.
    std::u16string text = u"kept";
    // This reply fails at the HTTP level and counts as a failed exchange, 751. The next one is a
    // proper response whose status is a rejection, 709.
    engine_->SetTimeStampServer(Url("text"), "");
    EXPECT_FALSE(engine_->TimeStampString(u"message", text));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 751u);
    EXPECT_NE(engine_->GetLastErrorStr().find("Wrong Content-Type in HTTP reply."), std::string::npos)
        << engine_->GetLastErrorStr();
    engine_->SetTimeStampServer(Url("tsa"), "1.2.3.9");
    EXPECT_FALSE(engine_->TimeStampString(u"message", text));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 709u);
    EXPECT_NE(engine_->GetLastErrorStr().find("PKIS_rejection"), std::string::npos) << engine_->GetLastErrorStr();
    EXPECT_EQ(text, u"kept");
}

// With a named proxy the request goes there: the authority's own name does
// not resolve; without it the exchange fails.
TEST_F(SignerTimeStamp, NamedProxyCarriesTheRequest) {
    WithTsaCertificate();
    engine_->SetTimeStampServer("http://tsa.invalid/tsa", "");
    const std::string proxy = "127.0.0.1:" + std::to_string(s_tsa->Port());
    std::u16string text;
    // Type 2 names the proxy.
    ASSERT_TRUE(engine_->SetInternetConnection(2, proxy, "", ""));
    EXPECT_TRUE(engine_->TimeStampString(u"message", text)) << engine_->GetLastErrorStr();
    // Type 1 connects directly and ignores the proxy although the same one is passed again, so the
    // .invalid name has to be resolved and the exchange fails.
    ASSERT_TRUE(engine_->SetInternetConnection(1, proxy, "", ""));
    EXPECT_FALSE(engine_->TimeStampString(u"message", text));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 751u);
}

// The authority's address with its user and password: a stamp for another
// imprint (error 712) and a failed exchange (751) name the server in their
// error text and in every log record without either.
TEST_F(SignerTimeStamp, CredentialsOfTheAuthorityStayOutOfErrorsAndLogs) {
    WithTsaCertificate();
    // The log is a shared instance. It is released first so that the test starts from a new one,
    // with the level raised before any request is made.
    TLog::ReleaseInstance();
    TLog::GetInstance()->SetLevel(0xFF);
    const std::string host = "127.0.0.1:" + std::to_string(s_tsa->Port());
    const struct {
        const char* variant;
        uint32_t code;
    } cases[] = {{"imprint", 712}, {"text", 751}};
    for (const auto& c : cases) {
        TLog::GetInstance()->Trim(0, 0);
        engine_->SetTimeStampServer("http://tsauser:logsecret@" + host + "/" + c.variant + "/a@b", "");
        std::u16string text;
        EXPECT_FALSE(engine_->TimeStampString(u"message", text));
        EXPECT_EQ(engine_->GetLastErrorNumber(), c.code) << c.variant;
        std::vector<std::string> records;
        TLog::GetInstance()->GetRecords(records);
        std::string logged;
        for (const std::string& record : records)
            logged += record;
        // The error text and the joined log records pass the same checks. Requiring the bare
        // address as well keeps an empty log from passing merely because it contains no
        // credentials.
        for (const std::string& shown : {engine_->GetLastErrorStr(), logged}) {
            EXPECT_EQ(shown.find("tsauser"), std::string::npos) << c.variant << "\n" << shown;
            EXPECT_EQ(shown.find("logsecret"), std::string::npos) << c.variant << "\n" << shown;
            EXPECT_NE(shown.find("http://" + host + "/" + c.variant + "/a@b"), std::string::npos) << c.variant << "\n" << shown;
        }
    }
    // The log instance outlives this test, so its level is put back for the tests that follow.
    TLog::GetInstance()->SetLevel(0);
}

TEST_F(SignerTimeStamp, RefusedBeforeAnyConnection) {
    Listener listener;
    engine_->SetTimeStampServer(listener.Url(), "");
    std::u16string text;
    // No authentication certificate of the authority.
    EXPECT_FALSE(engine_->TimeStampString(u"message", text));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 3015u);
    EXPECT_FALSE(listener.Connected());
    // A policy the request cannot carry.
    WithTsaCertificate();
    // Four characters and 124 digits make a policy of 128 characters, one more than a request can
    // hold.
    engine_->SetTimeStampServer(listener.Url(), "1.2." + std::string(124, '3'));
    EXPECT_FALSE(engine_->TimeStampString(u"message", text));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 701u);
    EXPECT_FALSE(listener.Connected());
    // The overlong policy is still set, yet the error is 30 and not 701: an empty text is refused
    // before the policy is looked at.
    EXPECT_FALSE(engine_->TimeStampString(u"", text));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 30u);
}

TEST_F(SignerTimeStamp, TokenAddedToASignedFile) {
    WithTsaCertificate();
    engine_->SetTimeStampServer(Url("tsa"), "");
    TestSupport::WriteText(work_ / "data.txt", "signed content");
    // With -nodetach the content lies inside signed.p7m, so the one file holds both the data and
    // the signer that will receive the token.
    ASSERT_TRUE(TestSupport::OpenSsl(work_, {"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-md",
                                             "sha256", "-in", "data.txt", "-signer", s_dir->Path() + "/client.pem",
                                             "-inkey", s_dir->Path() + "/client.key", "-out", "signed.p7m"}));
    const std::u16string signedFile = TUtil::MultiByteToWide(work_ / "signed.p7m", 0);
    const std::u16string plainFile = TUtil::MultiByteToWide(work_ / "data.txt", 0);
    // Flag 1 adds the token to the signer and returns the whole signed message, which is why the
    // decoded text is read as CMS below. Flag 0, set further down, gives the bare token.
    ASSERT_TRUE(engine_->SetTimeStampFlags(1));
    std::u16string text;
    ASSERT_TRUE(engine_->TimeStampFile(signedFile, text)) << engine_->GetLastErrorNumber()
                                                          << engine_->GetLastErrorStr();
    TestSupport::WriteFile(work_ / "stamped.p7m", Decode(text));
    const std::string printed = OpensslText({"cms", "-cmsout", "-print", "-inform", "DER", "-in", "stamped.p7m"});
    EXPECT_NE(printed.find("id-smime-aa-timeStampToken"), std::string::npos) << printed;
    // Not a signed file.
    EXPECT_FALSE(engine_->TimeStampFile(plainFile, text));
    EXPECT_NE(engine_->GetLastErrorNumber(), 0u);

    // Tokens of the files as DER, one per file; an existing token file is
    // kept unless overwriting.
    ASSERT_TRUE(engine_->SetTimeStampFlags(0));
    // Sources and token files are paired by position. The token names are joined by a double bar
    // here and by a single one further down, and both forms are accepted.
    const std::u16string tokens = TUtil::MultiByteToWide(work_ / "a.tsr", 0) + u"||" +
                                  TUtil::MultiByteToWide(work_ / "b.tsr", 0);
    ASSERT_TRUE(engine_->TimeStampFileToFile(plainFile + u"|" + signedFile, tokens))
        << engine_->GetLastErrorNumber() << engine_->GetLastErrorStr();
    // b.tsr is second in its list, so it must stamp the second source. The imprint covers the
    // bytes of signed.p7m as a file, not the content signed inside it.
    EXPECT_TRUE(TestSupport::OpenSsl(work_, {"ts", "-verify", "-data", "signed.p7m", "-token_in", "-in", "b.tsr",
                                             "-CAfile", QelTesting::TsaPkiDirectory() + "/root.pem", "-untrusted",
                                             QelTesting::TsaPkiDirectory() + "/tsa.pem"}));
    // The token file a.tsr exists from the run above and overwriting is off, hence 7103.
    EXPECT_FALSE(engine_->TimeStampFileToFile(plainFile, TUtil::MultiByteToWide(work_ / "a.tsr", 0)));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 7103u);
    // A token that cannot be written (a folder in its place): the run
    // leaves none of its tokens.
    engine_->SetFileFlags(1);
    std::filesystem::create_directory(work_ / "folder.tsr");
    // The earlier a.tsr is removed first. Otherwise its presence after the failed run could not be
    // told from a token which that run had left behind.
    std::remove((work_ / "a.tsr").c_str());
    EXPECT_FALSE(engine_->TimeStampFileToFile(plainFile + u"|" + signedFile,
                                              TUtil::MultiByteToWide(work_ / "a.tsr", 0) + u"|" +
                                                  TUtil::MultiByteToWide(work_ / "folder.tsr", 0)));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 7102u);
    EXPECT_FALSE(std::filesystem::exists(work_ / "a.tsr"));
    EXPECT_TRUE(std::filesystem::is_directory(work_ / "folder.tsr"));
    // Two sources, one token file.
    EXPECT_FALSE(engine_->TimeStampFileToFile(plainFile + u"|" + signedFile, TUtil::MultiByteToWide(work_ / "c.tsr", 0)));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 6u);
}

} // namespace
