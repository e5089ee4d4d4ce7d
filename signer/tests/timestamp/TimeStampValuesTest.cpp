// The time-stamp values of a signer of the engine's PKCS#7 message under
// work, each against what openssl prints of the same token.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <sstream>

#include "platform/FileTime.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "testsupport/OpenSslCli.h"

namespace {

using TestSupport::TempDir;

std::string ReadAll(const TempDir& dir, const std::string& name) {
    const auto bytes = TestSupport::ReadFileBytes(dir / name);
    return std::string(bytes.begin(), bytes.end());
}

// "Name: value" lines of openssl's token text; the hex dump after
// "Message data:" joined as upper-case byte pairs.
std::map<std::string, std::string> Fields(const std::string& text, std::string& imprint) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    bool inData = false;
    while (std::getline(lines, line)) {
        // Matches only at position 0, so this is a starts-with check. The flag holds across the
        // indented rows because they skip the assignment further down; the first line without
        // indent ends the dump.
        if (inData && line.rfind("    ", 0) == 0) {
            // "    0000 - 5f 9a ...   text"
            std::istringstream words(line.substr(line.find('-') + 1, 49));
            // The 49 characters after the offset's dash are one blank plus sixteen bytes at three
            // characters each, which cuts off the text column before it could pass for hex. A dash
            // instead of a blank joins the eighth and ninth byte, as in "9a-5f", hence the
            // five-character case.
            std::string word;
            while (words >> word)
                if (word.size() == 2 && isxdigit(word[0]) && isxdigit(word[1]))
                    imprint += TUtil::ToUpper(word);
                else if (word.size() == 5 && word[2] == '-')
                    imprint += TUtil::ToUpper(word.substr(0, 2)) + TUtil::ToUpper(word.substr(3, 2));
            continue;
        }
        inData = line == "Message data:";
        const size_t colon = line.find(": ");
        // Splits at the first colon followed by a blank, so the colons inside "20:50:00" stay in
        // the value. A name that occurs twice keeps its last value.
        if (colon != std::string::npos)
            fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return fields;
}

// Blanks between groups of four digits: "0A1B2C3D4E" becomes "0A1B 2C3D 4E". A short last group
// stays short, and empty input stays empty.
std::string Grouped(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 4)
        out += (i == 0 ? "" : " ") + hex.substr(i, 4);
    return out;
}

// Lets two hex numbers compare equal when padded differently: "00A1" gives "A1". The last digit
// always stays, so "000" gives "0".
std::string NoLeadingZeros(std::string hex) {
    while (hex.size() > 1 && hex[0] == '0')
        hex.erase(0, 1);
    return hex;
}

