// A PKCS#7 message under work against openssl cms: two SHA-256 signers,
// their signing times and certificates, removal of a signer.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "platform/FileTime.h"
#include "signer/TLog.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/cryptoapi/TPkcs7.h"
#include "testsupport/OpenSslCli.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The old log is deleted first, so the returned text can only come from this command. A failing
// command is a non-fatal failure here, and the caller still gets whatever the log holds.
std::string OpenSslOutput(const TestSupport::TempDir& dir, const std::vector<std::string>& args) {
    std::remove((dir / "openssl.log").c_str());
    EXPECT_TRUE(TestSupport::OpenSsl(dir, args));
    const Bytes bytes = TestSupport::ReadFileBytes(dir / "openssl.log");
    return std::string(bytes.begin(), bytes.end());
}

// The UTCTIME values openssl prints, as FILETIMEs.
std::vector<uint64_t> PrintedTimes(const std::string& printed) {
    std::vector<uint64_t> times;
    // The " +" after the month accepts the extra space openssl prints before a one-digit day, and
    // the eight characters after the day are hh:mm:ss. Only the part between "UTCTIME:" and " GMT"
    // is captured.
    const std::regex pattern("UTCTIME:([A-Z][a-z]{2} +[0-9]+ [0-9:]{8} [0-9]{4}) GMT");
    for (std::sregex_iterator it(printed.begin(), printed.end(), pattern), end; it != end; ++it) {
        // Zeroed because strptime sets only the fields named in its format.
        tm parts{};
        strptime((*it)[1].str().c_str(), "%b %d %H:%M:%S %Y", &parts);
        // timegm reads the parts as UTC, so the result does not depend on the machine's time zone
        // as it would with mktime. The seconds are scaled to FILETIME units before the epoch
        // offset is added, since that offset is itself in those units.
        times.push_back(static_cast<uint64_t>(static_cast<int64_t>(timegm(&parts)) * qelwin::kFileTimeUnitsPerSecond +
                                              qelwin::kFileTimeOfUnixEpoch));
    }
    return times;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after a hit, so overlapping hits count too: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Each test gets its own folder with two fresh self-signed signers, s1 and s2, and the text they
// sign. The file names are fixed, so a second Sign in one test overwrites msg.der.
class SignerPkcs7 : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can rely on both keys and
    // certificates being there.
    void SetUp() override {
        for (const char* name : {"s1", "s2"})
            ASSERT_TRUE(TestSupport::OpenSsl(m_dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                     std::string(name) + ".key", "-out", std::string(name) + ".pem",
                                                     "-subj", std::string("/CN=Signer ") + name, "-days", "30"}));
        // The tests compare message content with this text byte for byte, so a change here must be
        // made in them too.
        TestSupport::WriteText(m_dir / "data.txt", "Obsah k podpisu");
    }
    // Signs data.txt with s1 and s2 in one openssl call and returns the DER bytes. The tests
    // expect s1 as signer 0 and s2 as signer 1.
    Bytes Sign(bool detached) {
        std::vector<std::string> args = {"cms", "-sign", "-outform", "DER", "-md", "sha256", "-in", "data.txt",
                                         "-signer", "s1.pem", "-inkey", "s1.key", "-signer", "s2.pem", "-inkey",
                                         "s2.key", "-out", "msg.der"};
        // openssl leaves the content out of a signed message unless told otherwise. Position 2
        // lies just after "-sign", so the option does not split another option from its value.
        if (!detached)
            args.insert(args.begin() + 2, "-nodetach");
        EXPECT_TRUE(TestSupport::OpenSsl(m_dir, args));
        return TestSupport::ReadFileBytes(m_dir / "msg.der");
    }

    TestSupport::TempDir m_dir;
    TCryptoapi m_api;
};

} // namespace

