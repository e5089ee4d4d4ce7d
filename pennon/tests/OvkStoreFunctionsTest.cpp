// Certificate stores and certificate handles through the C interface: a
// PKCS#12 file in memory, searches over a renewal series and a Duora pair,
// and certificate fields against what the openssl command line gives.
#include <pennon/QelPennon.h>

#include <platform/CertStore.h>

#include <testsupport/OpenSslCli.h>

#include "HandleRegistry.h"
#include "LibraryState.h"
#include "StoreOperations.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <string>

using namespace TestSupport;

namespace {

// One file serves two commands, as -config for the self-signed certificates and as -extfile for
// the issued ones, with the section picked by name. The two duora sections share the extension
// ending in 58213.4.3 with the same value; only the qualified one adds the qcStatements extension,
// and that is how the partners differ.
const char kExtensions[] = R"([ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
[duora_qualified]
basicConstraints = CA:FALSE
1.3.6.1.5.5.7.1.3 = DER:300A3008060604008E460101
1.3.6.1.4.1.58213.4.3 = DER:1A053132333435
[duora_plain]
basicConstraints = CA:FALSE
1.3.6.1.4.1.58213.4.3 = DER:1A053132333435
[no_ca]
basicConstraints = CA:FALSE
)";

// Encodes through the library's own function and frees its buffer; the result is what the store
// functions take as a PKCS#12 file.
std::string Base64Of(const Bytes& bytes)
{
    char* text = nullptr;
    EXPECT_EQ(OvkBase64Encode(bytes.data(), static_cast<int32_t>(bytes.size()), &text), 0);
    std::string result = text != nullptr ? text : "";
    OvkFreeBuffer(text);
    return result;
}

// Lets openssl convert a certificate to DER, so expected values do not come from the code under
// test. The result is also left beside the source, for example as leaf-60.crt.der.
Bytes DerOf(const TempDir& dir, const std::string& pem)
{
    EXPECT_TRUE(OpenSsl(dir, {"x509", "-in", pem, "-outform", "DER", "-out", pem + ".der"}));
    return ReadFileBytes(dir / (pem + ".der"));
}

// Fixture around one small PKI made once for the suite: a root, an intermediate below it, and five
// user certificates issued by the intermediate. Tests read these certificates and add files of
// their own to the same directory, so new file names must not clash. The library itself is
// initialised anew for each test.
class OvkStoreFunctionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        WriteText(*dir / "ext.cnf", kExtensions);
        ASSERT_TRUE(GenerateKey(*dir, "rsa2048", "root"));
        ASSERT_TRUE(GenerateKey(*dir, "rsa2048", "inter"));
        ASSERT_TRUE(GenerateKey(*dir, "rsa2048", "leaf"));
        ASSERT_TRUE(OpenSsl(*dir, {"req", "-new", "-x509", "-key", "root.pem", "-subj", "/CN=Store Root", "-days",
                                   "100", "-extensions", "ca", "-config", "ext.cnf", "-out", "root.crt"}));
        // The order is fixed: an issuer's certificate and key must be there before it can sign, so
        // the root comes first, then the intermediate, then the leaves.
        Issue("inter", "/CN=Store Intermediate", "root", "ca", "90", "2");
        // Three certificates for one subject and one key, differing in lifetime and serial number.
        // They run 30, 60 and 45 days, deliberately out of order: the latest to expire is neither
        // first nor last, so a search that simply took an end of the list would be caught.
        for (const auto& leaf : {std::make_pair("leaf-30", "30"), std::make_pair("leaf-60", "60"),
                                 std::make_pair("leaf-45", "45")})
            Issue(leaf.first, "/O=Qel/CN=Renewed Holder", "inter", "leaf", leaf.second, leaf.second, "leaf");
        // The pair has the same subject, key and lifetime; serial numbers 70 and 71 and the
        // extensions set them apart.
        Issue("duora-q", "/CN=Duora Holder", "inter", "duora_qualified", "40", "70", "leaf");
        Issue("duora-p", "/CN=Duora Holder", "inter", "duora_plain", "40", "71", "leaf");
    }
    static void TearDownTestSuite() { delete dir; }

    // A certificate `name`.crt for `keyName`.pem signed by `issuer`.
    static void Issue(const std::string& name, const std::string& subject, const std::string& issuer,
                      const std::string& extensions, const std::string& days, const std::string& serial,
                      const std::string& keyName = std::string())
    {
        // With no key name the certificate uses the key of its own name: "inter" takes inter.pem,
        // while "leaf-30" is told to take leaf.pem.
        const std::string key = keyName.empty() ? name : keyName;
        // The request carries the subject and public key only. The extensions are added when the
        // issuer signs, from the section named by the caller.
        ASSERT_TRUE(OpenSsl(*dir, {"req", "-new", "-key", key + ".pem", "-subj", subject, "-out", name + ".csr"}));
        ASSERT_TRUE(OpenSsl(*dir, {"x509", "-req", "-in", name + ".csr", "-CA", issuer + ".crt", "-CAkey",
                                   issuer + ".pem", "-set_serial", serial, "-days", days, "-extfile", "ext.cnf",
                                   "-extensions", extensions, "-out", name + ".crt"}));
    }

    static std::string Pem(const std::string& name)
    {
        const Bytes bytes = ReadFileBytes(*dir / (name + ".crt"));
        return std::string(bytes.begin(), bytes.end());
    }

    void SetUp() override { ASSERT_EQ(OvkInitializeLibrary(nullptr), 0); }
    void TearDown() override { OvkFinalizeLibrary(); }

    static TempDir* dir;
};