TEST(SignerTimeStampValues, EqualWhatOpensslPrints) {
    TempDir dir;
    // Set before the engine objects below are constructed, so that a lookup through these
    // variables lands in the temporary directory and not in the user's own configuration.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("QEL_PROGRAMDATA", (dir / "programdata").c_str(), 1);
    for (const char* name : {"signer", "tsa"}) {
        std::vector<std::string> args = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                         std::string(name) + ".key", "-out", std::string(name) + ".pem", "-subj",
                                         std::string("/CN=Stamp ") + name, "-days", "30"};
        // openssl refuses to issue time stamps with a certificate that lacks this critical
        // extended key usage.
        if (std::string(name) == "tsa")
            args.insert(args.end(), {"-addext", "extendedKeyUsage=critical,timeStamping"});
        ASSERT_TRUE(TestSupport::OpenSsl(dir, args));
    }
    TestSupport::WriteText(dir / "content.txt", "Stamped content.");
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"cms", "-sign", "-binary", "-nodetach", "-in", "content.txt", "-signer",
                                           "signer.pem", "-inkey", "signer.key", "-md", "sha256", "-outform", "DER",
                                           "-out", "message.p7s"}));
    TestSupport::WriteText(dir / "ts.cnf",
                           "[tsa]\ndefault_tsa = own\n[own]\nserial = ./tsaserial\nsigner_cert = ./tsa.pem\n"
                           "signer_key = ./tsa.key\ndefault_policy = 1.3.6.1.4.1.58213.9.1\ndigests = sha256\n"
                           "ess_cert_id_alg = sha1\nsigner_digest = sha256\ntsa_name = yes\n");
    TestSupport::WriteText(dir / "tsaserial", "0A1B2C\n");
    // The query carries a nonce by default, which the nonce check below needs. The imprint is
    // taken over content.txt, so the expected hash is that of the file and not of the signature in
    // message.p7s.
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"ts", "-query", "-data", "content.txt", "-sha256", "-cert", "-out",
                                           "query.tsq"}));
    // Writes the bare token without the response around it; reading it back as text therefore
    // needs -token_in.
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"ts", "-reply", "-config", "ts.cnf", "-queryfile", "query.tsq",
                                           "-token_out", "-out", "token.der"}));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"ts", "-reply", "-in", "token.der", "-token_in", "-text", "-out",
                                           "token.txt"}));
    // The TSTInfo the token signs, and its digest.
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"cms", "-verify", "-noverify", "-inform", "DER", "-in", "token.der",
                                           "-out", "tstinfo.der"}));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"dgst", "-sha256", "-binary", "-out", "tstinfo.sha256", "tstinfo.der"}));

    TCryptoapi api;
    std::vector<uint8_t> stamped;
    ASSERT_EQ(api.AddTimeStampToken(0, TestSupport::ReadFileBytes(dir / "token.der"),
                                    TestSupport::ReadFileBytes(dir / "message.p7s"), stamped),
              0);
    TSigner engine;
    TResource::GetInstance()->SetLanguage(2);
    ASSERT_TRUE(engine.Pkcs7SetDer(stamped));
    std::map<int, std::string> values;
    // Fetches every kind before comparing any, so a failing call stops the test with its kind and
    // error number.
    for (int kind = 0; kind <= 17; ++kind) {
        std::u16string value;
        ASSERT_TRUE(engine.Pkcs7GetSignerTimeStampValue(0, kind, value)) << kind << " " << engine.GetLastErrorNumber();
        // Narrows unit by unit, which keeps only ASCII intact; the values compared below are
        // digits, hex, OIDs and ASCII names.
        values[kind] = std::string(value.begin(), value.end());
    }
    // A marker to show that failed calls leave the output alone: first a kind past the last one,
    // then a valid kind for a second signer the message does not have.
    std::u16string out = u"kept";
    EXPECT_FALSE(engine.Pkcs7GetSignerTimeStampValue(0, 18, out));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    EXPECT_FALSE(engine.Pkcs7GetSignerTimeStampValue(1, 8, out));
    EXPECT_EQ(engine.GetLastErrorNumber(), 1023u);
    EXPECT_EQ(out, u"kept");

    std::string imprint;
    const auto fields = Fields(ReadAll(dir, "token.txt"), imprint);
    EXPECT_EQ(values[0], "662317"); // 0x0A1B2D: the serial file is counted up first
    EXPECT_EQ("0x" + values[1], fields.at("Serial number"));
    // "Dec 19 20:50:00 2026 GMT"
    tm parts{};
    // Parsing ends with the year and ignores " GMT". strftime then formats the same fields without
    // zone conversion, so the example gives "20261219205000" in UTC.
    ASSERT_NE(strptime(fields.at("Time stamp").c_str(), "%b %d %H:%M:%S %Y", &parts), nullptr);
    char utc[16];
    strftime(utc, sizeof utc, "%Y%m%d%H%M%S", &parts);
    EXPECT_EQ(values[2], utc);
    EXPECT_FALSE(values[3].empty());
    EXPECT_FALSE(values[4].empty());
    EXPECT_EQ(values[5].size(), 14u);
    EXPECT_EQ(values[8], fields.at("Version"));
    EXPECT_EQ(values[9], fields.at("Policy OID"));
    ASSERT_EQ(fields.at("Nonce").rfind("0x", 0), 0u);
    EXPECT_EQ(NoLeadingZeros(values[10]), NoLeadingZeros(fields.at("Nonce").substr(2)));
    EXPECT_NE(values[11].find("CN=Stamp tsa"), std::string::npos) << values[11];
    EXPECT_EQ(values[12], fields.at("Hash Algorithm"));
    EXPECT_EQ(values[13], "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(values[14], Grouped(imprint));
    // The signer's digest, set by signer_digest in ts.cnf, is SHA-256 like the imprint's, so kinds
    // 13 and 16 expect the same OID.
    EXPECT_EQ(values[15], "sha256");
    EXPECT_EQ(values[16], "2.16.840.1.101.3.4.2.1");
    const auto digest = TestSupport::ReadFileBytes(dir / "tstinfo.sha256");
    EXPECT_EQ(values[17], TUtil::ToUpper(TUtil::BinToHex(digest.data(), digest.size(), 2, " ")));

    uint32_t version = 0;
    ASSERT_TRUE(engine.Pkcs7GetSignerTimeStampVersion(0, version));
    EXPECT_EQ(version, 1u);
    ASSERT_TRUE(engine.Pkcs7GetSignerTimeStampSN(0, out));
    EXPECT_EQ(out, u"0A1B2D");
    double date = 0;
    ASSERT_TRUE(engine.Pkcs7GetSignerTimeStampTimeLocal(0, date));
    double signingTime = 0;
    ASSERT_TRUE(engine.Pkcs7GetSignerSigningTime(0, signingTime));
    // The dates count in days, so the tolerance is one hour. Mixing UTC with a local time two
    // hours off would differ by about 0.083 and fail.
    EXPECT_NEAR(date, signingTime, 1.0 / 24); // both just now, in the same zone
}

} // namespace
