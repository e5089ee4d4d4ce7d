/*
 * Checks OpenSSL add-ons from three sides: names and handlers entered in OpenSSL's tables, the
 * text printed for certificate extensions, and the values handed back by the decoders. The
 * extension tests share a fixture that registers everything once, because those tables belong to
 * the whole process. Extensions come from a certificate made by the openssl command line, from
 * configuration text, or from hand-built DER, and most then pass through PrintExtension for an
 * exact text comparison. The legacy algorithm tests stand outside the fixture and need none of its
 * setup.
 */
#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"
#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A memory BIO keeps ownership of its buffer and does not end it with a NUL, so the text is copied
// by length and outlives the BIO.
std::string BioText(BIO* bio)
{
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(length));
}

// The printed form of one extension, as a certificate viewer shows it.
std::string PrintExtension(X509_EXTENSION* extension, int indent)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // A failed print is recorded without stopping, so the caller's text comparison still runs and
    // shows what was written.
    EXPECT_EQ(QEL_X509V3_EXT_print(bio.get(), extension, 0, indent), 1);
    return BioText(bio.get());
}

class QelX509ExtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QEL_OpenSSL_Crypto_Startup();
        ASSERT_EQ(QEL_X509Ext_AddAll(), 0);
    }

    // Names a temporary folder unique to this test process.
    static std::string TempDir()
    {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal. The caller gets a copy and removes the folder itself.
        char pattern[] = "/tmp/qelx509XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        return pattern;
    }
};

} // namespace

TEST_F(QelX509ExtTest, ObjectsAreKnown)
{
    const struct {
        const char* oid;
        const char* longName;
    } cases[] = {
        {"2.5.4.97", "organizationIdentifier"},
        {"1.3.36.8.3.13", "Common PKI CertHash"},
        {"1.2.203.7064.1.1.12.20180406", "eOP Proof of the Origin of the Key"},
        {"1.3.6.1.4.1.58213.4.10", "Qel Smart Card Info QSCD (ST 3.7)"},
        {"1.3.6.1.4.1.58213.4.3", "Qel Duora ID"},
        {"1.3.6.1.4.1.58213.5", "Qel Statements"},
        {"2.5.29.60", "X509v3 Expired Certificates On CRL"},
        {"1.3.6.1.4.1.11801.2.1", "Brel IK"},
        {"1.3.6.1.4.1.311.10.3.12", "Microsoft Document Signing"},
        {"1.2.840.113549.1.9.16.2.47", "id-smime-aa-signingCertificateV2"},
        {"0.4.0.1862.1.6.1", "id-etsi-qct-esign"},
        {"0.4.0.19495.1.4", "id-psd2-role-psp-ic"},
        {"1.3.6.1.5.5.7.11.2", "id-qcs-pkixQCSyntax-v2"},
    };
    for (const auto& c : cases) {
        // OBJ_txt2nid gives NID_undef for an OID that is in no table, so this proves registration
        // before the long name is compared.
        int nid = OBJ_txt2nid(c.oid);
        ASSERT_NE(nid, NID_undef) << c.oid;
        EXPECT_STREQ(OBJ_nid2ln(nid), c.longName) << c.oid;
    }
    // Equality with the library's own constant shows that an object OpenSSL already has keeps its
    // built-in number.
    EXPECT_EQ(OBJ_txt2nid("2.5.4.97"), NID_organizationIdentifier);
    // The short name must lead to the same object as the OID. Both OIDs were found in the loop
    // above, so two NID_undef results cannot make these checks pass.
    EXPECT_EQ(OBJ_sn2nid("msDocumentSigning"), OBJ_txt2nid("1.3.6.1.4.1.311.10.3.12"));
    EXPECT_EQ(OBJ_sn2nid("expiredCertsOnCRL"), OBJ_txt2nid("2.5.29.60"));

    // A second run neither fails nor installs handlers twice.
    EXPECT_EQ(QEL_Obj_AddAll(), 0);
    EXPECT_EQ(QEL_X509Ext_AddAll(), 0);
    EXPECT_EQ(QEL_X509Ext_QcStatements_BadPDS_Add(), 0);

    // After a clean-up the objects are registered again; known ones are kept.
    const int duora = OBJ_txt2nid("1.3.6.1.4.1.58213.4.3");
    QEL_Obj_ClearAdded();
    EXPECT_EQ(QEL_Obj_AddAll(), 0);
    // Numbers for added objects are assigned at run time, so a caller may hold one across a
    // clean-up. Comparing with the value read before it shows that the number stays valid.
    EXPECT_EQ(OBJ_txt2nid("1.3.6.1.4.1.58213.4.3"), duora);
}