TempDir* OvkStoreFunctionsTest::dir = nullptr;

TEST_F(OvkStoreFunctionsTest, Pkcs12StoreKeepsTheOneUserCertificate)
{
    // Besides the chain, a self-signed certificate that is no CA. (OpenSSL
    // takes a certificate for its own issuer only when its key usage, if
    // any, allows signing certificates: this one has none.)
    ASSERT_TRUE(GenerateKey(*dir, "rsa2048", "self"));
    ASSERT_TRUE(OpenSsl(*dir, {"req", "-new", "-x509", "-key", "self.pem", "-subj", "/CN=Self Signed Holder", "-days",
                               "30", "-extensions", "no_ca", "-config", "ext.cnf", "-out", "self.crt"}));
    ASSERT_TRUE(OpenSsl(*dir, {"pkcs12", "-export", "-inkey", "leaf.pem", "-in", "leaf-60.crt", "-certfile",
                               "inter.crt", "-certfile", "root.crt", "-certfile", "self.crt", "-passout",
                               "pass:Heslo 1", "-out", "leaf.p12"}));
    const std::string p12 = Base64Of(ReadFileBytes(*dir / "leaf.p12"));
    CertStoreHandle* store = nullptr;
    // The password has to match the one given to openssl above, space included.
    ASSERT_EQ(OvkOpenMemCertStore(p12.c_str(), u"Heslo 1", &store), 0);
    int32_t count = 0;
    ASSERT_EQ(OvkGetCountCertificates(store, &count), 0);
    EXPECT_EQ(count, 1) << "the CAs and the self-issued certificates are left out";

    unsigned char* der = nullptr;
    int32_t length = 0;
    ASSERT_EQ(OvkGetCertificateDer(store, 0, &der, &length), 0);
    EXPECT_EQ(Bytes(der, der + length), DerOf(*dir, "leaf-60.crt"));
    OvkFreeBuffer(der);
    // Indexes run from 0 to count - 1, so with one certificate index 1 is already out of range.
    EXPECT_EQ(OvkGetCertificateDer(store, 1, &der, &length), OVK_NTE_INVALID_PARAMETER);

    CertificateHandle* cert = nullptr;
    ASSERT_EQ(OvkGetCertificate(store, 0, &cert), 0);
    unsigned char* subject = nullptr;
    ASSERT_EQ(OvkGetCertificateSubject(cert, &subject, &length), 0);
    // The subject Name's DER, as OpenSSL encodes it.
    BIO* bio = BIO_new_file((*dir / "leaf-60.crt").c_str(), "r");
    X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    // Starting from null makes i2d_X509_NAME allocate the buffer, which is then ours to free with
    // OPENSSL_free. The name itself belongs to x509 and must not be freed separately.
    unsigned char* expected = nullptr;
    const int expectedLength = i2d_X509_NAME(X509_get_subject_name(x509), &expected);
    EXPECT_EQ(Bytes(subject, subject + length), Bytes(expected, expected + expectedLength));
    OPENSSL_free(expected);
    X509_free(x509);
    BIO_free(bio);
    OvkFreeBuffer(subject);
    char16_t* commonName = nullptr;
    // Attribute 6 reads the common name here.
    ASSERT_EQ(OvkGetCertificateSubjectName(cert, 6, &commonName), 0);
    EXPECT_EQ(std::u16string(commonName), u"Renewed Holder");
    OvkFreeBuffer(commonName);
    // The issuer's name consists of a common name only, so another attribute is absent. That is a
    // success with a null text, and the null also replaces the pointer freed just above.
    EXPECT_EQ(OvkGetCertificateIssuerName(cert, 8, &commonName), 0);
    EXPECT_EQ(commonName, nullptr);
    EXPECT_EQ(OvkFreeCertificate(cert), 0);
    // The one certificate comes with its key, as the signing functions take it.
    QelCrypt2Lib::X509Certificate withKey(Pem("leaf-60").c_str());
    QelPennon::FindCertificateWithKey(*QelPennon::ValidateCertStoreHandle(store), withKey);
    EXPECT_TRUE(withKey.CheckPrivateKey());
    EXPECT_EQ(OvkCloseCertStore(store), 0);
    // A second close is refused: the first one ended the handle.
    EXPECT_EQ(OvkCloseCertStore(store), OVK_NTE_INVALID_HANDLE);

    // A wrong password has a code of its own, different from a password that is not valid UTF-16
    // and from a missing argument.
    EXPECT_EQ(OvkOpenMemCertStore(p12.c_str(), u"wrong", &store), (int32_t)0x87810084);
    EXPECT_EQ(OvkOpenMemCertStore(nullptr, nullptr, &store), OVK_NTE_INVALID_PARAMETER);
}

