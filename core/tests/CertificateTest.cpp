// Certificates made by the openssl command line, parsed by Certificate.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>

#include "testsupport/OpenSslCli.h"
#include "common/CoreResult.h"
#include "core/Certificate.h"
#include "core/EccPublicKey.h"
#include "core/RsaPublicKey.h"

using namespace Tarnel::Core;
using TestSupport::Bytes;
using TestSupport::OpenSsl;
using TestSupport::TempDir;

namespace {

// A self-signed CA certificate for key dir/<key>.pem, as DER bytes.
Bytes SelfSigned(const TempDir& dir, const std::string& key, const std::string& cn, const std::string& days,
                 std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"req", "-x509", "-new", "-utf8", "-key", key + ".pem", "-subj", "/CN=" + cn,
                                     "-days", days, "-outform", "DER", "-out", key + ".der"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!OpenSsl(dir, args))
        return {};
    return TestSupport::ReadFileBytes(dir / (key + ".der"));
}

// A certificate whose notAfter is given as text, through `openssl ca`.
Bytes WithEndDate(const TempDir& dir, const std::string& key, const std::string& endDate)
{
    TestSupport::WriteText(dir / "ca.cnf",
                        "[ ca ]\ndefault_ca = CA_default\n[ CA_default ]\ndatabase = index.txt\nnew_certs_dir = .\n"
                        "serial = serial\ndefault_md = sha256\npolicy = policy_any\nemail_in_dn = no\n"
                        "unique_subject = no\n[ policy_any ]\ncommonName = supplied\n");
    TestSupport::WriteText(dir / "index.txt", "");
    TestSupport::WriteText(dir / "serial", "01\n");
    if (!OpenSsl(dir, {"req", "-new", "-key", key + ".pem", "-subj", "/CN=Expiry", "-out", "req.pem"})
        || !OpenSsl(dir, {"ca", "-batch", "-config", "ca.cnf", "-selfsign", "-keyfile", key + ".pem", "-in", "req.pem",
                          "-startdate", "20250101000000Z", "-enddate", endDate, "-notext", "-out", "dated.pem"})
        || !OpenSsl(dir, {"x509", "-in", "dated.pem", "-outform", "DER", "-out", "dated.der"}))
        return {};
    return TestSupport::ReadFileBytes(dir / "dated.der");
}

// The expected id, computed apart from the code under test: seconds since
// 1970 (timegm) moved to 1601 and counted in 100 ns.
std::string FileTimeId(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    const uint64_t ticks = (static_cast<uint64_t>(timegm(&parts)) + 11644473600ull) * 10000000ull;
    char id[32];
    std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(ticks));
    return id;
}

// The public key of dir/<key>.pem as OpenSSL sees it.
EVP_PKEY* LoadPublic(const TempDir& dir, const std::string& key)
{
    FILE* file = std::fopen((dir / (key + ".pem")).c_str(), "r");
    EVP_PKEY* pkey = file != nullptr ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
    if (file != nullptr)
        std::fclose(file);
    return pkey;
}

Bytes BnParam(EVP_PKEY* key, const char* name, int width = 0)
{
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    Bytes bytes(width != 0 ? static_cast<size_t>(width) : static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2binpad(bn, bytes.data(), static_cast<int>(bytes.size()));
    BN_free(bn);
    return bytes;
}

} // namespace

TEST(Certificate, ParsesRsaCertificates)
{
    TempDir dir;
    for (const std::string kind : {"rsa2048", "rsa4096"}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(TestSupport::GenerateKey(dir, kind, kind));
        const Bytes der = SelfSigned(dir, kind, "Test " + kind, "30");
        ASSERT_FALSE(der.empty());

        Certificate certificate;
        ASSERT_EQ(certificate.Parse(der.data(), static_cast<uint32_t>(der.size())), OK);
        EXPECT_EQ(certificate.GetSubjectCN(), "Test " + kind);
        EXPECT_EQ(Bytes(certificate.GetDer(), certificate.GetDer() + certificate.GetDerLength()), der);
        EXPECT_TRUE(certificate.GetAttributeFlag(2));
        EXPECT_FALSE(certificate.GetAttributeFlag(0));
        EXPECT_EQ(certificate.GetExpiryId().size(), 16u);

        auto* key = dynamic_cast<RsaPublicKey*>(certificate.GetPublicKey());
        ASSERT_NE(key, nullptr);
        EVP_PKEY* reference = LoadPublic(dir, kind);
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(Bytes(key->GetModulus(), key->GetModulus() + key->GetModulusLength()),
                  BnParam(reference, OSSL_PKEY_PARAM_RSA_N));
        EXPECT_EQ(Bytes(key->GetExponent(), key->GetExponent() + key->GetExponentLength()), (Bytes{0x01, 0x00, 0x01}));
        EXPECT_EQ(key->GetModulusLength(), kind == "rsa2048" ? 256u : 512u);
        EVP_PKEY_free(reference);
    }
}