TEST_F(SignerPkcs7, TwoSignersTimesAndRemoval) {
    const Bytes message = Sign(false);
    TPkcs7 pkcs7;
    // Logging is switched on and the log trimmed just before Open, and the records are read before
    // the level drops again, so the exact count below covers that one call.
    TLog::GetInstance()->SetLevel(4);
    TLog::GetInstance()->Trim(0, 0);
    // Without a provider the default one lacks SHA-256: a second attempt.
    ASSERT_EQ(pkcs7.Open(message, 0, false, nullptr), 0);
    std::vector<std::string> records;
    TLog::GetInstance()->GetRecords(4, records);
    TLog::GetInstance()->SetLevel(0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("TPkcs7::Open(): using provider 'Microsoft Enhanced RSA and AES Cryptographic Provider'"),
              std::string::npos);
    TCryptProvider own;
    EXPECT_TRUE(pkcs7.GetOwnProvider(own));
    // The same message is decoded a second time through TCryptoapi, so both routes must yield the
    // signed text.
    Bytes viaLayer;
    ASSERT_EQ(m_api.GetMessageContent(message, viaLayer), 0);
    EXPECT_EQ(std::string(viaLayer.begin(), viaLayer.end()), "Obsah k podpisu");

    uint32_t count = 0;
    ASSERT_EQ(pkcs7.GetSignerCount(count), 0);
    EXPECT_EQ(count, 2u);
    Bytes content;
    ASSERT_EQ(pkcs7.GetContent(content), 0);
    EXPECT_EQ(std::string(content.begin(), content.end()), "Obsah k podpisu");
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // check.
    bool detached = true;
    ASSERT_EQ(pkcs7.IsDetached(detached), 0);
    EXPECT_FALSE(detached);

    TestSupport::WriteFile(m_dir / "msg.der", message);
    const std::vector<uint64_t> printed =
        PrintedTimes(OpenSslOutput(m_dir, {"cms", "-cmsout", "-print", "-inform", "DER", "-in", "msg.der"}));
    // One time per signer is expected. The check is fatal because the loop below indexes printed
    // by signer.
    ASSERT_EQ(printed.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        uint64_t signingTime = 0;
        ASSERT_EQ(pkcs7.GetSigningTime(i, signingTime), 0);
        EXPECT_EQ(signingTime, printed[i]) << i;
        std::string oid;
        ASSERT_EQ(pkcs7.GetSignerHashAlgorithmOid(i, oid), 0);
        // This is the object identifier of SHA-256, matching the "-md sha256" given in Sign.
        EXPECT_EQ(oid, "2.16.840.1.101.3.4.2.1");
    }
    std::vector<TCertInfo> signers;
    ASSERT_EQ(pkcs7.GetSignerRecords(m_api, signers, nullptr, 0, 5), 0);
    ASSERT_EQ(signers.size(), 2u);
    EXPECT_EQ(signers[0].subjectName, "Signer s1");
    EXPECT_EQ(signers[1].subjectName, "Signer s2");
    // The buffer starts non-empty to show that a failing call clears it. These signers carry no
    // time stamp, which is reported as 505.
    Bytes token = {1};
    EXPECT_EQ(pkcs7.GetTimeStampToken(0, token), 505);
    EXPECT_TRUE(token.empty());
    Bytes signature;
    // Signers are numbered from 0, so with two of them index 2 is the first one out of range.
    EXPECT_EQ(pkcs7.GetSignatureValue(2, signature), 1023);
    Bytes second;
    // The signature bytes identify s2 independently of its index, which changes once signer 0 is
    // removed. They are compared again after the message has been re-encoded.
    ASSERT_EQ(pkcs7.GetSignatureValue(1, second), 0);
    uint32_t index = 9;
    ASSERT_EQ(pkcs7.FindSignerBySignature(second, index), 0);
    EXPECT_EQ(index, 1u);

    // Without signer 0 openssl sees one SignerInfo, which still verifies.
    ASSERT_EQ(pkcs7.RemoveSigner(0), 0);
    // The former signer 1 has moved to index 0, so index 1 no longer exists. Removal reports this
    // as 507, not as the 1023 that GetSignatureValue returns for an index out of range.
    EXPECT_EQ(pkcs7.RemoveSigner(1), 507);
    Bytes encoded;
    ASSERT_EQ(pkcs7.GetEncoded(encoded), 0);
    TestSupport::WriteFile(m_dir / "one.der", encoded);
    const std::string one = OpenSslOutput(m_dir, {"cms", "-cmsout", "-print", "-inform", "DER", "-in", "one.der"});
    EXPECT_EQ(Count(one, "signatureAlgorithm:"), 1u);
    // "-noverify" skips only the check of the signer's certificate, which is self-signed and has
    // no trusted issuer here. The signature itself is still verified over the content.
    EXPECT_EQ(TestSupport::RunOpenSsl(m_dir.Path(), {"cms", "-verify", "-noverify", "-inform", "DER", "-in", "one.der",
                                                     "-out", "verified.txt"}),
              0);
    // A second object reads the encoded bytes, so the removal is checked in the output and not
    // just in the state of the first object.
    TPkcs7 again;
    ASSERT_EQ(again.Open(encoded, 0, false, nullptr), 0);
    ASSERT_EQ(again.GetSignerCount(count), 0);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(again.GetSignatureValue(0, signature), 0);
    EXPECT_EQ(signature, second);
}

