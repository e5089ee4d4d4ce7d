// The member checks and shared routines of the JSON methods, with the texts
// they leave as the last error.
#include "JsonApi/JsonApi.h"

#include "TestProvider.h"

#include "pki2/GlobalOpts.h"
#include "pki2/QelPKI2.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/RequestPkcs10.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <json/reader.h>

namespace QelPKI2Lib {

// Static forwarders that let the tests below call single JsonApi checks without building a whole
// request. A check reports trouble in two ways, a false return and a text in the static
// m_LastError. That text outlives the call, so a test comparing it must set or clear it first, or
// follow a call known to have written it.
class JsonApiTestAccess {
public:
    // Returns a reference, so a test can plant or clear the text as well as read it.
    static std::string& LastError() { return JsonApi::m_LastError; }
    static bool Members(const Json::Value& v, const std::vector<std::string>& allowed, const std::string& in)
    {
        return JsonApi::CheckMembers(v, allowed, in);
    }
    static bool Type(const Json::Value& v, const std::string& member, Json::ValueType t, const std::string& in)
    {
        return JsonApi::CheckMemberType(v, member, t, in);
    }
    // Fills t and o in step with the checks: elements accepted before a bad one stay in the
    // vectors even when the result is false.
    static bool Prepare(const Json::Value& types, const Json::Value& oids, std::vector<int>& t,
                        std::vector<std::string>& o)
    {
        return JsonApi::PrepareProviderTypesAndAlgOIDs(types, oids, t, o);
    }
    static bool Supported(const std::vector<int>& t, const std::vector<std::string>& o, IProvider* p)
    {
        return JsonApi::IsProviderTypeAndAlgorithmSupported(t, o, p);
    }
    // Seeds the table with a wrong number under "DN", so the caller can tell whether
    // SetCertProperties overwrites an existing key or leaves it alone.
    static std::map<std::string, short> Properties()
    {
        std::map<std::string, short> table{{"DN", 99}};
        JsonApi::SetCertProperties(table);
        return table;
    }
    static int KeyGenAlg(const std::string& name) { return JsonApi::GetKeyGenAlg(name); }
    static std::wstring Wide(const std::string& text) { return JsonApi::String2QelStringW(text); }
    static bool Extensions(const Json::Value& v, RequestPkcs10& request)
    {
        return JsonApi::ProcessRequestedExtensions(v, request);
    }
    static bool Name(const Json::Value& v, RequestPkcs10& request)
    {
        return JsonApi::ProcessName(v, "Subject", request, false, false);
    }
};

} // namespace QelPKI2Lib

using Access = QelPKI2Lib::JsonApiTestAccess;

namespace {

// A text that does not parse is recorded as a failure but does not stop the test, because an
// ASSERT cannot be used in a function that returns a value.
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

// A provider that can satisfy both filters: its type matches the number 3 and it offers one
// signature algorithm. A plain StubProvider serves as the one that does not match.
class Pkcs11Provider : public StubProvider {
public:
    Pkcs11Provider() { m_providerType = Pkcs11; }
    std::vector<QelPKI2Lib::AlgInfo> GetSupportedSignAlgorithms() override
    {
        return {QelPKI2Lib::AlgInfo(std::string("RSA-SHA256"), "1.2.840.113549.1.1.11", 0, 0, 0)};
    }
};

} // namespace