// Expected texts mirror data/qualified-cert.cnf, so a change to either has to be made in both.
TEST_F(QelX509ExtTest, QualifiedCertificatePrintsThroughHandlers)
{
    const std::string dir = TempDir();
    const std::string config = std::string(QEL_TEST_DIR) + "/data/qualified-cert.cnf";
    // The -x509 option yields a self-signed certificate instead of a request, and -nodes leaves
    // the key unencrypted so that no passphrase prompt can block the run.
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                           "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "1",
                                           "-config", config}));

    FILE* file = std::fopen((dir + "/cert.pem").c_str(), "r");
    ASSERT_NE(file, nullptr);
    // The certificate is fully parsed into memory here, so the file can be closed before the
    // result is checked.
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_X509(file, nullptr, nullptr, nullptr), X509_free);
    std::fclose(file);
    ASSERT_NE(cert, nullptr);

    std::map<std::string, std::string> printed;
    for (int i = 0; i < X509_get_ext_count(cert.get()); ++i) {
        // This pointer belongs to the certificate and must not be freed.
        X509_EXTENSION* extension = X509_get_ext(cert.get(), i);
        char name[128];
        // The final 0 asks for the registered long name, with the dotted OID as a fallback. The
        // keys below therefore match only if the objects were registered.
        OBJ_obj2txt(name, sizeof name, X509_EXTENSION_get_object(extension), 0);
        printed[name] = PrintExtension(extension, 4);
    }

    const std::map<std::string, std::string> expected = {
        {"qcStatements", "    id-etsi-qcs-QcCompliance\n"
                         "    id-etsi-qcs-QcSSCD\n"
                         "    id-etsi-qcs-QcType\n"
                         "      id-etsi-qct-esign\n"
                         "    id-etsi-qcs-QcPDS\n"
                         "      en: https://example.com/pds_en.pdf\n"
                         "      cs: https://example.com/pds_cs.pdf\n"
                         "    id-qcs-pkixQCSyntax-v2\n"
                         "      Identifier: 0.4.0.194121.1.1\n"
                         "      RegistrationAuthorities:\n"
                         "        email: ra@example.com\n"
                         "    id-etsi-psd2-qcStatement\n"
                         "      Roles: PSP_AS, PSP_PI\n"
                         "      NCA: Czech National Bank (CZ-CNB)"},
        {"X509v3 Subject Alternative Name",
         "    email:a@example.com, othername:" + std::string(OBJ_nid2ln(NID_ms_upn)) +
             ":user, othername:Qel User ID:U123, othername:1.2.3.4:<unsupported>"},
        {"Common PKI CertHash", "    Algorithm: sha256\n    Hash: 00112233445566778899AABBCCDDEEFF"},
        {"X509v3 Expired Certificates On CRL", "    Jan  1 00:00:00 2020 GMT"},
        {"Qel Certificates Interconnection", "    ID: PAIR-1 (master)\n    CertCount: 2\n    ProductName: Tarnel"},
        {"Qel Statements", "    Statement one\n    Second"},
        {"Qel Mobile Signature", "    AppName: Beta\n    AppName: Alpha"},
        {"Qel Duora ID", "    DUORA-1"},
    };
    // The loop runs over the expected entries, so further extensions in the certificate are
    // tolerated, while a missing one stops the test before its iterator is read.
    for (const auto& e : expected) {
        auto it = printed.find(e.first);
        ASSERT_NE(it, printed.end()) << e.first;
        EXPECT_EQ(it->second, e.second) << e.first;
    }

    // The decoders for callers.
    X509_EXTENSION* duora = X509_get_ext(cert.get(), X509_get_ext_by_OBJ(cert.get(), OBJ_txt2obj("1.3.6.1.4.1.58213.4.3", 1), -1));
    // The decoder returns a heap string that the caller releases with std::free.
    char* id = QEL_X509Ext_QelDuoraId_GetData(duora);
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id, "DUORA-1");
    std::free(id);

    // The 1 accepts only the dotted form, so the lookup does not depend on registered names.
    ASN1_OBJECT* linkOid = OBJ_txt2obj("1.3.6.1.4.1.58213.4.7", 1);
    // The search starts before the first extension because of the -1. If none matches, the index
    // is -1, X509_get_ext gives null, and the decoder's -1 for null trips the assertion below.
    X509_EXTENSION* link = X509_get_ext(cert.get(), X509_get_ext_by_OBJ(cert.get(), linkOid, -1));
    ASN1_OBJECT_free(linkOid);
    char* linkId = nullptr;
    char* product = nullptr;
    long count = 0;
    int master = 0;
    // Must agree with the printed form above: "PAIR-1 (master)" corresponds to linkId "PAIR-1"
    // with master 1, and CertCount to count 2. Both strings become the caller's to free.
    ASSERT_EQ(QEL_X509Ext_QelCertInterconnection_GetData(link, &linkId, &count, &master, &product), 0);
    EXPECT_STREQ(linkId, "PAIR-1");
    EXPECT_STREQ(product, "Tarnel");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(master, 1);
    std::free(linkId);
    std::free(product);
    // An extension holding a different structure is refused with -1, the same answer as for a null
    // extension.
    EXPECT_EQ(QEL_X509Ext_QelCertInterconnection_GetData(duora, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(QEL_X509Ext_QelCertInterconnection_GetData(nullptr, nullptr, nullptr, nullptr, nullptr), -1);

    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(QelX509ExtTest, OtherNameTooLongOrWithoutData)
{
    // Covers the special outcomes for other names: 300 characters are replaced by a marker instead
    // of being cut, NULL counts as no data, and an INTEGER is not rendered. The last row checks
    // that ordinary names keep their usual OpenSSL form beside the custom handling.
    const struct {
        std::string value;
        std::string printed;
    } cases[] = {
        {"otherName:msUPN;UTF8:" + std::string(300, 'u'), "othername:" + std::string(OBJ_nid2ln(NID_ms_upn)) + ":<too long>"},
        {"otherName:1.3.6.1.4.1.11801.2.3;UTF8:IDS-7", "othername:Brel IDS:IDS-7"},
        {"otherName:1.3.6.1.4.1.11801.2.1;NULL:", "othername:Brel IK:<no data>"},
        {"otherName:1.3.6.1.4.1.11801.2.1;INTEGER:5", "othername:Brel IK:<unsupported>"},
        {"DNS:example.com, IP:127.0.0.1", "DNS:example.com, IP Address:127.0.0.1"},
    };
    for (const auto& c : cases) {
        // No configuration or context is passed, which works because these values are complete in
        // themselves and refer to no section.
        std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
            X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, c.value.c_str()), X509_EXTENSION_free);
        ASSERT_NE(extension, nullptr) << c.value;
        EXPECT_EQ(PrintExtension(extension.get(), 0), c.printed) << c.value;
    }
}

