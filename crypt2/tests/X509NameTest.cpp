/*
 * Exercises X509Name on names built in memory, and the QcStatementInfo classes on OIDs made from
 * text. MakeName turns a list of field and value pairs into an OpenSSL name, which NamePtr frees
 * at the end of the test. The tests read back the texts, the ordered items, the raw DER and the
 * printed form, and CodeOf turns a refusal into a number to compare. No files are needed, and the
 * tests share no state.
 */
#include "crypt2/CryptException.h"
#include "crypt2/QcStatementInfo.h"
#include "crypt2/X509Name.h"

#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <functional>

using namespace QelCrypt2Lib;

namespace {

// Gives the code of the CryptException that `f` throws, or 0 when it returns normally. Any other
// exception passes through and fails the test.
int CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CryptException& e) {
        return e.GetCode();
    }
    return 0;
}

// Lets unique_ptr release a name with X509_NAME_free, as plain delete must not be used on OpenSSL
// objects.
struct NameDeleter {
    void operator()(X509_NAME* n) const { X509_NAME_free(n); }
};
using NamePtr = std::unique_ptr<X509_NAME, NameDeleter>;

// Adds the entries in list order: position -1 appends and set 0 starts a new RDN each time. mbType
// tells how the input bytes are encoded, not which string type is stored.
NamePtr MakeName(const std::vector<std::pair<const char*, std::string>>& entries, int mbType = MBSTRING_UTF8)
{
    NamePtr name(X509_NAME_new());
    for (const auto& e : entries)
        X509_NAME_add_entry_by_txt(name.get(), e.first, mbType, reinterpret_cast<const unsigned char*>(e.second.data()),
                                   static_cast<int>(e.second.size()), -1, 0);
    return name;
}

} // namespace

// Each known field lands in its own getter, while GetItems keeps every entry in order under its
// dotted OID, including a title that is read only from there.
TEST(X509Name, ParsesTextsAndItemsInOrder)
{
    const NamePtr raw = MakeName({{"C", "CZ"},
                                  {"ST", "Praha"},
                                  {"L", "Praha 1"},
                                  {"O", "A"},
                                  {"OU", "Unit"},
                                  {"O", "B"},
                                  {"GN", "Jan"},
                                  {"SN", "Novák"},
                                  {"serialNumber", "QEL - 1234"},
                                  {"emailAddress", "jan@example.test"},
                                  {"pseudonym", "JN"},
                                  {"CN", "Jan Novák"},
                                  {"title", "Dr"}});
    const X509Name name(raw.get());
    EXPECT_EQ(name.GetCountry(), L"CZ");
    EXPECT_EQ(name.GetStateOrProvince(), L"Praha");
    EXPECT_EQ(name.GetLocality(), L"Praha 1");
    // Of the two organizations the last one wins; both stay in the items, at 3 and 5.
    EXPECT_EQ(name.GetOrganization(), L"B");
    EXPECT_EQ(name.GetOrganizationalUnit(), L"Unit");
    EXPECT_EQ(name.GetGivenName(), L"Jan");
    EXPECT_EQ(name.GetSurname(), L"Novák");
    // The prefix "QEL - " is cut from the serial number, and what remains is the user ID. The item
    // at 8 holds the shortened text too.
    EXPECT_EQ(name.GetUserId(), L"1234");
    EXPECT_EQ(name.GetEmail(), L"jan@example.test");
    EXPECT_EQ(name.GetPseudonym(), L"JN");
    EXPECT_EQ(name.GetCommonName(), L"Jan Novák");
    const auto& items = name.GetItems();
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items[3], (X509Name::Item{"2.5.4.10", L"A"}));
    EXPECT_EQ(items[5], (X509Name::Item{"2.5.4.10", L"B"}));
    EXPECT_EQ(items[8], (X509Name::Item{"2.5.4.5", L"1234"}));
    EXPECT_EQ(items[12], (X509Name::Item{"2.5.4.12", L"Dr"}));
}

// A serial number without that prefix stays whole in the items and gives an empty user ID.
TEST(X509Name, OtherSerialNumbersSetNoUserId)
{
    const NamePtr raw = MakeName({{"serialNumber", "CZ1234"}});
    const X509Name name(raw.get());
    EXPECT_EQ(name.GetUserId(), L"");
    ASSERT_EQ(name.GetItems().size(), 1u);
    EXPECT_EQ(name.GetItems()[0].second, L"CZ1234");
}

