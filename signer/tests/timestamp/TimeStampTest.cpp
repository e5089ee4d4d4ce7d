/*
 * Runs the time stamp services at three levels. Most fixture tests send a digest through
 * TTimeStampService::Obtain to a local TSA process, whose URL path selects a sound or a spoiled
 * answer, and compare the result code, the token and the error argument. Openssl serves as a
 * second judge of requests and tokens. The remaining tests feed hand-built replies, time texts and
 * library files to the parsing classes without a server. The fixture prepares the certificate
 * stores and the trusted root before the TSA starts.
 */
#include "signer/TResource.h"
#include "signer/services/TTSAConnection.h"
#include "signer/services/TTimeStamp.h"
#include "signer/services/TTimeStampQuery.h"
#include "signer/services/TTimeStampService.h"
#include "signer/services/TtiLib.h"

#include "platform/CertStore.h"
#include "platform/FileTime.h"
#include "platform/LastError.h"
#include "tsa/PeerProcess.h"
#include "tsa/TsaSignerCases.h"
#include "testsupport/Hex.h"
#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using QelTesting::PeerProcess;
using TestSupport::TempDir;

const char kSha256[] = "2.16.840.1.101.3.4.2.1";

// The buffer is sized for SHA-256 in advance because EVP_Digest writes the digest without checking
// the room.
Bytes Sha256(const std::string& text) {
    Bytes digest(32);
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the expected value through the platform's own conversion, so the time tests compare
// FILETIME values without spelling out large numbers. An impossible date fails the calling test
// here.
uint64_t FileTimeOf(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
                    uint16_t milliseconds) {
    qelwin::SystemTime time{};
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.milliseconds = milliseconds;
    uint64_t fileTime = 0;
    EXPECT_TRUE(qelwin::SystemTimeToFileTime(time, fileTime));
    return fileTime;
}

// A TimeStampResp without a token: status, one status text, and a failure
// bit (none when negative).
Bytes StatusReply(int status, const std::string& text, int failureBit) {
    // The reply is built from the inside out, since each DER header needs the length of what it
    // wraps. Lengths are written as one byte, so the whole must stay below 128 bytes; the short
    // texts used here do. For (2, "busy", 26) the parts take 3, 8 and 7 bytes, and the two outer
    // headers then carry 18 and 20.
    Bytes info = {0x02, 0x01, static_cast<uint8_t>(status)};
    Bytes texts = {0x0C, static_cast<uint8_t>(text.size())};
    texts.insert(texts.end(), text.begin(), text.end());
    // The size in the braces is taken before the insertion, so it counts the text element without
    // this new header.
    texts.insert(texts.begin(), {0x30, static_cast<uint8_t>(texts.size())});
    info.insert(info.end(), texts.begin(), texts.end());
    if (failureBit >= 0) {
        // DER counts bits from the top of the first byte and drops trailing zero bits. Bit 26
        // needs 26 / 8 + 1 = 4 bytes, the last being 0x80 >> 2 = 0x20, with 7 - 2 = 5 unused bits.
        // The length written below is one larger than the bit bytes because the count of unused
        // bits is part of the content.
        Bytes bits(static_cast<size_t>(failureBit / 8) + 1, 0);
        bits.back() = static_cast<uint8_t>(0x80 >> (failureBit % 8));
        info.insert(info.end(), {0x03, static_cast<uint8_t>(bits.size() + 1), static_cast<uint8_t>(7 - failureBit % 8)});
        info.insert(info.end(), bits.begin(), bits.end());
    }
    // The first wrap makes the status info, the second the response around it. No token follows,
    // which the standard allows for a refusal.
    info.insert(info.begin(), {0x30, static_cast<uint8_t>(info.size())});
    info.insert(info.begin(), {0x30, static_cast<uint8_t>(info.size())});
    return info;
}

// One TSA process and one set of store folders serve the whole suite. The stores hold a single
// trusted root, so whether a token's chain is accepted depends on the certificate that the TSA
// uses.
class TimeStampTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        // The test PKI's root is the one trusted root of the user's stores.
        stores_.reset(new TempDir);
        // The folders must be in the environment before the root store is opened below, so that
        // the root is added there and not to the stores of the user running the tests.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "QEL_PROGRAMDATA"})
            setenv(name, (*stores_ / name).c_str(), 1);
        auto root = qelwin::CertStore::OpenSystem(L"Root", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(root);
        const std::vector<unsigned char> der = QelTesting::TsaCertificateDer("root.pem");
        auto context = qelwin::CertContext::FromDer(qelwin::CertBytes(der.begin(), der.end()));
        ASSERT_TRUE(context && root->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        tsa_.reset(new PeerProcess({"python3", QelTesting::TsaServerScript(), QelTesting::TsaPkiDirectory()},
                                   QelTesting::TsaPkiDirectory()));
    }
    static void TearDownTestSuite() {
        // The process is stopped before the folders go.
        tsa_.reset();
        stores_.reset();
    }
    // The tests compare texts with their English wording, so the language is set before each one.
    void SetUp() override { ASSERT_TRUE(TResource::GetInstance()->SetLanguage(2)); }

    // Access type 1 connects directly. The variant becomes the URL path and so picks the TSA's
    // behaviour; an empty policy leaves the choice to the TSA.
    static TTimeStampServer Server(const std::string& variant, const std::string& policy = std::string()) {
        TTimeStampServer server;
        server.url = "http://127.0.0.1:" + std::to_string(tsa_->Port()) + "/" + variant;
        server.policy = policy;
        server.accessType = 1;
        return server;
    }

    static std::unique_ptr<PeerProcess> tsa_;
    static std::unique_ptr<TempDir> stores_;
};

std::unique_ptr<PeerProcess> TimeStampTest::tsa_;
std::unique_ptr<TempDir> TimeStampTest::stores_;

TEST_F(TimeStampTest, TokenFromTheTsaPassesOpensslVerifyAndReadsBack) {
    const Bytes digest = Sha256("document");
    Bytes token;
    std::string argument;
    // The policy asked for is not the TSA's default, so finding it in the token below shows that
    // the request really carried it.
    ASSERT_EQ(TTimeStampService::Obtain(digest, kSha256, Server("tsa", "1.2.3.4.5.2"), token, argument), 0u)
        << argument;

    TempDir dir;
    const std::string pki = QelTesting::TsaPkiDirectory();
    TestSupport::WriteFile(dir / "token.der", token);
    // openssl is given the digest and not the document, just as the service was.
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"ts", "-verify", "-digest", TestSupport::ToHex(digest), "-token_in", "-in",
                                           "token.der", "-CAfile", pki + "/root.pem", "-untrusted", pki + "/tsa.pem"}));

    TTimeStamp stamp;
    TtiTstInfo info;
    ASSERT_TRUE(stamp.GetTSTInfo(token, info)) << stamp.GetLastError();
    EXPECT_EQ(info.size, sizeof(TtiTstInfo));
    EXPECT_EQ(info.version, 1u);
    EXPECT_STREQ(info.policy, "1.2.3.4.5.2");
    EXPECT_STREQ(info.hashAlgorithm, kSha256);
    EXPECT_EQ(Bytes(info.hash, info.hash + info.hashLength), digest);
    // The request carries no nonce, so the token must not have one either.
    EXPECT_EQ(info.nonceLength, 0u);
    EXPECT_GT(info.serialLength, 0u);
    // Both values are FILETIME counts, made signed so that the difference may fall on either side.
    // Up to 300 seconds apart is accepted. A time that cannot be parsed gives 0 and would miss
    // that by centuries.
    const int64_t stamped = static_cast<int64_t>(TTimeStamp::ParseGeneralizedTime(info.genTime));
    const int64_t now = qelwin::FileTimeNowUtc();
    EXPECT_LT(std::llabs(stamped - now), 300 * qelwin::kFileTimeUnitsPerSecond) << info.genTime;
}