namespace {

// Makes a qcStatements extension from a configuration value and sections.
X509_EXTENSION* QcFromConfig(const std::string& sections, const std::string& value)
{
    std::unique_ptr<CONF, decltype(&NCONF_free)> conf(NCONF_new(nullptr), NCONF_free);
    // This BIO reads straight from the caller's string without copying, so the string has to stay
    // alive while the configuration is loaded.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(sections.data(), static_cast<int>(sections.size())),
                                                  BIO_free);
    long errorLine = 0;
    // Empty text skips loading, which suits values that name no section. Text that does not parse
    // also ends in null, just like a rejected value.
    if (!sections.empty() && NCONF_load_bio(conf.get(), bio.get(), &errorLine) <= 0)
        return nullptr;
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, nullptr, nullptr, nullptr, nullptr, 0);
    // Gives the extension handler access to the sections, so that "@sem" can be resolved to the
    // entries under [sem].
    X509V3_set_nconf(&ctx, conf.get());
    // The result holds its own DER encoding, so it stays valid after the configuration is freed on
    // return. The caller owns it.
    X509_EXTENSION* extension = X509V3_EXT_nconf_nid(conf.get(), &ctx, NID_qcStatements, value.c_str());
    // Rejected values leave entries in the thread's error queue; clearing them keeps one case from
    // colouring the next.
    ERR_clear_error();
    return extension;
}

} // namespace

