// The certificate parser against what `openssl x509` reads from the same
// certificates, made at test time.
#include "testsupport/SoftHsm.h"

#include "certmgr/QelPKIParser.h"
#include "common/QelX509Ext.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

using namespace QelPKIParser;

namespace {

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class QelPKIParserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QEL_OpenSSL_Crypto_Startup();
        ASSERT_EQ(QEL_X509Ext_AddAll(), 0);
        char pattern[] = "/tmp/certmgr-parserXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    static void TearDownTestSuite() { SoftHsm::Run("rm -rf '" + dir_ + "'"); }

    // A self-signed certificate with these extension lines (and sections
    // after them); its DER file is <name>.der.
    static qelstd::QelArray<unsigned char> Make(const std::string& name, const std::string& extensions)
    {
        const std::string base = dir_ + "/" + name;
        std::ofstream(base + ".cnf") << "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = ext\n"
                                        "[dn]\nCN = Holder " << name << "\nO = Qel Test\n[ext]\n"
                                     << extensions << "\n";
        std::string out = SoftHsm::Run("openssl req -x509 -newkey rsa:1024 -nodes -keyout '" + base +
                                       ".key' -config '" + base + ".cnf' -outform DER -out '" + base + ".der' 2>&1");
        return ReadDer(base + ".der");
    }

    static qelstd::QelArray<unsigned char> ReadDer(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << path;
        return qelstd::QelArray<unsigned char>(bytes.begin(), bytes.end());
    }

    // One field as `openssl x509` prints it (the text after '=').
    static std::string OpenSsl(const std::string& name, const std::string& option)
    {
        std::string line = Trimmed(SoftHsm::Run("openssl x509 -inform DER -in '" + dir_ + "/" + name +
                                                ".der' -noout -nameopt utf8,sep_comma_plus " + option));
        return line.substr(line.find('=') + 1);
    }

    static int64_t Seconds(const std::string& opensslDate)
    {
        return std::stoll(SoftHsm::Run("date -u -d '" + opensslDate + "' +%s"));
    }

    static std::string dir_;
};

std::string QelPKIParserTest::dir_;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Hex(const qelstd::QelArray<unsigned char>& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            text += ':';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

} // namespace

TEST_F(QelPKIParserTest, NamesSerialValidityAndKeyMatchOpenSsl)
{
    auto der = Make("plain", "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n"
                             "basicConstraints = critical, CA:TRUE");
    Certificate certificate(der);
    const CertInfo& info = certificate.GetInfo();
    EXPECT_EQ(info.Subject, Wide(OpenSsl("plain", "-subject")));
    EXPECT_EQ(info.Issuer, Wide(OpenSsl("plain", "-issuer")));
    EXPECT_EQ(info.Subject, L"CN=Holder plain,O=Qel Test");
    EXPECT_EQ(info.SubjectDer, info.IssuerDer);
    EXPECT_EQ(info.SerialNumber, OpenSsl("plain", "-serial"));
    EXPECT_EQ(info.NotBefore, Seconds(OpenSsl("plain", "-startdate")));
    EXPECT_EQ(info.NotAfter, Seconds(OpenSsl("plain", "-enddate")));
    EXPECT_EQ(info.NotBeforeFileTime, info.NotBefore * 10000000 + 116444736000000000LL);
    EXPECT_EQ(info.Version, 2);
    std::string subjectKey = Trimmed(OpenSsl("plain", "-ext subjectKeyIdentifier"));
    EXPECT_EQ(Hex(info.SubjectKeyId), subjectKey.substr(subjectKey.find_last_of(' ') + 1));
    EXPECT_EQ(info.AuthorityKeyId, info.SubjectKeyId);
    EXPECT_TRUE(info.IsCA);
    EXPECT_EQ(info.PublicKeyAlgorithm, NID_rsaEncryption);
    EXPECT_EQ(info.PublicKeyBits, 1024);
    EXPECT_EQ(info.Der, der);
    EXPECT_FALSE(info.HasQcStatements);
    EXPECT_TRUE(info.BrelId.empty());

    Certificate copy(certificate);
    EXPECT_EQ(copy.GetInfo().Subject, info.Subject);
    EXPECT_EQ(copy.GetInfo().Der, der);
}

