// Provisioning a library from a signed configuration served on loopback:
// the signer is made for the test, the package holds the fixture library.
#include "agent/FunctionCaller.h"
#include "agent/HostException.h"
#include "agent/Provisioning.h"
#include "agent/WinRegistry.h"

#include "AgentMachineSettings.h"
#include "AgentTestFolders.h"

#include <logcapture/LogCapture.h>
#include <platform/Registry.h>
#include <qelhttp/HttpException.h>
#include <testsupport/OpenSslCli.h>
#include <tsa/PeerProcess.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace QelREVOduroruVodu;
using namespace AgentTesting;
namespace fs = std::filesystem;

namespace {

// One file to put into a test package. The name goes into the archive as written, so it can carry
// a backslash or climb out of the folder with "..\\". The method is one of libzip's ZIP_CM_
// constants.
struct Entry {
    std::string name;
    std::string content;
    zip_int32_t method;
};

// Builds the archive afresh at the path, dropping a file that is already there. The caller's
// entries must stay alive until zip_close returns, because libzip reads their contents only then.
void WriteZip(const std::string& path, const std::vector<Entry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const Entry& e : entries) {
        // The last argument 0 leaves the buffer owned by the entry, so libzip does not free it.
        zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_RAW);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.method, 0);
    }
    // Compression and writing happen here, so an entry that cannot be compressed by its method
    // shows up as a failed close and not at the calls above.
    ASSERT_EQ(zip_close(archive), 0);
}

