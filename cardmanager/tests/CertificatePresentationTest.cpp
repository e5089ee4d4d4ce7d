// The card manager's certificate parser and the display texts of a
// certificate: names as lines, the Qel identifier, serial numbers, dates.
#include "workers/CardMgrQelPKIParser.h"
#include "workers/CertificateDisplayData.h"

#include "QtPrinting.h"

#include "common/QelException.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

struct CertificateRecipe {
    Attributes subject{{"CN", "Test"}};
    std::vector<unsigned char> serial{0x01};
    std::string notBefore = "20240101000000Z";
    std::string notAfter = "20340101000000Z";
    int keyBits = 1024;
};

EVP_PKEY* TestKey(int bits)
{
    static EVP_PKEY* const key1024 = EVP_RSA_gen(1024);
    static EVP_PKEY* const key2048 = EVP_RSA_gen(2048);
    return bits == 2048 ? key2048 : key1024;
}

// A self-issued certificate made with OpenSSL directly, for names, serial
// numbers and dates that the command line cannot give.
QByteArray MakeCertificate(const CertificateRecipe& recipe)
{
    std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
    X509_set_version(x.get(), 2);
    BIGNUM* number = BN_bin2bn(recipe.serial.data(), static_cast<int>(recipe.serial.size()), nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x.get()));
    BN_free(number);
    X509_NAME* name = X509_get_subject_name(x.get());
    for (const auto& [field, value] : recipe.subject)
        EXPECT_EQ(1, X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                                reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0))
            << field;
    X509_set_issuer_name(x.get(), name);
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> from(ASN1_TIME_new(), ASN1_TIME_free);
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> to(ASN1_TIME_new(), ASN1_TIME_free);
    EXPECT_EQ(1, ASN1_TIME_set_string_X509(from.get(), recipe.notBefore.c_str()));
    EXPECT_EQ(1, ASN1_TIME_set_string_X509(to.get(), recipe.notAfter.c_str()));
    X509_set1_notBefore(x.get(), from.get());
    X509_set1_notAfter(x.get(), to.get());
    X509_set_pubkey(x.get(), TestKey(recipe.keyBits));
    EXPECT_GT(X509_sign(x.get(), TestKey(recipe.keyBits), EVP_sha256()), 0);
    unsigned char* der = nullptr;
    const int length = i2d_X509(x.get(), &der);
    QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return bytes;
}

CertificateDisplayData Display(const CertificateRecipe& recipe)
{
    CertificateDisplayData data;
    data.fillFromDer(MakeCertificate(recipe));
    return data;
}

qelstd::QelArray<unsigned char> Array(const QByteArray& bytes)
{
    return qelstd::QelArray<unsigned char>(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           static_cast<size_t>(bytes.size()));
}

TEST(CertificatePresentationTest, NamesSplitIntoOneLinePerAttribute)
{
    struct Case {
        const char* name;
        Attributes subject;
        QStringList lines;
        QString qelId;
        QStringList personalLines;
    };
    const std::vector<Case> cases = {
        {"comma inside a value",
         {{"CN", "Test"}, {"O", "A,B"}, {"C", "CZ"}},
         {"CN=Test", "O=A,B", "C=CZ"},
         "",
         {"CN=Test", "O=A,B", "C=CZ"}},
        {"a value that looks like a Qel identifier",
         {{"CN", "Mallory"}, {"O", "A,serialNumber=Qel 999"}, {"C", "CZ"}},
         {"CN=Mallory", "O=A,serialNumber=Qel 999", "C=CZ"},
         "",
         {"CN=Mallory", "O=A,serialNumber=Qel 999", "C=CZ"}},
        {"Qel identifier",
         {{"CN", "Jan Novak"}, {"serialNumber", "Qel - 1234"}, {"C", "CZ"}},
         {"CN=Jan Novak", "serialNumber=Qel - 1234", "C=CZ"},
         "1234",
         {"CN=Jan Novak", "C=CZ"}},
        {"a second Qel identifier stays",
         {{"serialNumber", "Qel - 1234"}, {"CN", "Jan"}, {"serialNumber", "Qel - 5678"}},
         {"serialNumber=Qel - 1234", "CN=Jan", "serialNumber=Qel - 5678"},
         "1234",
         {"CN=Jan", "serialNumber=Qel - 5678"}},
        {"another serial number",
         {{"CN", "Jan"}, {"serialNumber", "ICA - 42"}},
         {"CN=Jan", "serialNumber=ICA - 42"},
         "",
         {"CN=Jan", "serialNumber=ICA - 42"}},
    };
    for (const Case& c : cases) {
        CertificateRecipe recipe;
        recipe.subject = c.subject;
        const CertificateDisplayData data = Display(recipe);
        EXPECT_EQ(c.lines, data.subjectLines) << c.name;
        EXPECT_EQ(c.lines, data.issuerLines) << c.name;
        EXPECT_EQ(c.qelId, data.qelId) << c.name;
        EXPECT_EQ(c.personalLines, data.personalSubjectLines()) << c.name;
    }
}

