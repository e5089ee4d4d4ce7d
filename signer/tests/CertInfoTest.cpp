// The certificate record: clearing, decimal serials, key information and
// filling from certificates made by openssl.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "signer/TCertInfo.h"
#include "testsupport/OpenSslCli.h"

namespace {

std::string RunShell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        out += buffer;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// openssl's text output of `args`.
std::string OpenSslText(const TestSupport::TempDir& dir, const std::vector<std::string>& args) {
    std::remove((dir / "openssl.log").c_str());
    EXPECT_TRUE(TestSupport::OpenSsl(dir, args));
    auto bytes = TestSupport::ReadFileBytes(dir / "openssl.log");
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The record's serial is openssl's, in hexadecimal and in decimal.
void ExpectSerialAsOpensslGivesIt(const TestSupport::TempDir& dir, const std::string& name, const TCertInfo& info) {
    std::string serial = OpenSslText(dir, {"x509", "-in", name + ".pem", "-noout", "-serial"});
    ASSERT_EQ(serial.rfind("serial=", 0), 0u);
    // openssl leaves out the sign byte a serial with its top bit set has in
    // its encoding; CryptoAPI, and so the record, keeps it.
    const std::string hex = serial.substr(7);
    EXPECT_EQ(hex.empty() || hex[0] < '8' ? hex : "00" + hex, info.serialHex);
    EXPECT_EQ(info.GetSerialNumberDec(), RunShell("python3 -c \"print(int('" + serial.substr(7) + "', 16))\""));
}

TCertInfo MakeCertificate(const TestSupport::TempDir& dir, const std::string& name, const std::string& subject,
                          const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
                                     "-out", name + ".pem", "-subj", subject, "-days", "30"};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_TRUE(TestSupport::OpenSsl(dir, args));
    auto bytes = TestSupport::ReadFileBytes(dir / (name + ".pem"));
    TCertInfo info;
    EXPECT_TRUE(CertInfoFromPem(std::string(bytes.begin(), bytes.end()), info));
    return info;
}

} // namespace

TEST(SignerCertInfo, ClearedRecordAndSmallSerial) {
    TCertInfo info;
    info.serialHex = "0100";
    info.key.providerType = 24;
    info.requestStates.push_back({});
    EXPECT_EQ(info.GetSerialNumberDec(), "256");
    info.Clear();
    EXPECT_EQ(info.key.providerType, 1u);
    EXPECT_EQ(info.serialHex, "");
    EXPECT_EQ(info.GetSerialNumberDec(), "");
    EXPECT_TRUE(info.requestStates.empty());
    info.key.providerName = "Microsoft Base Smart Card Crypto Provider";
    EXPECT_FALSE(info.HasKeyProvInfo());
    info.key.containerName = "c1";
    EXPECT_TRUE(info.HasKeyProvInfo());
}

TEST(SignerCertInfo, FilledFromOpensslCertificate) {
    TestSupport::TempDir dir;
    TCertInfo info = MakeCertificate(dir, "a", "/CN=Jan Novak/serialNumber=QEL - 12345/O=Qel", {});
    EXPECT_EQ(info.subjectName, "Jan Novak");
    EXPECT_EQ(info.userId, "12345");
    EXPECT_EQ(info.version, 2u);
    EXPECT_EQ(info.publicKeyBits, 2048u);
    EXPECT_EQ(info.signatureAlgorithmOid, "1.2.840.113549.1.1.11");
    // openssl draws the serial at random: up to 20 bytes, fewer when the
    // leading ones come out zero.
    EXPECT_FALSE(info.serialHex.empty());
    EXPECT_LE(info.serialHex.size(), 40u);
    EXPECT_EQ(info.serialHex.size() % 2, 0u);
    ExpectSerialAsOpensslGivesIt(dir, "a", info);

    std::string fingerprint = OpenSslText(dir, {"x509", "-in", "a.pem", "-noout", "-fingerprint", "-sha1"});
    std::string hex = fingerprint.substr(fingerprint.find('=') + 1);
    std::string grouped;
    int pairs = 0;
    for (size_t i = 0; i < hex.size(); i += 3) {
        if (pairs != 0 && pairs % 2 == 0)
            grouped += ' ';
        grouped += hex.substr(i, 2);
        ++pairs;
    }
    EXPECT_EQ(info.thumbprintHex, grouped);

    TCertInfo again;
    ASSERT_TRUE(CertInfoFromDer(info.der, again));
    EXPECT_EQ(again.pem, info.pem);
    EXPECT_EQ(info.pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
}

TEST(SignerCertInfo, ShortSerialAndPemAfterWhiteSpace) {
    TestSupport::TempDir dir;
    TCertInfo info = MakeCertificate(dir, "s", "/CN=Short", {"-set_serial", "0x7F"});
    EXPECT_EQ(info.serialHex, "7F");
    EXPECT_EQ(info.GetSerialNumberDec(), "127");
    ExpectSerialAsOpensslGivesIt(dir, "s", info);

    // A PEM handed over with a line end or blanks before its armour.
    auto bytes = TestSupport::ReadFileBytes(dir / "s.pem");
    const std::string pem(bytes.begin(), bytes.end());
    for (const std::string lead : {"\n", "\r\n", "  \t"}) {
        TCertInfo again;
        EXPECT_TRUE(CertInfoFromPem(lead + pem, again)) << lead.size();
        EXPECT_EQ(again.der, info.der);
    }
}

TEST(SignerCertInfo, UserIdFromTheAlternativeName) {
    TestSupport::TempDir dir;
    TCertInfo info = MakeCertificate(dir, "b", "/CN=Eva/serialNumber=Qel - 999",
                                     {"-addext", "subjectAltName=otherName:1.3.6.1.4.1.58213.4.6;UTF8:12345"});
    EXPECT_EQ(info.userId, "12345"); // the alternative name wins over the subject
    ASSERT_EQ(info.altNames.size(), 1u);
    EXPECT_EQ(info.altNames[0].oid, "1.3.6.1.4.1.58213.4.6");
}

TEST(SignerCertInfo, UserIdRules) {
    struct Case {
        std::vector<TRDNAttr> alt;
        std::vector<TRDNAttr> subject;
        std::string expected;
    };
    const Case cases[] = {
        {{}, {{"2.5.4.5", "Qel - 12345"}}, "12345"},
        {{}, {{"2.5.4.5", "qel - 7"}}, "7"},
        {{}, {{"2.5.4.5", "QEL-1"}, {"2.5.4.5", "QEL - 2"}}, "2"},
        {{}, {{"2.5.4.3", "Qel - 3"}}, ""},
        {{{"1.3.6.1.4.1.58213.4.6", ""}, {"1.3.6.1.4.1.58213.4.6", "9"}}, {}, "9"},
        {{}, {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserIdOf(c.alt, c.subject), c.expected);
    TCertInfo info;
    EXPECT_FALSE(CertInfoFromDer({0x30, 0x00}, info));
    EXPECT_FALSE(CertInfoFromPem("no certificate", info));
}
