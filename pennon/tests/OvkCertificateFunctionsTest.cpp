// Certificate handles through the C interface: every field getter against
// what the openssl command line and OpenSSL itself read from the same
// certificate, the comparisons, the authority's certificate classes and the
// time checks of an expired certificate.
#include <pennon/QelPennon.h>

#include <crypt2/X509Certificate.h>
#include <platform/TextConv.h>

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>

using namespace TestSupport;

namespace {

// QC statements: QcCompliance and QcSSCD, or QcSSCD alone; the authority's
// Duora identifier.
const char kExtensions[] = R"([ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
[holder]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
subjectAltName = @holder_names
1.3.6.1.5.5.7.1.3 = DER:30143008060604008E4601013008060604008E460104
1.3.6.1.4.1.58213.4.3 = DER:1A053132333435
[holder_names]
email.1 = holder@example.cz
DNS.1 = signer.example.cz
email.2 = second@example.cz
URI.1 = https://example.cz/holder
IP.1 = 192.0.2.7
IP.2 = 2001:db8::1
[sscd_only]
basicConstraints = CA:FALSE
1.3.6.1.5.5.7.1.3 = DER:300A3008060604008E460104
)";

// The name is given in openssl's slash form and read as UTF-8 because of the -utf8 option; the
// bytes C3 A1 are the letter U+00E1. The hexadecimal escape ends before k, which is not a
// hexadecimal digit.
const char kHolderSubject[] =
    "/C=CZ/ST=Praha/L=Praha 4/O=Qel a.s./OU=Signing/CN=Test Holder/emailAddress=holder@example.cz"
    "/serialNumber=QEL - 123456/GN=Jan/SN=Nov\xC3\xA1k";
// The number is larger than 64 bits can hold, so it passes only if the serial is converted as a
// big number.
const char kSerial[] = "5373003723829584577827";

// Takes over the buffer: the text is copied and the buffer released, so the argument must not be
// used afterwards. Null becomes an empty string, which is why tests that care about null check the
// pointer first.
std::string Narrow(char* text)
{
    std::string result = text != nullptr ? text : "";
    OvkFreeBuffer(text);
    return result;
}

std::u16string Wide(char16_t* text)
{
    std::u16string result = text != nullptr ? text : u"";
    OvkFreeBuffer(text);
    return result;
}

// The value after "name=" on the line of that name in an openssl print.
std::string PrintedValue(const std::string& path, const std::string& name)
{
    // The equals sign is part of the comparison, so a longer name with the same beginning does not
    // match. A line serial=0A gives 0A; a missing line or an unreadable file gives an empty
    // string.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + "=", 0) == 0)
            return line.substr(name.size() + 1);
    return {};
}

// Brings openssl's UTF-8 print to the UTF-16 of the C interface. A failed conversion gives an
// empty text, which then shows up as a mismatch.
std::u16string FromUtf8(const std::string& text)
{
    return qelwin::WideToUtf16(qelwin::Utf8ToWideLossy(text)).value_or(u"");
}

int64_t Seconds(const ASN1_TIME* time)
{
    struct tm parts {};
    EXPECT_EQ(ASN1_TIME_to_tm(time, &parts), 1);
    // The parts are in UTC, so timegm is used; mktime would read them as local time and shift the
    // result by the zone.
    return static_cast<int64_t>(timegm(&parts));
}