TEST_F(QelX509ExtTest, QcStatementsFromConfiguration)
{
    // Statements are separated by commas, each an OID or name with an optional value after the
    // colon. For example, "1.3.6.1.5.5.7.11.2:@sem" takes its identifier from [sem] and prints it
    // one level deeper. The rejected rows vary one thing at a time: a missing '@', an unknown key,
    // a three-letter language, an absent section, unknown objects and a bad general name.
    const struct {
        std::string sections;
        std::string value;
        bool made;
        std::string printed;
    } cases[] = {
        {"[sem]\nsemanticsIdentifier = 0.4.0.194121.1.1\n", "1.3.6.1.5.5.7.11.2:@sem", true,
         "id-qcs-pkixQCSyntax-v2\n  Identifier: 0.4.0.194121.1.1"},
        {"[sem]\nsemanticsIdentifier = 0.4.0.194121.1.2\nnameRegistrationAuthorities = URI:http://ra.example\n",
         "id-qcs-pkixQCSyntax-v1:@sem", true,
         "id-qcs-pkixQCSyntax-v1\n  Identifier: 0.4.0.194121.1.2\n  RegistrationAuthorities:\n    URI: http://ra.example"},
        {"[pds]\nen = https://x.example/en\n", "0.4.0.1862.1.1, 0.4.0.1862.1.5:@pds, id-etsi-qcs-QcType:id-etsi-qct-eseal",
         true,
         "id-etsi-qcs-QcCompliance\nid-etsi-qcs-QcPDS\n  en: https://x.example/en\nid-etsi-qcs-QcType\n  id-etsi-qct-eseal"},
        {"", "0.4.0.1862.1.4:ignored", true, "id-etsi-qcs-QcSSCD"},
        {"[sem]\nsemanticsIdentifier = 0.4.0.194121.1.1\n", "1.3.6.1.5.5.7.11.2:sem", false, ""},
        {"[sem]\nsemanticsId = 0.4.0.194121.1.1\n", "1.3.6.1.5.5.7.11.2:@sem", false, ""},
        {"[pds]\neng = https://x.example/en\n", "0.4.0.1862.1.5:@pds", false, ""},
        {"[pds]\nen = https://x.example/en\n", "0.4.0.1862.1.5:@missing", false, ""},
        {"", "not-an-object", false, ""},
        {"", "0.4.0.1862.1.6:not-an-object", false, ""},
        {"[sem]\nnameRegistrationAuthorities = bogus:x\n", "1.3.6.1.5.5.7.11.2:@sem", false, ""},
    };
    for (const auto& c : cases) {
        std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(QcFromConfig(c.sections, c.value),
                                                                                  X509_EXTENSION_free);
        EXPECT_EQ(extension != nullptr, c.made) << c.value;
        // Printing is tried only for an extension that exists and was meant to, so a wrong outcome
        // is reported once, by the check above.
        if (extension && c.made) {
            EXPECT_EQ(PrintExtension(extension.get(), 0), c.printed) << c.value;
        }
    }
}