// A password that is no UTF-16 text is refused; it never stands for the
// empty password.
TEST_F(OvkStoreFunctionsTest, PasswordWithALoneSurrogateIsRefused)
{
    // The file really has an empty password, and the open with u"" below proves it. If a password
    // that cannot be converted were turned into an empty text, it would open this file, so the
    // refusals that follow mean something.
    ASSERT_TRUE(OpenSsl(*dir, {"pkcs12", "-export", "-inkey", "leaf.pem", "-in", "leaf-60.crt", "-passout", "pass:",
                               "-out", "empty-password.p12"}));
    const std::string p12 = Base64Of(ReadFileBytes(*dir / "empty-password.p12"));
    CertStoreHandle* store = nullptr;
    ASSERT_EQ(OvkOpenMemCertStore(p12.c_str(), u"", &store), 0);
    EXPECT_EQ(OvkCloseCertStore(store), 0);
    // One lone lead surrogate right before the terminator, and one lone trail surrogate between
    // ordinary letters: the two ways a half pair can turn up.
    const char16_t lead[] = {0xD800, 0};
    const char16_t trail[] = {u'a', 0xDC00, u'b', 0};
    for (const char16_t* password : {lead, trail}) {
        // Cleared each time, because the pointer still holds the handle closed earlier.
        store = nullptr;
        EXPECT_EQ(OvkOpenMemCertStore(p12.c_str(), password, &store), (int32_t)0x87810083);
        EXPECT_EQ(store, nullptr);
    }
}

