// "GetCertVal" and "GetCert" through QelPKI2_ProcessJSON on certificates
// that openssl made: a Czech subject with key usage, policies and a comment,
// an expired one, one not valid yet, a PSS-signed one, two issuers, and one
// bound to a software CSP's key in the user's "MY" store.
#include "JsonHost.h"
#include "PublicKeyPem.h"

#include "pki2/ICertStore.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/KeyFlags.h"
#include "pki2/ProviderManager.h"

#include <platform/CertStore.h>
#include <platform/CryptoApiStore.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace QelPKI2Lib;

// glibc's newlocale keeps its copy of LOCPATH (the test's own locales) for
// the life of the process; only the copy's frame is on the short stack.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    // LeakSanitizer's runtime looks this function up by name, hence the C linkage and default
    // visibility. The returned line suppresses leaks whose stack has a function matching the
    // pattern.
    return "leak:__argz_add_sep\n";
}

namespace {

const char kAesCsp[] = "Microsoft Enhanced RSA and AES Cryptographic Provider";
const char kCzechCn[] = "Příliš žluťoučký kůň";
const int64_t kDay = 86400;

// Strips line ends from the end only, so "abc\r\n" gives "abc" while leading and inner white space
// stays. Tool output can then be compared with values that have no newline.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Gives the time fromNow seconds away, negative for the past, as YYYYMMDDHHMMSSZ, the form openssl
// takes for explicit dates. The trailing Z means UTC, so the fields must come from gmtime_r and
// not from local time.
std::string GeneralizedTime(int64_t fromNow)
{
    const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(fromNow);
    struct tm t {};
    gmtime_r(&when, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &t);
    return text;
}

// The keys, certificates and stores are made once for the suite and shared by its tests through
// s_dir. The static helpers resolve names against that directory, so they work only between
// SetUpTestSuite and TearDownTestSuite.
class JsonCertificatesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        // Set before the first store or provider call below, so that per-user data is looked for
        // under the temporary directory. The last argument replaces a value already in the
        // environment.
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        for (const char16_t* name : {u"MY", u"CA", u"REQUEST"}) {
            qelwin::HCERTSTORE made = qelwin::CertOpenStore(qelwin::CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                                             qelwin::CERT_SYSTEM_STORE_CURRENT_USER, name);
            ASSERT_NE(made, nullptr);
            qelwin::CertCloseStore(made, 0);
        }
        // The two sections differ on purpose: "plain" has no keyUsage, policies or comment, which
        // lets a test see what is reported when they are absent. The nsComment text is what
        // QEL_CARDNUMBER is expected to return.
        TestSupport::WriteText(Path("ext.cnf"),
                               "[czech]\nkeyUsage=critical,digitalSignature,nonRepudiation\n"
                               "certificatePolicies=1.2.3.4,1.2.3.5\nnsComment=Card 0042\n"
                               "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                               "[plain]\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
        // The paths are relative, so openssl has to run in the suite's directory. The policy asks
        // for a common name only, which is all that the dated requests below carry.
        TestSupport::WriteText(Path("ca.cnf"), "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\n"
                                               "new_certs_dir=.\nserial=serial\ndefault_md=sha256\npolicy=any\n"
                                               "unique_subject=no\n[any]\ncommonName=supplied\n");
        // "openssl ca" needs its database and serial files to exist beforehand; an empty database
        // is a valid start, and the serial is read as hex.
        TestSupport::WriteText(Path("index.txt"), "");
        TestSupport::WriteText(Path("serial"), "3000\n");
        for (const char* root : {"rootA", "rootB"})
            ASSERT_TRUE(Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", std::string(root) + ".key",
                             "-out", std::string(root) + ".pem", "-subj", std::string("/CN=") + root, "-days", "30"}));
        // Without -utf8 openssl would not read the subject's bytes as UTF-8, and the accented name
        // would be stored wrongly. This one request serves several certificates, which differ in
        // issuer, serial, signature or extensions.
        ASSERT_TRUE(Ssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "czech.key", "-out", "czech.csr",
                         "-utf8", "-subj", std::string("/CN=") + kCzechCn + "/O=Firma s.r.o."}));
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "czech.csr", "-CA", "rootA.pem", "-CAkey", "rootA.key",
                         "-set_serial", "0x0A1B2C3D4E", "-days", "20", "-sha256", "-extfile", "ext.cnf",
                         "-extensions", "czech", "-out", "czech.pem"}));
        // PSS padding makes the signature algorithm the generic RSASSA-PSS one, with the hash held
        // in its parameters; that is why a separate hash property can be tested on this
        // certificate.
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "czech.csr", "-CA", "rootA.pem", "-CAkey", "rootA.key",
                         "-set_serial", "5", "-days", "20", "-sigopt", "rsa_padding_mode:pss", "-sha256", "-out",
                         "pss.pem"}));
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "czech.csr", "-CA", "rootB.pem", "-CAkey", "rootB.key",
                         "-set_serial", "6", "-days", "20", "-sha256", "-extfile", "ext.cnf", "-extensions", "plain", "-out", "byB.pem"}));
        // The end dates are an hour off a whole day so that the seconds spent on set-up and
        // queries do not change the day counts. The expired one ended 47 hours ago and the future
        // one ends in 9 days and 23 hours.
        const struct {
            const char* name;
            int64_t notBefore, notAfter;
        } dated[] = {{"expired", -10 * kDay, -2 * kDay + 3600}, {"future", 2 * kDay, 10 * kDay - 3600}};
        for (const auto& d : dated) {
            ASSERT_TRUE(Ssl({"req", "-new", "-key", "czech.key", "-out", std::string(d.name) + ".csr", "-subj",
                             std::string("/CN=") + d.name}));
            // The ca command takes explicit start and end dates, while -days counts from the
            // present moment. -batch keeps it from asking for confirmation, and -notext leaves
            // only the PEM in the output file.
            ASSERT_TRUE(Ssl({"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "rootA.pem", "-keyfile",
                             "rootA.key", "-in", std::string(d.name) + ".csr", "-out", std::string(d.name) + ".pem",
                             "-startdate", GeneralizedTime(d.notBefore), "-enddate", GeneralizedTime(d.notAfter)}));
        }
        // The user's "MY" store: the keyless ones as they are, one bound to a CSP key.
        for (const char* name : {"czech", "byB", "expired", "future"}) {
            ASSERT_TRUE(Ssl({"x509", "-in", std::string(name) + ".pem", "-outform", "DER", "-out",
                             std::string(name) + ".der"}));
            // These go in without a link to a key. The expired and future ones are here so that
            // the walk in the GetCert test has something to skip.
            ASSERT_TRUE(qelwin::CertAddEncodedCertificateToSystemStore(
                L"MY", TestSupport::ReadFileBytes(Path(std::string(name) + ".der"))));
        }
        std::shared_ptr<IProvider> provider =
            ProviderManager::GetInstance().GetProvider(IProvider::WString(L"Microsoft Enhanced RSA and AES Cryptographic Provider"));
        ASSERT_TRUE(provider);
        std::shared_ptr<IPrivateKey> key = provider->GenerateKeyRSA(2048, L"holder", Sign, nullptr);
        ASSERT_TRUE(key);
        TestSupport::WriteText(Path("holder.pub"), PublicPem(*key));
        // -force_pubkey puts the provider's public key into a certificate made from the existing
        // request, so the new key need not sign a request. The subject therefore stays the Czech
        // one, and only the key and serial tell this certificate from the others.
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "czech.csr", "-force_pubkey", "holder.pub", "-CA", "rootA.pem",
                         "-CAkey", "rootA.key", "-set_serial", "9", "-days", "20", "-sha256", "-extfile", "ext.cnf", "-extensions", "plain", "-out", "holder.pem"}));
        std::unique_ptr<ICertStore> store = provider->GetUserCertStore();
        ASSERT_TRUE(store);
        // Passing the key ties the stored certificate to its container "holder"; the key
        // properties tested later depend on this link.
        store->ImportCertificate(ReadText(Path("holder.pem")).c_str(), ICertStore::TextList(), key.get());
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // Language and code page set by one test would carry over into the next. The reset stands here
    // and not at the end of those tests because TearDown also runs after a failed ASSERT.
    void TearDown() override { CallJson("SetProperty", Js(R"({"Reset": true})")); }
    static std::string Path(const std::string& name) { return (*s_dir) / name; }
    static bool Ssl(const std::vector<std::string>& args) { return TestSupport::OpenSsl(*s_dir, args); }
    // The arguments go through a shell, so callers can add pipes such as "| cut -d= -f2" to the
    // openssl command.
    static std::string OpensslOut(const std::string& args) { return Trimmed(Shell("cd " + s_dir->Path() + " && openssl " + args)); }
    // With an empty property list the loop adds nothing and the "Property" member stays absent,
    // not an empty array. The refusal test relies on that for its missing-member case.
    static Json::Value CertVal(const std::string& certificate, const std::vector<std::string>& properties)
    {
        Json::Value in;
        in["X509PEM"] = ReadText(Path(certificate));
        for (const std::string& property : properties)
            in["Property"].append(property);
        return in;
    }

    static TestSupport::TempDir* s_dir;
};