Bytes NameDer(const X509_NAME* name)
{
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509_NAME allocates the buffer itself, so it has to be copied and
    // then released with OPENSSL_free.
    const int length = i2d_X509_NAME(name, &der);
    Bytes bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

// Generating keys and certificates is done once for the suite, in a directory shared through a
// static pointer. Handles belong to a single test: they are collected in handles and freed in
// TearDown.
class OvkCertificateFunctionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        WriteText(*dir / "ext.cnf", kExtensions);
        ASSERT_TRUE(GenerateKey(*dir, "rsa2048", "ca"));
        ASSERT_TRUE(GenerateKey(*dir, "rsa2048", "holder"));
        // The authority also has a serialNumber in its name, so the test can show that the issuer
        // getter withholds it although it is present.
        ASSERT_TRUE(OpenSsl(*dir, {"req", "-new", "-x509", "-key", "ca.pem", "-subj",
                                   "/CN=Holder CA/serialNumber=QEL - 77", "-days", "30", "-extensions", "ca",
                                   "-config", "ext.cnf", "-out", "ca.crt"}));
        ASSERT_TRUE(OpenSsl(*dir, {"req", "-utf8", "-new", "-key", "holder.pem", "-subj", kHolderSubject, "-out",
                                   "holder.csr"}));
        // All three certificates come from one request and one authority, so subject, key and
        // issuer are equal. They differ in serial number, validity and extensions, which is what
        // the comparisons rely on.
        Issue("holder", "holder", kSerial, "30");
        Issue("renewed", "holder", "2", "60");
        // This certificate serves several tests: it is past its time, it has no keyUsage
        // extension, and its only QC statement is QcSSCD.
        Issue("expired", "sscd_only", "3", "-1"); // notAfter a day before notBefore
        // The print needs holder.crt, so it follows the Issue calls. The name options fix the
        // separators, quoting and encoding that the X.500 strings of the library are compared
        // with.
        ASSERT_TRUE(OpenSsl(*dir, {"x509", "-in", "holder.crt", "-noout", "-subject", "-serial", "-nameopt",
                                   "sep_comma_plus,dump_unknown,use_quote,utf8", "-out", "holder.txt"}));
        ASSERT_TRUE(OpenSsl(*dir, {"x509", "-in", "ca.crt", "-noout", "-subject", "-nameopt",
                                   "sep_comma_plus,dump_unknown,use_quote,utf8", "-out", "ca.txt"}));
    }
    static void TearDownTestSuite() { delete dir; }

    // Signs holder.csr with the authority's key, taking the named section of ext.cnf as the
    // extensions. It returns void because ASSERT_TRUE can be used only in such functions.
    static void Issue(const std::string& name, const std::string& extensions, const std::string& serial,
                      const std::string& days)
    {
        ASSERT_TRUE(OpenSsl(*dir, {"x509", "-req", "-in", "holder.csr", "-CA", "ca.crt", "-CAkey", "ca.pem",
                                   "-set_serial", serial, "-days", days, "-extfile", "ext.cnf", "-extensions",
                                   extensions, "-out", name + ".crt"}));
    }

    void SetUp() override { ASSERT_EQ(OvkInitializeLibrary(nullptr), 0); }
    void TearDown() override
    {
        // The handles are freed before the library is finalized, because functions called after
        // that may answer only OVK_E_INIT_FAILED.
        for (CertificateHandle* handle : handles)
            EXPECT_EQ(OvkFreeCertificate(handle), 0);
        OvkFinalizeLibrary();
    }

    // The fixture keeps the handle and frees it, so a test must not free it as well.
    CertificateHandle* Load(const std::string& name)
    {
        const Bytes pem = ReadFileBytes(*dir / (name + ".crt"));
        CertificateHandle* handle = nullptr;
        // The bytes of the file have no terminating NUL; the temporary string adds one and lives
        // until the call returns.
        EXPECT_EQ(OvkLoadCertificatePem(std::string(pem.begin(), pem.end()).c_str(), &handle), 0) << name;
        handles.push_back(handle);
        return handle;
    }

    // Reads the same file with OpenSSL directly, which gives expected values that do not pass
    // through the library under test. The returned pointer frees the certificate itself.
    static std::unique_ptr<X509, decltype(&X509_free)> OpensslCertificate(const std::string& name)
    {
        BIO* bio = BIO_new_file((*dir / (name + ".crt")).c_str(), "r");
        X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        return {x509, X509_free};
    }

    std::vector<CertificateHandle*> handles;
    static TempDir* dir;
};

TempDir* OvkCertificateFunctionsTest::dir = nullptr;