// The check asks whether the value could be converted to the expected type, not whether the type
// tags are equal. So 5 passes as a string, null as a uint and 12.5 as an int, while -1 fails as a
// uint because of its sign. 4294967296 is 2^32, one above the largest 32-bit uint. It is stored
// with the uint tag and still refused, which is why that text names the same type twice.
TEST(JsonChecks, TypesPassByConvertibility)
{
    const struct {
        const char* value;
        Json::ValueType expected;
        const char* error; // empty: passes
    } cases[] = {
        {"5", Json::stringValue, ""},
        {"true", Json::stringValue, ""},
        {"null", Json::uintValue, ""},
        {"-1", Json::intValue, ""},
        {"12.5", Json::intValue, ""},
        {"-1", Json::uintValue, "ProcessJSON: Unexpected type [int] of member [P] inside [IN], expected type [uint]"},
        {"{}", Json::stringValue,
         "ProcessJSON: Unexpected type [object] of member [P] inside [IN], expected type [string]"},
        {"4294967296", Json::uintValue,
         "ProcessJSON: Unexpected type [uint] of member [P] inside [IN], expected type [uint]"},
        {"[]", Json::objectValue,
         "ProcessJSON: Unexpected type [array] of member [P] inside [IN], expected type [object]"},
        {"\"x\"", Json::booleanValue,
         "ProcessJSON: Unexpected type [string] of member [P] inside [IN], expected type [boolean]"},
    };
    for (const auto& c : cases) {
        // Planted before the call, so a passing check is shown to leave the old text untouched and
        // a failing one to replace it.
        Access::LastError() = "earlier";
        const bool passes = *c.error == '\0';
        EXPECT_EQ(Access::Type(Parse(std::string("[") + c.value + "]")[0], "P", c.expected, "IN"), passes) << c.value;
        EXPECT_EQ(Access::LastError(), passes ? "earlier" : c.error) << c.value;
    }
    // With an empty member name and an empty location, the text drops both bracketed parts instead
    // of printing empty brackets.
    Access::Type(Parse("[[]]")[0], "", Json::intValue, "");
    EXPECT_EQ(Access::LastError(), "ProcessJSON: Unexpected type [array] of member, expected type [int]");
}

TEST(JsonChecks, MembersFirstUnsupportedInByteOrder)
{
    EXPECT_TRUE(Access::Members(Parse("{}"), {}, ""));
    // A null value counts as an object without members, so it passes even with nothing allowed.
    EXPECT_TRUE(Access::Members(Json::Value(), {}, ""));
    // Both "b" and "Z" are unsupported. The members are walked in sorted order, not as written,
    // and "Z" (0x5A) comes before "b" (0x62), so "Z" is the one reported.
    EXPECT_FALSE(Access::Members(Parse("{\"b\":1,\"Z\":2,\"a\":3}"), {"a"}, "Subject"));
    EXPECT_EQ(Access::LastError(), "ProcessJSON: Unsupported member [Z] inside [Subject]");
    // An array is not answered with false: asking it for member names throws, so callers need to
    // know beforehand that they hold an object or null.
    EXPECT_THROW(Access::Members(Parse("[1]"), {}, ""), std::exception);
}

TEST(JsonChecks, ProviderFilters)
{
    std::vector<int> types;
    std::vector<std::string> oids;
    EXPECT_FALSE(Access::Prepare(Parse("[3, \"x\"]"), Json::Value(), types, oids));
    EXPECT_EQ(types, std::vector<int>{3}); // appended before the failure
    EXPECT_EQ(Access::LastError(),
              "ProcessJSON: Unexpected type [string] of member inside [ProviderType], expected type [int]");
    // Null provider types mean no type filter: the call gets past them and fails on the algorithm
    // list.
    EXPECT_FALSE(Access::Prepare(Json::Value(), Parse("[[]]"), types, oids));
    EXPECT_EQ(Access::LastError(),
              "ProcessJSON: Unexpected type [array] of member inside [SignatureAlgorithmOID], expected type [string]");

    Pkcs11Provider pkcs11;
    StubProvider none;
    // Empty lists filter nothing, so even the plain stub is accepted.
    EXPECT_TRUE(Access::Supported({}, {}, &none));
    EXPECT_TRUE(Access::Supported({3}, {}, &pkcs11));
    EXPECT_FALSE(Access::Supported({3}, {}, &none));
    EXPECT_TRUE(Access::Supported({}, {"1.2.840.113549.1.1.11"}, &pkcs11));
    // One supported algorithm out of two is not enough; the provider must offer the whole list.
    EXPECT_FALSE(Access::Supported({3}, {"1.2.840.113549.1.1.11", "1.2.3"}, &pkcs11));
}

TEST(JsonChecks, TablesAndConversions)
{
    const auto table = Access::Properties();
    // "DN" was in the table beforehand and is overwritten, not added, so it counts once among the
    // 33.
    EXPECT_EQ(table.size(), 33u);
    EXPECT_EQ(table.at("SN_DEC"), 0);
    EXPECT_EQ(table.at("NOT_AFTER_SHORTDATE_LOCALTIME"), 15);
    EXPECT_EQ(table.at("DN"), 31); // the table's number replaces an old one
    EXPECT_EQ(table.at("QEL_CARDNUMBER"), 32);
    EXPECT_EQ(Access::KeyGenAlg("RSA"), 1);
    EXPECT_EQ(Access::KeyGenAlg("ECC"), 2);
    // The names are case-sensitive, and an unknown one gives 0 rather than an error.
    EXPECT_EQ(Access::KeyGenAlg("rsa"), 0);
    // The input is read as UTF-8: the bytes C5 BE become U+017E and C5 A5 become U+0165, so six
    // bytes give four wide characters.
    EXPECT_EQ(Access::Wide("\xC5\xBElu\xC5\xA5"), L"\u017elu\u0165");
    EXPECT_EQ(Access::Wide(""), L"");
}

