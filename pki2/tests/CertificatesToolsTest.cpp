// Certificate tools: PEM forms, the authority's root containers, the
// public-key hash against openssl's key identifiers, request framing.
#include "CertToolsFixture.h"

#include "pki2/CertificatesTools.h"
#include "pki2/QelPKI2Exception.h"

#include <crypt2/Base64.h>

#include <gtest/gtest.h>

#include <cctype>

using namespace QelPKI2Lib;
using Bytes = CertificatesTools::Bytes;
using Text = CertificatesTools::Text;

namespace {

class CertificatesToolsTest : public CertToolsFixture {
protected:
    // Rebuilds the fixture's byte type as the library's own, so a file read from disk can be
    // passed to the tools and compared directly with what they return.
    static Bytes Der(const std::string& name)
    {
        const TestSupport::Bytes bytes = Read(name);
        return Bytes(bytes.data(), bytes.size());
    }
};

// The hexadecimal digits of openssl's "X509v3 Subject Key Identifier" text.
Bytes SkidFromOpenssl(const std::string& text)
{
    // The heading line is skipped because its own letters, such as the b, e and c of "Subject",
    // would count as hexadecimal digits. With no newline, npos + 1 wraps to 0 and the scan starts
    // at the first character.
    const size_t line = text.find('\n');
    Bytes out;
    // Holds the first digit of a pair, or -1 when none is waiting. "A1:0F" gives 0xA1 and 0x0F;
    // the colon is skipped, and an odd digit at the end is dropped.
    int high = -1;
    for (size_t i = line + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            continue;
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<unsigned char>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

// Least significant byte first: 0x01020304 becomes 04 03 02 01. Each cast keeps the low eight bits
// of the shifted value.
Bytes Le32(uint32_t value)
{
    return Bytes{static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                 static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// Layout: six bytes of magic, a four-byte little-endian length L, L filler bytes in place of a
// signature, then the certificate at offset 10 + L. With L = 40 the certificate starts at byte 50.
Bytes Cmf(const Bytes& der, uint32_t signatureLength)
{
    Bytes out{'Q', 'E', 'L', 'C', 'M', 'F'};
    const Bytes length = Le32(signatureLength);
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), signatureLength, 0xA5);
    out.insert(out.end(), der.begin(), der.end());
    return out;
}

// Layout: seven bytes of magic padded with 0x11 up to byte 67, the length L in bytes 67 to 70, L
// filler bytes, then the certificate at offset 71 + L. With L = 256 it starts at byte 327.
Bytes Oxb(const Bytes& der, uint32_t signatureLength)
{
    Bytes out{'Q', 'E', 'L', 'S', 'I', 'G', '1'};
    out.resize(67, 0x11);
    const Bytes length = Le32(signatureLength);
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), signatureLength, 0x5A);
    out.insert(out.end(), der.begin(), der.end());
    return out;
}

// Wraps a binary container as PEM text under the given label, for the overloads and lists that
// take text instead of bytes.
Text Armour(const char* label, const Bytes& bytes)
{
    std::string body;
    QelCrypt2Lib::Base64Encode(bytes.data(), bytes.size(), body, 2);
    return Text("-----BEGIN ") + label + "-----\n" + body + "\n-----END " + label + "-----\n";
}

// Turns a thrown QelPKI2Exception into a number and message that can be compared. A call that
// throws nothing gives 0 and an empty text, so a test expecting an error fails instead of passing
// unnoticed. Other exception types pass through.
template <class F>
std::pair<int, std::wstring> ErrorOf(F&& call)
{
    try {
        call();
    } catch (const QelPKI2Exception& e) {
        return {e.GetErrorNumber(), e.GetErrorMessage()};
    }
    return {0, L""};
}

} // namespace