TEST_F(QelPKIParserTest, KeyUsageBitsAndExtendedUsageOrder)
{
    const std::string kLongOid = "1.3.6.1.4.1.11801.2.9.1234567.1234567.1234567.1234567.1234567.1234567.1234567.1234567.1";
    const struct {
        const char* name;
        std::string extensions;
        uint16_t keyUsage;
        std::vector<std::string> extendedUsage;
    } cases[] = {
        {"ku86", "keyUsage = digitalSignature, keyCertSign, cRLSign", 0x0086, {}},
        {"ku8080", "keyUsage = digitalSignature, decipherOnly", 0x8080, {}},
        {"eku", "extendedKeyUsage = serverAuth, clientAuth", 0, {"1.3.6.1.5.5.7.3.2", "1.3.6.1.5.5.7.3.1"}},
        // Longer than 79 characters: whole, not cut to another usage's text.
        {"ekulong", "extendedKeyUsage = clientAuth, " + kLongOid, 0, {kLongOid, "1.3.6.1.5.5.7.3.2"}},
    };
    for (const auto& c : cases) {
        Certificate certificate(Make(c.name, c.extensions));
        EXPECT_EQ(certificate.GetInfo().KeyUsage, c.keyUsage) << c.name;
        std::vector<std::string> oids;
        for (const RDNAttr& attribute : certificate.GetInfo().ExtendedKeyUsage)
            oids.push_back(attribute.Oid);
        EXPECT_EQ(oids, c.extendedUsage) << c.name;
    }
}

TEST_F(QelPKIParserTest, TheAuthoritysOwnExtensions)
{
    auto der = Make("own", "subjectAltName = IP:2001:db8::1, otherName:1.3.6.1.4.1.11801.2.1;UTF8:IK-42, "
                           "otherName:1.3.6.1.4.1.11801.2.1;UTF8:IK-43\n"
                           "1.3.6.1.4.1.58213.4.3 = ASN1:VISIBLESTRING:DUORA-1\n"
                           "1.3.6.1.4.1.58213.4.7 = ASN1:SEQUENCE:interconn\n"
                           "1.3.6.1.5.5.7.1.3 = ASN1:SEQUENCE:qcs\n"
                           "[interconn]\nid = UTF8String:PAIR-1\ncount = INTEGER:2\nmaster = BOOLEAN:TRUE\n"
                           "product = UTF8String:Tarnel\n"
                           "[qcs]\ns1 = SEQUENCE:compliance\n[compliance]\nid = OID:0.4.0.1862.1.1");
    Certificate certificate(der);
    const CertInfo& info = certificate.GetInfo();
    EXPECT_EQ(info.BrelId, "IK-42");
    EXPECT_EQ(certificate.GetDuoraId(), "DUORA-1");
    EXPECT_EQ(certificate.GetCertInterconnection(), "PAIR-1");
    EXPECT_TRUE(info.HasQcStatements);
    EXPECT_FALSE(info.IsCA);

    X509* x509 = nullptr;
    ASSERT_EQ(QEL_X509Cer_DER2PEM(der.data(), static_cast<long>(der.size()), nullptr, &x509), 0);
    char** addresses =
        QEL_X509Ext_SubjectAltName_GetData(X509_get_ext(x509, X509_get_ext_by_NID(x509, NID_subject_alt_name, -1)),
                                           7, nullptr);
    ASSERT_NE(addresses, nullptr);
    ASSERT_NE(addresses[0], nullptr);
    EXPECT_STREQ(addresses[0], "2001:DB8:0:0:0:0:0:1");
    EXPECT_EQ(addresses[1], nullptr);
    std::free(addresses[0]);
    std::free(addresses);
    X509_free(x509);
}

