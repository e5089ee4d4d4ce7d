// QC statements and subject alternative names of certificates made with
// `openssl req -addext`.
#include "TestSupport.h"

#include "crypt2/CryptException.h"
#include "crypt2/X509Certificate.h"

#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// DER in hex, for lengths below 128.
std::string Tlv(const char* tag, const std::string& content)
{
    // Two hex digits and the terminating zero.
    char length[3];
    // The content is hex text, so its byte count is half its characters: the 12 characters of
    // kEtsi with "01" appended give the length "06". An odd number of digits would make the length
    // wrong.
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(content.size() / 2));
    return tag + std::string(length) + content;
}
std::string Seq(const std::string& content)
{
    return Tlv("30", content);
}
// The first byte joins the arcs 0 and 4 as 0 * 40 + 4. The arc 1862 needs two bytes, as 14 * 128 +
// 70: 8E carries the 14 with the continuation bit, 46 is the 70.
const std::string kEtsi = "04008E4601"; // 0.4.0.1862.1
// The first argument is the last arc as two hex digits, the second is finished DER, or empty for a
// statement that consists of its OID alone.
std::string Statement(const std::string& last, const std::string& info = "")
{
    return Seq(Tlv("06", kEtsi + last) + info);
}

// A self-signed certificate with the extensions given to -addext.
X509Certificate MakeCertificate(const TempDir& dir, const std::vector<std::string>& extensions)
{
    // Both files are overwritten by each call, so one TempDir serves several certificates as long
    // as each is read before the next is made.
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                          dir.File("k.pem") + " -subj /CN=QcTest -days 1 -outform DER -out " + dir.File("c.der");
    // The quotes are needed because an otherName value contains a semicolon, at which the shell
    // would otherwise end the command.
    for (const std::string& e : extensions)
        command += " -addext '" + e + "'";
    int status = -1;
    const std::string output = RunCommand(command + " 2>&1", &status);
    // An ASSERT cannot be used in a function that returns a value, so a failed command is recorded
    // here and the function goes on.
    EXPECT_EQ(status, 0) << output;
    const std::string der = ReadFile(dir.File("c.der"));
    return X509Certificate(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));
}

TEST(QcStatements, TypesAndStatementsHeldAsOids)
{
    TempDir dir;
    const std::string limit = Statement("02", Seq("1303455552" "020203E8" "020100"));
    const std::string retention = Statement("03", "02010A");
    const std::string pds = Statement("05", Seq(Seq(Tlv("16", "68747470733A2F2F702E742F") + "1302656E")));
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        // The type is an OID one arc below the statement's own: type 2 gives kEtsi with "0602",
        // which is 0.4.0.1862.1.6.2. One digit follows the zero, so this works for types 1 to 9.
        const std::string qcType = Statement("06", Seq(Tlv("06", kEtsi + "060" + std::to_string(type))));
        const std::string all =
            Seq(Statement("01") + Statement("04") + limit + retention + pds + qcType);
        const X509Certificate cert = MakeCertificate(dir, {"1.3.6.1.5.5.7.1.3=DER:" + all});
        const std::vector<QcStatement>& statements = cert.GetQcStatements();
        ASSERT_EQ(statements.size(), 6u);
        // The order in which the statements were put into the extension, 1, 4, 2, 3, 5, 6, and not
        // the order of their numbers; parsing must keep it.
        const char* oids[] = {"0.4.0.1862.1.1", "0.4.0.1862.1.4", "0.4.0.1862.1.2",
                              "0.4.0.1862.1.3", "0.4.0.1862.1.5", "0.4.0.1862.1.6"};
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(statements[i].GetOid(), oids[i]);
            // This holds for the first two statements as well, although they were encoded without
            // info: the object depends on the OID, not on data being present.
            ASSERT_NE(statements[i].GetInfo(), nullptr);
            EXPECT_EQ(statements[i].GetInfo()->GetStatementOid(), oids[i]);
        }
        const auto* parsed = dynamic_cast<const QcType*>(statements[5].GetInfo());
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(parsed->GetValue(), type);
        // A copy holds the same kinds.
        const QcStatement copy(statements[4]);
        EXPECT_EQ(copy.GetInfo()->GetStatementOid(), "0.4.0.1862.1.5");
        // These two answers rest on the statements ending in 1 and 4; the certificate made after
        // the loop leaves both out and gets false.
        EXPECT_TRUE(cert.HasQualifiedQcStatement());
        EXPECT_TRUE(cert.HasQcSSCD());
        // A statement made from an OID text alone carries no info and
        // matches the parsed one by its OID.
        const QcStatement lookup("0.4.0.1862.1.6");
        EXPECT_EQ(lookup.GetInfo(), nullptr);
        EXPECT_TRUE(lookup == statements[5]);
        EXPECT_FALSE(lookup == statements[4]);
    }
    // Without compliance and SSCD statements neither is found.
    const X509Certificate plain =
        MakeCertificate(dir, {"1.3.6.1.5.5.7.1.3=DER:" + Seq(retention + pds)});
    // Both statements are still read, so the two negative answers do not come from a failed parse.
    EXPECT_EQ(plain.GetQcStatements().size(), 2u);
    EXPECT_FALSE(plain.HasQualifiedQcStatement());
    EXPECT_FALSE(plain.HasQcSSCD());
}