TEST(Certificate, ParsesEccCertificatesWithFullCoordinates)
{
    TempDir dir;
    const struct {
        const char* curve;
        int nid;
        uint32_t coordinate;
    } cases[] = {{"P-384", NID_secp384r1, 48}, {"P-521", NID_secp521r1, 66}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curve);
        ASSERT_TRUE(TestSupport::GenerateKey(dir, c.curve, c.curve));
        const Bytes der = SelfSigned(dir, c.curve, std::string("Test ") + c.curve, "30");
        Certificate certificate;
        ASSERT_EQ(certificate.Parse(der.data(), static_cast<uint32_t>(der.size())), OK);
        auto* key = dynamic_cast<EccPublicKey*>(certificate.GetPublicKey());
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetCurveNid(), c.nid);
        ASSERT_EQ(key->GetPointLength(), 2 * c.coordinate);
        EVP_PKEY* reference = LoadPublic(dir, c.curve);
        Bytes point = BnParam(reference, OSSL_PKEY_PARAM_EC_PUB_X, static_cast<int>(c.coordinate));
        const Bytes y = BnParam(reference, OSSL_PKEY_PARAM_EC_PUB_Y, static_cast<int>(c.coordinate));
        point.insert(point.end(), y.begin(), y.end());
        EXPECT_EQ(Bytes(key->GetPoint(), key->GetPoint() + key->GetPointLength()), point);
        EVP_PKEY_free(reference);
        uint8_t code = 0;
        EXPECT_EQ(key->GetCardCurveCode(&code), c.nid == NID_secp384r1);
        if (c.nid == NID_secp384r1) {
            EXPECT_EQ(code, 1);
        }
    }
}

TEST(Certificate, ExpiryIdFromUtcAndGeneralizedTime)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "P-384", "key"));
    const struct {
        const char* endDate;
        std::string expected;
    } cases[] = {
        {"491231235959Z", FileTimeId(2049, 12, 31, 23, 59, 59)},
        // Two-digit years always count from 2000 here.
        {"500101000000Z", FileTimeId(2050, 1, 1, 0, 0, 0)},
        {"20600229123456Z", FileTimeId(2060, 2, 29, 12, 34, 56)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endDate);
        const Bytes der = WithEndDate(dir, "key", c.endDate);
        ASSERT_FALSE(der.empty());
        Certificate certificate;
        ASSERT_EQ(certificate.Parse(der.data(), static_cast<uint32_t>(der.size())), OK);
        EXPECT_EQ(certificate.GetExpiryId(), c.expected);
    }
}

TEST(Certificate, RejectsDamagedDer)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "P-384", "key"));
    Bytes der = SelfSigned(dir, "key", "Damaged", "30");
    ASSERT_FALSE(der.empty());
    Certificate certificate;

    Bytes trailing = der;
    trailing.push_back(0x00);
    EXPECT_EQ(certificate.Parse(trailing.data(), static_cast<uint32_t>(trailing.size())), ERR_PARSE_CERTIFICATE);
    EXPECT_EQ(certificate.GetPublicKey(), nullptr);

    const Bytes truncated(der.begin(), der.end() - 10);
    EXPECT_EQ(certificate.Parse(truncated.data(), static_cast<uint32_t>(truncated.size())), ERR_NO_MEMORY);
    EXPECT_EQ(certificate.GetX509(), nullptr);

    EXPECT_EQ(certificate.Parse(nullptr, 10), ERR_INVALID_PARAMETER);
    EXPECT_EQ(certificate.Parse(der.data(), 0), ERR_INVALID_PARAMETER);

    // A good parse after the failures replaces everything.
    EXPECT_EQ(certificate.Parse(der.data(), static_cast<uint32_t>(der.size())), OK);
    EXPECT_EQ(certificate.GetSubjectCN(), "Damaged");
}

