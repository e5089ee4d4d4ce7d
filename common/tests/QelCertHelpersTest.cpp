// The helpers that read certificates, names and escapes.
#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes over a malloc'd string from the helpers: copies it, then frees the original. A null
// becomes "<null>", so tables of expected strings can also state a failure, and freeing null does
// nothing.
std::string Take(char* text)
{
    std::string copy = text ? text : "<null>";
    std::free(text);
    return copy;
}

// Consumes a null-terminated array of strings: each item is freed by Take, then the array itself.
// A null array gives the single item "<null>", which keeps it apart from an array with no items,
// which gives an empty vector.
std::vector<std::string> TakeAll(char** items)
{
    std::vector<std::string> result;
    if (!items)
        return {"<null>"};
    for (char** p = items; *p; ++p)
        result.push_back(Take(*p));
    std::free(items);
    return result;
}

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// Builds a P-256 certificate that is its own issuer and is valid for one hour from now. The
// signature covers the fields set before it, so signing has to come last; a field changed
// afterwards would no longer match it.
X509Ptr SelfSigned()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509Ptr certificate(X509_new(), X509_free);
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
    // This pointer belongs to the certificate and is not freed here. Setting the issuer below
    // copies the name.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Test"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_sign(certificate.get(), key, EVP_sha256());
    // The certificate holds its own reference to the key, so this drops only the local one.
    EVP_PKEY_free(key);
    return certificate;
}

} // namespace

TEST(QelCertHelpersTest, HexDecode)
{
    size_t length = 0;
    // The colon is skipped and either letter case is read: "0a" gives 0x0A and "1B" gives 0x1B. A
    // zero byte follows the data but is not counted in the length of 2.
    unsigned char* bytes = qel_hex_decode("0a:1B", &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0x1B);
    EXPECT_EQ(bytes[2], 0x00);
    std::free(bytes);
    // An odd digit count ("abc"), no digits at all ("" and "::") and null are all refused. The
    // cast gives the list one element type; a bare nullptr would not compile beside the string
    // literals.
    for (const char* bad : {"abc", "", "::", static_cast<const char*>(nullptr)})
        EXPECT_EQ(qel_hex_decode(bad, &length), nullptr) << (bad ? bad : "null");
}