TEST(X509Name, EqualityCopiesAndRawData)
{
    const NamePtr raw = MakeName({{"CN", "One"}});
    const X509Name a(raw.get());
    X509Name b(a);
    EXPECT_TRUE(a == b);
    // Two empty names are not equal, so comparing with an empty name cannot pass for a match.
    EXPECT_FALSE(X509Name() == X509Name());
    EXPECT_FALSE(a == X509Name());
    unsigned char* der = nullptr;
    // With a null `der` i2d_X509_NAME allocates the buffer itself, which OPENSSL_free must
    // release.
    const int length = i2d_X509_NAME(raw.get(), &der);
    EXPECT_EQ(a.GetRawData(), ByteArray(der, der + length));
    OPENSSL_free(der);
    EXPECT_TRUE(X509Name().GetRawData().empty());

    X509Name moved(std::move(b));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(moved.GetCommonName(), L"One");
    X509Name assigned;
    assigned = moved;
    EXPECT_TRUE(assigned == a);
    // Clear must drop the parsed texts and items along with the name, or the getters would go on
    // showing the old holder.
    assigned.Clear();
    EXPECT_TRUE(assigned.IsEmpty());
    EXPECT_TRUE(assigned.GetItems().empty());
    EXPECT_EQ(assigned.GetCommonName(), L"");
    EXPECT_EQ(CodeOf([] { X509Name bad(nullptr); }), 102);
}

// The same name is printed with two flag values. With the first, the value holding a comma is
// quoted; with 0 it stays bare, so "Unit, One" can no longer be told from two parts. Letters
// outside ASCII come out as characters both ways.
TEST(X509Name, PrintsNonAsciiAsCharactersAndQuotesOrEscapes)
{
    const NamePtr raw = MakeName({{"C", "CZ"}, {"OU", "Unit, One"}, {"CN", "Žluťoučký kůň"}});
    EXPECT_EQ(X509Name::Print(raw.get(), 0x1010008), L"C=CZ,OU=\"Unit, One\",CN=Žluťoučký kůň");
    EXPECT_EQ(X509Name::Print(raw.get(), 0), L"C=CZ,OU=Unit, One,CN=Žluťoučký kůň");
    const NamePtr bmp = MakeName({{"CN", "Ř"}}, MBSTRING_UTF8);
    EXPECT_EQ(X509Name::Print(bmp.get(), 0x1010008), L"CN=Ř");
    // The temporaries here live until the whole expression ends, so the pointer stays valid during
    // Print.
    EXPECT_EQ(X509Name::Print(X509Name(MakeName({}).get()).GetX509Name(), 0x1010008), L"");
}

// A backslash with two hex digits is one byte, and neighbouring bytes are read together as UTF-8:
// \C3\A9 becomes é. Otherwise the backslash is dropped, as in \, or \4, except before a quote or
// at the end of the text, where it stays.
TEST(X509Name, UnescapeRules)
{
    EXPECT_EQ(X509Name::UnescapeNameText(nullptr), L"");
    EXPECT_EQ(X509Name::UnescapeNameText(""), L"");
    EXPECT_EQ(X509Name::UnescapeNameText("a\\C3\\A9b"), L"aéb");
    EXPECT_EQ(X509Name::UnescapeNameText("q\\\"x"), L"q\\\"x");
    EXPECT_EQ(X509Name::UnescapeNameText("a\\,b\\+c"), L"a,b+c");
    EXPECT_EQ(X509Name::UnescapeNameText("end\\"), L"end\\");
    EXPECT_EQ(X509Name::UnescapeNameText("\\4"), L"4");
}

// Only the last arcs 1 to 3 below the statement's OID give a type; arc 4, the bare statement OID
// and an unrelated OID all give 0. GetStatementOid is the same for every one of them.
TEST(QcStatementInfo, TypesAndUnknownStatements)
{
    const struct {
        const char* oid;
        int32_t value;
    } cases[] = {{"0.4.0.1862.1.6.1", 1}, {"0.4.0.1862.1.6.2", 2}, {"0.4.0.1862.1.6.3", 3},
                 {"0.4.0.1862.1.6.4", 0}, {"0.4.0.1862.1.6", 0},   {"1.2.3", 0}};
    for (const auto& c : cases) {
        // The 1 makes OBJ_txt2obj accept dotted numbers only, not names.
        ASN1_OBJECT* obj = OBJ_txt2obj(c.oid, 1);
        const ASN1_OBJECT* constObj = obj;
        const QcType type(&constObj);
        EXPECT_EQ(type.GetValue(), c.value) << c.oid;
        EXPECT_EQ(type.GetStatementOid(), "0.4.0.1862.1.6");
        ASN1_OBJECT_free(obj);
    }
    const ASN1_OBJECT* none = nullptr;
    // A pointer to a null object means an unknown type, 0; a null pointer in its place is an
    // error, 102.
    EXPECT_EQ(QcType(&none).GetValue(), 0);
    EXPECT_EQ(CodeOf([] { QcType bad(static_cast<const ASN1_OBJECT* const*>(nullptr)); }), 102);
    EXPECT_EQ(QcType(2).GetValue(), 2);
    EXPECT_EQ(QcType().GetValue(), 0);
    const QcUnknown unknown("0.4.0.1862.1.1");
    EXPECT_EQ(unknown.GetStatementOid(), "0.4.0.1862.1.1");
    // Clone returns a new object that the caller owns, and the copy must keep its OID when reached
    // through the base class.
    std::unique_ptr<QcStatementInfo> clone(unknown.Clone());
    EXPECT_EQ(clone->GetStatementOid(), "0.4.0.1862.1.1");
}