// Binary mode keeps library bytes unchanged. A file that cannot be opened reads as an empty
// string, so a comparison with expected content fails instead of throwing.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Shares one served folder, one peer process, one signing key and the library's bytes among the
// tests of the suite, and gives each test its own folders and caller identity. A test first puts a
// package and a signed configuration into the served folder, then loads them through CodeOf or the
// host function.
class Provisioning : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder has to exist before the peer is started on its path.
        s_served = new TestSupport::TempDir;
        s_peer = new QelTesting::PeerProcess({"python3", QEL_AGENT_TEST_DIR "/package_peer.py"}, s_served->Path());
        ASSERT_TRUE(TestSupport::GenerateKeyFile(s_served->Path(), "rsa2048", "signer.pem"));
        // The public half of the key is turned into a Microsoft key blob and then into base64. The
        // -A option keeps the text on one line, so the setting made from it in SetUp holds no line
        // breaks.
        ASSERT_TRUE(TestSupport::OpenSsl(
            *s_served, {"rsa", "-in", "signer.pem", "-pubout", "-outform", "MSBLOB", "-out", "signer.blob"}));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_served, {"base64", "-A", "-in", "signer.blob", "-out", "signer.b64"}));
        const Bytes b64 = TestSupport::ReadFileBytes(*s_served / "signer.b64");
        s_key = new std::string(b64.begin(), b64.end());
        s_library = new std::string(Read(QEL_TESTLIB_PATH));
    }
    static void TearDownTestSuite()
    {
        // The peer goes first, since it works on the folder that is removed next.
        delete s_peer;
        delete s_served;
        delete s_key;
        delete s_library;
    }

    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs, so ResetCaller is
        // also reached when SetCaller was not.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the signer's settings are read only from a machine file root owns";
        SetMachineString("ProductKeyId", kProductId);
        SetMachineString("DevelopmentKeyId", kDevelopmentId);
        SetMachineString("ProductPublicKey", *s_key);
        // The lambda reads extensionId when it is called and not when it is made. It holds a
        // pointer to the fixture, which is why TearDown resets the caller before the fixture is
        // destroyed.
        SetCaller([this] { return extensionId; }, bridge);
    }
    void TearDown() override { ResetCaller(); }

    static std::string Url(const std::string& path)
    {
        return "http://127.0.0.1:" + std::to_string(s_peer->Port()) + "/" + path;
    }

    // The SHA-256 of the content as 64 upper-case hex digits. With -r, openssl prints the digest
    // first and the file name after it, so the first 64 characters are the whole hash. The upper
    // case matters: the lower.sig case below shows that the same digits in lower case are refused.
    static std::string HashOf(const std::string& content)
    {
        TestSupport::WriteText(*s_served / "hashed", content);
        EXPECT_TRUE(TestSupport::OpenSsl(*s_served, {"dgst", "-sha256", "-r", "-out", "hash.txt", "hashed"}));
        std::string hex = Read(*s_served / "hash.txt").substr(0, 64);
        for (char& c : hex)
            c = static_cast<char>(std::toupper(c));
        return hex;
    }

    // Builds the configuration text from parts that go in unescaped, so extensions and files must
    // be ready XML. The return values 0 and 2 written here are the ones the first test later finds
    // in the library's record as successCode and moreDataCode. The default url is relative and
    // names a package in the same served folder as the configuration.
    static std::string Document(const std::string& extensions, const std::string& files,
                                const std::string& url = "testlib.zip", const std::string& os = "Linux")
    {
        return "<?xml version=\"1.0\"?><QelPKIServiceLibraryConfig Version=\"1\">" + extensions +
               "<LibraryInfo><LibraryName>TestLib</LibraryName><LibraryVersion>1.0</LibraryVersion></LibraryInfo>"
               "<LibrarySettings><LibraryReturnValues><Error Type=\"APP_OK\" Value=\"0\"/>"
               "<Error Type=\"MORE_DATA\" Value=\"2\"/></LibraryReturnValues></LibrarySettings>"
               "<Platform Architecture=\"x86_64\" OS=\"" +
               os + "\"><LibraryURL>" + url + "</LibraryURL><LibraryFiles>" + files +
               "</LibraryFiles></Platform></QelPKIServiceLibraryConfig>";
    }

    // The configuration signed and served as `name`.
    static void Serve(const std::string& name, const std::string& document, const std::string& keyId = kProductId,
                      bool corrupt = false)
    {
        TestSupport::WriteText(*s_served / (name + ".xml"), document);
        ASSERT_TRUE(TestSupport::OpenSsl(
            *s_served, {"dgst", "-sha256", "-sign", "signer.pem", "-out", name + ".sig1", name + ".xml"}));
        // The signature was made over the document on disk, and the bit is flipped only in the
        // copy that is served. The two then disagree although key id and layout are right.
        // Corrupting needs a document of at least 11 bytes.
        Bytes payload = Text(document);
        if (corrupt)
            payload[10] ^= 1;
        const Bytes signature = TestSupport::ReadFileBytes(*s_served / (name + ".sig1"));
        // The served file joins key id, signature and payload. The signer is the same for each key
        // id, so a different keyId changes only what the file claims about its key.
        TestSupport::WriteFile(*s_served / name, SignedFile(keyId, signature, payload));
    }

    // The file list that matches the good package: the main library and one file in a subfolder.
    // The backslash in the second name is a folder separator, and the file ends up as sub/a.bin on
    // disk.
    std::string Files() const
    {
        return "<File Hash=\"" + HashOf(*s_library) + "\" IsMainFile=\"\">libQelTestLib.so</File><File Hash=\"" +
               HashOf("bzip2 content") + "\">sub\\a.bin</File>";
    }

    static void ServePackage(const std::string& name, const std::vector<Entry>& entries)
    {
        WriteZip(*s_served / name, entries);
    }

    // The length of the peer's log in bytes, not a number of requests. An unchanged value means
    // that nothing was fetched, and an earlier value serves as the offset at which the new lines
    // start.
    static size_t Requests() { return Read(*s_served / "requests.log").size(); }

    // Turns the outcome of AddLibrary into one number: 0 for success, otherwise the code of the
    // exception. Only a HostException fills detail; after an HttpException it keeps what the
    // caller had in it.
    static int CodeOf(LibraryManager& manager, const std::string& url, std::string* detail = nullptr)
    {
        try {
            AddLibrary(manager, "TestLib", url);
        } catch (const HostException& e) {
            if (detail)
                *detail = e.GetDetail();
            return e.GetCode();
        } catch (const QelHttp::HttpException& e) {
            return e.Code;
        }
        return 0;
    }

    // These members are made anew for each test, unlike the static ones below.
    AgentTestFolders folders;
    std::string extensionId = "abcdefghijklmnop";
    bool bridge = false;
    // Plain pointers let TearDownTestSuite choose the moment and the order of destruction.
    static TestSupport::TempDir* s_served;
    static QelTesting::PeerProcess* s_peer;
    static std::string* s_key;
    static std::string* s_library;
};
TestSupport::TempDir* Provisioning::s_served = nullptr;
QelTesting::PeerProcess* Provisioning::s_peer = nullptr;
std::string* Provisioning::s_key = nullptr;
std::string* Provisioning::s_library = nullptr;