TestSupport::TempDir* JsonCertificatesTest::s_dir = nullptr;

TEST_F(JsonCertificatesTest, PropertiesOfTheCertificateItself)
{
    const JsonAnswer answer =
        CallJson("GetCertVal", CertVal("czech.pem", {"SN_HEX", "SN_DEC", "KEYLENGTH", "KEY_USAGE", "TIMEVALID",
                                                     "SUBJECT_KEYID", "AUTHORITY_KEYID", "CERT_POLICIES",
                                                     "CERT_QCSTATEMENS", "CERT_INTERCON", "QEL_CARDNUMBER",
                                                     "SIGNATURE_ALG_OID", "NOT_AFTER", "NOT_BEFORE_SHORTDATE",
                                                     "DAYS_FROM_NOTBEFORE", "PROVIDER_NAME"}));
    ASSERT_EQ(answer.result, 0) << answer.error;
    const Json::Value& r = answer.reply;
    EXPECT_EQ("serial=" + r["SN_HEX"].asString(), OpensslOut("x509 -in czech.pem -noout -serial"));
    // The serial is 43405557070 in decimal, more than 32 bits hold, so a narrow conversion would
    // show up here.
    EXPECT_EQ(r["SN_DEC"].asString(), std::to_string(0x0A1B2C3D4ELL));
    EXPECT_EQ(r["KEYLENGTH"].asString(), "2048");
    // digitalSignature is 128 and nonRepudiation 64, together 192.
    EXPECT_EQ(r["KEY_USAGE"].asString(), "192");
    EXPECT_EQ(r["TIMEVALID"].asString(), "1");
    // openssl prints a heading and then upper-case bytes with colons; the last line without spaces
    // and colons, in lower case, is the form the library returns.
    std::string skid = OpensslOut("x509 -in czech.pem -noout -ext subjectKeyIdentifier | tail -1 | tr -d ' :'");
    for (char& c : skid)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(r["SUBJECT_KEYID"].asString(), skid);
    // Two hex digits for each of the 20 bytes of a SHA-1 key identifier.
    EXPECT_EQ(r["AUTHORITY_KEYID"].asString().size(), 40u);
    EXPECT_EQ(r["CERT_POLICIES"].asString(), "1.2.3.4|1.2.3.5");
    // Absent data is reported in different ways: an empty string here, an object of zeros for
    // CERT_INTERCON, and no member at all for the hash OID and the provider name.
    EXPECT_EQ(r["CERT_QCSTATEMENS"].asString(), "");
    EXPECT_EQ(r["CERT_INTERCON"], Js(R"({"CertCount": 0, "MasterCert": 0})"));
    EXPECT_EQ(r["QEL_CARDNUMBER"].asString(), "Card 0042");
    EXPECT_EQ(r["SIGNATURE_ALG_OID"].asString(), "1.2.840.113549.1.1.11");
    EXPECT_FALSE(r.isMember("SIGNATURE_ALG_HASH_OID"));
    const std::string notAfter = OpensslOut("x509 -in czech.pem -noout -enddate | cut -d= -f2");
    // The expected value is openssl's own end date, rewritten by date in UTC; without -u the
    // result would depend on the machine's time zone.
    EXPECT_EQ(r["NOT_AFTER"].asString(), Trimmed(Shell("date -u -d '" + notAfter + "' +%Y%m%d%H%M%S")));
    const std::string notBefore = OpensslOut("x509 -in czech.pem -noout -startdate | cut -d= -f2");
    EXPECT_EQ(r["NOT_BEFORE_SHORTDATE"].asString(),
              Trimmed(Shell("date -u -d '" + notBefore + "' '+%d.%m.%Y %H:%M:%S'")));
    // The certificate became valid during set-up, so less than one whole day has passed.
    EXPECT_EQ(r["DAYS_FROM_NOTBEFORE"].asString(), "0");
    // No store holds this certificate with a key.
    EXPECT_FALSE(r.isMember("PROVIDER_NAME"));

    const JsonAnswer pss = CallJson("GetCertVal", CertVal("pss.pem", {"SIGNATURE_ALG_OID"}));
    ASSERT_EQ(pss.result, 0) << pss.error;
    EXPECT_EQ(pss.reply["SIGNATURE_ALG_OID"].asString(), "1.2.840.113549.1.1.10");
    EXPECT_EQ(pss.reply["SIGNATURE_ALG_HASH_OID"].asString(), "2.16.840.1.101.3.4.2.1");
    // This certificate comes from the "plain" section, so a missing key usage extension reads as
    // "0" and not as an error.
    const JsonAnswer keyless = CallJson("GetCertVal", CertVal("byB.pem", {"KEY_USAGE"}));
    EXPECT_EQ(keyless.reply["KEY_USAGE"].asString(), "0");
}