TEST_F(TimeStampTest, RequestHasNoNonceAndAsksForTheCertificate) {
    // Encodes a request without sending it, then lets openssl print it, so the encoding is judged
    // by a reader independent of this library.
    TTimeStampQuery query;
    ASSERT_TRUE(query.SetPolicy("1.2.3.4.5.1"));
    ASSERT_TRUE(query.SetMessageImprint(Sha256("x"), kSha256));
    Bytes request;
    ASSERT_TRUE(query.Encode(request)) << query.GetLastError();
    EXPECT_EQ(query.GetLastError(), 0);

    TempDir dir;
    TestSupport::WriteFile(dir / "request.tsq", request);
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"ts", "-query", "-in", "request.tsq", "-text"}));
    const std::string text = ReadText(dir / "openssl.log");
    EXPECT_NE(text.find("Nonce: unspecified"), std::string::npos) << text;
    EXPECT_NE(text.find("Certificate required: yes"), std::string::npos) << text;
    EXPECT_NE(text.find("Policy OID: 1.2.3.4.5.1"), std::string::npos) << text;
    EXPECT_NE(text.find("Hash Algorithm: sha256"), std::string::npos) << text;
}

TEST_F(TimeStampTest, UnknownPolicyIsRejectedWithTheStatusText) {
    // The token starts with a marker byte. A refusal must leave it as it was, neither emptied nor
    // overwritten.
    Bytes token = {0xAA};
    std::string argument;
    EXPECT_EQ(TTimeStampService::Obtain(Sha256("document"), kSha256, Server("tsa", "1.2.3.9"), token, argument), 709u);
    // The argument is the status number and name, the failure bit and its name, and then the TSA's
    // own text. The formatting below puts this whole string into message 709.
    EXPECT_EQ(argument, "2:PKIS_rejection, 15: PKIFI_unacceptedPolicy, Requested policy is not supported.");
    EXPECT_EQ(token, Bytes{0xAA});
    std::string text;
    TResource::GetInstance()->FormatErrorTextWith(text, 709, argument);
    EXPECT_EQ(text, "Invalid response status " + argument + ".");
}