TEST_F(QelX509ExtTest, ConfigurationErrorsAreTraced)
{
    const std::string dir = TempDir();
    ASSERT_EQ(qel_bt_start(dir.c_str(), "x509"), 0);
    ASSERT_EQ(qel_bt_thread_register(0), 0);
    ASSERT_EQ(qel_bt_register_ext(1, QEL_OpenSSL_ErrorText), 0);

    // Messages are matched as exact substrings of the trace, so rewording one in the handler means
    // changing it here too.
    const struct {
        std::string sections;
        std::string value;
        const char* message;
    } cases[] = {
        {"[sem]\nsemanticsIdentifier = 1.2\n", "1.3.6.1.5.5.7.11.2:sem",
         "hodnota 'sem' z cfg neobsahuje znak '@' (uvozujici sekci)"},
        {"[sem]\nx = 1\n", "1.3.6.1.5.5.7.11.2:@sem",
         "hodnota 'x' z cfg obsahuje nepovolenou hodnotu (povoleno 'semanticsIdentifier' nebo "
         "'nameRegistrationAuthorities')"},
        {"[pds]\neng = u\n", "0.4.0.1862.1.5:@pds",
         "hodnota 'eng' z cfg obsahuje jazyk nepovolene delky (ocekavany jsou 2 znaky)"},
        {"[pds]\nen = u\n", "0.4.0.1862.1.5:@nowhere", "chybna sekce nowhere"},
        {"", "no-such-object", "OBJ_txt2obj"},
    };
    for (const auto& c : cases) {
        X509_EXTENSION* extension = QcFromConfig(c.sections, c.value);
        EXPECT_EQ(extension, nullptr);
        X509_EXTENSION_free(extension);
        std::string path = dir + "/trace.txt";
        // QcFromConfig has already emptied the OpenSSL error queue, so the message must have been
        // recorded while the value was being rejected.
        ASSERT_NE(qel_bt_dump(path.c_str()), nullptr);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(c.message), std::string::npos) << text.str();
    }
    // Tracing was started on this folder, so it is stopped before the folder is deleted.
    qel_bt_stop();
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(QelOpenSslLegacy, FetchesLegacyAlgorithms)
{
    // MD4 is supplied by OpenSSL's legacy provider, so a null result points to that provider. A
    // fetched object is owned by the caller and needs its matching free.
    EVP_MD* md4 = QEL_EVP_MD_fetch("MD4");
    ASSERT_NE(md4, nullptr) << "legacy provider missing";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest("abc", 3, digest, &length, md4, nullptr), 1);
    // Two digits per byte plus a terminator. Each snprintf also writes a NUL that the next one
    // overwrites, so the 16 bytes of MD4 end as 32 characters and one NUL.
    char hex[2 * EVP_MAX_MD_SIZE + 1];
    for (unsigned i = 0; i < length; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(hex, "a448017aaf21d8525fc10ae87aa6729d");
    EVP_MD_free(md4);

    // Mixes ciphers from the legacy provider (DES-CBC, RC2-CBC) with ones from the default
    // provider, since both must be reachable together.
    for (const char* name : {"DES-CBC", "RC2-CBC", "DES-EDE3-CBC", "AES-128-CBC"}) {
        EVP_CIPHER* cipher = QEL_EVP_CIPHER_fetch(name);
        EXPECT_NE(cipher, nullptr) << name;
        EVP_CIPHER_free(cipher);
    }
    // Loading a provider explicitly turns off OpenSSL's automatic loading of the default one, so
    // SHA256 would be lost if only the legacy provider were loaded.
    EVP_MD* sha = QEL_EVP_MD_fetch("SHA256"); // the default provider stays usable
    EXPECT_NE(sha, nullptr);
    EVP_MD_free(sha);
    EXPECT_EQ(QEL_EVP_MD_fetch(nullptr), nullptr);
}

