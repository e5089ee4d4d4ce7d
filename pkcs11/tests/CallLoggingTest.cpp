// Names of return values and attribute types, the attribute and template
// log lines, and the template queries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Pkcs11LogCapture.h"
#include "logging/CkNames.h"
#include "logging/Pkcs11Log.h"
#include "logging/Pkcs11Template.h"
#include "pkcs11/TarnelPkcs11.h"

using namespace Tarnel::Pkcs11;

namespace {

class CallLogging : public Pkcs11LogCapture {
protected:
    // The lines written, without their prefixes.
    std::vector<std::string> Lines() const
    {
        std::ifstream in(file_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // "date time | level | channel | pid-tid | text"; dump lines have no prefix.
            size_t at = 0;
            for (int column = 0; column < 4 && at != std::string::npos; ++column) {
                at = line.find(" | ", at);
                if (at != std::string::npos)
                    at += 3;
            }
            lines.push_back(line.find("| Pkcs11") == std::string::npos || at == std::string::npos ? line
                                                                                                 : line.substr(at));
        }
        return lines;
    }
    std::string Last() const
    {
        const std::vector<std::string> lines = Lines();
        return lines.empty() ? std::string() : lines.back();
    }
};

} // namespace

TEST(CkNames, ReturnValuesAndAttributeTypes)
{
    EXPECT_STREQ(CkrName(CKR_OK), "CKR_OK");
    EXPECT_STREQ(CkrName(CKR_BUFFER_TOO_SMALL), "CKR_BUFFER_TOO_SMALL");
    EXPECT_STREQ(CkrName(CKR_FUNCTION_REJECTED), "CKR_FUNCTION_REJECTED");
    EXPECT_STREQ(CkrName(0x1B0), "CKR_NEW_PIN_MODE");
    EXPECT_STREQ(CkrName(0x1B1), "CKR_NEXT_OTP");
    EXPECT_STREQ(CkrName(CKR_VENDOR_DEFINED), "CKR_VENDOR_DEFINED");
    EXPECT_STREQ(CkrName(0x1B2), "UNKNOWN!");
    EXPECT_STREQ(CkaName(CKA_CLASS), "CKA_CLASS");
    EXPECT_STREQ(CkaName(CKA_ALLOWED_MECHANISMS), "CKA_ALLOWED_MECHANISMS");
    EXPECT_STREQ(CkaName(CKA_WRAP_TEMPLATE), "CKA_WRAP_TEMPLATE");
    EXPECT_STREQ(CkaName(CKA_QELAPP), "CKA_QELAPP");
    EXPECT_STREQ(CkaName(0x131), "UNKNOWN!");
}

TEST_F(CallLogging, AttributeLines)
{
    CK_OBJECT_CLASS unknownClass = 7;
    CK_BYTE two = 2;
    CK_BYTE one = 1;
    CK_ULONG bits = 2048;
    CK_DATE date = {{'2', '0', '2', '6'}, {'1', '2'}, {'1', '7'}};
    const std::string label(5000, 'Q');
    struct Row {
        CK_ATTRIBUTE attribute;
        std::string line;
    };
    const std::vector<Row> rows = {
        {{CKA_CLASS, &unknownClass, sizeof(unknownClass)}, "p:CKA_CLASS (0x0) = UNKNOWN (0x7)"},
        {{CKA_TOKEN, &two, 1}, "p:CKA_TOKEN (0x1) = false (0x0)"},
        {{CKA_QELAPP, &one, 1}, "p:CKA_QELAPP (0x80000014) = true (0x1)"},
        {{CKA_MODULUS_BITS, &bits, sizeof(bits)}, "p:CKA_MODULUS_BITS (0x121) = 2048 (0x800)"},
        {{CKA_START_DATE, &date, sizeof(date)}, "p:CKA_START_DATE (0x110) = 17.12.2026 (0x0)"},
        {{CKA_ID, nullptr, 0}, "p:CKA_ID (0x102) = null"},
        {{CKA_LABEL, const_cast<char*>(label.data()), label.size()}, "p:CKA_LABEL (0x3) = hodnota prilis dlouha (attr.ulValueLen=5000)"},
    };
    for (const Row& row : rows) {
        Pkcs11Template::LogAttribute(row.attribute, "p:", 3);
        EXPECT_EQ(Last(), row.line);
    }
}

TEST_F(CallLogging, ByteValuesAreDumpedButPrivateKeyPartsNever)
{
    const CK_BYTE value[] = {'A', 'B', 0x01, 0xFF, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 'z'};
    CK_ATTRIBUTE unknown = {0x131, const_cast<CK_BYTE*>(value), sizeof(value)};
    Pkcs11Template::LogAttribute(unknown, "", 3);
    std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "UNKNOWN! (0x131) = ");
    EXPECT_EQ(lines[lines.size() - 2], std::string(19, ' ') +
                                           "0000   41 42 01 FF 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F   AB.\xFF............");
    EXPECT_EQ(lines.back(), std::string(19, ' ') + "0010   10 7A " + std::string(13 * 3 + 4, ' ') + "  .z");

    const CK_BYTE secret[] = {0xDE, 0xAD, 0xBE, 0xEF};
    CK_ATTRIBUTE exponent = {CKA_PRIVATE_EXPONENT, const_cast<CK_BYTE*>(secret), sizeof(secret)};
    CK_ATTRIBUTE templ[] = {exponent};
    Pkcs11Template::LogTemplate(templ, 1, "sablona", 3);
    lines = Lines();
    EXPECT_EQ(lines[lines.size() - 2], "sablona: 1 atributu:");
    EXPECT_NE(lines.back().find("CKA_PRIVATE_EXPONENT (0x123)"), std::string::npos);
    EXPECT_NE(lines.back().find("4"), std::string::npos);
    EXPECT_EQ(lines.back().find("DE"), std::string::npos);
    EXPECT_EQ(lines.back().find("AD"), std::string::npos);

    Pkcs11Template::LogTemplate(templ, 0, "hledaci sablona", 3);
    EXPECT_EQ(Last(), "hledaci sablona: 0 atributu");
    Pkcs11Template::LogTemplate(nullptr, 2, "sablona", 3);
    EXPECT_EQ(Last(), "  sablona je NULL_PTR");
    const size_t before = Lines().size();
    Pkcs11Template::LogTemplate(templ, 1, "sablona pro vyhledani public klice", 4);
    EXPECT_EQ(Lines().size(), before) << "level 4 is never written";
}