TEST_F(QelPKIParserTest, VersionOneAndALeapDayStart)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
    X509_set_version(x509.get(), 0);
    ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 255);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x509.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("V1"), -1, -1, 0);
    // Issued by another name: OpenSSL takes a self-signed version 1 certificate for a CA.
    X509_NAME_add_entry_by_txt(X509_get_issuer_name(x509.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Issuer"), -1, -1, 0);
    ASN1_TIME_set_string(X509_getm_notBefore(x509.get()), "20000229120000Z");
    ASN1_TIME_set_string(X509_getm_notAfter(x509.get()), "20500101000000Z");
    X509_set_pubkey(x509.get(), key);
    X509_sign(x509.get(), key, EVP_sha256());
    EVP_PKEY_free(key);
    unsigned char* bytes = nullptr;
    int length = i2d_X509(x509.get(), &bytes);
    ASSERT_GT(length, 0);
    qelstd::QelArray<unsigned char> der(bytes, static_cast<size_t>(length));
    OPENSSL_free(bytes);
    std::ofstream(dir_ + "/v1.der", std::ios::binary).write(reinterpret_cast<const char*>(der.data()), length);

    Certificate certificate(der);
    const CertInfo& info = certificate.GetInfo();
    EXPECT_EQ(info.Version, 0);
    EXPECT_EQ(info.NotBefore, 951825600);
    EXPECT_EQ(info.NotBeforeFileTime, 125962992000000000LL);
    EXPECT_EQ(info.NotBefore, Seconds(OpenSsl("v1", "-startdate")));
    EXPECT_EQ(info.NotAfter, Seconds(OpenSsl("v1", "-enddate")));
    EXPECT_EQ(info.SerialNumber, "FF");
    EXPECT_TRUE(info.SubjectKeyId.empty());
    EXPECT_TRUE(info.AuthorityKeyId.empty());
    EXPECT_TRUE(info.ExtendedKeyUsage.empty());
    EXPECT_EQ(info.KeyUsage, 0);
    EXPECT_FALSE(info.IsCA);
    EXPECT_EQ(info.PublicKeyAlgorithm, NID_X9_62_id_ecPublicKey);
    EXPECT_EQ(info.PublicKeyBits, 256);
}

TEST_F(QelPKIParserTest, BadInput)
{
    EXPECT_THROW(Certificate(qelstd::QelArray<unsigned char>()), std::out_of_range);
    qelstd::QelArray<unsigned char> random;
    for (int i = 0; i < 200; ++i)
        random.push_back(static_cast<unsigned char>(i * 37 + 11));
    try {
        Certificate certificate(random);
        FAIL();
    } catch (const PKIParserException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 107);
        EXPECT_TRUE(e.GetDescription().empty());
    }
    // A certificate whose names print as nothing.
    auto der = Make("good", "basicConstraints = CA:FALSE");
    EVP_PKEY* key = EVP_EC_gen("P-256");
    std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
    X509_set_pubkey(x509.get(), key);
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 60);
    X509_sign(x509.get(), key, EVP_sha256());
    EVP_PKEY_free(key);
    unsigned char* bytes = nullptr;
    int length = i2d_X509(x509.get(), &bytes);
    qelstd::QelArray<unsigned char> unnamed(bytes, static_cast<size_t>(length));
    OPENSSL_free(bytes);
    EXPECT_THROW(Certificate{unnamed}, PKIParserException);
    der.resize(der.size() / 2);
    EXPECT_THROW(Certificate{der}, PKIParserException);
}

TEST(ParserConversionsTest, GeneralizedTimes)
{
    const struct {
        const char* text;
        int64_t unixTime;
        int64_t fileTime;
    } cases[] = {
        {"20000301000000Z", 951868800, 125963424000000000LL},
        {"20000229120000Z", 951825600, 125962992000000000LL},
        {"20200101120000.5Z", 1577880000, 132223536005000000LL},
        {"20200101120000.25Z", 1577880000, 132223536002500000LL},
        {"20200101120000.125Z", 1577880000, 132223536001250000LL},
        {"19700101000000Z", 0, 116444736000000000LL},
        {"19691231235959Z", -1, 116444735990000000LL},
        {"19500101000000Z", -631152000, 110133216000000000LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GeneralizedTimeToUnixTime(c.text), c.unixTime) << c.text;
        EXPECT_EQ(GeneralizedTimeToFileTime(c.text), c.fileTime) << c.text;
    }
    for (const char* bad : {"", "2000", "20001301000000Z", "20000230000000Z", "2000010125000Z", "abcdefghijklmnZ"}) {
        EXPECT_THROW(GeneralizedTimeToUnixTime(bad), PKIParserException) << bad;
        EXPECT_THROW(GeneralizedTimeToFileTime(bad), PKIParserException) << bad;
    }
    EXPECT_THROW(GeneralizedTimeToUnixTime(nullptr), PKIParserException);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_EQ(ToWideString("\xC3\xA9", "UTF-8"), L"\u00E9");
    EXPECT_EQ(ToWideString(nullptr, "UTF-8"), L"");
}