// With a named proxy the request goes there: the TSA's own name does not resolve.
TEST_F(TimeStampTest, NamedProxyCarriesTheRequest) {
    TTimeStampServer server;
    server.url = "http://tsa.invalid/tsa";
    // Access type 3 names the proxy at this level, whereas the engine's SetInternetConnection
    // takes 2 for the same thing.
    server.accessType = 3;
    server.proxy = "127.0.0.1:" + std::to_string(tsa_->Port());
    Bytes token;
    std::string argument;
    EXPECT_EQ(TTimeStampService::Obtain(Sha256("document"), kSha256, server, token, argument), 0u) << argument;
    EXPECT_FALSE(token.empty());
    // The proxy stays filled in, but with direct access it is not used, so the name that cannot
    // resolve ends the exchange in 751.
    server.accessType = 1;
    EXPECT_EQ(TTimeStampService::Obtain(Sha256("document"), kSha256, server, token, argument), 751u);
}

// A token is taken only when it stamps what was asked.
TEST_F(TimeStampTest, TokenForAnotherImprintOrPolicyIsRefused) {
    struct Case {
        const char* variant;
        const char* policy;
        uint32_t expected;
    };
    const Case cases[] = {
        {"imprint", "", 712},           // the TSA stamps an altered imprint
        {"policy", "1.2.3.4.5.2", 712}, // the TSA drops the requested policy
        {"policy", "", 0},              // no policy asked: the TSA's default is fine
        {"tsa", "", 0},
    };
    // On a refusal the token stays empty and the argument holds the server's address; on success
    // the argument is empty. The "policy" variant appears twice because the same answer is wrong
    // only when a certain policy was asked for.
    for (const Case& c : cases) {
        const TTimeStampServer server = Server(c.variant, c.policy);
        Bytes token;
        std::string argument;
        EXPECT_EQ(TTimeStampService::Obtain(Sha256("document"), kSha256, server, token, argument), c.expected)
            << c.variant << " " << c.policy << ": " << argument;
        EXPECT_EQ(token.empty(), c.expected != 0) << c.variant;
        EXPECT_EQ(argument, c.expected != 0 ? server.url : std::string()) << c.variant;
    }
    // The address names the server without its credentials.
    TTimeStampServer server = Server("imprint");
    // The user and password go in just before the host, and the reported address must equal the
    // one built without them.
    server.url.insert(server.url.find("127.0.0.1"), "tsauser:logsecret@");
    Bytes token;
    std::string argument;
    EXPECT_EQ(TTimeStampService::Obtain(Sha256("document"), kSha256, server, token, argument), 712u);
    EXPECT_EQ(argument, Server("imprint").url);
}