TEST_F(CallLogging, KeyBytesOfSecretAndPrivateKeyTemplatesAreNeverDumped)
{
    const CK_BYTE key[] = {0xC3, 0x5A, 0x71, 0x9E, 0x2B, 0xD4, 0x68, 0xF0};
    CK_OBJECT_CLASS secretKey = CKO_SECRET_KEY, privateKey = CKO_PRIVATE_KEY, data = CKO_DATA,
                    certificate = CKO_CERTIFICATE;
    struct Row {
        const char* name;
        CK_OBJECT_CLASS* objectClass; // null: no CKA_CLASS
        bool classFirst;
        bool dumped;
    };
    const Row rows[] = {
        {"secret key", &secretKey, true, false},
        {"secret key, class after the value", &secretKey, false, false},
        {"private key", &privateKey, true, false},
        {"data", &data, true, true},
        {"certificate", &certificate, true, true},
        {"no class", nullptr, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<CK_ATTRIBUTE> templ;
        CK_ATTRIBUTE value = {CKA_VALUE, const_cast<CK_BYTE*>(key), sizeof(key)};
        if (row.objectClass != nullptr && row.classFirst)
            templ.push_back({CKA_CLASS, row.objectClass, sizeof(CK_OBJECT_CLASS)});
        templ.push_back(value);
        if (row.objectClass != nullptr && !row.classFirst)
            templ.push_back({CKA_CLASS, row.objectClass, sizeof(CK_OBJECT_CLASS)});
        const size_t before = Lines().size();
        Pkcs11Template::LogTemplate(templ.data(), templ.size(), "sablona", 3);
        const std::vector<std::string> lines = Lines();
        std::string written;
        for (size_t i = before; i < lines.size(); ++i)
            written += lines[i] + "\n";
        EXPECT_NE(written.find("CKA_VALUE (0x11) = "), std::string::npos) << written;
        EXPECT_EQ(written.find("C3 5A 71 9E") != std::string::npos, row.dumped) << written;
        if (!row.dumped) {
            EXPECT_NE(written.find("(8 bytes, not shown)"), std::string::npos) << written;
        }
    }
}

TEST(TemplateQueries, ValuesKindsAndPresence)
{
    CK_OBJECT_CLASS certificate = CKO_CERTIFICATE, data = CKO_DATA, vendor = CKO_VENDOR_DEFINED;
    CK_CERTIFICATE_TYPE x509 = CKC_X_509;
    CK_BYTE yes = 1, two = 2;
    CK_ATTRIBUTE templ[] = {
        {CKA_CLASS, &certificate, sizeof(certificate)},
        {CKA_CERTIFICATE_TYPE, &x509, sizeof(x509)},
        {CKA_TOKEN, &yes, 1},
        {CKA_PRIVATE, &two, 1},
        {CKA_CLASS, &data, sizeof(data)},
    };
    EXPECT_EQ(Pkcs11Template::GetObjectKinds(templ, 5), Pkcs11Template::kKindData) << "the last CKA_CLASS counts";
    EXPECT_EQ(Pkcs11Template::GetObjectKinds(templ, 4), Pkcs11Template::kKindCertificate);
    CK_ATTRIBUTE other = {CKA_CLASS, &vendor, sizeof(vendor)};
    EXPECT_EQ(Pkcs11Template::GetObjectKinds(&other, 1), Pkcs11Template::kKindOther);
    EXPECT_EQ(Pkcs11Template::GetObjectKinds(templ + 1, 2), 0u);
    EXPECT_EQ(Pkcs11Template::GetCertificateType(templ, 5), 0);
    EXPECT_EQ(Pkcs11Template::GetKeyType(templ, 5), -1);
    EXPECT_TRUE(Pkcs11Template::GetBool(templ[2]));
    EXPECT_FALSE(Pkcs11Template::GetBool(templ[3]));
    EXPECT_TRUE(Pkcs11Template::ContainsAll(templ, 5, {CKA_TOKEN, CKA_CLASS}));
    EXPECT_FALSE(Pkcs11Template::ContainsAll(templ, 5, {CKA_TOKEN, CKA_ID}));
    EXPECT_FALSE(Pkcs11Template::ContainsAll(nullptr, 0, {CKA_TOKEN}));
    CK_BYTE shortValue[2] = {1, 2};
    CK_ATTRIBUTE tooShort = {CKA_KEY_TYPE, shortValue, 2};
    EXPECT_EQ(Pkcs11Template::GetULong(tooShort), 0u) << "never read past the value";
}