TEST_F(OvkCertificateFunctionsTest, FieldsEqualWhatOpensslReads)
{
    CertificateHandle* cert = Load("holder");
    const auto x509 = OpensslCertificate("holder");
    ASSERT_NE(x509, nullptr);

    // Null means that the getter must succeed and write a null text. The authority has only a
    // common name and a serialNumber, so just attribute 6 has an issuer value. Attribute 8 loses
    // its lead: QEL - 123456 is read as 123456. The numbers 0 and 11 lie just outside the
    // attributes 1 to 10 and are answered like absent ones, without an error.
    const struct {
        int32_t attribute;
        const char16_t* subject;
        const char16_t* issuer;
    } kNames[] = {
        {1, u"CZ", nullptr},
        {2, u"Praha", nullptr},
        {3, u"Praha 4", nullptr},
        {4, u"Qel a.s.", nullptr},
        {5, u"Signing", nullptr},
        {6, u"Test Holder", u"Holder CA"},
        {7, u"holder@example.cz", nullptr},
        {8, u"123456", nullptr}, // the issuer's serialNumber is never given
        {9, u"Jan", nullptr},
        {10, u"Nov\u00E1k", nullptr},
        {11, nullptr, nullptr},
        {0, nullptr, nullptr},
    };
    for (const auto& c : kNames) {
        // Starting from a pointer that is not null proves that the getter writes the null. The
        // pointer is checked before Wide, which would turn null into an empty text and hide the
        // difference.
        char16_t* text = reinterpret_cast<char16_t*>(1);
        ASSERT_EQ(OvkGetCertificateSubjectName(cert, c.attribute, &text), 0) << c.attribute;
        if (c.subject == nullptr) {
            EXPECT_EQ(text, nullptr) << c.attribute;
        }
        EXPECT_EQ(Wide(text), c.subject != nullptr ? c.subject : u"") << c.attribute;
        text = reinterpret_cast<char16_t*>(1);
        ASSERT_EQ(OvkGetCertificateIssuerName(cert, c.attribute, &text), 0) << c.attribute;
        if (c.issuer == nullptr) {
            EXPECT_EQ(text, nullptr) << c.attribute;
        }
        EXPECT_EQ(Wide(text), c.issuer != nullptr ? c.issuer : u"") << c.attribute;
    }

    char16_t* wide = nullptr;
    ASSERT_EQ(OvkGetCertificateSubjectStrX500(cert, &wide), 0);
    EXPECT_EQ(Wide(wide), FromUtf8(PrintedValue(*dir / "holder.txt", "subject")));
    ASSERT_EQ(OvkGetCertificateIssuerStrX500(cert, &wide), 0);
    // The expected issuer is the subject printed from the authority's own certificate, since
    // holder.txt has no issuer line.
    EXPECT_EQ(Wide(wide), FromUtf8(PrintedValue(*dir / "ca.txt", "subject")));

    unsigned char* der = nullptr;
    int32_t length = 0;
    ASSERT_EQ(OvkGetCertificateIssuer(cert, &der, &length), 0);
    // The encodings are compared byte for byte, so a name with equal text but other string types
    // would fail.
    EXPECT_EQ(Bytes(der, der + length), NameDer(X509_get_issuer_name(x509.get())));
    OvkFreeBuffer(der);

    char* text = nullptr;
    ASSERT_EQ(OvkGetCertificateSerialNumDec(cert, &text), 0);
    EXPECT_EQ(Narrow(text), kSerial);
    ASSERT_EQ(OvkGetCertificateSerialNumHex(cert, &text), 0);
    EXPECT_EQ(Narrow(text), PrintedValue(*dir / "holder.txt", "serial"));
    ASSERT_EQ(OvkGetCertificateSignatureAlgName(cert, &text), 0);
    EXPECT_EQ(Narrow(text), "sha256WithRSAEncryption");
    ASSERT_EQ(OvkGetCertificateHashAlgName(cert, &text), 0);
    EXPECT_EQ(Narrow(text), "sha256");

    int32_t number = -1;
    ASSERT_EQ(OvkGetCertificateVersion(cert, &number), 0);
    // OpenSSL counts versions from zero, so a version 3 certificate gives 2, and the getter is
    // expected to use the same count.
    EXPECT_EQ(number, X509_get_version(x509.get()));
    ASSERT_EQ(OvkGetCertificateKeyUsage(cert, &number), 0);
    EXPECT_EQ(number, QelCrypt2Lib::KuDigitalSignature | QelCrypt2Lib::KuNonRepudiation);
    ASSERT_EQ(OvkGetCertificateKeyUsage(Load("expired"), &number), 0);
    EXPECT_EQ(number, 0) << "no keyUsage extension";

    int64_t seconds = 0;
    ASSERT_EQ(OvkGetCertificateNotBefore(cert, &seconds), 0);
    EXPECT_EQ(seconds, Seconds(X509_get0_notBefore(x509.get())));
    ASSERT_EQ(OvkGetCertificateNotAfter(cert, &seconds), 0);
    const int64_t notAfter = Seconds(X509_get0_notAfter(x509.get()));
    EXPECT_EQ(seconds, notAfter);
    // The clock moves during the test, so the result is bracketed by one reading before the call
    // and one after it. With 100 seconds left before and 99 after, both 99 and 100 are accepted.
    const double before = static_cast<double>(notAfter - std::time(nullptr));
    double remaining = 0;
    ASSERT_EQ(OvkGetCertificateTimeToExpiration(cert, &remaining), 0);
    const double after = static_cast<double>(notAfter - std::time(nullptr));
    EXPECT_LE(remaining, before);
    EXPECT_GE(remaining, after);
}