TEST_F(JsonCertificatesTest, ValidityOutsideItsPeriod)
{
    const JsonAnswer expired = CallJson("GetCertVal", CertVal("expired.pem", {"TIMEVALID", "DAYS_TO_NOTAFTER"}));
    ASSERT_EQ(expired.result, 0) << expired.error;
    EXPECT_EQ(expired.reply["TIMEVALID"].asString(), "0");
    // Days are rounded down, not towards zero: 47 hours past the end is -1.96 days, which gives
    // -2.
    EXPECT_EQ(expired.reply["DAYS_TO_NOTAFTER"].asString(), "-2");
    const JsonAnswer future =
        CallJson("GetCertVal", CertVal("future.pem", {"TIMEVALID", "DAYS_FROM_NOTBEFORE", "DAYS_TO_NOTAFTER"}));
    ASSERT_EQ(future.result, 0) << future.error;
    EXPECT_EQ(future.reply["TIMEVALID"].asString(), "0");
    // Rounding down also turns the remaining 9 days and 23 hours into 9.
    EXPECT_EQ(future.reply["DAYS_TO_NOTAFTER"].asString(), "9");
    // The start was set two days ahead and a few seconds have passed since, so the difference is
    // just above -2 and still rounds down to -2.
    EXPECT_EQ(future.reply["DAYS_FROM_NOTBEFORE"].asString(), "-2");
}

