/*
 * Tests time-stamp responses, ASN.1 time conversion, the removal of attribute certificates from
 * CMS messages, and QEL_Param, which opens and closes data held in memory, files, BIOs or PKCS7
 * objects. Input is made in the process: Tsa provides a signing certificate, GrantedResponse has
 * OpenSSL issue a real response, and Tlv puts together DER by hand where exact bytes matter. Two
 * things outlast a single call and need care: OpenSSL's error queue, cleared before it is
 * inspected, and the trace started in the last test, stopped before the test ends.
 */
#include "common/QelCmsSignedData.h"
#include "common/QelHelpers.h"
#include "common/QelParam.h"
#include "common/QelTsResp.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using Bytes = std::string;

// One DER element.
Bytes Tlv(unsigned char tag, const Bytes& content)
{
    Bytes out(1, static_cast<char>(tag));
    // Lengths below 128 take one byte; up to 255 they take 81 and one byte; above that 82 and two
    // bytes, high byte first, so 300 becomes 82 01 2C. Content must stay below 65536 bytes, as
    // there is no longer form here.
    const size_t n = content.size();
    if (n < 128) {
        out += static_cast<char>(n);
    } else if (n < 256) {
        out += "\x81";
        out += static_cast<char>(n);
    } else {
        out += "\x82";
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
    }
    return out + content;
}

// Returns the complete element, with tag and length, ready to be placed inside a Tlv. The object
// isn't freed, so the shared ones from OBJ_nid2obj can be passed.
Bytes Der(const ASN1_OBJECT* object)
{
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_OBJECT(object, &der);
    Bytes out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
    return out;
}

// A self-signed time-stamping certificate and its key.
struct Tsa {
    // Both members are initialised before the constructor body runs, so the body can use them
    // straight away.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    Tsa()
    {
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Test TSA"), -1, -1, 0);
        // Copies the subject as it is now, so the name must be filled in first.
        X509_set_issuer_name(cert, X509_get_subject_name(cert));
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        // OpenSSL accepts a time-stamp signer only if timeStamping is its sole extended key usage
        // and the extension is critical; otherwise TS_RESP_CTX_set_signer_cert fails.
        X509_EXTENSION* eku = X509V3_EXT_conf_nid(nullptr, nullptr, NID_ext_key_usage, "critical,timeStamping");
        // Adds a copy, so `eku` is still freed here. It has to be in place before signing, which
        // covers the extensions.
        X509_add_ext(cert, eku, -1);
        X509_EXTENSION_free(eku);
        X509_sign(cert, key, EVP_sha256());
    }
    ~Tsa()
    {
        EVP_PKEY_free(key);
        X509_free(cert);
    }
};

// A granted TimeStampResp over a SHA-256 imprint of `hashByte` bytes.
Bytes GrantedResponse(const Tsa& tsa, unsigned char hashByte)
{
    TS_REQ* req = TS_REQ_new();
    TS_REQ_set_version(req, 1);
    TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
    X509_ALGOR* algorithm = X509_ALGOR_new();
    X509_ALGOR_set_md(algorithm, EVP_sha256());
    TS_MSG_IMPRINT_set_algo(imprint, algorithm);
    unsigned char hash[32];
    memset(hash, hashByte, sizeof hash);
    TS_MSG_IMPRINT_set_msg(imprint, hash, sizeof hash);
    // Copies the imprint, so algorithm and hash must already be set, and the local objects are
    // still freed at the end.
    TS_REQ_set_msg_imprint(req, imprint);
    BIO* reqBio = BIO_new(BIO_s_mem());
    // TS_RESP_create_response reads the request as DER from a BIO, so it is encoded first.
    i2d_TS_REQ_bio(reqBio, req);

    TS_RESP_CTX* ctx = TS_RESP_CTX_new();
    TS_RESP_CTX_set_signer_cert(ctx, tsa.cert);
    TS_RESP_CTX_set_signer_key(ctx, tsa.key);
    ASN1_OBJECT* policy = OBJ_txt2obj("1.3.6.1.4.1.58213.9.9", 1);
    // The request names no policy, so the response takes this default one.
    TS_RESP_CTX_set_def_policy(ctx, policy);
    // Digests must be listed to be accepted; without this line a SHA-256 request would be
    // rejected.
    TS_RESP_CTX_add_md(ctx, EVP_sha256());
    TS_RESP* resp = TS_RESP_create_response(ctx, reqBio);
    unsigned char* der = nullptr;
    // If no response could be made, the result is an empty string, which the calling test checks
    // for.
    const int n = resp ? i2d_TS_RESP(resp, &der) : 0;
    Bytes out(reinterpret_cast<char*>(der), static_cast<size_t>(n > 0 ? n : 0));
    OPENSSL_free(der);
    TS_RESP_free(resp);
    TS_RESP_CTX_free(ctx);
    ASN1_OBJECT_free(policy);
    BIO_free(reqBio);
    X509_ALGOR_free(algorithm);
    TS_MSG_IMPRINT_free(imprint);
    TS_REQ_free(req);
    return out;
}

