// What one request costs, whatever its size: error texts quote a short
// excerpt of the caller's input, a request's peak memory stays within a few
// times its size, and a property asked for again is not worked out again.
#include "JsonHost.h"
#include "RecordingHost.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char kAesCsp[] = "Microsoft Enhanced RSA and AES Cryptographic Provider";

// The process's resident memory, "VmRSS" or its peak "VmHWM", in bytes.
size_t Memory(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::strlen(field) + 1)) * 1024;
    return 0;
}

// The peak resident memory the request added to what the process held
// before it (the request text included).
size_t PeakOf(const std::string& request, std::string& error)
{
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // the peak starts again from the current size
    }
    const size_t before = Memory("VmRSS:");
    char* reply = nullptr;
    QelPKI2_ProcessJSON(request.c_str(), &reply);
    QelPKI2_Free(reply);
    const size_t peak = Memory("VmHWM:");
    char* text = nullptr;
    QelPKI2_GetError(&text);
    error = text != nullptr ? text : "";
    QelPKI2_Free(text);
    return peak > before ? peak - before : 0;
}

// Freed blocks that the sanitizers hold back count as resident.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kTimesTheRequest = 8;
#else
constexpr size_t kTimesTheRequest = 4;
#endif

class JsonRequestCostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        for (const char* store : {"MY", "CA", "Root", "REQUEST", "AddressBook"})
            std::filesystem::create_directories(s_dir->Path() + "/qel-certstores/" + store);
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "c.key",
                                                  "-out", "c.pem", "-subj", "/CN=Cost Check", "-days", "30"}));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static TestSupport::TempDir* s_dir;
};

TestSupport::TempDir* JsonRequestCostTest::s_dir = nullptr;

// A megabyte of caller's text wherever an error text names the input: the
// last error keeps an excerpt of it.
TEST_F(JsonRequestCostTest, ErrorTextsQuoteAnExcerptOfTheInput)
{
    const std::string big(1 << 20, 'n');
    Json::Value bigMember(Json::objectValue);
    bigMember[big] = 1;
    const struct {
        const char* name;
        std::string method;
        Json::Value in;
        std::string start;
    } cases[] = {
        {"method name", big, Json::Value(), "ProcessJSON: Unsupported method [nnn"},
        {"member name", "GetProperty", bigMember, "ProcessJSON: Unsupported member [nnn"},
        {"property", "GetProperty", Js("{}"), "ProcessJSON::GetProperty: Unknown property [nnn"},
        {"provider", "GetProviderVersion", Js("{}"), "ProcessJSON::GetProviderVersion: Failed to get provider [nnn"},
        {"language", "SetProperty", Js("{}"), "ProcessJSON::SetProperty: Wrong language: [nnn"},
        {"key algorithm", "CreateKey",
         Js(std::string(R"({"KeyGenFlag": 1, "ContainerName": "c", "ProviderName": ")") + kAesCsp + "\"}"),
         "ProcessJSON::CreateKey: Wrong algorithm [nnn"},
        {"request PEM", "InstallRequest", Js(std::string(R"({"ProviderName": ")") + kAesCsp + "\"}"),
         "JsonApi::InstallRequest: "},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        if (name == "property")
            c.in["Property"] = big;
        else if (name == "provider")
            c.in["Provider"] = big;
        else if (name == "language")
            c.in["GUILanguage"] = big;
        else if (name == "key algorithm")
            c.in["KeyGenAlgorithm"] = big;
        else if (name == "request PEM")
            c.in["PKCS10PEM"] = Shell("head -c 786432 /dev/zero | tr '\\0' n | base64 -w0");
        const JsonAnswer answer = CallJson(c.method, c.in);
        EXPECT_EQ(answer.result, name == "language" ? 0 : 1) << "a wrong language is answered in the reply";
        EXPECT_EQ(answer.error.substr(0, c.start.size()), c.start);
        EXPECT_LT(answer.error.size(), 1024u) << answer.error.substr(0, 200);
    }
}

// 100 MB of Base64 that decodes to no request, and a method name of 100 MB:
// the peak stays within a few times the request, and the error is short.
TEST_F(JsonRequestCostTest, ALargeRequestCostsAFewTimesItsSize)
{
    const size_t size = 100u << 20;
    std::string request = std::string(R"({"Method":"InstallRequest","IN":{"ProviderName":")") + kAesCsp +
                          R"(","PKCS10PEM":")";
    request.reserve(size + 200);
    while (request.size() < size)
        request += "eHh4"; // "xxx"
    request += "\"}}";
    std::string error;
    size_t peak = PeakOf(request, error);
    EXPECT_EQ(error.rfind("JsonApi::InstallRequest: ", 0), 0u) << error.substr(0, 200);
    EXPECT_NE(error.find("This does not contain valid PEM!"), std::string::npos) << error.substr(0, 200);
    EXPECT_LT(error.size(), 1024u);
    EXPECT_LT(peak, kTimesTheRequest * size) << peak / (1 << 20) << " MB";

    request.assign(R"({"Method":")");
    request.append(size, 'm');
    request += "\"}";
    peak = PeakOf(request, error);
    EXPECT_EQ(error.rfind("ProcessJSON: Unsupported method [mmm", 0), 0u) << error.substr(0, 200);
    EXPECT_LT(error.size(), 1024u);
    EXPECT_LT(peak, kTimesTheRequest * size) << peak / (1 << 20) << " MB";
}