TEST(CInterfaceSettings, StoredAsGivenNullsRefused)
{
    // A reference to the one shared settings object, so what the C functions store shows up here
    // without fetching it again.
    QelPKI2Lib::GlobalOpts& options = QelPKI2Lib::GlobalOpts::GetInstance();
    EXPECT_EQ(QelPKI2_SetSilent(256), 0);
    EXPECT_FALSE(options.m_silent); // only the low byte counts
    // 0x101 has the low byte 1 and switches silence on, whereas 256 is 0x100 with the low byte 0
    // and left it off.
    EXPECT_EQ(QelPKI2_SetSilent(0x101), 0);
    EXPECT_TRUE(options.m_silent);
    EXPECT_EQ(QelPKI2_SetProfile(-3), 0);
    EXPECT_EQ(options.m_profile, -3);
    // The name is not looked up when it is stored, so an unknown code page is still answered with
    // 0.
    EXPECT_EQ(QelPKI2_SetCodePage("NO-SUCH-PAGE"), 0);
    EXPECT_EQ(options.m_codePage, "NO-SUCH-PAGE");
    // Null is refused with 1, and the name stored before it stays in force.
    EXPECT_EQ(QelPKI2_SetCodePage(nullptr), 1);
    EXPECT_EQ(options.m_codePage, "NO-SUCH-PAGE");
    // The reply of a request is still the styled JSON of its reply value.
    char* reply = nullptr;
    // Reset both exercises the reply and puts back the shared settings changed above, which would
    // otherwise carry over into later tests in the same process. The reply buffer is handed back
    // through QelPKI2_Free.
    EXPECT_EQ(QelPKI2_ProcessJSON("{\"Method\":\"SetProperty\",\"IN\":{\"Reset\":true}}", &reply), 0);
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(reply, "{}\n");
    QelPKI2_Free(reply);
    EXPECT_FALSE(options.m_silent);
    EXPECT_EQ(options.m_profile, 0);
    EXPECT_EQ(options.m_codePage, "CP1250");
}