// A TSA of its own over a copy of the test PKI, its certificate replaced:
// "expired" ended a year ago, "self-signed" signed by the TSA's own key,
// "foreign" issued by a root nobody trusts here, "twin" naming itself as
// its issuer but signed by another key.
std::unique_ptr<PeerProcess> TsaWithCertificate(const TempDir& dir, const std::string& kind) {
    // Every kind keeps the TSA's key and the trusted root and replaces tsa.pem alone. The
    // configuration is the same as well, so a refused token can be put down to the certificate.
    const std::string pki = QelTesting::TsaPkiDirectory();
    for (const char* name : {"ts.cnf", "tsa.key", "root.pem"})
        TestSupport::WriteFile(dir.Path() + "/" + name, TestSupport::ReadFileBytes(pki + "/" + name));
    TestSupport::WriteText(dir.Path() + "/tsaserial", "01\n");
    // Each certificate gets the critical usage for time stamping alone, so none is refused merely
    // for a wrong purpose.
    TestSupport::WriteText(dir.Path() + "/tsa.ext", "extendedKeyUsage=critical,timeStamping\n"
                                                    "keyUsage=critical,digitalSignature\n");
    const std::vector<std::string> extensions = {"-addext", "extendedKeyUsage=critical,timeStamping", "-addext",
                                                 "keyUsage=critical,digitalSignature"};
    if (kind == "foreign" || kind == "twin") {
        EXPECT_TRUE(TestSupport::OpenSsl(dir.Path(), {"req", "-new", "-key", "tsa.key", "-subj",
                                                      kind == "twin" ? "/CN=Twin TSA" : "/CN=Foreign TSA", "-out",
                                                      "tsa.csr"}));
        std::vector<std::string> args = {"x509", "-req", "-in", "tsa.csr", "-days", "30", "-extfile", "tsa.ext",
                                         "-out", "tsa.pem"};
        // The issuer is the foreign authority, whose certificate is not among the trusted roots.
        if (kind == "foreign") {
            args.insert(args.end(), {"-CA", pki + "/foreign.pem", "-CAkey", pki + "/foreign.key", "-set_serial", "7"});
        } else {
            // Without -CA the request is self-issued, so subject and issuer are the same name. The
            // signature is made with the foreign key while -force_pubkey puts the TSA's public key
            // in. A check that compares names alone would take this for a self-signed certificate;
            // verifying the signature with its own key fails.
            EXPECT_TRUE(TestSupport::OpenSsl(dir.Path(), {"pkey", "-in", "tsa.key", "-pubout", "-out", "tsa.pub"}));
            args.insert(args.end(), {"-key", pki + "/foreign.key", "-force_pubkey", "tsa.pub"});
        }
        EXPECT_TRUE(TestSupport::OpenSsl(dir.Path(), args));
    } else if (kind == "self-signed") {
        std::vector<std::string> args = {"req", "-x509", "-key", "tsa.key", "-subj", "/CN=Self-signed TSA", "-days",
                                         "30", "-out", "tsa.pem"};
        // openssl req takes the extensions on the command line here, in place of the extension
        // file that the other kinds use.
        args.insert(args.end(), extensions.begin(), extensions.end());
        EXPECT_TRUE(TestSupport::OpenSsl(dir.Path(), args));
    } else {
        // The ca command is used because it accepts explicit start and end dates, which puts the
        // whole validity in the past. It needs a small database, made up here. The trusted root
        // issues this certificate, so its expiry is the one thing wrong with it.
        TestSupport::WriteText(dir.Path() + "/ca.cnf", "[ca]\ndefault_ca = c\n[c]\ndatabase = index.txt\n"
                                                       "new_certs_dir = .\nserial = serial\ndefault_md = sha256\n"
                                                       "policy = p\nunique_subject = no\n[p]\ncommonName = supplied\n");
        TestSupport::WriteText(dir.Path() + "/index.txt", "");
        TestSupport::WriteText(dir.Path() + "/serial", "1000\n");
        auto yearsAgo = [](int years) {
            // Years are counted as 366 days, so the end date lies at least one full year back even
            // across a leap year. For two years this is 63,244,800 seconds, which an int still
            // holds.
            const time_t when = std::time(nullptr) - years * 366 * 86400;
            struct tm t {};
            gmtime_r(&when, &t);
            // The formatted time takes 15 characters and a terminator, so it fits.
            char text[20];
            std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &t);
            return std::string(text);
        };
        EXPECT_TRUE(TestSupport::OpenSsl(dir.Path(), {"req", "-new", "-key", "tsa.key", "-subj", "/CN=Expired TSA",
                                                      "-out", "tsa.csr"}));
        EXPECT_TRUE(TestSupport::OpenSsl(dir.Path(), {"ca", "-batch", "-config", "ca.cnf", "-cert", pki + "/root.pem",
                                                      "-keyfile", pki + "/root.key", "-in", "tsa.csr", "-out",
                                                      "tsa.pem", "-startdate", yearsAgo(2), "-enddate", yearsAgo(1),
                                                      "-extfile", "tsa.ext", "-notext"}));
    }
    // The process is started last, when its folder holds the finished certificate.
    return std::make_unique<PeerProcess>(
        std::vector<std::string>{"python3", QelTesting::TsaServerScript(), dir.Path()}, dir.Path());
}

