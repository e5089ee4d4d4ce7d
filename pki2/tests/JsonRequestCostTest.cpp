// What one request costs, whatever its size: error texts quote a short
// excerpt of the caller's input, a request's peak memory stays within a few
// times its size, and a property asked for again is not worked out again.
#include "JsonHost.h"
#include "RecordingHost.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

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

// A zero character inside a name would make another name of it.
TEST_F(JsonRequestCostTest, ANameWithAZeroCharacterIsRefused)
{
    Json::Value in;
    in["ProviderName"] = kAesCsp;
    in["ContainerName"] = std::string("nul\0tail", 8);
    in["KeyGenAlgorithm"] = "RSA";
    in["RSAKeyLength"] = 1024;
    in["KeyGenFlag"] = 1;
    const JsonAnswer answer = CallJson("CreateKey", in);
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.error.rfind("JsonApi::CreateKey: ", 0), 0u) << answer.error;
    EXPECT_NE(answer.error.find("zero character after [nul]"), std::string::npos) << answer.error;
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