TEST(SubjectAlternativeName, NamesByKind)
{
    TempDir dir;
    // "1.2" has 3 characters and 37 times ".9" adds 74, which makes 77. Another ".9" gives 79 and
    // ".99" gives 80, the two sides of the length limit for the OID of an other name.
    std::string base = "1.2";
    for (int i = 0; i < 37; ++i)
        base += ".9";
    const std::string oid79 = base + ".9";
    const std::string oid80 = base + ".99";
    ASSERT_EQ(oid80.size(), 80u);
    ASSERT_EQ(oid79.size(), 79u);
    const X509Certificate cert = MakeCertificate(
        dir, {"subjectAltName=critical,email:user@example.test,DNS:host.example.test,IP:2001:db8:0:0:0:0:0:1,"
              "IP:192.168.0.1,otherName:1.3.6.1.4.1.311.20.2.3;UTF8:upn@example.test,otherName:" +
              oid80 + ";UTF8:dropped,otherName:" + oid79 + ";UTF8:kept"});
    const X509SubjectAlternativeName& san = cert.GetSubjectAlternativeName();
    EXPECT_TRUE(san.IsCritical());
    EXPECT_EQ(san.GetEmails(), std::vector<std::string>{"user@example.test"});
    EXPECT_EQ(san.GetDnsNames(), std::vector<std::string>{"host.example.test"});
    EXPECT_TRUE(san.GetUris().empty());
    // IPv6 as inet_ntop writes it.
    EXPECT_EQ(san.GetIpAddresses(), (std::vector<std::string>{"2001:db8::1", "192.168.0.1"}));
    // Three were given. The one with the 80-character OID is dropped by itself, and the one after
    // it is kept.
    ASSERT_EQ(san.GetOtherNames().size(), 2u);
    EXPECT_EQ(san.GetOtherNames()[0].oid, "1.3.6.1.4.1.311.20.2.3");
    // The value keeps its DER header: the UTF8String tag, the length 0x10 for 16 characters, then
    // the text, 18 bytes in all.
    EXPECT_EQ(ToString(san.GetOtherNames()[0].value), std::string("\x0c\x10upn@example.test", 18));
    EXPECT_EQ(san.GetOtherNames()[1].oid, oid79);
}

TEST(SubjectAlternativeName, LoadDropsOddAddressesAndKeepsTheObjectOnFailure)
{
    TempDir dir;
    // A 6-octet address beside a 4-octet one.
    const X509Certificate odd = MakeCertificate(dir, {"2.5.29.17=DER:300E8706010203040506" "8704C0A80001"});
    // Only the entry of a wrong size is left out; the address after it is still read.
    EXPECT_EQ(odd.GetSubjectAlternativeName().GetIpAddresses(), std::vector<std::string>{"192.168.0.1"});
    EXPECT_FALSE(odd.GetSubjectAlternativeName().IsCritical());

    X509SubjectAlternativeName san = odd.GetSubjectAlternativeName();
    // A null extension and one that does not decode change nothing.
    san.Load(nullptr);
    ASN1_OCTET_STRING* junk = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(junk, reinterpret_cast<const unsigned char*>("\x30\x05\x01"), 3);
    // Marked critical, unlike the extension loaded before, so a Load that took over the flag
    // before decoding the names would show in IsCritical below.
    X509_EXTENSION* bad = X509_EXTENSION_create_by_NID(nullptr, NID_subject_alt_name, 1, junk);
    san.Load(bad);
    EXPECT_EQ(san.GetIpAddresses(), std::vector<std::string>{"192.168.0.1"});
    EXPECT_FALSE(san.IsCritical());
    // The extension holds its own copy of the octets, so both objects have to be freed.
    X509_EXTENSION_free(bad);
    ASN1_OCTET_STRING_free(junk);
}

} // namespace