TEST(QelOpenSslLegacy, MissingProviderIsAClearError)
{
    // The threadsafe style runs the test binary anew for the child, so it does not inherit a
    // legacy provider already loaded by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child points OPENSSL_MODULES at an empty folder before its first load. It exits with 0
    // only if loading returns -1, MD4 is unavailable and the error text names the legacy provider;
    // 3 means the folder could not be made.
    EXPECT_EXIT(
        {
            char empty[] = "/tmp/qelnomodXXXXXX";
            if (!mkdtemp(empty))
                std::exit(3);
            setenv("OPENSSL_MODULES", empty, 1);
            int result = QEL_OpenSSL_LegacyProvider_Load();
            EVP_MD* md4 = QEL_EVP_MD_fetch("MD4");
            char* text = QEL_OpenSSL_ErrorText();
            bool named = text && std::string(text).find("legacy provider") != std::string::npos;
            std::free(text);
            rmdir(empty);
            std::exit(result == -1 && md4 == nullptr && named ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(QelX509ExtTest, InterconnectionCountOverFourBytesIsMinusOne)
{
    // Content octets are big-endian two's complement. Four bytes reach from -2147483648 to
    // 2147483647; 00 80 00 00 00 is 2147483648, one above, and FF 7F FF FF FF is -2147483649, one
    // below, so both give -1. The lowest value is written as a subtraction because its positive
    // counterpart does not fit a 32-bit long.
    const struct {
        std::vector<unsigned char> count; // the INTEGER's content octets
        long expected;
    } cases[] = {
        {{0x02}, 2},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 2147483647},
        {{0x80, 0x00, 0x00, 0x00}, -2147483647L - 1},
        {{0xFB}, -5},
        {{0x00, 0x80, 0x00, 0x00, 0x00}, -1},
        {{0x01, 0x00, 0x00, 0x00, 0x00}, -1},
        {{0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, -1},
        {{0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, -1},
    };
    std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> oid(OBJ_txt2obj("1.3.6.1.4.1.58213.4.7", 1),
                                                                  ASN1_OBJECT_free);
    for (const auto& c : cases) {
        // SEQUENCE { UTF8String "A", INTEGER count, BOOLEAN TRUE }
        std::vector<unsigned char> body = {0x0C, 0x01, 'A', 0x02, static_cast<unsigned char>(c.count.size())};
        body.insert(body.end(), c.count.begin(), c.count.end());
        body.insert(body.end(), {0x01, 0x01, 0xFF});
        // One length byte suffices because the short form reaches 127 and the longest body here is
        // 3 + 2 + 9 + 3 = 17 bytes. For the count 02 the whole value is 30 09 0C 01 41 02 01 02 01
        // 01 FF.
        std::vector<unsigned char> der = {0x30, static_cast<unsigned char>(body.size())};
        der.insert(der.end(), body.begin(), body.end());
        std::unique_ptr<ASN1_OCTET_STRING, decltype(&ASN1_OCTET_STRING_free)> value(ASN1_OCTET_STRING_new(),
                                                                                    ASN1_OCTET_STRING_free);
        ASSERT_EQ(ASN1_OCTET_STRING_set(value.get(), der.data(), static_cast<int>(der.size())), 1);
        std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
            X509_EXTENSION_create_by_OBJ(nullptr, oid.get(), 0, value.get()), X509_EXTENSION_free);
        ASSERT_NE(extension, nullptr);
        long count = 0;
        int master = 0;
        // Decoding succeeds even when the count is too large; only the count becomes -1, and
        // master is still delivered. Null skips an unwanted output, and the absent product name is
        // no error.
        ASSERT_EQ(QEL_X509Ext_QelCertInterconnection_GetData(extension.get(), nullptr, &count, &master, nullptr), 0)
            << c.count.size() << " bytes";
        EXPECT_EQ(count, c.expected) << c.count.size() << " bytes";
        EXPECT_EQ(master, 1);
    }
}