TEST_F(SignerPkcs7, DetachedAndBrokenMessages) {
    const Bytes message = Sign(true);
    TPkcs7 pkcs7;
    // A detached message opened without its content is refused with 30. The same object can be
    // opened again right away, without a Close in between.
    EXPECT_EQ(pkcs7.Open(message, 0, true, nullptr), 30);
    const std::string text = "Obsah k podpisu";
    const Bytes content(text.begin(), text.end());
    ASSERT_EQ(pkcs7.Open(message, 0, true, &content), 0);
    bool detached = false;
    ASSERT_EQ(pkcs7.IsDetached(detached), 0);
    EXPECT_TRUE(detached);

    // Without certificates in the message or the stores: the issuer's name and the serial.
    ASSERT_TRUE(TestSupport::OpenSsl(m_dir, {"cms", "-sign", "-nodetach", "-nocerts", "-outform", "DER", "-in",
                                             "data.txt", "-signer", "s1.pem", "-inkey", "s1.key", "-out", "bare.der"}));
    ASSERT_EQ(pkcs7.Open(TestSupport::ReadFileBytes(m_dir / "bare.der"), 0, false, nullptr), 0);
    TCertInfo signer;
    ASSERT_EQ(pkcs7.GetSignerRecord(m_api, 0, signer, nullptr), 0);
    // With no certificate found, the record has no DER bytes and is filled from what the signer
    // entry names. The issuer equals the signer's own name because s1 is self-signed.
    EXPECT_TRUE(signer.der.empty());
    EXPECT_EQ(signer.issuerDn, "CN=Signer s1");
    // openssl shows the number; the record holds its DER content, with the
    // leading zero byte of a serial whose first bit is set.
    std::string serial = OpenSslOutput(m_dir, {"x509", "-in", "s1.pem", "-noout", "-serial"});
    ASSERT_EQ(serial.rfind("serial=", 0), 0u) << serial;
    // "serial=" is 7 characters long, and the length stops before the line break: "serial=9F01"
    // gives "9F01".
    serial = serial.substr(7, serial.find('\n') - 7);
    // A first hex digit of 8 or more means the top bit is set, so "9F01" is expected as "009F01"
    // while "7A01" stays as it is. Comparing characters works because the letters A to F sort
    // after the digits.
    EXPECT_EQ(serial.empty() || serial[0] < '8' ? serial : "00" + serial, signer.serialHex);
    EXPECT_EQ(pkcs7.GetSignerRecord(m_api, 1, signer, nullptr), 1023);

    const int broken = pkcs7.Open({0x30, 0x03, 0x02, 0x01, 0x01}, 0, false, nullptr);
    // Either code is accepted for bytes that are no message; any other value is printed.
    EXPECT_TRUE(broken == 32 || broken == 503) << broken;
    EXPECT_TRUE(pkcs7.IsOpen()); // the handle stays until the next Open or Close
    pkcs7.Close();
    uint32_t count = 0;
    // After Close, calls that need a message return 504 instead of answering from the previous
    // one.
    EXPECT_EQ(pkcs7.GetSignerCount(count), 504);
    Bytes encoded;
    EXPECT_EQ(pkcs7.GetEncoded(encoded), 504);
}