// Allows exactly the id that the fixture's extensionId starts with.
const char kListed[] = "<AllowedExtensions Spec=\"list\"><Extension Id=\"abcdefghijklmnop\" Name=\"Test\"/>"
                       "</AllowedExtensions>";

// The folder buffer is "char[#4]" (sized by parameter 4, so that a short
// one is enlarged by the recall on 10002) or of a fixed size.
Json LoadLibraryCall(FunctionCaller& caller, const std::string& name, const std::string& url, int size,
                     const std::string& buffer = "char[#4]")
{
    // Parameters are counted from 1 in the "#" references: #3 is the folder buffer and #4 the
    // size. The results therefore come back as outParamsVal[0] for the folder and outParamsVal[1]
    // for the size.
    const Json call = {{"library", "QelREVOduroruVodu"},
                       {"function",
                        {{"name", "LoadLibrary"},
                         {"return", "long"},
                         {"inParams", {"char[64]", "char[256]", buffer, "long*", "char[2]", "char[16]"}},
                         {"inParamsVal", {name, url, "", size, "", "QtlFree"}},
                         {"outParams", {"#3 " + buffer + " string", "#4 long* long"}}}}};
    try {
        // An exception is recorded as a failure with its code and detail. The empty object
        // returned then has no returnVal, so the caller's own checks fail too.
        return Json::parse(caller.Perform(call.dump()));
    } catch (const HostException& e) {
        ADD_FAILURE() << e.GetCode() << " " << e.GetDetail();
        return Json::object();
    }
}

} // namespace