// A token is taken only when its signature verifies and its TSA certificate
// vouches for it, as `openssl ts -verify` demands.
TEST_F(TimeStampTest, TokenWithoutAValidSignatureOrSignerIsRefused) {
    // The folders are declared before the processes and so are destroyed after them: no TSA loses
    // its files while it still runs.
    TempDir expiredDir, selfSignedDir, foreignDir, twinDir;
    const std::unique_ptr<PeerProcess> expired = TsaWithCertificate(expiredDir, "expired");
    const std::unique_ptr<PeerProcess> selfSigned = TsaWithCertificate(selfSignedDir, "self-signed");
    const std::unique_ptr<PeerProcess> foreign = TsaWithCertificate(foreignDir, "foreign");
    const std::unique_ptr<PeerProcess> twin = TsaWithCertificate(twinDir, "twin");
    // These servers are asked for the ordinary "tsa" answer, so the certificate is what differs
    // from the sound case.
    auto at = [](const PeerProcess& peer) {
        TTimeStampServer server;
        server.url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/tsa";
        server.accessType = 1;
        return server;
    };
    // The sound token at the end is the control: it shows that 708 in the other cases comes from
    // the token and not from the setup.
    const struct {
        const char* name;
        TTimeStampServer server;
        uint32_t expected;
    } cases[] = {
        {"signature altered", Server("signature"), 708},
        {"TSA certificate expired a year ago", at(*expired), 708},
        {"self-signed TSA certificate", at(*selfSigned), 708},
        {"TSA certificate of an untrusted authority", at(*foreign), 708},
        {"TSA certificate naming itself its issuer, signed by another key", at(*twin), 708},
        {"sound token", Server("tsa"), 0},
    };
    for (const auto& c : cases) {
        Bytes token;
        std::string argument;
        EXPECT_EQ(TTimeStampService::Obtain(Sha256("document"), kSha256, c.server, token, argument), c.expected)
            << c.name << ": " << argument;
        EXPECT_EQ(token.empty(), c.expected != 0) << c.name;
    }
}