// d2i moves its pointer forward, so it gets a local one. The caller frees the result; the tests
// check it for null.
QEL_TS_RESP* Decode(const Bytes& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_QEL_TS_RESP(nullptr, &p, static_cast<long>(der.size()));
}

TEST(QelTsResp, GrantedResponseGivesItsTokenAndTstInfo)
{
    Tsa tsa;
    const Bytes der = GrantedResponse(tsa, 0xAB);
    ASSERT_FALSE(der.empty());
    QEL_TS_RESP* resp = Decode(der);
    ASSERT_NE(resp, nullptr);
    // Starts out non-null, so that finding null afterwards shows the call cleared it for a
    // response without failure info.
    ASN1_BIT_STRING* failure = reinterpret_cast<ASN1_BIT_STRING*>(1);
    char* text = nullptr;
    EXPECT_EQ(QEL_TS_RESP_GetStatusInfo(resp, &failure, &text), 0);
    EXPECT_EQ(failure, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("Status: Granted."), std::string::npos) << text;
    free(text);
    ASSERT_NE(resp->token, nullptr);
    TS_TST_INFO* info = QEL_TS_GetTstInfo(resp->token);
    ASSERT_NE(info, nullptr);
    // Borrowed from `info`, so it can be used only until `info` is freed below. The token
    // information is a separate object from the response, and each has its own free.
    const ASN1_OCTET_STRING* imprint = TS_MSG_IMPRINT_get_msg(TS_TST_INFO_get_msg_imprint(info));
    EXPECT_EQ(ASN1_STRING_length(imprint), 32);
    EXPECT_EQ(ASN1_STRING_get0_data(imprint)[0], 0xAB);
    const int64_t genTime = Asn1TimeToTime(TS_TST_INFO_get_time(info));
    // OpenSSL stamped the current time a moment ago; 600 seconds leaves room for a slow run.
    EXPECT_LT(std::llabs(genTime - static_cast<int64_t>(time(nullptr))), 600);
    TS_TST_INFO_free(info);
    QEL_TS_RESP_free(resp);
}

TEST(QelTsResp, RejectionCarriesItsFailureInfo)
{
    // status 2 (rejection), text "bad alg", failInfo badAlg (bit 0)
    const Bytes status = Tlv(0x02, "\x02") + Tlv(0x30, Tlv(0x0C, "bad alg")) + Tlv(0x03, Bytes("\x07\x80", 2));
    // The response holds the status sequence and nothing after it, which is why the token is null.
    // In the BIT STRING content 07 80, seven bits are unused and the remaining one is set: bit 0,
    // counted from the top.
    QEL_TS_RESP* resp = Decode(Tlv(0x30, Tlv(0x30, status)));
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->token, nullptr);
    ASN1_BIT_STRING* failure = nullptr;
    char* text = nullptr;
    EXPECT_EQ(QEL_TS_RESP_GetStatusInfo(resp, &failure, &text), 2);
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(ASN1_BIT_STRING_get_bit(failure, 0));
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("bad alg"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("unrecognized or unsupported algorithm identifier"), std::string::npos)
        << text;
    free(text);
    // The bit string is handed to the caller as a separate object, and so is the text above.
    ASN1_BIT_STRING_free(failure);
    // Both outputs are optional; the status alone can be asked for.
    EXPECT_EQ(QEL_TS_RESP_GetStatusInfo(resp, nullptr, nullptr), 2);
    QEL_TS_RESP_free(resp);
    EXPECT_EQ(QEL_TS_RESP_GetStatusInfo(nullptr, nullptr, nullptr), -1);
}