TEST_F(Provisioning, LoadsTheLibraryOnceThroughTheHostFunction)
{
    // One package covers both compression methods and a name with a backslash.
    ServePackage("testlib.zip", {{"libQelTestLib.so", *s_library, ZIP_CM_DEFLATE},
                                 {"sub\\a.bin", "bzip2 content", ZIP_CM_BZIP2}});
    Serve("good.sig", Document(kListed, Files()));
    FunctionCaller caller;
    const std::string folder = folders.ProgramData() + "/Qel REVOduroruVodu/lib/TestLib/1.0/";
    // The extra byte is for the terminating zero, which the returned folder text also contains.
    const int needed = static_cast<int>(folder.size()) + 1;
    Json r = LoadLibraryCall(caller, "TestLib", Url("good.sig"), needed);
    ASSERT_EQ(r["function"]["returnVal"], 0) << r.dump();
    EXPECT_EQ(r["function"]["outParamsVal"][0], folder + std::string(1, '\0'));
    EXPECT_EQ(r["function"]["outParamsVal"][1], needed);
    EXPECT_EQ(Read(folder + "libQelTestLib.so"), *s_library);
    EXPECT_EQ(Read(folder + "sub/a.bin"), "bzip2 content");
    ASSERT_TRUE(caller.Manager().IsLoaded("TestLib"));
    EXPECT_EQ(caller.Manager().Record("TestLib")->successCode, 0);
    EXPECT_EQ(caller.Manager().Record("TestLib")->moreDataCode, 2);
    EXPECT_EQ(caller.Manager().Record("TestLib")->bufferFreeingFunction, "QtlFree");
    // The provisioned library answers.
    const Json sum = {{"library", "TestLib"},
                      {"function",
                       {{"name", "QtlSum"},
                        {"return", "long"},
                        {"inParams", {"int[#2]", "int", "long*"}},
                        {"inParamsVal", Json::parse("[[1, 2, 39], 3, null]")},
                        {"outParams", {"#3 long* long"}}}}};
    // The array length 3 is parameter 2, and 1 + 2 + 39 gives the 42 expected in the third
    // parameter.
    EXPECT_EQ(Json::parse(caller.Perform(sum.dump()))["function"]["outParamsVal"], Json::array({42}));

    // Loaded: no request, whatever the URL; a buffer one byte short.
    const size_t before = Requests();
    const std::string shortBuffer = "char[" + std::to_string(needed - 1) + "]";
    // A fixed buffer size does not follow parameter 4, so the call cannot be repeated with a
    // larger buffer and 10002 reaches the caller.
    r = LoadLibraryCall(caller, "TestLib", Url("elsewhere.sig"), needed - 1, shortBuffer);
    EXPECT_EQ(r["function"]["returnVal"], 10002);
    r = LoadLibraryCall(caller, "TestLib", Url("elsewhere.sig"), needed - 1); // enlarged by the recall
    EXPECT_EQ(r["function"]["returnVal"], 0);
    EXPECT_EQ(r["function"]["outParamsVal"][1], needed);
    EXPECT_EQ(Requests(), before);

    // The agent's own name: nothing downloaded, an empty folder text.
    r = LoadLibraryCall(caller, "QelREVOduroruVodu", Url("none.sig"), 10);
    EXPECT_EQ(r["function"]["returnVal"], 0);
    EXPECT_EQ(r["function"]["outParamsVal"][0], std::string(1, '\0'));
    EXPECT_EQ(Requests(), before);

    // Files on disk that match: the configuration alone is fetched.
    LibraryManager fresh;
    std::string detail;
    EXPECT_EQ(CodeOf(fresh, Url("good.sig"), &detail), 0) << detail;
    // The text after the earlier length must be this single line; a second line would mean that
    // the package was downloaded again.
    EXPECT_EQ(Read(*s_served / "requests.log").substr(before), "/good.sig\n");
}