TEST_F(JsonCertificatesTest, LongDateInTheDialogsLanguage)
{
    ASSERT_EQ(CallJson("SetProperty", Js(R"({"GUILanguage": "cs_CZ"})")).result, 0);
    const JsonAnswer answer = CallJson("GetCertVal", CertVal("czech.pem", {"NOT_AFTER_LONGDATE"}));
    ASSERT_EQ(answer.result, 0) << answer.error;
    const std::string notAfter = OpensslOut("x509 -in czech.pem -noout -enddate | cut -d= -f2");
    const std::string expected =
        Trimmed(Shell("LC_ALL=cs_CZ.UTF-8 date -u -d '" + notAfter + "' '+%A %d. %B %Y %H:%M:%S'"));
    // The locale is there when a Friday is "p\xc3\xa1tek"; the certificate's
    // own date may be written without any accented letter.
    const std::string friday = Trimmed(Shell("LC_ALL=cs_CZ.UTF-8 date -u -d 2027-01-01 +%A"));
    // Without the Czech locale date would fall back to English names, and the comparison below
    // would fail for a reason that has nothing to do with the library.
    ASSERT_NE(friday.find("\xc3\xa1tek"), std::string::npos) << "no Czech locale: " << friday;
    EXPECT_EQ(answer.reply["NOT_AFTER_LONGDATE"].asString(), expected);
}

