// Certificate objects and their XML view over an openssl-made certificate
// set: alternative names of every kind, the authority's extensions, PSS
// without parameters, escaped and control characters.
#include "pki2/CertificateMemory.h"
#include "pki2/ICertificate.h"
#include "pki2/QelPKI2Exception.h"
#include "TestKey.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

using namespace QelPKI2Lib;

namespace {

// Extension sections for the certificates below: [user] is for user.pem, [badip] for pss.pem,
// [odd] for odd.pem and [nokid] for plain.pem; [san] and [dir] are reached through [user]. The
// values come back in the XML the tests compare, so an edit here needs a matching edit there.
const char* const kExtensions = R"([user]
subjectAltName=@san
extendedKeyUsage=clientAuth,emailProtection
keyUsage=critical,digitalSignature,nonRepudiation
nsComment=1234567890
certificatePolicies=1.3.6.1.4.1.58213.1.1,1.2.3.4
1.3.6.1.5.5.7.1.3=DER:300a3008060604008e460101
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
[san]
otherName.1=1.3.6.1.4.1.311.20.2.3;UTF8:jan.novak@qel.cz
otherName.2=1.3.6.1.4.1.58213.4.6;UTF8:QEL-0042
otherName.3=1.2.3.4.5;UTF8:not shown
email.1=jan@example.cz
DNS.1=www.example.cz
IP.1=2001:db8:0:0:0:0:0:1
IP.2=192.0.2.7
URI.1=http://example.cz/a?b=1&c=2
dirName.1=dir
[dir]
CN=Dir Name
O=Qel
[badip]
subjectAltName=DER:300d87050102030405870401020304
[odd]
subjectAltName=DER:302aa013060a2b060104018237140203a00516036ae16ba013060a2b060104018237140203a0050403c3286f
2.16.840.1.113730.1.13=DER:1603ff3132
[nokid]
subjectKeyIdentifier=none
authorityKeyIdentifier=none
)";

class CertificateXmlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        const std::string dir = s_dir->Path();
        TestSupport::WriteText(dir + "/ext.cnf", kExtensions);
        // ASSERT returns from the lambda and not from SetUpTestSuite: a failed command is
        // reported, and the ones after it still run.
        auto ok = [&](std::vector<std::string> args) { ASSERT_TRUE(TestSupport::OpenSsl(dir, args)); };
        ok({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-subj",
            "/CN=Test CA/O=Qel", "-days", "30"});
        ok({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "u.key", "-out", "u.csr", "-utf8", "-subj",
            "/CN=Jan & <Nov\xc3\xa1k>\x01x/O=Qel"});
        ok({"x509", "-req", "-in", "u.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-out", "user.pem", "-days", "30",
            "-extfile", "ext.cnf", "-extensions", "user", "-set_serial", "0x12AB"});
        // SHA-1 and a 20-byte salt are defaults of RSASSA-PSS, and DER leaves default values out.
        // The algorithm identifier therefore names no hash, and a reader has to supply SHA-1
        // itself.
        ok({"x509", "-req", "-in", "u.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-out", "pss.pem", "-days", "30",
            "-sha1", "-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:20", "-extfile", "ext.cnf",
            "-extensions", "badip", "-set_serial", "0x123456789A"});
        // U+FFFE in the subject; principal names as an IA5String and an OCTET
        // STRING whose bytes are no UTF-8; a comment with the byte 0xFF.
        ok({"req", "-new", "-key", "u.key", "-out", "odd.csr", "-utf8", "-subj", "/CN=A\xef\xbf\xbe" "B/O=Qel"});
        ok({"x509", "-req", "-in", "odd.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-out", "odd.pem", "-days", "30",
            "-extfile", "ext.cnf", "-extensions", "odd"});
        // A twin of the CA by name without key identifiers, and a pair
        // without any key identifier.
        ok({"req", "-x509", "-key", "ca.key", "-out", "twin.pem", "-subj", "/CN=Test CA/O=Qel", "-days", "30",
            "-addext", "subjectKeyIdentifier=none", "-addext", "authorityKeyIdentifier=none"});
        ok({"req", "-new", "-key", "u.key", "-out", "plain.csr", "-subj", "/O=No Common Name"});
        ok({"x509", "-req", "-in", "plain.csr", "-CA", "twin.pem", "-CAkey", "ca.key", "-out", "plain.pem",
            "-days", "30", "-extfile", "ext.cnf", "-extensions", "nokid"});
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Path(const std::string& name) { return s_dir->Path() + "/" + name; }
    static std::string ReadText(const std::string& name)
    {
        const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(Path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    static QelCrypt2Lib::X509Certificate Load(const std::string& name)
    {
        return QelCrypt2Lib::X509Certificate(ReadText(name).c_str());
    }
    // The output of an openssl x509 query on a certificate file.
    static std::string Query(const std::string& name, std::vector<std::string> options)
    {
        // openssl writes to a file beside the certificate, and the text is read back at once,
        // since the next query on the same certificate overwrites it. A failing run is reported,
        // but the function still returns what the file holds.
        std::vector<std::string> args{"x509", "-in", name, "-noout", "-out", name + ".query"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(TestSupport::RunOpenSsl(s_dir->Path(), args), 0);
        return ReadText(name + ".query");
    }

    static inline TestSupport::TempDir* s_dir = nullptr;
};

// Seconds since 1970 of openssl's "-dates -dateopt iso_8601" line.
std::string SecondsOf(const std::string& dates, const std::string& field)
{
    std::smatch m;
    const std::regex line(field + "=(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})Z");
    // Without a match the result is a text and no number, so the comparison fails and shows what
    // was searched.
    if (!std::regex_search(dates, m, line))
        return "no " + field + " in " + dates;
    struct tm t {};
    // struct tm counts years from 1900 and months from 0: "2030-01-02" gives tm_year 130, tm_mon 0
    // and tm_mday 2.
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    // timegm reads the fields as UTC, as the Z in the line demands; mktime would shift the result
    // by the local zone.
    return std::to_string(static_cast<long long>(timegm(&t)));
}

// Lower-case hexadecimal of openssl's "-ext" key identifier output.
std::string KeyIdOf(const std::string& text)
{
    std::string out;
    // Starts at the first line break, because the heading before it holds letters such as "e" and
    // "d" that would pass as hexadecimal digits. A second line "AB:0C" gives "ab0c"; a text
    // without a line break gives an empty result.
    for (size_t i = text.find('\n'); i < text.size(); ++i)
        if (std::isxdigit(static_cast<unsigned char>(text[i])))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return out;
}

// Returns what stands between the first opening tag of the element and the closing tag after it.
// The closing bracket is part of the search, so the tag must have no attributes, and a search for
// Subject does not stop at SubjectAltName. A missing element gives a marker text, which makes the
// comparison fail.
std::string Between(const std::string& xml, const std::string& element)
{
    const std::string open = "<" + element + ">";
    const size_t start = xml.find(open);
    if (start == std::string::npos)
        return "<missing " + element + ">";
    const size_t end = xml.find("</" + element + ">", start);
    return xml.substr(start + open.size(), end - start - open.size());
}

} // namespace

// The document is compared as one text, so the order of the elements is fixed along with their
// values. What changes from run to run, the dates and key identifiers, is taken from openssl's own
// output.
TEST_F(CertificateXmlTest, GoldenViewOfAFullCertificate)
{
    const std::string xml = ICertificate::GetParsedCertAsXML(Load("user.pem"), nullptr);
    const std::string dates = Query("user.pem", {"-dates", "-dateopt", "iso_8601"});
    // Some values differ from their source: the 0x01 in the subject is dropped, the third
    // otherName keeps its OID but not its value, and the IPv6 address is shortened to 2001:db8::1.
    // The serial 0x12AB is 4779, and KeyUsage 192 is digitalSignature, 128, plus nonRepudiation,
    // 64.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><qelpki><Certificate>"
        "<Subject><Name OID=\"2.5.4.3\" Type=\"12\">Jan &amp; &lt;Nov\xc3\xa1k&gt;x</Name>"
        "<Name OID=\"2.5.4.10\" Type=\"12\">Qel</Name></Subject>"
        "<Issuer><Name OID=\"2.5.4.3\" Type=\"12\">Test CA</Name><Name OID=\"2.5.4.10\" Type=\"12\">Qel</Name></Issuer>"
        "<ExtendedKeyUsage><OID>1.3.6.1.5.5.7.3.4</OID><OID>1.3.6.1.5.5.7.3.2</OID></ExtendedKeyUsage>"
        "<SubjectAltName>"
        "<Name GeneralNameChoice=\"0\" OID=\"1.3.6.1.4.1.311.20.2.3\" Type=\"12\">jan.novak@qel.cz</Name>"
        "<Name GeneralNameChoice=\"0\" OID=\"1.3.6.1.4.1.58213.4.6\" Type=\"12\">QEL-0042</Name>"
        "<Name GeneralNameChoice=\"0\" OID=\"1.2.3.4.5\"/>"
        "<Name GeneralNameChoice=\"1\">jan@example.cz</Name><Name GeneralNameChoice=\"2\">www.example.cz</Name>"
        "<Name GeneralNameChoice=\"7\">2001:db8::1</Name><Name GeneralNameChoice=\"7\">192.0.2.7</Name>"
        "<Name GeneralNameChoice=\"6\">http://example.cz/a?b=1&amp;c=2</Name>"
        "<Name GeneralNameChoice=\"4\"><Name OID=\"2.5.4.3\" Type=\"12\">Dir Name</Name>"
        "<Name OID=\"2.5.4.10\" Type=\"12\">Qel</Name></Name></SubjectAltName>"
        "<SNDec>4779</SNDec><SNHex>12AB</SNHex><TimeValid>true</TimeValid>"
        "<NotBefore>" + SecondsOf(dates, "notBefore") + "</NotBefore>"
        "<NotAfter>" + SecondsOf(dates, "notAfter") + "</NotAfter><KeyLength>2048</KeyLength>"
        "<CertificatesInterconnection><CertCount>0</CertCount><MasterCert>0</MasterCert></CertificatesInterconnection>"
        "<QelCardNumber>1234567890</QelCardNumber>"
        "<QCStatements><QCStatement OID=\"0.4.0.1862.1.1\"/></QCStatements>"
        "<SubjectKeyID>" + KeyIdOf(Query("user.pem", {"-ext", "subjectKeyIdentifier"})) + "</SubjectKeyID>"
        "<AuthorityKeyID>" + KeyIdOf(Query("ca.pem", {"-ext", "subjectKeyIdentifier"})) + "</AuthorityKeyID>"
        "<SignatureAlgOID>1.2.840.113549.1.1.11</SignatureAlgOID><Provider/>"
        "<CertPolicies><Policy OID=\"1.3.6.1.4.1.58213.1.1\"/><Policy OID=\"1.2.3.4\"/></CertPolicies>"
        "<KeyUsage>192</KeyUsage></Certificate></qelpki>";
    EXPECT_EQ(xml, expected);
    EXPECT_EQ(Query("user.pem", {"-serial"}), "serial=" + Between(xml, "SNHex") + "\n");

    TestSupport::WriteText(Path("user.xml"), xml);
    // xmllint ends with 0 when the file is well-formed; the program must be on the path for the
    // test to pass.
    EXPECT_EQ(std::system(("xmllint --noout " + Path("user.xml")).c_str()), 0);
}

// The view must stay well-formed for odd input. U+FFFE disappears from the subject, so "A" and "B"
// around it join to "AB", whereas bytes that are no UTF-8 in a principal name are replaced and
// leave a mark.
TEST_F(CertificateXmlTest, TextsHoldOnlyCharactersXmlAllows)
{
    const std::string xml = ICertificate::GetParsedCertAsXML(Load("odd.pem"), nullptr);
    EXPECT_EQ(Between(xml, "Subject"), "<Name OID=\"2.5.4.3\" Type=\"12\">AB</Name><Name OID=\"2.5.4.10\" Type=\"12\">Qel</Name>");
    // Principal names are read as UTF-8 whatever their type: a byte that
    // starts no valid sequence stands as U+FFFD.
    EXPECT_EQ(Between(xml, "SubjectAltName"),
              "<Name GeneralNameChoice=\"0\" OID=\"1.3.6.1.4.1.311.20.2.3\" Type=\"12\">j\xef\xbf\xbdk</Name>"
              "<Name GeneralNameChoice=\"0\" OID=\"1.3.6.1.4.1.311.20.2.3\" Type=\"12\">\xef\xbf\xbd(o</Name>");
    // The comment is an IA5String: 0xFF is converted as OpenSSL converts it.
    EXPECT_EQ(Between(xml, "QelCardNumber"), "\xc3\xbf" "12");

    TestSupport::WriteText(Path("odd.xml"), xml);
    EXPECT_EQ(std::system(("xmllint --noout " + Path("odd.xml")).c_str()), 0);
}

TEST_F(CertificateXmlTest, PssWithoutParametersAndOddAddresses)
{
    const std::string xml = ICertificate::GetParsedCertAsXML(Load("pss.pem"), nullptr);
    EXPECT_EQ(Between(xml, "SignatureAlgOID"), "1.2.840.113549.1.1.10");
    EXPECT_EQ(Between(xml, "SignatureAlgHashOID"), "1.3.14.3.2.26");
    // The 5-byte address is skipped, the 4-byte one after it kept.
    EXPECT_EQ(Between(xml, "SubjectAltName"), "<Name GeneralNameChoice=\"7\">1.2.3.4</Name>");
    EXPECT_EQ(Query("pss.pem", {"-serial"}), "serial=" + Between(xml, "SNHex") + "\n");
    // 0x123456789A is 78187493530 and does not fit in 32 bits, so the decimal form needs wider
    // arithmetic.
    EXPECT_EQ(Between(xml, "SNDec"), "78187493530");
    const std::string dates = Query("pss.pem", {"-dates", "-dateopt", "iso_8601"});
    EXPECT_EQ(Between(xml, "NotAfter"), SecondsOf(dates, "notAfter"));
}

TEST_F(CertificateXmlTest, CertificateWithoutExtensionsAndKeyPlaces)
{
    const QelCrypt2Lib::X509Certificate plain = Load("plain.pem");
    const std::string xml = ICertificate::GetParsedCertAsXML(plain, nullptr);
    for (const char* empty : {"<ExtendedKeyUsage/>", "<SubjectAltName/>", "<CertPolicies/>", "<Provider/>",
                              "<SubjectKeyID></SubjectKeyID>", "<AuthorityKeyID></AuthorityKeyID>",
                              "<KeyUsage>0</KeyUsage>",
                              "<CertificatesInterconnection><CertCount>0</CertCount><MasterCert>0</MasterCert>"
                              "</CertificatesInterconnection>"})
        EXPECT_NE(xml.find(empty), std::string::npos) << empty;
    // These three elements, unlike the ones above, are left out altogether when the certificate
    // has nothing for them.
    EXPECT_EQ(xml.find("QelCardNumber"), std::string::npos);
    EXPECT_EQ(xml.find("QCStatements"), std::string::npos);
    EXPECT_EQ(xml.find("SignatureAlgHashOID"), std::string::npos);

    KeyInfo memoryKey;
    memoryKey.hasKey = true;
    memoryKey.keyName = L"key";
    // A key alone does not fill Provider; a provider name is needed too. The steps below go on
    // changing one record: an empty key name drops KeyName, and hasKey false empties the element
    // although the provider fields are still set.
    EXPECT_NE(ICertificate::GetParsedCertAsXML(plain, &memoryKey).find("<Provider/>"), std::string::npos);
    KeyInfo stored = memoryKey;
    stored.providerName = L"Qel Provider";
    stored.providerType = 2;
    stored.keySpec = 1;
    EXPECT_EQ(Between(ICertificate::GetParsedCertAsXML(plain, &stored), "Provider"),
              "<ProviderName>Qel Provider</ProviderName><ProvType>2</ProvType><KeySpec>1</KeySpec>"
              "<KeyName>key</KeyName>");
    stored.keyName.clear();
    EXPECT_EQ(Between(ICertificate::GetParsedCertAsXML(plain, &stored), "Provider"),
              "<ProviderName>Qel Provider</ProviderName><ProvType>2</ProvType><KeySpec>1</KeySpec>");
    stored.hasKey = false;
    EXPECT_NE(ICertificate::GetParsedCertAsXML(plain, &stored).find("<Provider/>"), std::string::npos);

    // The member form takes the object's own key information.
    CertificateMemory memory(plain, nullptr);
    // The two pieces, cut at TimeValid, join to the whole of `xml`, so the member must give the
    // same text as the static call with a null key. If the element were absent, substr would
    // throw.
    EXPECT_EQ(memory.GetParsedCertAsXML(), xml.substr(0, xml.find("<TimeValid>")) +
                                               xml.substr(xml.find("<TimeValid>")));
}

// Names must match, and the key identifiers must agree or be absent on both sides. Each pair is
// asked three times, through parsed certificates, DER bytes and the member that takes PEM text,
// and the answers must be equal.
TEST_F(CertificateXmlTest, IssuerTestByNamesAndKeyIdentifiers)
{
    const struct {
        const char* certificate;
        const char* issuer;
        bool issued;
    } cases[] = {
        {"user.pem", "ca.pem", true},    // names and key identifiers match
        {"ca.pem", "ca.pem", true},      // self-signed
        {"user.pem", "twin.pem", false}, // same name, the issuer has no key identifier
        {"plain.pem", "twin.pem", true}, // no key identifiers on either side: names alone
        {"plain.pem", "ca.pem", false},  // identifier on the issuer only
        {"ca.pem", "user.pem", false},   // names differ
    };
    for (const auto& c : cases) {
        const QelCrypt2Lib::X509Certificate certificate = Load(c.certificate);
        const QelCrypt2Lib::X509Certificate issuer = Load(c.issuer);
        EXPECT_EQ(ICertificate::CheckIssuer(certificate, issuer), c.issued) << c.certificate << " " << c.issuer;
        const QelCrypt2Lib::ByteArray a = certificate.Export();
        const QelCrypt2Lib::ByteArray b = issuer.Export();
        EXPECT_EQ(ICertificate::CheckIssuer(qelstd::QelArray<unsigned char>(a.data(), a.size()),
                                            qelstd::QelArray<unsigned char>(b.data(), b.size())),
                  c.issued);
        CertificateMemory memory(certificate, nullptr);
        EXPECT_EQ(memory.CheckIssuer(ReadText(c.issuer).c_str()), c.issued);
    }
}

TEST_F(CertificateXmlTest, IdentityStringAndKeyAlgorithm)
{
    // "notAfter=" has 9 characters, and the 10 after it are the date, as in 2030-01-02.
    const std::string date = Query("user.pem", {"-enddate", "-dateopt", "iso_8601"}).substr(9, 10);
    CertificateMemory user(Load("user.pem"), nullptr);
    // The serial is padded with zeros to 8 digits, 12AB to 000012AB, while the 10 digits of
    // pss.pem stay as they are. Unlike the XML, this text keeps the 0x01 of the subject.
    EXPECT_EQ(user.GetIdString(), "Jan & <Nov\xc3\xa1k>\x01x [" + date + "][000012AB](Test CA)");
    CertificateMemory pss(Load("pss.pem"), nullptr);
    EXPECT_EQ(pss.GetIdString(), "Jan & <Nov\xc3\xa1k>\x01x [" + date + "][123456789A](Test CA)");
    CertificateMemory plain(Load("plain.pem"), nullptr);
    const std::string id = plain.GetIdString();
    // Without a common name the text begins with the date itself, with no bracket before it. The
    // serial in the middle was chosen by openssl and is not compared.
    EXPECT_EQ(id.rfind(date + "][", 0), 0u) << id;
    EXPECT_EQ(id.substr(id.size() - 10), "](Test CA)");

    EXPECT_EQ(user.GetKeyGenAlg(), IPrivateKey::AlgRSA);
    EXPECT_EQ(pss.GetKeyGenAlg(), IPrivateKey::AlgRSA);
    EXPECT_EQ(user.GetKeyEccCurveOid(), "");
    EXPECT_FALSE(user.IsExpired());
    EXPECT_FALSE(user.GetPrivateKey());
    EXPECT_FALSE(user.GetPrivateKeyInfo().hasKey);

    // Import drops the key and re-reads the certificate; the copy is its own.
    CertificateMemory copy(user);
    copy.ImportPEM(ReadText("plain.pem").c_str());
    EXPECT_EQ(copy.GetIdString(), id);
    EXPECT_EQ(user.GetParsedCertificate().GetSerialNumberStringHex(), "12AB");
}

// Bit 0x04 is turned into 0x01 and the other bits stay: 0x0C, which is 0x08 and 0x04, becomes
// 0x09, and 0x06 becomes 0x03. Values without 0x04 are stored as given.
TEST(PrivateKey, SetKeySpecKeepsSignEsignAsSign)
{
    const struct {
        uint32_t given, stored;
    } cases[] = {{0x0C, 0x09}, {0x06, 0x03}, {0x04, 0x01}, {0x08, 0x08}, {0x01, 0x01}};
    for (const auto& c : cases) {
        TestKey key(L"k");
        key.SetKeySpec(c.given);
        EXPECT_EQ(key.GetKeySpec(), c.stored) << std::hex << c.given;
    }
}

// The certificate owns its key, and GetPrivateKey gives the caller an object of its own. Copying
// the certificate takes the key along, and later changes to the copy do not reach the original.
TEST_F(CertificateXmlTest, MemoryCertificateKeepsACloneOfItsKey)
{
    auto key = std::make_unique<TestKey>(L"container");
    key->SetKeySpec(0x02);
    CertificateMemory certificate(Load("user.pem"), std::move(key));
    const KeyInfo info = certificate.GetPrivateKeyInfo();
    EXPECT_TRUE(info.hasKey);
    EXPECT_EQ(info.keyName, L"container");
    EXPECT_EQ(info.keySpec, 0x02u);
    EXPECT_TRUE(info.providerName.empty());
    EXPECT_EQ(info.providerType, -1);
    ASSERT_TRUE(certificate.GetPrivateKey());
    EXPECT_EQ(certificate.GetPrivateKey()->GetName(), L"container");
    // A key in memory has no provider: the view leaves the element empty.
    EXPECT_NE(certificate.GetParsedCertAsXML().find("<Provider/>"), std::string::npos);

    CertificateMemory copy(certificate);
    EXPECT_TRUE(copy.GetPrivateKeyInfo().hasKey);
    // The bytes are the copy's own, so the certificate stays the same, and still the import drops
    // the key.
    copy.Import(qelstd::QelArray<unsigned char>(copy.Export()));
    EXPECT_FALSE(copy.GetPrivateKeyInfo().hasKey);
    EXPECT_FALSE(copy.GetPrivateKey());
    EXPECT_TRUE(certificate.GetPrivateKeyInfo().hasKey);
    // Deleting leaves the object itself usable: its certificate can still be read.
    certificate.DeleteCertificate();
    EXPECT_EQ(certificate.GetParsedCertificate().GetSerialNumberStringHex(), "12AB");
}