// A property named many times is made once: the certificate's XML view
// (whose making the debug log traces) once for "TO_XML", once for
// "TO_XML_IN_BASE64".
TEST_F(JsonRequestCostTest, APropertyAskedAgainIsWorkedOutOnce)
{
    Json::Value in;
    in["X509PEM"] = ReadText(s_dir->Path() + "/c.pem");
    for (int i = 0; i < 1000; ++i)
        in["Property"].append(i % 2 == 0 ? "TO_XML" : "TO_XML_IN_BASE64");
    in["Property"].append("SN_HEX");
    PKI2Test::InstalledRecorder recorder;
    const JsonAnswer answer = CallJson("GetCertVal", in);
    ASSERT_EQ(answer.result, 0) << answer.error;
    EXPECT_NE(answer.reply["TO_XML"].asString().find("Cost Check"), std::string::npos);
    EXPECT_FALSE(answer.reply["TO_XML_IN_BASE64"].asString().empty());
    EXPECT_FALSE(answer.reply["SN_HEX"].asString().empty());
    size_t made = 0;
    for (const std::wstring& line : recorder.host.Texts())
        if (line.find(L"GetParsedCertAsXML") != std::wstring::npos && line.find(L"Start function") != std::wstring::npos)
            ++made;
    EXPECT_EQ(made, 2u);
}

// A zero character inside a text would make another text of it ("Alice\0
// Mallory" a request for CN=Alice): every text member of every method, at
// any depth and member names too, is refused before the method runs.
TEST_F(JsonRequestCostTest, ATextWithAZeroCharacterIsRefused)
{
    const std::string nul("nul\0tail", 8);
    const auto with = [](const std::string& json, const std::string& at, const std::string& value) {
        Json::Value in = Js(json);
        Json::Value* target = &in;
        for (size_t start = 0; start < at.size();) {
            const size_t end = std::min(at.find('/', start), at.size());
            const std::string step = at.substr(start, end - start);
            target = step.find_first_not_of("0123456789") == std::string::npos
                         ? &(*target)[static_cast<Json::ArrayIndex>(std::stoul(step))]
                         : &(*target)[step];
            start = end + 1;
        }
        *target = value;
        return in;
    };
    const std::string subject = R"({"ProviderName": "P", "ContainerName": "c", "KeySpec": 1,
        "SignatureAlgorithmOID": "1.2.840.113549.1.1.11",
        "Subject": [{"OID": "2.5.4.3", "Data": "x", "DataType": 12}]})";
    const std::string altName = R"({"ProviderName": "P", "ContainerName": "c", "KeySpec": 1,
        "SignatureAlgorithmOID": "1.2.840.113549.1.1.11",
        "Subject": [{"OID": "2.5.4.3", "Data": "x", "DataType": 12}],
        "Attributes": {"RequestedExtensions": {"SubjectAltName": {"Critical": false,
            "GeneralName": [{"Type": 1, "Data": "x"}, {"Type": 4, "OID": "2.5.4.3", "Data": "x", "DataType": 12}]}}}})";
    const struct {
        const char* method;
        Json::Value in;
    } cases[] = {
        {"CreateKey", with(R"({"ProviderName": "P", "ContainerName": "c", "KeyGenAlgorithm": "RSA",
            "RSAKeyLength": 1024, "KeyGenFlag": 1})", "ContainerName", nul)},
        {"CreateRequest", with(subject, "Subject/0/Data", "Alice" + std::string(1, '\0') + " Mallory")},
        {"CreateRequest", with(subject, "Subject/0/OID", "2.5.4.3" + std::string(1, '\0') + ".1")},
        {"CreateRequest", with(altName, "Attributes/RequestedExtensions/SubjectAltName/GeneralName/0/Data", nul)},
        {"CreateRequest", with(altName, "Attributes/RequestedExtensions/SubjectAltName/GeneralName/1/Data", nul)},
        {"DeleteCerts", with(R"({"ProviderName": "P", "X509PEM": ["a", "b"]})", "X509PEM/1", nul)},
        {"GetCert", with(R"({"Index": 0, "CaX509PEM": ["a"]})", "CaX509PEM/0", nul)},
        {"GetCertVal", with(R"({"X509PEM": "a"})", "X509PEM", nul)},
        {"SetProperty", with(R"({"GUILanguage": "CZ"})", "GUILanguage", nul)},
        {"InstallRequest", with(R"({"ProviderName": "P", "PKCS10PEM": "a"})", "PKCS10PEM", nul)},
        {"GetContainer", with(R"({"ProviderName": "P", "Index": 0})", "ProviderName", nul)},
        {"GetCert", with(R"({"Index": 0})", nul, "a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.in.toStyledString());
        Json::Value in = c.in;
        if (in.isMember("ProviderName") && in["ProviderName"].asString() == "P")
            in["ProviderName"] = kAesCsp;
        const JsonAnswer answer = CallJson(c.method, in);
        EXPECT_EQ(answer.result, 1);
        EXPECT_EQ(answer.error.rfind(std::string("JsonApi::") + c.method + ": ", 0), 0u) << answer.error;
        EXPECT_NE(answer.error.find("holds a zero character after ["), std::string::npos) << answer.error;
        EXPECT_NE(answer.error.find("102"), std::string::npos) << answer.error;
    }
    // No container of the cut name among the provider's own.
    for (Json::Value::UInt index = 0;; ++index) {
        Json::Value listing;
        listing["ProviderName"] = kAesCsp;
        listing["Index"] = index;
        const JsonAnswer container = CallJson("GetContainer", listing);
        ASSERT_EQ(container.result, 0) << container.error;
        if (!container.reply.isMember("ContainerName"))
            break;
        EXPECT_NE(container.reply["ContainerName"].asString().substr(0, 3), "nul") << "a key of the cut name";
    }
}

} // namespace