TEST(QelTsResp, TokensThatAreNoSignedDataOrHaveNoContent)
{
    EXPECT_EQ(QEL_TS_GetTstInfo(nullptr), nullptr);
    BIO* data = BIO_new_mem_buf("x", 1);
    CMS_ContentInfo* plain = CMS_data_create(data, CMS_BINARY);
    // The checks look at the last entry of the thread's error queue, so older entries are cleared
    // first, or one of them could be taken for the result.
    ERR_clear_error();
    EXPECT_EQ(QEL_TS_GetTstInfo(plain), nullptr);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), CMS_R_CONTENT_TYPE_NOT_SIGNED_DATA);
    CMS_ContentInfo_free(plain);
    BIO_free(data);

    Tsa tsa;
    BIO* in = BIO_new_mem_buf("x", 1);
    // A detached message is signed data, but its content field is absent, so this reaches a later
    // check than the plain data message above.
    CMS_ContentInfo* detached = CMS_sign(tsa.cert, tsa.key, nullptr, in, CMS_DETACHED | CMS_BINARY);
    ERR_clear_error();
    EXPECT_EQ(QEL_TS_GetTstInfo(detached), nullptr);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), CMS_R_NO_CONTENT);
    ERR_clear_error();
    CMS_ContentInfo_free(detached);
    BIO_free(in);
}

TEST(QelTsResp, Asn1Times)
{
    const struct {
        const char* text;
        int type;
        // Seconds since 1970, or -1 when the text can't be converted. Two-digit UTCTime years from
        // 50 mean 19xx and lower ones 20xx, so 70 is 1970 and 49 is 2049. Fractions of a second
        // are dropped: 20231114221320.123Z gives 1700000000.
        int64_t seconds;
    } cases[] = {
        {"700101000000Z", V_ASN1_UTCTIME, 0},
        {"491231235959Z", V_ASN1_UTCTIME, 2524607999},
        {"20500101000000Z", V_ASN1_GENERALIZEDTIME, 2524608000},
        {"20231114221320.123Z", V_ASN1_GENERALIZEDTIME, 1700000000},
        {"20231114221320.1234567890123456Z", V_ASN1_GENERALIZEDTIME, -1}, // 32 characters
        {"garbage", V_ASN1_GENERALIZEDTIME, -1},
    };
    for (const auto& c : cases) {
        ASN1_STRING* time = ASN1_STRING_type_new(c.type);
        // Stores the text without checking that it is a time, so even "garbage" reaches the
        // conversion. Length -1 means up to the terminating zero.
        ASN1_STRING_set(time, c.text, -1);
        EXPECT_EQ(Asn1TimeToTime(time), c.seconds) << c.text;
        ASN1_STRING_free(time);
    }
    EXPECT_EQ(Asn1TimeToTime(nullptr), -1);
}

TEST(QelCmsSignedData, AttributeCertificatesGoOtherEntriesStayInOrder)
{
    Tsa tsa;
    unsigned char* certDer = nullptr;
    const int certLength = i2d_X509(tsa.cert, &certDer);
    const Bytes cert(reinterpret_cast<char*>(certDer), static_cast<size_t>(certLength));
    OPENSSL_free(certDer);
    // Context tags 1 and 2 mark the two kinds of attribute certificate in a certificate set. One
    // INTEGER inside is enough for the decoder to accept them.
    const Bytes v1 = Tlv(0xA1, Tlv(0x02, "\x01")), v2 = Tlv(0xA2, Tlv(0x02, "\x02"));
    // The start of a SignedData: version 1, an empty set of digest algorithms, and a content type
    // without content.
    const Bytes head = Tlv(0x02, "\x01") + Tlv(0x31, "") + Tlv(0x30, Der(OBJ_nid2obj(NID_pkcs7_data)));
    // Puts the certificate field between the head and an empty set of signers. Passing "" leaves
    // the field out entirely. With no signers there is no signature to compute.
    const auto message = [&](const Bytes& certificates) {
        return Tlv(0x30, Der(OBJ_nid2obj(NID_pkcs7_signed)) +
                             Tlv(0xA0, Tlv(0x30, head + certificates + Tlv(0x31, ""))));
    };
    // Attribute certificates stand before and after the real one, two of them side by side, so a
    // removal loop that skips the entry after a deleted one would be noticed.
    const Bytes in = message(Tlv(0xA0, v1 + v2 + cert + v2));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(in.size()));
    ASSERT_NE(cms, nullptr);
    const auto encoded = [](CMS_ContentInfo* m) {
        unsigned char* bytes = nullptr;
        const int n = i2d_CMS_ContentInfo(m, &bytes);
        const Bytes out(reinterpret_cast<char*>(bytes), static_cast<size_t>(n));
        OPENSSL_free(bytes);
        return out;
    };
    const Bytes before = encoded(cms);
    CMS_ContentInfo* stripped = QEL_CMS_SignedData_RemoveAttributeCertificates(cms);
    ASSERT_NE(stripped, nullptr);
    // Compares whole encodings, so the remaining certificate and all enclosing lengths must be
    // right, not just the number of entries.
    EXPECT_EQ(encoded(stripped), message(Tlv(0xA0, cert)));
    EXPECT_EQ(encoded(cms), before) << "the input stays as it was";
    CMS_ContentInfo_free(stripped);
    CMS_ContentInfo_free(cms);

    const Bytes bare = message("");
    p = reinterpret_cast<const unsigned char*>(bare.data());
    cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(bare.size()));
    stripped = QEL_CMS_SignedData_RemoveAttributeCertificates(cms);
    ASSERT_NE(stripped, nullptr) << "no certificate set: an unchanged copy";
    CMS_ContentInfo_free(stripped);
    CMS_ContentInfo_free(cms);
    EXPECT_EQ(QEL_CMS_SignedData_RemoveAttributeCertificates(nullptr), nullptr);
}