// "RequestedExtensions" into a request signed by a software key, as openssl
// prints it; the refusals with their texts.
TEST(JsonChecks, RequestedExtensionsReachTheRequest)
{
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "P-256", "key"));
    auto key = std::make_shared<SoftwareKey>(L"Request", SoftwareKey::ReadKey(dir / "key.pem"));
    key->SetProviderType(QelPKI2Lib::IProvider::None);
    QelPKI2Lib::RequestPkcs10 request;
    ASSERT_TRUE(Access::Name(Parse(R"([{"OID":"2.5.4.3","Data":"Jan","DataType":12}])"), request));
    // Null entries in the lists are skipped, a Critical of 1 passes as a boolean, and the surplus
    // OID and DataType on the Type 2 name cause no refusal.
    const char* extensions = R"({
        "BasicConstraints": {"Critical": 1, "CA": false},
        "KeyUsage": {"Critical": false, "KeyUseVals": [null, 128]},
        "ExtendedKeyUsage": {"Critical": false, "OID": ["1.3.6.1.5.5.7.3.2", null, "1.3.6.1.5.5.7.3.4"]},
        "SubjectAlternativeName": {"Critical": false, "GeneralName": [
            {"Type": 1, "Data": "jan@example.cz"},
            {"Type": 2, "Data": "example.cz", "OID": "1.2.3", "DataType": 5},
            {"Type": 7, "Data": "10.0.0.1"},
            {"Type": 4, "Data": [{"OID": "2.5.4.6", "Data": "CZ", "DataType": 19},
                                 {"OID": "2.5.4.3", "Data": "Dir", "DataType": 12}]},
            {"Type": 0, "OID": "1.3.6.1.4.1.58213.4.6", "Data": "42", "DataType": 12}]}})";
    ASSERT_TRUE(Access::Extensions(Parse(extensions), request)) << Access::LastError();
    QelPKI2Lib::RequestPkcs10::String skid;
    const QelPKI2Lib::RequestPkcs10::Bytes der = request.Create(key, "SHA256", skid, -1);
    TestSupport::WriteFile(dir / "request.der", TestSupport::Bytes(der.begin(), der.end()));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-inform", "DER", "-in", "request.der", "-noout", "-verify", "-text",
                                           "-out", "request.txt"}));
    const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(dir / "request.txt");
    const std::string text(bytes.begin(), bytes.end());
    // The fragments contain openssl's line breaks and indentation, so an extension's criticality
    // and its value are matched together. The othername is expected before DirName although the
    // JSON lists it last: the names are not printed in the order given.
    for (const char* expected :
         {"X509v3 Basic Constraints: critical\n                    CA:FALSE\n",
          "X509v3 Key Usage: \n                    Digital Signature\n",
          "TLS Web Client Authentication, E-mail Protection\n",
          "email:jan@example.cz, DNS:example.cz, IP Address:10.0.0.1, othername: 1.3.6.1.4.1.58213.4.6::42, "
          "DirName:/C=CZ/CN=Dir\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // Refusals found by the JSON checks themselves, returned as false. An empty KeyUseVals list
    // counts as a missing member. In the last row the location quotes the offending entry without
    // its Data.
    const struct {
        const char* json;
        const char* error;
    } refused[] = {
        {R"({"BasicConstraints": {"Critical": true}})",
         "ProcessJSON: Missing member [CA] inside [Attributes:RequestedExtensions:BasicConstraints]"},
        {R"({"KeyUsage": {"Critical": true, "KeyUseVals": []}})",
         "ProcessJSON: Missing member [KeyUseVals] inside [Attributes:RequestedExtensions:KeyUsage]"},
        {R"({"KeyUsage": {"Critical": true, "KeyUseVals": ["x"]}})",
         "ProcessJSON: Unexpected type [string] of member inside [Attributes:RequestedExtensions:KeyUsage:KeyUseVals], "
         "expected type [int]"},
        {R"({"QcStatements": {}})",
         "ProcessJSON: Unsupported member [QcStatements] inside [Attributes:RequestedExtensions]"},
        {R"({"SubjectAlternativeName": {"Critical": true, "GeneralName": [{"Data": "x"}]}})",
         "ProcessJSON: Missing member [Type] inside [Attributes:RequestedExtensions:SubjectAlternativeName:"
         "GeneralName]"},
        {R"({"SubjectAlternativeName": {"Critical": true, "GeneralName": [{"Type": 4, "Data": {}}]}})",
         "ProcessJSON: Unexpected type of member inside [Attributes:RequestedExtensions:SubjectAlternativeName:"
         "GeneralName:[{\"Type\":4}]], expected type [string or array]"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.json);
        // A fresh request for each row, so nothing added before one refusal can influence the
        // next.
        QelPKI2Lib::RequestPkcs10 other;
        Access::LastError().clear();
        EXPECT_FALSE(Access::Extensions(Parse(row.json), other));
        EXPECT_EQ(Access::LastError(), row.error);
    }
    // Values that pass the JSON checks and are refused later come out as an exception, not as
    // false. 192 is 128 + 64 in a single entry and fails, while 128 alone was accepted above. Type
    // 9 lies beyond the name choices of X.509, which run from 0 to 8.
    const struct {
        const char* json;
        int number;
        const wchar_t* text;
    } builderErrors[] = {
        {R"({"KeyUsage": {"Critical": true, "KeyUseVals": [192]}})", 100, L"PKCS10: general error"},
        {R"({"SubjectAlternativeName": {"Critical": true, "GeneralName": [{"Type": 9, "Data": "x"}]}})", 102,
         L"PKCS10: bad parameter"},
    };
    for (const auto& row : builderErrors) {
        SCOPED_TRACE(row.json);
        QelPKI2Lib::RequestPkcs10 other;
        try {
            Access::Extensions(Parse(row.json), other);
            // Reached when the call returns at all, whether with true or false, since only the
            // exception counts as the right outcome here.
            ADD_FAILURE() << "accepted";
        } catch (const QelPKI2Lib::QelPKI2Exception& e) {
            EXPECT_EQ(e.GetErrorNumber(), row.number);
            EXPECT_EQ(e.GetErrorMessage(), row.text);
        }
    }
    // No extension is mandatory: an empty object is a success.
    QelPKI2Lib::RequestPkcs10 empty;
    EXPECT_TRUE(Access::Extensions(Parse("{}"), empty));
}