// A token counts only when its signer is a certificate for time stamping
// alone that the token's signing-certificate attribute names, as `openssl ts
// -verify` holds: certificates of the trusted root for e-mail, with a
// non-critical or a second usage, or a twin the attribute names, are refused,
// and so is a token that names, after its signer, a certificate off the chain.
TEST_F(TimeStampTest, OnlyATimeStampingCertificateTheTokenNamesVouchesForIt) {
    const Bytes digest = Sha256("document");
    for (const QelTesting::TsaSignerCase& c : QelTesting::TsaSignerCases()) {
        // A signer whose certificate is not fit for time stamping gives 708, like a bad signature.
        // The remaining unsound verdicts give 716, for a signer or chain that does not agree with
        // the certificates named in the token.
        const uint32_t expected = c.verdict == QelTesting::TsaSignerVerdict::Sound                ? 0
                                  : c.verdict == QelTesting::TsaSignerVerdict::NotForTimeStamping ? 708
                                                                                                  : 716;
        Bytes token;
        std::string argument;
        EXPECT_EQ(TTimeStampService::Obtain(digest, kSha256, Server(c.path), token, argument), expected)
            << c.name << ": " << argument;
        EXPECT_EQ(token.empty(), expected != 0) << c.name;
        // Obtain gives out no token when it refuses one, so the answer is fetched again directly
        // and put to openssl. The two judgements must agree: 0 from openssl for a sound token, 1
        // for the others.
        const std::vector<unsigned char> served = QelTesting::FetchTimeStampToken(tsa_->Port(), c.path, digest);
        EXPECT_EQ(QelTesting::OpensslVerifyToken(served, digest), expected == 0 ? 0 : 1) << c.name;
    }
}

// Requests that cannot be encoded are refused before anything is sent: the
// address has no server, so a send would end in 751.
TEST_F(TimeStampTest, RequestsThatDoNotFitAreRefusedBeforeSending) {
    struct Case {
        const char* name;
        Bytes hash;
        std::string algorithm;
        std::string policy;
    };
    // The limits are 127 characters for an identifier and 128 bytes for a hash. "1." with 126
    // digits makes 128 characters, one too many, and the hash of 129 bytes is over by one as well.
    // The other cases fit in size but make no sense: a 20-byte hash cannot belong to SHA-256, and
    // "policy" is not a dotted number.
    const Case cases[] = {
        {"policy of 128 characters", Sha256("x"), kSha256, "1." + std::string(126, '1')},
        {"algorithm of 128 characters", Sha256("x"), "1." + std::string(126, '1'), ""},
        {"hash of 129 bytes", Bytes(129, 1), kSha256, ""},
        {"hash of the wrong length", Bytes(20, 1), kSha256, ""},
        {"unknown algorithm", Sha256("x"), "1.2.3.4", ""},
        {"policy that is no identifier", Sha256("x"), kSha256, "policy"},
        {"empty hash", Bytes(), kSha256, ""},
    };
    for (const Case& c : cases) {
        TTimeStampServer server;
        server.url = "http://127.0.0.1:1/";
        server.accessType = 1;
        server.policy = c.policy;
        Bytes token;
        std::string argument;
        // 701 and not 751 shows that the request failed before a connection was tried.
        EXPECT_EQ(TTimeStampService::Obtain(c.hash, c.algorithm, server, token, argument), 701u) << c.name;
        EXPECT_TRUE(token.empty()) << c.name;
    }
    // The longest that fit are taken.
    TTimeStampQuery query;
    // "1." with 125 digits makes 127 characters, the longest identifier that is taken.
    EXPECT_TRUE(query.SetPolicy("1." + std::string(125, '1')));
    // The setter accepts a full 128-byte hash under an identifier that names no known algorithm,
    // so being accepted here does not mean that the request can be encoded.
    EXPECT_TRUE(query.SetMessageImprint(Bytes(128, 1), "1." + std::string(125, '1')));
    EXPECT_EQ(query.Request().hashLength, 128u);
}

