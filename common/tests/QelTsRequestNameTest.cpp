// Requests from a hash, name items and printing, the SSL start-up and the
// thread set-up of the OpenSSL helpers.
#include "common/QelOpenSslThreads.h"
#include "common/QelTsRequest.h"
#include "common/QelX509Ext.h"
#include "common/QelX509NameItems.h"

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <string>

namespace {

// With a null `der`, i2d allocates the buffer itself, and it must be released with OPENSSL_free. A
// failed encoding gives an empty string.
std::string Der(const TS_REQ* request)
{
    unsigned char* der = nullptr;
    const int n = i2d_TS_REQ(request, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n > 0 ? n : 0));
    OPENSSL_free(der);
    return out;
}

TEST(QelTsRequest, FromHash)
{
    const unsigned char hash[32] = {1, 2, 3};
    // Both spellings select SHA-256; the algorithm carries no parameters.
    for (const char* name : {"SHA256", "sha256"}) {
        TS_REQ* request = QEL_TS_CreateRequestFromHash(hash, 32, name, nullptr, nullptr, 0);
        ASSERT_NE(request, nullptr) << name;
        const X509_ALGOR* algorithm = TS_MSG_IMPRINT_get_algo(TS_REQ_get_msg_imprint(request));
        EXPECT_EQ(OBJ_obj2nid(algorithm->algorithm), NID_sha256);
        // The parameter field is absent altogether, which is different from an ASN.1 NULL.
        EXPECT_EQ(algorithm->parameter, nullptr);
        EXPECT_EQ(TS_REQ_get_policy_id(request), nullptr);
        EXPECT_EQ(TS_REQ_get_nonce(request), nullptr);
        // SEQUENCE { version, imprint } only: certReq FALSE is left out.
        const std::string der = Der(request);
        // 01 01 FF is the DER encoding of BOOLEAN TRUE. A certReq of FALSE is the default, and DER
        // leaves defaults out.
        EXPECT_EQ(der.find(std::string("\x01\x01\xff", 3)), std::string::npos);
        TS_REQ_free(request);
    }
    // Starting from null, BN_dec2bn allocates the number. The request below keeps no claim on it:
    // `nonce` is used again after the request is freed and is released at the end of the test.
    BIGNUM* nonce = nullptr;
    BN_dec2bn(&nonce, "123456789");
    TS_REQ* request = QEL_TS_CreateRequestFromHash(hash, 32, "sha256", "1.2.3.4", nonce, 1);
    ASSERT_NE(request, nullptr);
    char policy[32];
    OBJ_obj2txt(policy, sizeof policy, TS_REQ_get_policy_id(request), 1);
    EXPECT_STREQ(policy, "1.2.3.4");
    EXPECT_EQ(ASN1_INTEGER_get(TS_REQ_get_nonce(request)), 123456789);
    EXPECT_EQ(TS_REQ_get_cert_req(request), 1);
    TS_REQ_free(request);
    // One argument is bad in each of these calls: the policy, the digest name, the hash length,
    // then the hash pointer.
    EXPECT_EQ(QEL_TS_CreateRequestFromHash(hash, 32, "sha256", "not.an.oid", nonce, 1), nullptr);
    EXPECT_EQ(QEL_TS_CreateRequestFromHash(hash, 32, "nohash", nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(QEL_TS_CreateRequestFromHash(hash, 0, "sha256", nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(QEL_TS_CreateRequestFromHash(nullptr, 32, "sha256", nullptr, nullptr, 1), nullptr);
    BN_free(nonce);
}

// Builds a name whose entries keep the order of the list: position -1 appends, and set 0 starts a
// new RDN each time. The caller frees it.
X509_NAME* Name(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    X509_NAME* name = X509_NAME_new();
    for (const auto& e : entries)
        X509_NAME_add_entry_by_txt(name, e.first, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(e.second), -1,
                                   -1, 0);
    return name;
}

TEST(QelX509Name, ItemsKeepOrderAndReplaceMissingCharacters)
{
    X509_NAME* name = Name({{"OU", "a"}, {"CN", "Řeka €"}, {"OU", "b"}});
    // ISO-8859-1 has neither Ř nor €. Each is replaced by one '?' per character, not per byte,
    // although they take 2 and 3 bytes in UTF-8.
    QEL_X509NAME_ITEM** items = QEL_X509Name_GetItems(name, "ISO-8859-1", '?');
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(items[0]->value, "a");
    EXPECT_STREQ(items[1]->oid, "2.5.4.3");
    EXPECT_STREQ(items[1]->value, "?eka ?");
    EXPECT_STREQ(items[2]->value, "b");
    // The array ends with a null pointer, which is how a caller finds its end.
    EXPECT_EQ(items[3], nullptr);
    QEL_X509Name_FreeItems(items);

    // A charset that needs more bytes than UTF-8 still fits.
    items = QEL_X509Name_GetItems(name, "UTF-16LE", '?');
    ASSERT_NE(items, nullptr);
    // In UTF-16LE "a" is 61 00, so the value contains a zero byte and has to be compared by
    // length, not as a C string.
    EXPECT_EQ(std::string(items[0]->value, 2), std::string("a\0", 2));
    QEL_X509Name_FreeItems(items);

    X509_NAME* empty = X509_NAME_new();
    items = QEL_X509Name_GetItems(empty, "UTF-8", ' ');
    ASSERT_NE(items, nullptr);
    // An empty name gives an array holding just the end marker, while a missing or unknown charset
    // gives a null array. Callers can tell the two apart.
    EXPECT_EQ(items[0], nullptr);
    QEL_X509Name_FreeItems(items);
    EXPECT_EQ(QEL_X509Name_GetItems(name, nullptr, ' '), nullptr);
    EXPECT_EQ(QEL_X509Name_GetItems(name, "NO-SUCH-CHARSET", ' '), nullptr);

    X509_NAME_free(empty);
    X509_NAME_free(name);
}

TEST(QelX509Name, PrintKeepsAccentsAndOrder)
{
    X509_NAME* name = Name({{"C", "CZ"}, {"O", "Org, s.r.o."}, {"CN", "Žluťoučký"}});
    char* text = QEL_X509Name_Print(name, "UTF-8", 0);
    ASSERT_NE(text, nullptr);
    // The comma inside "Org, s.r.o." is not escaped, so the text is for reading and can't be split
    // reliably at commas.
    EXPECT_STREQ(text, "C=CZ,O=Org, s.r.o.,CN=Žluťoučký");
    free(text);
    X509_NAME* empty = X509_NAME_new();
    // Unlike QEL_X509Name_GetItems, printing an empty name returns null.
    EXPECT_EQ(QEL_X509Name_Print(empty, "UTF-8", 0), nullptr);
    EXPECT_EQ(QEL_X509Name_Print(nullptr, "UTF-8", 0), nullptr);
    X509_NAME_free(empty);
    X509_NAME_free(name);
}

TEST(QelOpenSslThreads, StartAndCleanUpTwice)
{
    QEL_OpenSSL_SSL_Startup();
    EXPECT_EQ(QEL_OpenSSL_Thread_Startup(), 0);
    EXPECT_EQ(QEL_OpenSSL_Threads_Started(), 1);
    EXPECT_EQ(QEL_OpenSSL_Thread_Cleanup(), 0);
    // A second clean-up is accepted and also returns 0, so callers needn't track whether it has
    // been done.
    EXPECT_EQ(QEL_OpenSSL_Thread_Cleanup(), 0);
    EXPECT_EQ(QEL_OpenSSL_Threads_Started(), 0);
    char* pem = nullptr;
    EXPECT_EQ(QEL_X509Cer_Int2PEM(nullptr, &pem), -1);
}

} // namespace
