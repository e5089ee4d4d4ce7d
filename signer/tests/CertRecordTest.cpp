// Certificate records filled through the CryptoAPI layer, compared with
// what openssl says of the same certificates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/CryptoApiProvider.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "testsupport/OpenSslCli.h"

namespace {

std::string OpenSslOutput(const TestSupport::TempDir& dir, const std::vector<std::string>& args) {
    std::remove((dir / "openssl.log").c_str());
    EXPECT_TRUE(TestSupport::OpenSsl(dir, args));
    auto bytes = TestSupport::ReadFileBytes(dir / "openssl.log");
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A certificate made by openssl in dir/<name>.pem with its key in
// <name>.key.
std::vector<uint8_t> Make(const TestSupport::TempDir& dir, const std::string& name, const std::string& subject,
                          const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
                                     "-out", name + ".pem", "-utf8", "-subj", subject, "-days", "30"};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_TRUE(TestSupport::OpenSsl(dir, args));
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-in", name + ".pem", "-outform", "DER", "-out", name + ".der"}));
    return TestSupport::ReadFileBytes(dir / (name + ".der"));
}

} // namespace

TEST(SignerCertRecord, QualifiedCertificateAgainstOpenssl) {
    TestSupport::TempDir dir;
    const auto der = Make(dir, "q", "/CN=Jan Novák/serialNumber=QEL - 777/O=Qel/C=CZ",
                          {"-set_serial", "0xC1A2B3", "-addext",
                           "subjectAltName=IP:10.0.0.1,email:jan@qel.cz,otherName:1.3.6.1.4.1.58213.4.6;UTF8:12345",
                           "-addext", "1.3.6.1.5.5.7.1.3=DER:300A3008060604008E460101", "-addext",
                           "1.3.6.1.4.1.58213.4.3=ASN1:UTF8String:4200123", "-addext",
                           "certificatePolicies=1.3.6.1.4.1.58213.1.1", "-addext",
                           "keyUsage=critical,digitalSignature,nonRepudiation", "-addext",
                           "extendedKeyUsage=emailProtection"});
    TCryptoapi api;
    TCertInfo record;
    ASSERT_TRUE(api.RecordFromEncoded(der, record));

    // The serial's top bit is set: CryptoAPI keeps the sign byte openssl leaves out.
    const std::string serial = OpenSslOutput(dir, {"x509", "-in", "q.pem", "-noout", "-serial"});
    EXPECT_EQ(serial, "serial=C1A2B3");
    EXPECT_EQ(record.serialHex, "00" + serial.substr(7));
    EXPECT_EQ(record.serialNumber, (std::vector<uint8_t>{0xB3, 0xA2, 0xC1, 0x00}));
    EXPECT_EQ(record.GetSerialNumberDec(), std::to_string(0xC1A2B3));

    // The thumbprint is openssl's SHA-1 fingerprint in groups of four digits.
    std::string fingerprint = OpenSslOutput(dir, {"x509", "-in", "q.pem", "-noout", "-fingerprint", "-sha1"});
    fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
    std::string grouped;
    for (size_t i = 0, pairs = 0; i < fingerprint.size(); i += 3, ++pairs)
        grouped += (pairs != 0 && pairs % 2 == 0 ? " " : "") + fingerprint.substr(i, 2);
    EXPECT_EQ(record.thumbprintHex, grouped);

    EXPECT_EQ(record.subjectName, "Jan Novák");
    EXPECT_EQ(record.subjectNameW, u"Jan Novák");
    EXPECT_EQ(record.subjectDn, "CN=Jan Novák, SERIALNUMBER=QEL - 777, O=Qel, C=CZ");
    EXPECT_EQ(record.issuerDn, record.subjectDn);
    EXPECT_EQ(record.userId, "12345"); // the other name wins over the subject's serialNumber
    ASSERT_EQ(record.altNames.size(), 3u);
    EXPECT_EQ(record.altNames[0].oid, "8");
    EXPECT_EQ(record.altNames[0].value, "10.0.0.1");
    EXPECT_EQ(record.altNames[1].oid, "2");
    EXPECT_EQ(record.altNames[1].value, "jan@qel.cz");
    EXPECT_EQ(record.altNames[2].oid, "1.3.6.1.4.1.58213.4.6");
    EXPECT_EQ(record.altNames[2].otherName, 1u);
    EXPECT_EQ(record.altNames[2].valueType, qelwin::CERT_RDN_UTF8_STRING);
    EXPECT_EQ(record.altNames[2].value, "12345");
    EXPECT_EQ(record.altNames[0].otherName, 0u);
    // Name attributes carry the string type the certificate gives them.
    ASSERT_EQ(record.subjectRdns.size(), 4u);
    EXPECT_EQ(record.subjectRdns[0], TRDNAttr("2.5.4.3", "Jan Novák"));
    EXPECT_EQ(record.subjectRdns[0].valueType, qelwin::CERT_RDN_UTF8_STRING);
    EXPECT_EQ(record.subjectRdns[0].otherName, 0u);
    EXPECT_EQ(record.subjectRdns[3], TRDNAttr("2.5.4.6", "CZ"));
    EXPECT_EQ(record.subjectRdns[3].valueType, qelwin::CERT_RDN_PRINTABLE_STRING);
    EXPECT_EQ(record.issuerRdns.size(), 4u);
    EXPECT_EQ(record.hasQcStatements, 1u);
    EXPECT_EQ(record.qcStatementOids, std::vector<std::string>{"0.4.0.1862.1.1"});
    EXPECT_EQ(record.duoraRequestNumber, "4200123");
    EXPECT_EQ(record.policyOids, std::vector<std::string>{"1.3.6.1.4.1.58213.1.1"});
    EXPECT_EQ(record.keyUsage, 0xC0u);
    ASSERT_EQ(record.enhancedKeyUsage.size(), 1u);
    EXPECT_EQ(record.enhancedKeyUsage[0].oid, "1.3.6.1.5.5.7.3.4");
    EXPECT_EQ(record.signatureAlgorithmOid, "1.2.840.113549.1.1.11");
    EXPECT_EQ(record.hashAlgorithmOid, "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(record.version, 2u);
    EXPECT_EQ(record.publicKeyBits, 2048u);
    EXPECT_EQ(record.key.publicKey.size(), 256u);
    EXPECT_FALSE(record.subjectKeyId.empty());
    EXPECT_EQ(record.pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);

    // The same record from the PEM text, and the subject's serialNumber as
    // the user id without the other name.
    TCertInfo again;
    const auto pem = TestSupport::ReadFileBytes(dir / "q.pem");
    ASSERT_TRUE(api.RecordFromText(std::string(pem.begin(), pem.end()), again));
    EXPECT_EQ(again.der, der);
    const auto plain = Make(dir, "p", "/CN=Eva/serialNumber=QEL - 12345", {});
    ASSERT_TRUE(api.RecordFromEncoded(plain, again));
    EXPECT_EQ(again.userId, "12345");
    EXPECT_EQ(again.hasQcStatements, 0u);
    EXPECT_TRUE(again.altNames.empty());
    EXPECT_TRUE(again.policyOids.empty());
    EXPECT_TRUE(again.duoraRequestNumber.empty());
    EXPECT_FALSE(api.RecordFromEncoded({0x30, 0x00}, again));
    EXPECT_FALSE(api.RecordFromText("no certificate", again));
}

TEST(SignerCertRecord, RecordsFromContainerKeysAndBack) {
    TestSupport::TempDir dir;
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before ? before : "";
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    std::filesystem::create_directories(dir / "qel-keys");
    const auto der = Make(dir, "k", "/CN=Klic", {});
    std::filesystem::copy_file(dir / "k.key", dir / "qel-keys/with-cert");
    std::filesystem::copy_file(dir / "k.key", dir / "qel-keys/bare");
    TestSupport::WriteFile(dir / "qel-keys/with-cert.cer", der);
    // A certificate larger than the first buffer of 8192 bytes.
    const auto big = Make(dir, "big", "/CN=Velky", {"-addext", "nsComment=" + std::string(9000, 'x')});
    ASSERT_GT(big.size(), 8192u);
    std::filesystem::copy_file(dir / "big.key", dir / "qel-keys/big");
    TestSupport::WriteFile(dir / "qel-keys/big.cer", big);

    TCryptoapi api;
    for (const char* container : {"with-cert", "bare"}) {
        qelwin::HCRYPTPROV provider = 0;
        ASSERT_TRUE(api.CryptAcquireContext(&provider, container, "Microsoft Strong Cryptographic Provider", 1, 0));
        TCertInfo record;
        const bool hasCertificate = std::string(container) == "with-cert";
        EXPECT_EQ(api.RecordFromKey(provider, qelwin::AT_SIGNATURE, record), hasCertificate);
        ASSERT_TRUE(api.RecordFromKeyOrModulus(provider, qelwin::AT_SIGNATURE, record));
        EXPECT_EQ(record.key.publicKey.size(), 256u);
        if (hasCertificate) {
            EXPECT_EQ(record.der, der);
            // Back to a context that carries the key link, and a record of it.
            record.key.providerName = "Microsoft Strong Cryptographic Provider";
            record.key.containerName = container;
            record.key.keySpec = qelwin::AT_SIGNATURE;
            qelwin::PCCERT_CONTEXT context = api.GetCertContext(record);
            ASSERT_NE(context, nullptr);
            TCertInfo linked;
            ASSERT_TRUE(api.FillRecord(context, linked));
            EXPECT_TRUE(linked.HasKeyProvInfo());
            EXPECT_EQ(linked.key.containerName, container);
            EXPECT_EQ(linked.key.publicKey, record.key.publicKey);
            api.CertFreeCertificateContext(context);
        } else {
            EXPECT_TRUE(record.der.empty());
        }
        api.CryptReleaseContext(provider, 0);
    }
    qelwin::HCRYPTPROV provider = 0;
    ASSERT_TRUE(api.CryptAcquireContext(&provider, "big", "Microsoft Strong Cryptographic Provider", 1, 0));
    TCertInfo record;
    EXPECT_TRUE(api.RecordFromKey(provider, qelwin::AT_KEYEXCHANGE, record));
    EXPECT_EQ(record.der, big);
    api.CryptReleaseContext(provider, 0);
    if (before)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