TEST_F(TimeStampTest, FailedExchangesNameTheAddressAndTheResult) {
    struct Case {
        const char* variant;
        std::string detail;
    };
    // The library's status differs by cause: -3 for an HTTP status that reports an error, -8 for a
    // body of the wrong type. The second line of each detail comes from the exchange itself.
    const Case cases[] = {
        {"503", ", status: -3\r\nHTTP status: 503"},
        {"text", ", status: -8\r\nWrong Content-Type in HTTP reply."},
    };
    for (const Case& c : cases) {
        const TTimeStampServer server = Server(c.variant);
        Bytes token;
        std::string argument;
        EXPECT_EQ(TTimeStampService::Obtain(Sha256("x"), kSha256, server, token, argument), 751u) << c.variant;
        // rfind with position 0 tests for a prefix, so the argument may go on after the detail.
        EXPECT_EQ(argument.rfind(server.url + c.detail, 0), 0u) << argument;
    }
    TTSAConnection connection;
    connection.SetURL("http://tsa.example/");
    // GetErrorText also reads the thread's last error, so it is set before each call. At 0 no
    // system error is added; at 5 a further line starts with the number in hex and decimal.
    qelwin::SetLastError(0);
    // Code 0 puts OK straight after the address, without a separator.
    EXPECT_EQ(connection.GetErrorText(0), "http://tsa.example/OK");
    EXPECT_EQ(connection.GetErrorText(-6), "http://tsa.example/, status: -6");
    qelwin::SetLastError(5);
    // Only the beginning is compared, which leaves any text after the number open.
    EXPECT_EQ(connection.GetErrorText(-6).rfind("http://tsa.example/, status: -6\r\n0x00000005 (5)", 0), 0u);
    // The last error belongs to the thread and would otherwise carry over into later tests.
    qelwin::SetLastError(0);
}

TEST(TimeStampReplyTest, StatusTable) {
    struct Case {
        int status;
        int failureBit;
        bool ok;
        std::string text;
    };
    // Statuses 0 and 1 both count as granted, and then the reply's "busy" is not reported. For a
    // refusal the text is built from the numbers, their names and the status text. A number
    // without a name, such as bit 26 or status 7, leaves an empty place but keeps the separators
    // around it.
    const Case cases[] = {
        {0, -1, true, ""},
        {1, -1, true, ""},
        {2, 26, false, "2:PKIS_rejection, 26: , busy"},
        {2, 15, false, "2:PKIS_rejection, 15: PKIFI_unacceptedPolicy, busy"},
        {3, 14, false, "3:PKIS_waiting, 14: PKIFI_timeNotAvailable, busy"},
        {5, 25, false, "5:PKIS_revocationNotification, 25: PKIFI_systemFailure, busy"},
        {7, 0, false, "7:, 0: PKIFI_badAlg, busy"},
    };
    for (const Case& c : cases) {
        // A new object for each row keeps the error of one reply from being taken for that of the
        // next.
        TTimeStamp stamp;
        EXPECT_EQ(stamp.CheckStatus(StatusReply(c.status, "busy", c.failureBit)), c.ok) << c.status;
        EXPECT_EQ(stamp.GetLastError(), c.ok ? 0 : -9) << c.status;
        EXPECT_EQ(stamp.GetLastErrorText(), c.text);
    }
}