TEST_F(JsonCertificatesTest, TextsInTheCodePage)
{
    const JsonAnswer answer = CallJson("GetCertVal", CertVal("czech.pem", {"DN"}));
    ASSERT_EQ(answer.result, 0) << answer.error;
    const std::string utf8 = std::string("CN=") + kCzechCn + ",O=Firma s.r.o.";
    // The file gets no trailing newline, so iconv's output can be compared untrimmed with the
    // reply. No code page has been chosen at this point, and the answer is expected in CP1250.
    TestSupport::WriteText(Path("dn.txt"), utf8);
    EXPECT_EQ(answer.reply["DN"].asString(), Shell("iconv -f UTF-8 -t CP1250 " + Path("dn.txt")));

    // The XML, read in UTF-8, is well-formed.
    ASSERT_EQ(CallJson("SetProperty", Js(R"({"CodePage": "UTF-8"})")).result, 0);
    const JsonAnswer xml = CallJson("GetCertVal", CertVal("czech.pem", {"TO_XML", "TO_XML_IN_BASE64"}));
    ASSERT_EQ(xml.result, 0) << xml.error;
    TestSupport::WriteText(Path("cert.xml"), xml.reply["TO_XML"].asString());
    // Error output is merged in and OK is printed only on success, so the result equals "OK\n"
    // only when xmllint both accepts the file and reports nothing.
    EXPECT_EQ(Shell("xmllint --noout " + Path("cert.xml") + " 2>&1 && echo OK"), "OK\n");
    TestSupport::WriteText(Path("cert.b64"), xml.reply["TO_XML_IN_BASE64"].asString() + "\n");
    // Decoding must give back the plain XML byte for byte, so neither side is trimmed.
    EXPECT_EQ(Shell("base64 -d " + Path("cert.b64")), xml.reply["TO_XML"].asString());
    EXPECT_NE(xml.reply["TO_XML"].asString().find(kCzechCn), std::string::npos);
}

TEST_F(JsonCertificatesTest, KeyPropertiesFromTheKeyRecord)
{
    Json::Value in = CertVal("holder.pem", {"PROVIDER_NAME", "CONTAINER_NAME", "PROVIDER_TYPE", "KEY_SPEC", "TO_XML"});
    // The first round names no provider and the key link has to be found without that help; the
    // second names it. Both must give the same answer.
    for (bool named : {false, true}) {
        if (named)
            in["ProviderName"] = kAesCsp;
        const JsonAnswer answer = CallJson("GetCertVal", in);
        ASSERT_EQ(answer.result, 0) << answer.error;
        EXPECT_EQ(answer.reply["PROVIDER_NAME"].asString(), kAesCsp) << named;
        EXPECT_EQ(answer.reply["CONTAINER_NAME"].asString(), "holder");
        // Comparing with a Json::Value also checks the type: this property is a number, while most
        // others in these tests are read as strings.
        EXPECT_EQ(answer.reply["PROVIDER_TYPE"], Json::Value(1));
        EXPECT_TRUE(answer.reply["KEY_SPEC"].isInt());
        EXPECT_NE(answer.reply["TO_XML"].asString().find("holder"), std::string::npos);
    }
}

TEST_F(JsonCertificatesTest, CertValRefusals)
{
    // Properties are handled in the order asked: SN_HEX before the unknown name is already in the
    // reply, DN after it is not. A failed call can thus still return part of its answer.
    const JsonAnswer foo = CallJson("GetCertVal", CertVal("czech.pem", {"SN_HEX", "FOO", "DN"}));
    EXPECT_EQ(foo.result, 1);
    EXPECT_EQ(foo.error, "ProcessJSON::GetCertVal: Unsupported requested property [FOO]");
    EXPECT_TRUE(foo.reply.isMember("SN_HEX"));
    EXPECT_FALSE(foo.reply.isMember("DN"));

    Json::Value unknown = CertVal("czech.pem", {"SN_HEX"});
    unknown["ProviderName"] = "Nope";
    // The row with "Foo" passes "x", which is no certificate, and still gets the error about the
    // member: names are checked before the certificate is read.
    const struct {
        Json::Value in;
        std::string error;
    } cases[] = {
        {Js("{}"), "ProcessJSON: Missing member [IN]"},
        {Js(R"({"Property": ["SN_HEX"]})"), "ProcessJSON: Missing member [X509PEM]"},
        {CertVal("czech.pem", {}), "ProcessJSON: Missing member [Property]"},
        {Js(R"({"X509PEM": "x", "Property": ["SN_HEX"], "Foo": 1})"), "ProcessJSON: Unsupported member [Foo]"},
        {unknown, "ProcessJSON::GetCertVal: Failed to get provider [Nope]"},
    };
    for (const auto& c : cases) {
        const JsonAnswer answer = CallJson("GetCertVal", c.in);
        EXPECT_EQ(answer.result, 1) << c.error;
        EXPECT_EQ(answer.error, c.error);
    }
}