// The name DERs check what every function checks (the start, then the
// handle) before their length output.
TEST_F(OvkCertificateFunctionsTest, NameDersCheckTheStartAndTheHandleBeforeTheLength)
{
    const struct {
        const char* name;
        int32_t (*get)(CertificateHandle*, unsigned char**, int32_t*);
    } getters[] = {{"subject", OvkGetCertificateSubject}, {"issuer", OvkGetCertificateIssuer}};
    unsigned char* out = nullptr;
    // The address of a local variable serves as a handle that is not null but was never given out.
    CertificateHandle* notAHandle = reinterpret_cast<CertificateHandle*>(&out);
    OvkFinalizeLibrary();
    for (const auto& getter : getters) {
        SCOPED_TRACE(getter.name);
        // Several arguments are wrong at once, so the status shows which check comes first: with
        // the library stopped, neither the bad handle nor the missing length may be reported.
        EXPECT_EQ(getter.get(notAHandle, &out, nullptr), OVK_E_INIT_FAILED);
        EXPECT_EQ(getter.get(nullptr, nullptr, nullptr), OVK_E_INIT_FAILED);
    }
    // The library is started again because Load needs it, and so that TearDown finalizes a running
    // library.
    ASSERT_EQ(OvkInitializeLibrary(nullptr), 0);
    CertificateHandle* cert = Load("holder");
    for (const auto& getter : getters) {
        SCOPED_TRACE(getter.name);
        // The length is still null here, yet the handle must be reported first; only the valid
        // handle on the next line brings the length check to light.
        EXPECT_EQ(getter.get(notAHandle, &out, nullptr), OVK_NTE_INVALID_HANDLE);
        EXPECT_EQ(getter.get(cert, &out, nullptr), OVK_NTE_INVALID_PARAMETER);
        EXPECT_EQ(getter.get(cert, nullptr, nullptr), OVK_NTE_INVALID_PARAMETER);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(OvkCertificateFunctionsTest, AlternativeNamesByKindInTheirOrder)
{
    CertificateHandle* cert = Load("holder");
    // In the extension the second e-mail follows the DNS name, so the index counts within one kind
    // and not over the whole list. The IPv6 address is expected in its shortened form. Kind 5
    // stands for a kind without names.
    const struct {
        int32_t kind;
        std::vector<std::u16string> names;
    } kKinds[] = {
        {1, {u"holder@example.cz", u"second@example.cz"}},
        {2, {u"signer.example.cz"}},
        {3, {u"https://example.cz/holder"}},
        {4, {u"192.0.2.7", u"2001:db8::1"}},
        {5, {}},
    };
    for (const auto& c : kKinds) {
        int32_t count = -1;
        ASSERT_EQ(OvkGetCertificateSubjectAltNameCount(cert, c.kind, &count), 0) << c.kind;
        EXPECT_EQ(count, static_cast<int32_t>(c.names.size())) << c.kind;
        for (size_t i = 0; i < c.names.size(); ++i) {
            char16_t* name = nullptr;
            ASSERT_EQ(OvkGetCertificateSubjectAltName(cert, c.kind, static_cast<int32_t>(i), &name), 0) << c.kind;
            EXPECT_EQ(Wide(name), c.names[i]) << c.kind << " " << i;
        }
        char16_t* past = nullptr;
        // The index equal to the count is one past the last name: for kind 1 that is index 2 of
        // two names, which is refused. Kind 5 has a count of 0, and its index 0 succeeds with a
        // null name instead.
        EXPECT_EQ(OvkGetCertificateSubjectAltName(cert, c.kind, count, &past),
                  c.kind == 5 ? 0 : OVK_NTE_INVALID_PARAMETER)
            << c.kind;
        EXPECT_EQ(past, nullptr);
    }
    char16_t* name = nullptr;
    // A negative index is refused even for a kind that has names.
    EXPECT_EQ(OvkGetCertificateSubjectAltName(cert, 1, -1, &name), OVK_NTE_INVALID_PARAMETER);
}

TEST_F(OvkCertificateFunctionsTest, ComparisonsAndCertificateClasses)
{
    CertificateHandle* holder = Load("holder");
    CertificateHandle* renewed = Load("renewed");
    CertificateHandle* sscdOnly = Load("expired");
    const Bytes der = [] {
        // EXPECT_TRUE is used because the lambda returns a value, which ASSERT_TRUE does not
        // allow.
        EXPECT_TRUE(OpenSsl(*dir, {"x509", "-in", "holder.crt", "-outform", "DER", "-out", "holder.der"}));
        return ReadFileBytes(*dir / "holder.der");
    }();
    CertificateHandle* fromDer = nullptr;
    ASSERT_EQ(OvkLoadCertificateDer(der.data(), static_cast<int32_t>(der.size()), &fromDer), 0);
    // This handle was not made by Load, so it has to be added by hand for TearDown to free it.
    handles.push_back(fromDer);

    using Compare = int32_t (*)(CertificateHandle*, CertificateHandle*, int32_t*);
    // The certificate loaded from DER is the holder's own in another encoding and equals it in
    // every comparison made. The renewed one has the same subject and issuer but serial 2, so it
    // differs as a whole and by issuer and serial.
    const struct {
        const char* name;
        Compare compare;
        CertificateHandle* second;
        int32_t same;
    } kCases[] = {
        {"whole", OvkCompareCertificate, fromDer, 1},
        {"whole", OvkCompareCertificate, renewed, 0},
        {"subject", OvkCompareCertificateSubject, renewed, 1},
        {"issuer", OvkCompareCertificateIssuer, renewed, 1},
        {"issuer and serial", OvkCompareCertificateIssuerAndSerial, renewed, 0},
        {"issuer and serial", OvkCompareCertificateIssuerAndSerial, fromDer, 1},
    };
    for (const auto& c : kCases) {
        // The answer starts as -1, so a comparison that succeeds without writing it matches
        // neither 0 nor 1.
        int32_t same = -1;
        ASSERT_EQ(c.compare(holder, c.second, &same), 0) << c.name;
        EXPECT_EQ(same, c.same) << c.name;
    }
    int32_t same = -1;
    // Each call has just one wrong argument, which separates a bad second handle from a missing
    // output.
    EXPECT_EQ(OvkCompareCertificateSubject(holder, nullptr, &same), OVK_NTE_INVALID_HANDLE);
    EXPECT_EQ(OvkCompareCertificateIssuer(holder, renewed, nullptr), OVK_NTE_INVALID_PARAMETER);

    using Question = int32_t (*)(CertificateHandle*, int32_t*);
    // The holder has QcCompliance, QcSSCD and the Duora identifier and answers yes to all three
    // questions. The other certificate has QcSSCD only and answers no to all.
    const struct {
        const char* name;
        Question ask;
        int32_t holderAnswer;
        int32_t sscdOnlyAnswer;
    } kClasses[] = {
        {"qualified", OvkIsQualifiedCertificate, 1, 0},
        {"qualified on a QSCD", OvkIsQualifiedCertificateOnQscd, 1, 0}, // QcSSCD alone is not enough
        {"Duora", OvkIsQelDuoraCertificate, 1, 0},
    };
    for (const auto& c : kClasses) {
        int32_t answer = -1;
        ASSERT_EQ(c.ask(holder, &answer), 0) << c.name;
        EXPECT_EQ(answer, c.holderAnswer) << c.name;
        ASSERT_EQ(c.ask(sscdOnly, &answer), 0) << c.name;
        EXPECT_EQ(answer, c.sscdOnlyAnswer) << c.name;
    }
}

TEST_F(OvkCertificateFunctionsTest, ExpiredCertificateIsRefusedByTheTimeCheck)
{
    CertificateHandle* expired = Load("expired");
    double remaining = 0;
    ASSERT_EQ(OvkGetCertificateTimeToExpiration(expired, &remaining), 0);
    // An expired certificate is no error for this getter: it succeeds and gives a negative number
    // of seconds, roughly a day here. Only the validity check below turns it into a status.
    EXPECT_LT(remaining, 0);
    EXPECT_EQ(OvkVerifyCertificateTimeValidity(expired), (int32_t)0x87810076);
    EXPECT_EQ(OvkVerifyCertificateTimeValidity(Load("holder")), 0);

    // The PEM frame is well formed and AAAA is proper base64, but it decodes to three zero bytes,
    // so the failure comes from the content and not from the frame.
    const char broken[] = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    CertificateHandle* none = nullptr;
    const int32_t status = OvkLoadCertificatePem(broken, &none);
    // Only the family in the upper half is checked, since the exact error is left open. The cast
    // to unsigned makes the shift bring in zeros: 0x87810076 would give 0x8781, where a negative
    // value would bring in ones.
    EXPECT_EQ(static_cast<uint32_t>(status) >> 16, 0x8781u) << std::hex << status;
    EXPECT_EQ(none, nullptr);
}

} // namespace