TEST(TimeStampReplyTest, RepliesThatAreNoTimeStampResponse) {
    TTimeStamp stamp;
    Bytes page = {'<', 'h', 't', 'm', 'l', '>'};
    // Bytes that do not parse as a response give -12 with a text that starts with "respcode:".
    EXPECT_FALSE(stamp.Unpack(page, 0));
    EXPECT_EQ(stamp.GetLastError(), -12);
    EXPECT_EQ(stamp.GetLastErrorText().rfind("respcode:", 0), 0u) << stamp.GetLastErrorText();
    // CheckStatus fails on the same bytes but reports the body itself, so a page sent in place of
    // a reply can be read in the error.
    EXPECT_FALSE(stamp.CheckStatus(page));
    EXPECT_EQ(stamp.GetLastErrorText(), "<html>");
    Bytes token;
    EXPECT_FALSE(stamp.GetEncodedToken(page, token));
    EXPECT_EQ(stamp.GetLastError(), -12);

    // Bytes after the response are cut off; a response without a token has none to give.
    Bytes reply = StatusReply(0, "fine", -1);
    const size_t length = reply.size();
    // The built reply is 15 bytes long. Two more are added, and Unpack must shorten the caller's
    // buffer back to 15, the length that the outer header declares.
    reply.insert(reply.end(), {0xDE, 0xAD});
    EXPECT_TRUE(stamp.Unpack(reply, 0));
    EXPECT_EQ(reply.size(), length);
    EXPECT_FALSE(stamp.GetEncodedToken(reply, token));
    // The response itself is well formed and merely has no token, so the code is -10 and not the
    // -12 of unreadable bytes.
    EXPECT_EQ(stamp.GetLastError(), -10);

    TtiTstInfo info;
    // GetTSTInfo expects a bare token, so a whole response is refused with -7. The size field is
    // filled in even then.
    EXPECT_FALSE(stamp.GetTSTInfo(reply, info));
    EXPECT_EQ(stamp.GetLastError(), -7);
    EXPECT_EQ(info.size, sizeof(TtiTstInfo));
}

TEST(TimeStampTimeTest, GeneralizedTimeFractions) {
    struct Case {
        const char* text;
        uint64_t expected;
    };
    // Digits after the point are a decimal fraction: .12 is 120 milliseconds and not 12, and .5 is
    // 500. Zero stands for a text that is no time, such as 30 February or a lone year. The case
    // with a minus sign would slip through a parser that reads the fraction as a signed number.
    const Case cases[] = {
        {"20200101120000.12Z", FileTimeOf(2020, 1, 1, 12, 0, 0, 120)},
        {"20200101120000.5Z", FileTimeOf(2020, 1, 1, 12, 0, 0, 500)},
        {"20200101120000Z", FileTimeOf(2020, 1, 1, 12, 0, 0, 0)},
        {"20200101120000.123Z", FileTimeOf(2020, 1, 1, 12, 0, 0, 123)},
        {"20241231235959.999Z", FileTimeOf(2024, 12, 31, 23, 59, 59, 999)},
        {"20200230120000Z", 0},
        {"2020", 0},
        {"", 0},
        {"20200101120000.-5Z", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTimeStamp::ParseGeneralizedTime(c.text), c.expected) << c.text;
}

TEST(TimeStampLibraryTest, LibraryMissingAnEntryAnswersNotSupported) {
    // One library lacks a single entry point and the other file does not exist. Both must fail to
    // bind as a whole, since a partly bound library would fail later, in the middle of a call.
    for (const char* file : {QEL_TTI_WITHOUT_MD5_FINAL, "/nonexistent/libtti.so"}) {
        TtiLib library(file);
        EXPECT_FALSE(library.Bind()) << file;
        TtiRequest request{};
        uint32_t size = 0;
        int32_t code = 0;
        TtiStatusInfo status{};
        TtiTstInfo info{};
        const unsigned char byte = 0;
        // After a failed Bind the entries stay callable and answer -18 for not supported,
        // including the two calls here that pass a null output buffer.
        EXPECT_EQ(library.EncodeTSQ_Ex(&request, nullptr, &size, 0), -18) << file;
        EXPECT_EQ(library.UnpackTSR(&byte, &size, &code, 0), -18) << file;
        EXPECT_EQ(library.GetTSR_Status(&status, &byte, 1), -18) << file;
        EXPECT_EQ(library.GetTSR_EncodedToken(nullptr, &size, &byte, 1), -18) << file;
        EXPECT_EQ(library.GetTST_TSTInfoEx(&info, &byte, 1), -18) << file;
    }
    TtiLib complete;
    // Binding again after a success must succeed too, so callers need not remember whether it was
    // done.
    EXPECT_TRUE(complete.Bind());
    EXPECT_TRUE(complete.Bind());
}

} // namespace