TEST(CertificatePresentationTest, SerialNumbersInHexadecimalAndDecimal)
{
    struct Case {
        std::vector<unsigned char> serial;
        QString text;
    };
    const std::vector<Case> cases = {
        {{0x01, 0x2C}, "012C (hex)\n300 (dec)"},
        {{0x01}, "01 (hex)\n1 (dec)"},
        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF (hex)\n170141183460469231731687303715884105727 (dec)"},
    };
    for (const Case& c : cases) {
        CertificateRecipe recipe;
        recipe.serial = c.serial;
        EXPECT_EQ(c.text, Display(recipe).serialText);
    }
}

TEST(CertificatePresentationTest, DatesBeyond2038AndBefore1970ShowAsTheyAre)
{
    CertificateRecipe recipe;
    recipe.notBefore = "19500615120000Z";
    recipe.notAfter = "99991231235959Z";
    const CertificateDisplayData data = Display(recipe);
    EXPECT_EQ(QDateTime(QDate(1950, 6, 15), QTime(12, 0, 0), Qt::UTC), data.validFrom);
    EXPECT_EQ(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC), data.validTo);
}

TEST(CertificatePresentationTest, KeyFieldsAndPemRoundTrip)
{
    CertificateRecipe recipe;
    recipe.keyBits = 2048;
    const QByteArray der = MakeCertificate(recipe);
    const CardMgrQelPKIParser::Certificate certificate(Array(der));
    EXPECT_EQ(CardMgrQelPKIParser::Certificate::RsaKey, certificate.GetKeyAlgorithm());
    EXPECT_EQ(2048, certificate.GetPublicKeyBits());
    EXPECT_EQ(0, certificate.GetIsCA());
    unsigned char* spki = nullptr;
    const int length = i2d_PUBKEY(TestKey(2048), &spki);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(spki), length),
              QByteArray(reinterpret_cast<const char*>(certificate.GetPublicKey().data()),
                         static_cast<int>(certificate.GetPublicKey().size())));
    OPENSSL_free(spki);

    // A copy takes every field; PEM text parses back to the same record.
    const CardMgrQelPKIParser::Certificate copy = certificate;
    CardMgrQelPKIParser::Certificate fromPem;
    EXPECT_TRUE(fromPem.ParsePEM(copy.GetPEM()));
    EXPECT_EQ(certificate.GetDer(), fromPem.GetDer());
    EXPECT_EQ(certificate.GetSubject(), fromPem.GetSubject());
    EXPECT_EQ(certificate.GetSerialNumberDec(), fromPem.GetSerialNumberDec());
}

TEST(CertificatePresentationTest, ParserFailuresCarryTheirNumbers)
{
    struct Case {
        const char* name;
        std::function<void()> parse;
        int errorNumber;
    };
    const std::vector<Case> cases = {
        {"empty PEM", [] { CardMgrQelPKIParser::Certificate().ParsePEM(""); }, 108},
        {"PEM without a certificate", [] { CardMgrQelPKIParser::Certificate().ParsePEM("not a certificate"); }, 107},
        {"bytes that are no certificate", [] { CardMgrQelPKIParser::Certificate(Array(QByteArray("\x30\x03\x02\x01\x01", 5))); }, 107},
    };
    for (const Case& c : cases) {
        int seen = 0;
        try {
            c.parse();
        } catch (const CardMgrQelPKIParser::PKIParserException& e) {
            seen = e.GetErrorNumber();
        }
        EXPECT_EQ(c.errorNumber, seen) << c.name;
    }
    EXPECT_THROW(CardMgrQelPKIParser::Certificate(qelstd::QelArray<unsigned char>()), std::out_of_range);
    CertificateDisplayData data;
    EXPECT_THROW(data.fillFromDer(QByteArray()), qelstd::StdLibException);
    // An empty record has no PEM text.
    EXPECT_EQ(std::string(), CardMgrQelPKIParser::Certificate().GetPEM());
}

} // namespace