// Each configuration departs from a good one in one respect, and the table pairs it with the code
// and detail expected for it.
TEST_F(Provisioning, RefusedConfigurationsAndPackages)
{
    ServePackage("traversal.zip", {{"..\\x", "x", ZIP_CM_DEFLATE}});
    ServePackage("testlib.zip", {{"libQelTestLib.so", *s_library, ZIP_CM_DEFLATE},
                                 {"sub\\a.bin", "bzip2 content", ZIP_CM_BZIP2}});
    // Lowers only the first file's hash. The 6 skips the characters of Hash=" and the loop covers
    // the 64 digits after them; the second hash stays in upper case, so one mismatch is enough for
    // a refusal.
    std::string lowerFiles = Files();
    const size_t at = lowerFiles.find("Hash=\"") + 6;
    for (size_t i = at; i < at + 64; ++i)
        lowerFiles[i] = static_cast<char>(std::tolower(lowerFiles[i]));
    Serve("development.sig", Document(kListed, Files()), kDevelopmentId);
    // An id that is neither the product's nor the development one.
    Serve("unknown.sig", Document(kListed, Files()), std::string(40, 'A'));
    Serve("corrupt.sig", Document(kListed, Files()), kProductId, true);
    Serve("ends-in-key.sig", "");
    {
        // The file is read whole before it is overwritten with its own first 67 bytes, which cuts
        // it off before the end of its layout.
        const Bytes whole = TestSupport::ReadFileBytes(*s_served / "ends-in-key.sig");
        TestSupport::WriteFile(*s_served / "ends-in-key.sig", Bytes(whole.begin(), whole.begin() + 67));
    }
    Serve("unlisted.sig", Document("<AllowedExtensions Spec=\"list\"><Extension Id=\"other\" Name=\"O\"/>"
                                   "</AllowedExtensions>",
                                   Files()));
    // The same letters as the caller's id in the other case: ids are compared with case.
    Serve("upper.sig", Document("<AllowedExtensions Spec=\"list\"><Extension Id=\"ABCDEFGHIJKLMNOP\" Name=\"O\"/>"
                                "</AllowedExtensions>",
                                Files()));
    Serve("windows.sig", Document(kListed, Files(), "testlib.zip", "Windows"));
    Serve("traversal.sig", Document(kListed, Files(), "traversal.zip"));
    Serve("lower.sig", Document(kListed, lowerFiles));
    // The lower-case hash matches no file on disk, so the package is requested, and the 204 answer
    // ends the attempt before any file is checked.
    Serve("nocontent.sig", Document(kListed, lowerFiles, "../status/204"));
    const struct {
        const char* name;
        int code;
        std::string detail;
    } cases[] = {
        {"development.sig", 10032, "AddLibrary: config file signed with Development key."},
        {"unknown.sig", 10032, "AddLibrary: Unknown signature key."},
        {"corrupt.sig", 10032, "AddLibrary: Corrupted signature of the config."},
        {"ends-in-key.sig", 10031, "AddLibrary: Unable to parse the signed config. Reason no: 1"},
        {"unlisted.sig", 10030, "AddLibrary: extension is not allowed. Id: abcdefghijklmnop"},
        {"upper.sig", 10030, "AddLibrary: extension is not allowed. Id: abcdefghijklmnop"},
        {"windows.sig", 10029, "AddLibrary: Unable to parse data from config"},
        {"traversal.sig", 10039, "AddLibrary: Unable to extract library files"},
        {"lower.sig", 10037, "AddLibrary: Invalid library files detected."},
        {"nocontent.sig", 10019, "DownloadFileFromURL(): http status code: 204"},
        {"missing.sig", 122, ""},
    };
    // A new manager for each case keeps one result from influencing the next. The last name,
    // missing.sig, is not served at all, so its error comes from the HTTP layer and detail stays
    // empty.
    for (const auto& c : cases) {
        QelTesting::LogCapture capture(AgentLogDomain());
        LibraryManager manager;
        std::string detail;
        EXPECT_EQ(CodeOf(manager, Url(c.name), &detail), c.code) << c.name;
        EXPECT_EQ(detail, c.detail) << c.name;
        EXPECT_FALSE(manager.IsLoaded("TestLib")) << c.name;
        // The development key has to leave a warning in the log in addition to the refusal.
        if (std::string(c.name) == "development.sig") {
            bool warned = false;
            for (const QelTesting::LogLine& line : QelTesting::LogCapture::Lines())
                warned |= line.level == L"WARN" &&
                          line.text.find(L"AddLibrary(): config file signed with Development key") != std::wstring::npos;
            EXPECT_TRUE(warned);
        }
    }
    // The entry ..\x, taken from the folder TestLib/1.0, would land here.
    EXPECT_FALSE(fs::exists(folders.ProgramData() + "/Qel REVOduroruVodu/lib/TestLib/x"));
}

// The bridge id is not on the list in kListed, so only the flag given to SetCaller can let it
// through. The list is the same in all three attempts.
TEST_F(Provisioning, TheBridgeIdCountsOnlyWithOneProgramAtBothEnds)
{
    ServePackage("testlib.zip", {{"libQelTestLib.so", *s_library, ZIP_CM_DEFLATE},
                                 {"sub\\a.bin", "bzip2 content", ZIP_CM_BZIP2}});
    Serve("bridge.sig", Document(kListed, Files()));
    extensionId = kActiveXBridgeId;
    const struct {
        bool bridge;
        int code;
    } cases[] = {{false, 10030}, {true, 0}};
    for (const auto& c : cases) {
        // Replaces the caller set in SetUp, whose flag was false.
        SetCaller([this] { return extensionId; }, c.bridge);
        LibraryManager manager;
        EXPECT_EQ(CodeOf(manager, Url("bridge.sig")), c.code) << c.bridge;
    }
    extensionId.clear(); // never announced
    SetCaller([this] { return extensionId; }, true);
    LibraryManager manager;
    // The flag does not help an empty id, which is refused like an unlisted one.
    EXPECT_EQ(CodeOf(manager, Url("bridge.sig")), 10030);
}