TEST(QelCertHelpersTest, Unescape)
{
    // Flag 1 reads a backslash with two hex digits, or with a plain character; flag 2 reads only
    // backslash, x and two digits; 0 changes nothing. Incomplete escapes stay as written. With 3
    // the flag 1 reading wins: the backslash before x is dropped, so the text becomes "ax41b" and
    // not "aAb". Hex escapes yield bytes, so C3 and A9 together make one UTF-8 character.
    const struct {
        const char* text;
        int flags;
        const char* expected;
    } cases[] = {
        {"a\\2Cb", 1, "a,b"},   {"a\\,b", 1, "a,b"},     {"end\\", 1, "end\\"}, {"\\C3\\A9", 1, "\xC3\xA9"},
        {"a\\x41b", 2, "aAb"},  {"a\\,b", 2, "a\\,b"},   {"a\\x4", 2, "a\\x4"}, {"a\\2Cb", 0, "a\\2Cb"},
        {"a\\x41b", 3, "ax41b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Take(qel_unescape(nullptr, c.text, c.flags)), c.expected) << c.text << " flags " << c.flags;
    EXPECT_EQ(qel_unescape(nullptr, nullptr, 1), nullptr);
    // Given a buffer, the helper writes there and returns that same pointer, so nothing is freed
    // here. With a null buffer, as in the table, it returns a malloc'd string that Take frees.
    char buffer[16];
    EXPECT_EQ(qel_unescape(buffer, "x\\41", 1), buffer);
    EXPECT_STREQ(buffer, "xA");
}

TEST(QelCertHelpersTest, Utf8Decode)
{
    // The length is the number of bytes used, -1 for malformed input and 0 for no input. C5 BE
    // gives 5 * 64 + 0x3E = 0x17E. The rows with -1 are a sequence cut short, a second byte that
    // is no continuation, a continuation byte on its own, and FE, which starts no sequence.
    const struct {
        const char* bytes;
        size_t available;
        int length;
        unsigned long codePoint;
    } cases[] = {
        {"A", 1, 1, 0x41},         {"\xC5\xBE", 2, 2, 0x17E},         {"\xE4\xB8\xAD", 3, 3, 0x4E2D},
        {"\xF0\x9F\x98\x80", 4, 4, 0x1F600}, {"\xC5", 1, -1, 0},      {"\xC5\x41", 2, -1, 0},
        {"\x80", 1, -1, 0},        {"\xFE", 1, -1, 0},                {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        unsigned long codePoint = 0;
        EXPECT_EQ(qel_utf8_decode(reinterpret_cast<const unsigned char*>(c.bytes), c.available, &codePoint), c.length)
            << c.bytes;
        // The zero code point in the other rows is only a filler, so it is compared only after a
        // successful decode.
        if (c.length > 0) {
            EXPECT_EQ(codePoint, c.codePoint) << c.bytes;
        }
    }
}

TEST(QelCertHelpersTest, Utf8ToCharset)
{
    // The fourth argument is text that replaces a character the target set lacks; the fifth asks
    // for its bytes as hex escapes instead. With neither, as in the next call, one such character
    // fails the whole conversion.
    EXPECT_EQ(Take(qel_utf8_to_charset(nullptr, "caf\xC3\xA9", "ISO-8859-1", nullptr, 0)), "caf\xE9");
    EXPECT_EQ(Take(qel_utf8_to_charset(nullptr, "a\xE4\xB8\xAD" "b", "ISO-8859-1", nullptr, 0)), "<null>");
    // The literal is split before "b" because a hex escape takes every hex digit that follows, and
    // "\xADb" would be read as one escape.
    EXPECT_EQ(Take(qel_utf8_to_charset(nullptr, "a\xE4\xB8\xAD" "b", "ISO-8859-1", "<?>", 0)), "a<?>b");
    EXPECT_EQ(Take(qel_utf8_to_charset(nullptr, "a\xE4\xB8\xAD" "b", "ISO-8859-1", nullptr, 1)), "a\\E4\\B8\\ADb");
    // A replacement covers only well-formed characters that the set cannot hold. A cut sequence
    // still fails.
    EXPECT_EQ(Take(qel_utf8_to_charset(nullptr, "a\xC5", "ISO-8859-1", "?", 0)), "<null>") << "malformed input";
    EXPECT_EQ(Take(qel_utf8_to_charset(nullptr, "x", "NO-SUCH-SET", nullptr, 0)), "<null>");
    // One three-byte character turns into three escapes of three characters each, so the result
    // has 5000 + 9 = 5009 characters, more than the 5003 bytes that went in.
    std::string many(5000, 'x');
    many += "\xE4\xB8\xAD";
    EXPECT_EQ(Take(qel_utf8_to_charset(nullptr, many.c_str(), "ISO-8859-1", nullptr, 1)).size(), 5009u)
        << "the buffer grows for escapes";
}

TEST(QelCertHelpersTest, GeneralNameTypeTexts)
{
    // The position in this list is the type number, in the order X.509 gives the GeneralName
    // choices. Numbers on either side of 0 to 8 give "unknown".
    const char* expected[] = {"othername", "email", "dns", "x400", "dirname", "ediparty", "uri", "ip", "rid"};
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(qel_genname_type_text(i), expected[i]);
    EXPECT_STREQ(qel_genname_type_text(9), "unknown");
    EXPECT_STREQ(qel_genname_type_text(-1), "unknown");
}

TEST(QelCertHelpersTest, SubjectAltNameData)
{
    ASSERT_EQ(QEL_X509Ext_AddAll(), 0);
    // Two addresses and two otherName entries with different OIDs are included, so that both the
    // filter by type and the filter by OID have something to leave out.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(
        nullptr, nullptr, NID_subject_alt_name,
        "IP:2001:db8::1, IP:10.0.0.1, email:a@example.com, otherName:1.3.6.1.4.1.11801.2.1;UTF8:IK123, "
        "otherName:1.2.3.4;UTF8:other, DNS:example.com");
    ASSERT_NE(extension, nullptr);
    // The type picks the entries, and an OID narrows otherName further; a null OID takes both of
    // them. Matches keep their order in the extension. IPv6 comes out in capitals with every group
    // written, so 2001:db8::1 becomes 2001:DB8:0:0:0:0:0:1. A type that is merely absent, such as
    // 6, gives an empty list, while type 4 gives null.
    const struct {
        int type;
        const char* oid;
        std::vector<std::string> expected;
    } cases[] = {
        {7, nullptr, {"2001:DB8:0:0:0:0:0:1", "10.0.0.1"}},
        {0, "1.3.6.1.4.1.11801.2.1", {"IK123"}},
        {0, nullptr, {"IK123", "other"}},
        {1, nullptr, {"a@example.com"}},
        {2, nullptr, {"example.com"}},
        {6, nullptr, {}},
        {4, nullptr, {"<null>"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakeAll(QEL_X509Ext_SubjectAltName_GetData(extension, c.type, c.oid)), c.expected) << c.type;
    X509_EXTENSION_free(extension);
    EXPECT_EQ(QEL_X509Ext_SubjectAltName_GetData(nullptr, 7, nullptr), nullptr);
}

TEST(QelCertHelpersTest, NamePrinting)
{
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(X509_NAME_new(), X509_NAME_free);
    X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("\xC3\x9A\xC4\x8D" "et, s.r.o."), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Org"), -1, -1,
                               0);
    // The last argument, -1, joins this entry to the one before it, so O and OU share one relative
    // name and print with a plus. The 0 used above starts a new one.
    X509_NAME_add_entry_by_txt(name.get(), "OU", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Unit"), -1,
                               -1, -1);
    // Flags of 0 separate with a bare comma and plus. The comma inside the CN value is printed as
    // it stands, so the output cannot simply be split at commas.
    EXPECT_EQ(Take(QEL_X509Name_Print(name.get(), "UTF-8", 0)), "CN=\xC3\x9A\xC4\x8D" "et, s.r.o.,O=Org+OU=Unit");
    EXPECT_EQ(Take(QEL_X509Name_Print(name.get(), "CP1250", 0)), "CN=\xDA\xE8" "et, s.r.o.,O=Org+OU=Unit");
    // This flag adds a space after the comma and on both sides of the plus. The accented letters
    // have the same byte values here as in CP1250.
    EXPECT_EQ(Take(QEL_X509Name_Print(name.get(), "ISO-8859-2", XN_FLAG_SEP_CPLUS_SPC)),
              "CN=\xDA\xE8" "et, s.r.o., O=Org + OU=Unit");
    // A name with no entries gives null and not an empty string, the same as a null name or a null
    // character set.
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> empty(X509_NAME_new(), X509_NAME_free);
    EXPECT_EQ(QEL_X509Name_Print(empty.get(), "UTF-8", 0), nullptr);
    EXPECT_EQ(QEL_X509Name_Print(nullptr, "UTF-8", 0), nullptr);
    EXPECT_EQ(QEL_X509Name_Print(name.get(), nullptr, 0), nullptr);
}

TEST(QelCertHelpersTest, DerAndPemRoundTrip)
{
    X509Ptr certificate = SelfSigned();
    // Starting from null makes i2d_X509 allocate the buffer, which is why it ends with
    // OPENSSL_free while the helpers' results go to std::free.
    unsigned char* der = nullptr;
    int derLength = i2d_X509(certificate.get(), &der);
    ASSERT_GT(derLength, 0);

    char* pem = nullptr;
    X509* decoded = nullptr;
    // One call gives both the PEM text and the parsed certificate. Each is the caller's to
    // release, with std::free and X509_free.
    ASSERT_EQ(QEL_X509Cer_DER2PEM(der, derLength, &pem, &decoded), 0);
    EXPECT_EQ(std::string(pem).rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    EXPECT_EQ(X509_cmp(decoded, certificate.get()), 0);
    X509_free(decoded);

    unsigned char* back = nullptr;
    long backLength = 0;
    ASSERT_EQ(QEL_X509Cer_PEM2DER(pem, &back, &backLength, nullptr), 0);
    ASSERT_EQ(backLength, derLength);
    // DER can contain zero bytes, so the comparison goes by length and not as C strings. The zero
    // after the data, checked next, lies outside that length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), backLength),
              std::string(reinterpret_cast<char*>(der), derLength));
    EXPECT_EQ(back[backLength], 0);
    std::free(back);

    // Encoding straight from the X509 object has to give the same text as encoding from its DER.
    char* again = nullptr;
    ASSERT_EQ(QEL_X509Cer_Int2PEM(certificate.get(), &again), 0);
    EXPECT_STREQ(again, pem);
    std::free(again);
    EXPECT_EQ(QEL_X509Cer_Int2PEM(nullptr, &again), -1);

    // Half of the DER cannot be parsed. Null bytes, text that is not PEM and a missing length
    // pointer all end in the same -1.
    EXPECT_EQ(QEL_X509Cer_DER2PEM(der, derLength / 2, nullptr, nullptr), -1);
    EXPECT_EQ(QEL_X509Cer_DER2PEM(nullptr, 10, nullptr, nullptr), -1);
    EXPECT_EQ(QEL_X509Cer_PEM2DER("not pem", &back, &backLength, nullptr), -1);
    EXPECT_EQ(QEL_X509Cer_PEM2DER("x", &back, nullptr, nullptr), -1);
    EXPECT_EQ(QEL_X509Cer_PEM2DER(nullptr, nullptr, nullptr, nullptr), -1);
    std::free(pem);
    OPENSSL_free(der);
}

namespace {

// Starts a trace that keeps every frame, runs `call`, and gives the dump.
std::string TraceOf(const std::function<void()>& call)
{
    // mkdtemp writes the final name over the six X's, so this must be a writable array and is
    // copied only after the call.
    char pattern[] = "/tmp/qelhelpertraceXXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return "<no folder>";
    const std::string dir = pattern;
    // Stays in place if the start, the thread registration or the dump fails, so the caller's
    // order check then fails and shows this text.
    std::string text = "<no trace>";
    if (qel_bt_start(dir.c_str(), "helpers") == 0 && qel_bt_thread_register(1) == 0) {
        // The expectations inside the call run here too, so each case checks its return value
        // along with its trace.
        call();
        const std::string path = dir + "/dump.txt";
        if (qel_bt_dump(path.c_str()) != nullptr) {
            std::ifstream in(path);
            std::stringstream read;
            read << in.rdbuf();
            text = read.str();
        }
    }
    // Runs whether or not the start worked, before the next case starts a trace of its own. The
    // folder can go afterwards because the dump is already in memory.
    qel_bt_stop();
    std::system(("rm -rf '" + dir + "'").c_str());
    return text;
}

// The texts `expected` appear in this order in `text`.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& expected)
{
    // The search resumes after the end of each match, so one occurrence cannot serve two expected
    // texts. Anything between the matches is ignored.
    size_t at = 0;
    for (const std::string& part : expected) {
        size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << part << "\" in order in\n" << text;
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(QelCertHelpersTest, TraceFramesAndArgumentErrors)
{
    X509Ptr certificate = SelfSigned();
    unsigned char* der = nullptr;
    const int derLength = i2d_X509(certificate.get(), &der);
    ASSERT_GT(derLength, 0);
    // Passed only to calls that are expected to fail, so nothing here frees it.
    char* pem = nullptr;
    // A frame opens with "<name @" and closes with "</name ". Since the texts must appear in
    // order, an inner frame listed between the outer pair also checks the nesting. Not every case
    // is a failure: the UTF-8 decoder still returns 1 when it has nowhere to store the code point.
    const struct {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> expected;
    } cases[] = {
        {"Int2PEM, null certificate", [&] { EXPECT_EQ(QEL_X509Cer_Int2PEM(nullptr, &pem), -1); },
         {"<QEL_X509Cer_Int2PEM @", "ERROR", "] parametry funkce\n", "</QEL_X509Cer_Int2PEM "}},
        {"Int2PEM, null output", [&] { EXPECT_EQ(QEL_X509Cer_Int2PEM(certificate.get(), nullptr), -1); },
         {"<QEL_X509Cer_Int2PEM @", "] parametry funkce\n", "</QEL_X509Cer_Int2PEM "}},
        {"Int2PEM",
         [&] {
             char* text = nullptr;
             EXPECT_EQ(QEL_X509Cer_Int2PEM(certificate.get(), &text), 0);
             std::free(text);
         },
         {"<QEL_X509Cer_Int2PEM @", "<QELint_Int2Pem @", "delka PEM: ", "</QELint_Int2Pem ", "</QEL_X509Cer_Int2PEM "}},
        {"DER2PEM of half a certificate",
         [&] { EXPECT_EQ(QEL_X509Cer_DER2PEM(der, derLength / 2, &pem, nullptr), -1); },
         {"<QEL_X509Cer_DER2PEM @", "<QELint_Der2Pem @", "delka DER: " + std::to_string(derLength / 2), "ERROR",
          "</QELint_Der2Pem ", "</QEL_X509Cer_DER2PEM "}},
        {"DER2PEM without bytes", [&] { EXPECT_EQ(QEL_X509Cer_DER2PEM(nullptr, 10, &pem, nullptr), -1); },
         {"<QELint_Der2Pem @", "] parametry funkce\n", "</QELint_Der2Pem "}},
        {"PEM2DER of no PEM",
         [&] {
             // The text has seven characters, which is the length the trace must show before the
             // error.
             unsigned char* out = nullptr;
             long length = 0;
             EXPECT_EQ(QEL_X509Cer_PEM2DER("not pem", &out, &length, nullptr), -1);
         },
         {"<QEL_X509Cer_PEM2DER @", "<QELint_Pem2Der @", "delka PEM: 7", "ERROR", "</QELint_Pem2Der ",
          "</QEL_X509Cer_PEM2DER "}},
        {"PEM2DER without length",
         [] {
             // The argument error is expected inside the inner frame, so the outer call has to
             // pass the missing length on and not stop at it.
             unsigned char* out = nullptr;
             EXPECT_EQ(QEL_X509Cer_PEM2DER("x", &out, nullptr, nullptr), -1);
         },
         {"<QELint_Pem2Der @", "] parametry funkce\n", "</QELint_Pem2Der "}},
        {"Duora ID", [] { EXPECT_EQ(QEL_X509Ext_QelDuoraId_GetData(nullptr), nullptr); },
         {"<QEL_X509Ext_QelDuoraId_GetData @", "] parametry funkce\n", "</QEL_X509Ext_QelDuoraId_GetData "}},
        {"interconnection",
         [] { EXPECT_EQ(QEL_X509Ext_QelCertInterconnection_GetData(nullptr, nullptr, nullptr, nullptr, nullptr), -1); },
         {"<QEL_X509Ext_QelCertInterconnection_GetData @", "] parametry funkce\n",
          "</QEL_X509Ext_QelCertInterconnection_GetData "}},
        {"alternative names", [] { EXPECT_EQ(QEL_X509Ext_SubjectAltName_GetData(nullptr, 1, nullptr), nullptr); },
         {"<QEL_X509Ext_SubjectAltName_GetData @", "] parametry funkce\n", "</QEL_X509Ext_SubjectAltName_GetData "}},
        {"hex", [] { EXPECT_EQ(qel_hex_decode(nullptr, nullptr), nullptr); },
         {"<qel_hex_decode @", "] parametry funkce\n", "</qel_hex_decode "}},
        {"unescape", [] { EXPECT_EQ(qel_unescape(nullptr, nullptr, 1), nullptr); },
         {"<qel_unescape @", "] parametry funkce\n", "</qel_unescape "}},
        {"charset", [] { EXPECT_EQ(qel_utf8_to_charset(nullptr, "x", nullptr, nullptr, 0), nullptr); },
         {"<qel_utf8_to_charset @", "] parametry funkce\n", "</qel_utf8_to_charset "}},
        {"utf-8", [] { EXPECT_EQ(qel_utf8_decode(reinterpret_cast<const unsigned char*>("A"), 1, nullptr), 1); },
         {"<qel_utf8_decode @", "</qel_utf8_decode "}},
        {"type text", [] { EXPECT_STREQ(qel_genname_type_text(7), "ip"); },
         {"<qel_genname_type_text @", "</qel_genname_type_text "}},
        {"name without character set",
         [] {
             std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(X509_NAME_new(), X509_NAME_free);
             EXPECT_EQ(QEL_X509Name_Print(name.get(), nullptr, 0), nullptr);
         },
         {"<QEL_X509Name_Print @", "] QEL_X509Name_Print: parametry funkce\n", "</QEL_X509Name_Print "}},
    };
    for (const auto& c : cases) {
        const std::string trace = TraceOf(c.call);
        EXPECT_TRUE(InOrder(trace, c.expected)) << c.name;
        // Only the name printer puts its own name before the text.
        const bool printer = trace.find("QEL_X509Name_Print: parametry funkce") != std::string::npos;
        // An equality of two booleans, so it holds both ways: a colon before the message is
        // required for the name printer and refused for every other case.
        EXPECT_EQ(trace.find(": parametry funkce") != std::string::npos, printer) << c.name << "\n" << trace;
    }
    OPENSSL_free(der);
}