TEST(Certificate, CommonNameLimitsAndCardRecord)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "P-384", "key"));
    // 64 characters of 4 UTF-8 bytes: within the name's character limit,
    // 256 bytes as UTF-8.
    std::string longName;
    for (int i = 0; i < 64; ++i)
        longName += "\xF0\x9F\x98\x80";
    Bytes der = SelfSigned(dir, "key", longName, "30");
    ASSERT_FALSE(der.empty());
    Certificate certificate;
    EXPECT_EQ(certificate.Parse(der.data(), static_cast<uint32_t>(der.size())), ERR_BUFFER_TOO_SMALL);

    der = SelfSigned(dir, "key", "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88", "30");
    EXPECT_EQ(certificate.LoadFromCardRecord(0x1234, der.data(), static_cast<uint32_t>(der.size())), OK);
    EXPECT_EQ(certificate.GetSubjectCN(), "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88");
    EXPECT_EQ(certificate.GetCardObjectId(), 0x1234u);
    EXPECT_TRUE(certificate.GetAttributeFlag(0));
    EXPECT_TRUE(certificate.GetAttributeFlag(2));
    EXPECT_EQ(certificate.LoadFromCardRecord(1, nullptr, 10), ERR_INVALID_PARAMETER);

    // No commonName at all.
    ASSERT_TRUE(OpenSsl(dir, {"req", "-x509", "-new", "-key", "key.pem", "-subj", "/O=No Name", "-days", "3", "-outform",
                              "DER", "-out", "noname.der"}));
    const Bytes noName = TestSupport::ReadFileBytes(dir / "noname.der");
    EXPECT_EQ(certificate.Parse(noName.data(), static_cast<uint32_t>(noName.size())), ERR_PARSE_CERTIFICATE);
}

TEST(Certificate, AnswersCaQcSscdAndIssuer)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "P-384", "ca"));
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "P-384", "leaf"));
    const Bytes caDer = SelfSigned(dir, "ca", "Test CA", "30");
    ASSERT_TRUE(OpenSsl(dir, {"x509", "-inform", "DER", "-in", "ca.der", "-out", "cacert.pem"}));
    ASSERT_TRUE(OpenSsl(dir, {"req", "-new", "-key", "leaf.pem", "-subj", "/CN=Leaf", "-out", "leaf.csr"}));
    TestSupport::WriteText(dir / "leaf.ext",
                        "basicConstraints=CA:FALSE\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                        "1.3.6.1.5.5.7.1.3=DER:30143008060604008E4601013008060604008E460104\n");
    TestSupport::WriteText(dir / "bare.ext", "authorityKeyIdentifier=none\nsubjectKeyIdentifier=none\n"
                                          "1.3.6.1.5.5.7.1.3=DER:300A3008060604008E460101\n");
    for (const char* name : {"leaf", "bare"})
        ASSERT_TRUE(OpenSsl(dir, {"x509", "-req", "-in", "leaf.csr", "-CA", "cacert.pem", "-CAkey", "ca.pem", "-days", "3",
                                  "-extfile", std::string(name) + ".ext", "-outform", "DER", "-out",
                                  std::string(name) + ".der"}));
    const Bytes leafDer = TestSupport::ReadFileBytes(dir / "leaf.der");
    const Bytes bareDer = TestSupport::ReadFileBytes(dir / "bare.der");

    Certificate ca, leaf, bare;
    ASSERT_EQ(ca.Parse(caDer.data(), static_cast<uint32_t>(caDer.size())), OK);
    ASSERT_EQ(leaf.Parse(leafDer.data(), static_cast<uint32_t>(leafDer.size())), OK);
    ASSERT_EQ(bare.Parse(bareDer.data(), static_cast<uint32_t>(bareDer.size())), OK);

    EXPECT_TRUE(ca.IsCA());
    EXPECT_FALSE(leaf.IsCA());
    EXPECT_FALSE(bare.IsCA());

    EXPECT_TRUE(leaf.HasQcSscdStatement());
    EXPECT_FALSE(bare.HasQcSscdStatement()); // QcCompliance only
    EXPECT_FALSE(ca.HasQcSscdStatement());

    EXPECT_TRUE(leaf.IsIssuedBy(ca));
    EXPECT_FALSE(ca.IsIssuedBy(leaf));
    // Names match, but there is no authority key identifier.
    EXPECT_FALSE(bare.IsIssuedBy(ca));
}