TEST(QelParam, MemoryFileAndBioMedia)
{
    Tsa tsa;
    BIO* in = BIO_new_mem_buf("content", 7);
    PKCS7* signedData = PKCS7_sign(tsa.cert, tsa.key, nullptr, in, PKCS7_BINARY);
    BIO_free(in);
    ASSERT_NE(signedData, nullptr);
    unsigned char* expected = nullptr;
    // The reference encoding: every stored and reloaded form of the message below is compared with
    // these bytes or their length.
    const int expectedLength = i2d_PKCS7(signedData, &expected);

    // A DER memory parameter closed after writing receives the bytes.
    QEL_Param memory{nullptr, 0, 35};
    // Opening for writing gives an object to fill in, even though the memory is still empty. Here
    // it is discarded, and the close below gets a finished message.
    PKCS7* out = QEL_Param_Pkcs7Open(&memory, QEL_PARAM_WRITE);
    ASSERT_NE(out, nullptr);
    PKCS7_free(out);
    // The close is given a duplicate, because `signedData` is needed again further down. The
    // encoded bytes end up in a new buffer in memory.data, which the test releases with
    // OPENSSL_free.
    ASSERT_EQ(QEL_Param_Pkcs7Close(&memory, QEL_PARAM_WRITE, PKCS7_dup(signedData)), 0);
    ASSERT_EQ(memory.length, static_cast<uint32_t>(expectedLength));
    EXPECT_EQ(memcmp(memory.data, expected, memory.length), 0);

    // ... and reads back.
    PKCS7* read = QEL_Param_Pkcs7Open(&memory, QEL_PARAM_READ);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(QEL_Param_Pkcs7Close(&memory, QEL_PARAM_READ, read), 0);
    OPENSSL_free(memory.data);

    // PEM through a file name, then read back through an open FILE.
    const std::string path = ::testing::TempDir() + "/qelparam.pem";
    QEL_Param file{const_cast<char*>(path.c_str()), 0, QEL_PARAM_FILENAME | QEL_PARAM_PEM};
    ASSERT_EQ(QEL_Param_Pkcs7Close(&file, QEL_PARAM_WRITE, PKCS7_dup(signedData)), 0);
    QEL_Param open{fopen(path.c_str(), "rb"), 0, QEL_PARAM_FILE | QEL_PARAM_PEM};
    read = QEL_Param_Pkcs7Open(&open, QEL_PARAM_READ);
    ASSERT_NE(read, nullptr);
    unsigned char* again = nullptr;
    // Encoding the message again and comparing the DER shows that the trip through PEM changed
    // nothing.
    EXPECT_EQ(i2d_PKCS7(read, &again), expectedLength);
    EXPECT_EQ(memcmp(again, expected, static_cast<size_t>(expectedLength)), 0);
    OPENSSL_free(again);
    PKCS7_free(read);

    // The caller's BIO stays open; medium 8 hands the object itself.
    BIO* own = BIO_new(BIO_s_mem());
    QEL_Param bio{own, 0, QEL_PARAM_BIO | QEL_PARAM_DER};
    EXPECT_EQ(QEL_Param_BioOpen(&bio, QEL_PARAM_WRITE), own);
    EXPECT_EQ(QEL_Param_BioClose(&bio, QEL_PARAM_WRITE, own), 0);
    // This write succeeds only if the close above left the BIO usable; the test then frees it
    // itself.
    EXPECT_EQ(BIO_write(own, "x", 1), 1);
    BIO_free(own);
    QEL_Param object{signedData, 0, QEL_PARAM_PKCS7};
    EXPECT_EQ(QEL_Param_Pkcs7Open(&object, QEL_PARAM_READ), signedData);
    // For this medium open returned the same pointer, not a copy, so the close must leave it
    // alone; `signedData` is freed just below.
    EXPECT_EQ(QEL_Param_Pkcs7Close(&object, QEL_PARAM_READ, signedData), 0) << "not freed: the caller's";
    PKCS7_free(signedData);
    OPENSSL_free(expected);
}