TEST_F(OvkStoreFunctionsTest, SearchesOverARenewalSeriesAndADuoraPair)
{
    // The order of this text fixes the indexes. The root and the intermediate are left out, so
    // leaf-30 is 0, leaf-60 is 1, leaf-45 is 2, duora-q is 3 and duora-p is 4.
    const std::string pem = Pem("root") + Pem("inter") + Pem("leaf-30") + Pem("leaf-60") + Pem("leaf-45") +
                            Pem("duora-q") + Pem("duora-p");
    CertStoreHandle* store = nullptr;
    ASSERT_EQ(OvkOpenMemCertStorePem(pem.c_str(), &store), 0);
    int32_t count = 0;
    ASSERT_EQ(OvkGetCountCertificates(store, &count), 0);
    // This has to hold before going on, as the table below relies on these positions.
    ASSERT_EQ(count, 5); // leaf-30, leaf-60, leaf-45, duora-q, duora-p

    const Bytes leaf30 = DerOf(*dir, "leaf-30.crt");
    const Bytes leaf60 = DerOf(*dir, "leaf-60.crt");
    const Bytes leaf45 = DerOf(*dir, "leaf-45.crt");
    const Bytes duoraQ = DerOf(*dir, "duora-q.crt");
    const Bytes duoraP = DerOf(*dir, "duora-p.crt");
    // Type 1 finds the certificate itself. Types 2 and 3 look for the latest to expire in its
    // series, but type 2 wants a successor, so leaf-60 finds none, while type 3 may answer with
    // the certificate itself. The search begins at start: from 2 on, type 3 for leaf-60 gives
    // leaf-45 at 2. Type 4 finds the other half of a pair, and type 5 finds nothing.
    const struct {
        const Bytes* wanted;
        int32_t searchType;
        int32_t start;
        int32_t status;
        int32_t index;
    } kCases[] = {
        {&leaf45, 1, 0, 0, 2},
        {&leaf45, 1, 3, OVK_NTE_NOT_FOUND, -1},
        {&leaf30, 2, 0, 0, 1},                 // the latest notAfter of the series
        {&leaf45, 2, 0, 0, 1},
        {&leaf60, 2, 0, OVK_NTE_NOT_FOUND, -1}, // the newest has no successor
        {&leaf60, 3, 0, 0, 1},
        {&leaf60, 3, 2, 0, 2},                 // from index 2 on
        {&duoraQ, 4, 0, 0, 4},                 // its plain partner
        {&duoraP, 4, 0, 0, 3},
        {&leaf30, 4, 0, OVK_NTE_NOT_FOUND, -1},
        {&leaf30, 5, 0, OVK_NTE_NOT_FOUND, -1},
        {&leaf30, 1, 5, OVK_NTE_NOT_FOUND, -1}, // start at the count
        {&leaf30, 1, -1, OVK_NTE_NOT_FOUND, -1},
    };
    for (const auto& c : kCases) {
        // Reset for every case, so an index left over from the previous search cannot pass for a
        // result.
        int32_t index = -1;
        EXPECT_EQ(OvkFindCertificateDer(store, c.wanted->data(), static_cast<int32_t>(c.wanted->size()), c.searchType,
                                        c.start, &index),
                  c.status)
            << c.searchType << " from " << c.start;
        EXPECT_EQ(index, c.index) << c.searchType << " from " << c.start;
    }
    int32_t index = -1;
    // The PEM form must answer like the DER form: type 3 for leaf-30 leads to leaf-60 at index 1.
    EXPECT_EQ(OvkFindCertificatePem(store, Pem("leaf-30").c_str(), 3, 0, &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(OvkCloseCertStore(store), 0);
}

TEST_F(OvkStoreFunctionsTest, HandlesAndOutputsAreChecked)
{
    int32_t count = 0;
    // The address of an ordinary int stands in for a handle: not null, yet never issued by the
    // library, which has to notice.
    const int fake = 0;
    EXPECT_EQ(OvkGetCountCertificates(reinterpret_cast<CertStoreHandle*>(const_cast<int*>(&fake)), &count),
              OVK_NTE_INVALID_HANDLE);
    CertificateHandle* cert = nullptr;
    ASSERT_EQ(OvkLoadCertificatePem(Pem("leaf-30").c_str(), &cert), 0);
    EXPECT_EQ(OvkGetCertificateVersion(cert, nullptr), OVK_NTE_INVALID_PARAMETER);
    int32_t same = 0;
    // The return value only says that the comparison took place; the answer, 1 for equal, is in
    // the output.
    ASSERT_EQ(OvkCompareCertificate(cert, cert, &same), 0);
    EXPECT_EQ(same, 1);
    int32_t altNames = -1;
    // The leaf section defines no alternative names, so the count is a successful 0, and asking
    // for entry 0 is then an index out of range.
    EXPECT_EQ(OvkGetCertificateSubjectAltNameCount(cert, 1, &altNames), 0);
    EXPECT_EQ(altNames, 0);
    char16_t* altName = nullptr;
    EXPECT_EQ(OvkGetCertificateSubjectAltName(cert, 1, 0, &altName), OVK_NTE_INVALID_PARAMETER);
    // The certificate was issued moments ago for 30 days, so the current time lies within its
    // validity.
    EXPECT_EQ(OvkVerifyCertificateTimeValidity(cert), 0);
    EXPECT_EQ(OvkFreeCertificate(cert), 0);
    EXPECT_EQ(OvkFreeCertificate(cert), OVK_NTE_INVALID_HANDLE);
    // A store needs a loaded module; none is loaded.
    CertStoreHandle* store = nullptr;
    EXPECT_EQ(OvkOpenPkcs11CertStore(&store), (int32_t)0x87810064);
    EXPECT_EQ(store, nullptr);
}

TEST_F(OvkStoreFunctionsTest, CaAndRootStoresAreRecordedUntilTheirHandlesGo)
{
    const int fake = 0;
    auto* forged = reinterpret_cast<CertStoreHandle*>(const_cast<int*>(&fake));
    EXPECT_EQ(OvkSetCertStoreCa(forged), OVK_NTE_INVALID_HANDLE);
    EXPECT_EQ(OvkSetCertStoreRoot(nullptr), OVK_NTE_INVALID_HANDLE);
    CertStoreHandle* ca = nullptr;
    CertStoreHandle* root = nullptr;
    // Both stores are opened from the same text, so the checks below can only tell them apart by
    // handle, not by content.
    ASSERT_EQ(OvkOpenMemCertStorePem(Pem("leaf-30").c_str(), &ca), 0);
    ASSERT_EQ(OvkOpenMemCertStorePem(Pem("leaf-30").c_str(), &root), 0);
    EXPECT_EQ(OvkSetCertStoreCa(ca), 0);
    EXPECT_EQ(OvkSetCertStoreRoot(root), 0);
    // Reads the library's recorded state directly to see which handles it holds.
    QelPennon::LibraryState& state = QelPennon::LibraryState::Instance();
    EXPECT_EQ(state.GetCaStore(), ca);
    EXPECT_EQ(state.GetRootStore(), root);
    // Closing a store must clear the record that names it and leave the other alone. A record that
    // outlived its store would point to a closed handle.
    EXPECT_EQ(OvkCloseCertStore(ca), 0);
    EXPECT_EQ(state.GetCaStore(), nullptr);
    EXPECT_EQ(state.GetRootStore(), root);
    EXPECT_EQ(OvkCloseCertStore(root), 0);
    EXPECT_EQ(state.GetRootStore(), nullptr);
}

TEST_F(OvkStoreFunctionsTest, SystemStoresOpenOnlyWhenTheyExistAndListUserCertificates)
{
    TempDir folders;
    // Both variables lead into a fresh directory and must be set before the first store is opened,
    // so the cases below see only what this test puts there.
    setenv("QEL_PROGRAMDATA", (folders / "pd").c_str(), 1);
    setenv("XDG_DATA_HOME", (folders / "data").c_str(), 1);
    // Opens the user's store of that name and adds certificates from the suite's directory. The
    // lambda returns nothing because ASSERT_TRUE leaves it with a plain return.
    auto put = [&](const wchar_t* storeName, std::initializer_list<const char*> names) {
        auto store = qelwin::CertStore::OpenSystem(storeName, qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(store);
        for (const char* name : names) {
            std::optional<qelwin::CertContext> cert =
                qelwin::CertContext::FromDer(DerOf(*dir, std::string(name) + ".crt"));
            ASSERT_TRUE(cert);
            ASSERT_TRUE(store->Add(*cert, qelwin::CERT_STORE_ADD_NEW));
        }
    };
    put(L"CA", {"root", "inter"});
    put(L"MY", {"root", "leaf-45"});

    // The "my" row finds the store filled as "MY", so case does not matter, and it counts 1
    // because the root beside leaf-45 is left out. A store that does not exist is an error and is
    // not created by the attempt, while an existing store without user certificates opens with
    // count 0.
    const struct {
        const char16_t* name;
        int32_t localMachine;
        int32_t status;
        int32_t count;
    } kCases[] = {
        {u"CA", 0, 0, 0},                      // a root and an intermediate only
        {u"my", 0, 0, 1},
        {u"MY", 1, (int32_t)0x87810064, -1},   // the machine's MY was never made
        {u"ROOT", 0, 0, 0},                    // the user's ROOT exists, empty
        {u"NoSuchStore", 0, (int32_t)0x87810064, -1},
    };
    for (const auto& c : kCases) {
        CertStoreHandle* store = nullptr;
        ASSERT_EQ(OvkOpenWinCertStore(c.name, c.localMachine, &store), c.status);
        // A refused open hands out no handle, so there is nothing to count or close.
        if (c.status != 0) {
            EXPECT_EQ(store, nullptr);
            continue;
        }
        int32_t count = -1;
        ASSERT_EQ(OvkGetCountCertificates(store, &count), 0);
        EXPECT_EQ(count, c.count);
        // Only the "my" case gets here. The listed certificate is compared through two loaded
        // handles, which avoids depending on how the PEM text is laid out.
        if (count == 1) {
            char* pem = nullptr;
            ASSERT_EQ(OvkGetCertificatePem(store, 0, &pem), 0);
            CertificateHandle* listed = nullptr;
            CertificateHandle* expected = nullptr;
            ASSERT_EQ(OvkLoadCertificatePem(pem, &listed), 0);
            ASSERT_EQ(OvkLoadCertificatePem(Pem("leaf-45").c_str(), &expected), 0);
            int32_t same = 0;
            EXPECT_EQ(OvkCompareCertificate(listed, expected, &same), 0);
            EXPECT_EQ(same, 1);
            OvkFreeBuffer(pem);
            OvkFreeCertificate(listed);
            OvkFreeCertificate(expected);
            // With one certificate listed, index 1 is past the end. The text from index 0 was
            // freed above and is not read again.
            EXPECT_EQ(OvkGetCertificatePem(store, 1, &pem), OVK_NTE_INVALID_PARAMETER);
        }
        EXPECT_EQ(OvkCloseCertStore(store), 0);
    }
    CertStoreHandle* store = nullptr;
    // A missing name is an argument error, not the code for a store that does not exist.
    EXPECT_EQ(OvkOpenWinCertStore(nullptr, 0, &store), OVK_NTE_INVALID_PARAMETER);
}

} // namespace