TEST_F(CertificatesToolsTest, PemFormsGiveTheSameDer)
{
    const Text pem = ReadText("user.pem");
    const Bytes der = Der("user.der");
    // crlf gets Windows line ends; escaped gets a backslash and the letter n as two characters,
    // with no real line break left.
    Text crlf, escaped;
    for (char c : pem) {
        if (c == '\n') {
            crlf += "\r\n";
            escaped += "\\n";
        } else {
            crlf += c;
            escaped += c;
        }
    }
    Text relabelled = pem;
    // Both strings are 20 characters long, so only the END label changes and the dashes after it
    // stay. Decoding must therefore not depend on the two labels being equal.
    relabelled.replace(relabelled.find("-----END CERTIFICATE"), 20, "-----END SOMETHING E");
    for (const Text& text : std::vector<Text>{pem, crlf, escaped, relabelled, Text("prefix ") + pem + "suffix"})
        EXPECT_EQ(CertificatesTools::PemToDer(text), der) << text;

    std::string bare;
    QelCrypt2Lib::Base64Encode(der.data(), der.size(), bare, 0);
    EXPECT_EQ(CertificatesTools::Base64ToDer(bare), der);
    EXPECT_EQ(CertificatesTools::Base64ToDer(pem), der);

    // A large body, and escapes that only meet once the inner pair is gone.
    const Bytes big(300000, 0x5A);
    std::string bigText;
    QelCrypt2Lib::Base64Encode(big.data(), big.size(), bigText, 2);
    EXPECT_EQ(CertificatesTools::PemToDer("-----BEGIN DATA-----\n" + bigText + "-----END DATA-----"), big);
    // The inserted characters are two backslashes and two n's, 12 characters into the first base64
    // line. Removing the inner backslash-n joins the outer two into a new one, so a single pass
    // would leave an escape in the body.
    const Text nested = pem.substr(0, 40) + "\\\\nn" + pem.substr(40);
    EXPECT_EQ(CertificatesTools::PemToDer(nested), der);

    const Text empty = "-----BEGIN CERTIFICATE----------END CERTIFICATE-----";
    const auto error = ErrorOf([&] { CertificatesTools::PemToDer(empty); });
    EXPECT_EQ(error.first, 102);
    EXPECT_EQ(error.second, L"This does not contain valid PEM!\n" + std::wstring(empty.begin(), empty.end()));
    EXPECT_EQ(ErrorOf([] { CertificatesTools::PemToDer("no armour"); }).first, 102);
}

TEST_F(CertificatesToolsTest, PublicKeyHashIsTheSubjectKeyIdentifier)
{
    for (const char* name : {"root", "ca", "user"}) {
        const std::string out = Path(std::string(name) + ".skid");
        ASSERT_EQ(TestSupport::RunOpenSsl(s_dir->Path(), {"x509", "-in", std::string(name) + ".pem", "-noout",
                                                          "-ext", "subjectKeyIdentifier", "-out", out}),
                  0);
        const Bytes skid = SkidFromOpenssl(ReadText(std::string(name) + ".skid"));
        // GetPublicKeyHash reports failure as an empty result, so without this size check a failed
        // parse here could match a failed hash there.
        ASSERT_EQ(skid.size(), 20u) << name;
        EXPECT_EQ(CertificatesTools::GetPublicKeyHash(Der(std::string(name) + ".der")), skid) << name;
    }
    // Uses the file the loop wrote for "user", so it has to follow the loop. The request and the
    // certificate give the same hash because they hold the same public key.
    const Bytes userSkid = SkidFromOpenssl(ReadText("user.skid"));
    EXPECT_EQ(CertificatesTools::GetPublicKeyHashFromRequest(ReadText("user.csr")), userSkid);
    // Input that is no certificate, and a null context, give an empty hash and no exception. The
    // cast selects the overload that takes a context pointer.
    EXPECT_TRUE(CertificatesTools::GetPublicKeyHash(Bytes{1, 2, 3}).empty());
    EXPECT_TRUE(CertificatesTools::GetPublicKeyHash(static_cast<qelwin::PCCERT_CONTEXT>(nullptr)).empty());
}

TEST_F(CertificatesToolsTest, RootContainers)
{
    const Bytes der = Der("root.der");
    // The signature lengths differ (40, 256, 3 and 0) so that the certificate's offset moves. With
    // 0 it follows the length field directly.
    EXPECT_EQ(CertificatesTools::GetCertFromCMF(Cmf(der, 40)), der);
    EXPECT_EQ(CertificatesTools::GetCertFromOXB(Oxb(der, 256)), der);
    EXPECT_EQ(CertificatesTools::GetCertFromCMF(Armour("CMF", Cmf(der, 3)).c_str()), der);
    EXPECT_EQ(CertificatesTools::GetCertFromOXB(Armour("OXB", Oxb(der, 0)).c_str()), der);

    // These failures share error number 219, so the message alone tells a broken layout from a
    // sound layout whose content is no certificate.
    const std::wstring cmfFormat = L"CertificatesTools::GetCertFromCMF bad CMF format!";
    const std::wstring oxbFormat = L"CertificatesTools::GetCertFromOXB bad OXB format!";
    const std::wstring context = L"Can not create certificateContext from input cert!";
    Bytes badMagic = Cmf(der, 4);
    badMagic[0] = 'X';
    Bytes hugeLength = Cmf(der, 4);
    for (int i : {6, 7, 8, 9})
        hugeLength[i] = 0xFF; // 10 + L would wrap to 9 in 32 bits
    // The full container is 71 + 12 = 83 bytes. One copy loses the last signature byte; the other,
    // of 70 bytes, stops inside the length field, whose last byte is byte 70.
    const Bytes exactOxb = Oxb(Bytes(), 12);
    const Bytes shortOxb(exactOxb.begin(), exactOxb.end() - 1);
    const Bytes tinyOxb(exactOxb.begin(), exactOxb.begin() + 70);
    // The two formats differ at the boundary. A CMF of exactly 10 + 12 = 22 bytes is a format
    // error, while an OXB of exactly 83 bytes passes the layout check and fails later, when its
    // empty certificate is read.
    const struct {
        const char* what;
        Bytes container;
        bool cmf;
        std::wstring message;
    } cases[] = {
        {"CMF of exactly 10 + L bytes", Cmf(Bytes(), 12), true, cmfFormat},
        {"CMF without magic", badMagic, true, cmfFormat},
        {"CMF with a length past the end", hugeLength, true, cmfFormat},
        {"CMF of six bytes", Bytes{'Q', 'E', 'L', 'C', 'M', 'F'}, true, cmfFormat},
        {"CMF holding no certificate", Cmf(Bytes{1, 2, 3}, 2), true, context},
        {"OXB of exactly 71 + L bytes", Oxb(Bytes(), 12), false, context},
        {"OXB one byte short", shortOxb, false, oxbFormat},
        {"OXB of 70 bytes", tinyOxb, false, oxbFormat},
    };
    for (const auto& c : cases) {
        const auto error = ErrorOf([&] {
            if (c.cmf)
                CertificatesTools::GetCertFromCMF(c.container);
            else
                CertificatesTools::GetCertFromOXB(c.container);
        });
        EXPECT_EQ(error.first, 219) << c.what;
        EXPECT_EQ(error.second, c.message) << c.what;
    }
}