TEST(QelParam, RefusedArguments)
{
    QEL_Param memory{nullptr, 0, 35};
    EXPECT_EQ(QEL_Param_BioOpen(&memory, QEL_PARAM_NONE), nullptr);
    // 9 is no valid mode and must be refused like QEL_PARAM_NONE.
    EXPECT_EQ(QEL_Param_BioOpen(&memory, 9), nullptr);
    EXPECT_EQ(QEL_Param_BioOpen(nullptr, QEL_PARAM_READ), nullptr);
    // A length above INT_MAX is refused, not read up to the first NUL, and
    // traced as a bad argument.
    char traceDir[] = "/tmp/qelparamXXXXXX";
    ASSERT_NE(mkdtemp(traceDir), nullptr);
    ASSERT_EQ(qel_bt_start(traceDir, "param"), 0);
    ASSERT_EQ(qel_bt_thread_register(0), 0);
    // 0x80000000 is INT_MAX + 1, the first length too large for an int. 0xFFFFFFFF converted to
    // int would be -1, which BIO_new_mem_buf takes as "measure the string", so "abc" would be read
    // without complaint.
    for (const uint32_t length : {0x80000000u, 0xFFFFFFFFu}) {
        QEL_Param huge{const_cast<char*>("abc"), length, 35};
        qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, "caller");
        BIO* opened = QEL_Param_BioOpen(&huge, QEL_PARAM_READ);
        EXPECT_EQ(opened, nullptr) << length;
        BIO_free(opened);
        const std::string path = std::string(traceDir) + "/trace.txt";
        // Dumped while the frame is still open: leaving it with mode 0 drops the frame and the
        // message in it.
        ASSERT_NE(qel_bt_dump(path.c_str()), nullptr);
        qel_bt_leave(frame, 0);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("QEL_Param_BioOpen: parametry funkce"), std::string::npos) << text.str();
    }
    // The trace belongs to the whole process, so it is stopped here before its directory is
    // removed and before other tests run.
    qel_bt_stop();
    EXPECT_EQ(std::system(("rm -rf '" + std::string(traceDir) + "'").c_str()), 0);
    QEL_Param three{const_cast<char*>("abc"), 3, 35};
    BIO* small = QEL_Param_BioOpen(&three, QEL_PARAM_READ);
    ASSERT_NE(small, nullptr);
    char read[8] = {0};
    // The counterpart with a true length: 8 bytes are asked for and 3 arrive, so the parameter's
    // length sets the limit.
    EXPECT_EQ(BIO_read(small, read, sizeof read), 3);
    BIO_free(small);
    EXPECT_EQ(QEL_Param_Pkcs7Open(&memory, QEL_PARAM_NONE), nullptr);
    EXPECT_EQ(QEL_Param_Pkcs7Open(&memory, QEL_PARAM_READ), nullptr) << "nothing to read";
    QEL_Param odd{nullptr, 0, 0x25 /* DER, medium 5 */};
    BIO* bio = BIO_new(BIO_s_mem());
    // A close refused for its medium doesn't take the BIO; the test frees it afterwards.
    EXPECT_EQ(QEL_Param_BioClose(&odd, QEL_PARAM_READ, bio), -1);
    BIO_free(bio);
    EXPECT_EQ(QEL_Param_BioClose(&memory, QEL_PARAM_READ, nullptr), -1);
    EXPECT_EQ(QEL_Param_Pkcs7Close(&memory, QEL_PARAM_READ, nullptr), -1);
    QEL_Param missing{const_cast<char*>("/nonexistent/dir/x.der"), 0, QEL_PARAM_FILENAME | QEL_PARAM_DER};
    // The directory doesn't exist, so the file can't be created, and the close reports that as -1.
    EXPECT_EQ(QEL_Param_Pkcs7Close(&missing, QEL_PARAM_WRITE, PKCS7_new()), -1);
}

} // namespace