TEST_F(JsonCertificatesTest, CertByIndexSkipsInvalidAndFiltersByIssuer)
{
    // Asks for index 0, 1, 2 and so on until a reply has no certificate. The end of the list is a
    // success with an empty object, not an error. Serials go into a set, so the store's order does
    // not matter.
    const auto walk = [](const Json::Value& base) {
        std::set<std::string> serials;
        for (unsigned index = 0;; ++index) {
            Json::Value in = base;
            in["Index"] = index;
            const JsonAnswer answer = CallJson("GetCert", in);
            EXPECT_EQ(answer.result, 0) << answer.error;
            if (!answer.reply.isMember("X509PEM")) {
                EXPECT_EQ(answer.reply, Json::Value(Json::objectValue));
                break;
            }
            serials.insert(QelCrypt2Lib::X509Certificate(answer.reply["X509PEM"].asCString()).GetSerialNumberStringHex());
            // Stops the walk after index 21 in case the end is never signalled, so that a fault
            // fails the test and does not hang it.
            if (index > 20)
                break;
        }
        return serials;
    };
    // Serials: czech 0A1B2C3D4E, byB 06, holder 09; expired and future left out.
    EXPECT_EQ(walk(Json::Value(Json::objectValue)), (std::set<std::string>{"0A1B2C3D4E", "06", "09"}));
    Json::Value byA;
    // rootA issued both the Czech certificate and the one with the key; byB has the same subject
    // but another issuer, so only the issuer can separate them.
    byA["CaX509PEM"].append(ReadText(Path("rootA.pem")));
    EXPECT_EQ(walk(byA), (std::set<std::string>{"0A1B2C3D4E", "09"}));
    Json::Value byB;
    byB["CaX509PEM"].append(ReadText(Path("rootB.pem")));
    byB["IdString"] = true;
    byB["Property"].append("SN_HEX");
    // The index counts the certificates left after filtering: byB was added to the store after the
    // Czech one, yet it is number 0 here.
    byB["Index"] = 0;
    const JsonAnswer first = CallJson("GetCert", byB);
    ASSERT_EQ(first.result, 0) << first.error;
    EXPECT_EQ(first.reply["Property"]["SN_HEX"].asString(), "06");
    // Inside IdString the serial is padded to eight digits, unlike the "06" of SN_HEX.
    EXPECT_NE(first.reply["IdString"].asString().find("[00000006]"), std::string::npos) << first.reply["IdString"];
    Json::Value empty;
    // An empty issuer list means no filter, not a filter that nothing passes, so all three valid
    // certificates come back.
    empty["CaX509PEM"] = Json::Value(Json::arrayValue);
    EXPECT_EQ(walk(empty).size(), 3u);

    // Here an unknown property gives a general error that does not name it, unlike in GetCertVal,
    // and the certificate found is still in the reply.
    byB["Property"][0] = "FOO";
    const JsonAnswer foo = CallJson("GetCert", byB);
    EXPECT_EQ(foo.result, 1);
    EXPECT_EQ(foo.error, "ProcessJSON::GetCert: Failed to get properties");
    EXPECT_TRUE(foo.reply.isMember("X509PEM"));

    // Only the start of each message is compared, so further text after it is allowed. An index of
    // -1 is refused for its type, before any search.
    const struct {
        const char* in;
        std::string error;
    } cases[] = {
        {R"({"ProviderName": "x"})", "ProcessJSON: Missing member [Index]"},
        {R"({"Index": -1})", "ProcessJSON: Unexpected type [int] of member [Index], expected type [uint]"},
        {R"({"Index": 0, "ProviderName": "Nope"})", "ProcessJSON::GetCert: Failed to get provider [Nope]"},
        {R"({"Index": 0, "CaX509PEM": [{}]})", "ProcessJSON: Unexpected type [object] of member inside [CaX509PEM]"},
    };
    for (const auto& c : cases) {
        const JsonAnswer answer = CallJson("GetCert", Js(c.in));
        EXPECT_EQ(answer.result, 1) << c.in;
        EXPECT_EQ(answer.error.substr(0, c.error.size()), c.error) << c.in;
    }
}

} // namespace