TEST_F(CertificatesToolsTest, RootRecordsKeepTheirContainers)
{
    const Bytes der = Der("root.der");
    const Bytes cmf = Cmf(der, 8);
    const Bytes oxb = Oxb(der, 16);
    const Text pem = ReadText("root.pem");
    const auto records =
        CertificatesTools::ConvertRootCertificates({pem, Armour("CMF", cmf), Armour("OXB", oxb)});
    ASSERT_EQ(records.size(), 3u);
    // Whatever the input form, der and pem describe the bare certificate; the container's own
    // bytes are kept apart in cmf or oxb. Records come back in input order, which the indexed
    // checks below rely on.
    for (const RootCertificate& record : records) {
        EXPECT_EQ(record.der, der);
        EXPECT_EQ(CertificatesTools::PemToDer(record.pem), der);
    }
    EXPECT_EQ(records[0].pem, pem);
    EXPECT_TRUE(records[0].cmf.empty() && records[0].oxb.empty());
    EXPECT_EQ(records[1].cmf, cmf);
    EXPECT_TRUE(records[1].oxb.empty());
    EXPECT_EQ(records[2].oxb, oxb);
    EXPECT_TRUE(records[2].cmf.empty());
}

TEST_F(CertificatesToolsTest, IssuerAmongCandidates)
{
    const Text root = ReadText("root.pem");
    const Text ca = ReadText("ca.pem");
    const Text user = ReadText("user.pem");
    // The issuer stands last, behind a root that did not issue the certificate and the certificate
    // itself, so taking the first candidate would fail.
    const RootCertificate issuer = CertificatesTools::GetIssuerCertificate(Der("user.der"), {root, user, ca});
    EXPECT_EQ(issuer.pem, ca);
    EXPECT_EQ(issuer.der, Der("ca.der"));
    EXPECT_EQ(CertificatesTools::GetIssuerCertificate(ca, {user, root}).pem, root);
    // Issued by a certificate carried in a CMF container: the record keeps it.
    const Bytes cmf = Cmf(Der("ca.der"), 5);
    EXPECT_EQ(CertificatesTools::GetIssuerCertificate(user, {Armour("CMF", cmf)}).cmf, cmf);
    // No match is not an error: the record comes back empty. An unreadable candidate is one, and
    // raises 102 even when the true issuer stands before it in the list.
    EXPECT_TRUE(CertificatesTools::GetIssuerCertificate(user, {}).pem.empty());
    EXPECT_TRUE(CertificatesTools::GetIssuerCertificate(user, {root, user}).der.empty());
    EXPECT_EQ(ErrorOf([&] { CertificatesTools::GetIssuerCertificate(user, {ca, "not a certificate"}); }).first, 102);
}

TEST(CertificatesTools, RequestFraming)
{
    // A zero byte, the length as four little-endian bytes, then the text: three characters make 5
    // + 3 = 8 bytes. Input shorter than that header reads back as an empty string.
    const Bytes framed = CertificatesTools::RequestPemToDer("abc");
    EXPECT_EQ(framed, (Bytes{0, 3, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(CertificatesTools::RequestPemBytesToString(framed), "abc");
    EXPECT_EQ(CertificatesTools::RequestPemBytesToString(Bytes{0, 3}), "");
    // The explicit length 5 keeps the inner NUL in the Text. Framing stops at that NUL, so two
    // characters remain and the size is 5 + 2 = 7.
    EXPECT_EQ(CertificatesTools::RequestPemToDer(Text("ab\0cd", 5)).size(), 7u);
    EXPECT_EQ(CertificatesTools::RequestPemStringToBytes(Text("ab\0cd", 5)), "ab");
}
