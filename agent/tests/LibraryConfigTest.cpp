#include "agent/LibraryConfig.h"
#include "agent/WinRegistry.h"

#include "AgentMachineSettings.h"
#include "AgentTestFolders.h"

#include <logcapture/LogCapture.h>
#include <platform/Registry.h>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace QelREVOduroruVodu;

namespace {

std::string Document(const std::string& extensions, const std::string& info, const std::string& values,
                     const std::string& platforms)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QelPKIServiceLibraryConfig Version=\"1\">" + extensions +
           "<LibraryInfo>" + info + "</LibraryInfo><LibrarySettings><LibraryReturnValues>" + values +
           "</LibraryReturnValues></LibrarySettings>" + platforms + "</QelPKIServiceLibraryConfig>";
}

const std::string kExtensions =
    "<AllowedExtensions Spec=\"list\"><Extension Id=\"abc\" Name=\"First\"/><Extension Id=\"d\xc3\xa9\" "
    "Name=\"Second\"/></AllowedExtensions>";
const std::string kInfo = "<LibraryName>TestLib</LibraryName><LibraryVersion>1.0</LibraryVersion>";
const std::string kValues = "<Error Type=\"APP_OK\" Value=\"0\"/>";
const std::string kPlatform = "<Platform Architecture=\"x86_64\" OS=\"Linux\"><LibraryURL>testlib.zip</LibraryURL>"
                              "<LibraryFiles><File Hash=\"AB\">sub\\a.bin</File>"
                              "<File Hash=\"CD\" IsMainFile=\"no\">libmain.so</File></LibraryFiles></Platform>";

int Parse(LibraryConfig& config, const std::string& document)
{
    config.configurationBytes.assign(document.begin(), document.end());
    return config.ParseConfig();
}

} // namespace

TEST(LibraryConfig, ReadsTheDocumentOfThisPlatform)
{
    AgentTestFolders folders;
    LibraryConfig config;
    // A Platform of another kind first: skipped without its children.
    const std::string platforms = "<Platform Architecture=\"x86\" OS=\"Windows\"/>" + kPlatform;
    const std::string values = "<Error Type=\"APP_OK\" Value=\"0x10\"/><Error Type=\"MORE_DATA\" Value=\"-1\"/>"
                               "<Error Type=\"A\" Value=\"none\"/><Error Type=\"B\" Value=\" 99999999999\"/>"
                               "<Error Type=\"C\" Value=\"-99999999999\"/>";
    ASSERT_EQ(Parse(config, Document(kExtensions, kInfo, values, platforms)), 0);
    EXPECT_EQ(config.version, L"1");
    EXPECT_FALSE(config.allExtensionsAllowed);
    ASSERT_EQ(config.allowedExtensions.size(), 2u);
    EXPECT_EQ(config.allowedExtensions[1].id, "d\xc3\xa9");
    EXPECT_EQ(config.allowedExtensions[1].name, "Second");
    EXPECT_EQ(config.libraryName, L"TestLib");
    EXPECT_EQ(config.libraryVersion, L"1.0");
    EXPECT_EQ(config.libraryUrl, L"testlib.zip");
    EXPECT_EQ(config.mainFile, L"libmain.so");
    ASSERT_EQ(config.files.size(), 2u);
    EXPECT_EQ(config.files[0].name, L"sub\\a.bin");
    EXPECT_EQ(config.files[0].hash, (std::vector<unsigned char>{'A', 'B'}));
    const int32_t expected[] = {16, -1, 0, 2147483647, -2147483647 - 1};
    ASSERT_EQ(config.returnValues.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(config.returnValues[i].value, expected[i]) << config.returnValues[i].type;
    EXPECT_EQ(config.libraryFolder,
              Utf8ToWide((folders.ProgramData() + "/Qel REVOduroruVodu/lib/TestLib/1.0/").c_str()));
}

TEST(LibraryConfig, ExtensionSpecAndEmptyLists)
{
    AgentTestFolders folders;
    const struct {
        std::string extensions;
        bool all;
        size_t entries;
    } cases[] = {
        {"<AllowedExtensions Spec=\"all\"/>", true, 0},
        {"<AllowedExtensions Spec=\"ALL\"><Extension Id=\"x\" Name=\"y\"/></AllowedExtensions>", false, 1},
        {"<AllowedExtensions Spec=\"none\"></AllowedExtensions>", false, 0},
        // Siblings after the first Extension count whatever their name.
        {"<AllowedExtensions Spec=\"\"><Extension Id=\"x\" Name=\"y\"/><Other Id=\"z\" Name=\"w\"/>"
         "</AllowedExtensions>",
         false, 2},
    };
    for (const auto& c : cases) {
        LibraryConfig config;
        const std::string platform = "<Platform Architecture=\"x86_64\" OS=\"Linux\"><LibraryURL>u</LibraryURL>"
                                     "<LibraryFiles/></Platform>";
        ASSERT_EQ(Parse(config, Document(c.extensions, kInfo, kValues, platform)), 0) << c.extensions;
        EXPECT_EQ(config.allExtensionsAllowed, c.all) << c.extensions;
        EXPECT_EQ(config.allowedExtensions.size(), c.entries) << c.extensions;
        EXPECT_TRUE(config.files.empty());
        EXPECT_TRUE(config.mainFile.empty());
    }
}

TEST(LibraryConfig, RefusedDocuments)
{
    AgentTestFolders folders;
    const std::string good = Document(kExtensions, kInfo, kValues, kPlatform);
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* what;
        std::string document;
        int code;
        const wchar_t* logged;
    } cases[] = {
        {"empty", "", 10027, L"LoadConfig: Error when loading file content"},
        {"malformed", good.substr(0, good.size() - 3), 10027, L"LoadConfig: Error when loading file content"},
        {"other root", "<Other><QelPKIServiceLibraryConfig Version=\"1\"/></Other>", 10028,
         L"LoadConfig: Config does not content root element: QelPKIServiceLibraryConfig."},
        {"no version", with(" Version=\"1\"", ""), 10028,
         L"LoadConfig: Element QelPKIServiceLibraryConfig does not content attribute: Version."},
        {"no spec", with(" Spec=\"list\"", ""), 10028,
         L"LoadConfig: Element AllowedExtensions does not content attribute: Spec."},
        {"sibling without Id", with("<Extension Id=\"d\xc3\xa9\"", "<Other"), 10028,
         L"LoadConfig: Element Other does not content attribute: Id."},
        {"no LibraryInfo", with("<LibraryInfo>" + kInfo + "</LibraryInfo>", ""), 10028,
         L"LoadConfig: Config does not content element: LibraryInfo."},
        {"no Error", with(kValues, ""), 10028, L"LoadConfig: Config does not content element: Error."},
        {"no Platform of ours", with("x86_64", "x86"), 10029, L"ParseConfig(): finished to parse 'Platform'."},
        {"no URL in ours", with("<LibraryURL>testlib.zip</LibraryURL>", ""), 10028,
         L"LoadConfig: Config does not content element: LibraryURL."},
        {"later sibling without OS", with(kPlatform, "<Platform Architecture=\"a\" OS=\"b\"/><X Architecture=\"c\"/>"),
         10028, L"LoadConfig: Element X does not content attribute: OS."},
        {"no Hash", with("Hash=\"AB\"", ""), 10028, L"LoadConfig: Element File does not content attribute: Hash."},
        {"name with ..", with(">TestLib<", ">..<"), 10028, nullptr},
        {"name with a folder", with(">TestLib<", ">a/b<"), 10028, nullptr},
        {"empty version", with(">1.0<", "><"), 10028, nullptr},
        {"absolute version", with(">1.0<", ">/etc<"), 10028, nullptr},
        {"file with ..", with("sub\\a.bin", "..\\a.bin"), 10028, nullptr},
        {"file with inner ..", with("sub\\a.bin", "sub/../../a.bin"), 10028, nullptr},
        {"absolute file", with("sub\\a.bin", "\\a.bin"), 10028, nullptr},
        {"file with a drive", with("sub\\a.bin", "C:a.bin"), 10028, nullptr},
        {"empty file", with("sub\\a.bin", ""), 10028, nullptr},
    };
    for (const auto& c : cases) {
        QelTesting::LogCapture capture(AgentLogDomain());
        LibraryConfig config;
        EXPECT_EQ(Parse(config, c.document), c.code) << c.what;
        if (!c.logged)
            continue;
        bool found = false;
        for (const QelTesting::LogLine& line : QelTesting::LogCapture::Lines())
            found |= line.text.find(c.logged) != std::wstring::npos;
        EXPECT_TRUE(found) << c.what;
    }
}

TEST(LibraryConfig, PlatformPairFromTheMachineKey)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the machine's settings count only from a file root owns";
    AgentTestFolders folders;
    AgentTesting::SetMachineString("LibraryArchitecture", "x86");
    AgentTesting::SetMachineString("LibraryOS", "Windows");
    const std::string platforms =
        kPlatform + "<Platform Architecture=\"x86\" OS=\"Windows\"><LibraryURL>win.zip</LibraryURL><LibraryFiles>"
                    "<File Hash=\"EF\" IsMainFile=\"\">lib.dll</File></LibraryFiles></Platform>";
    LibraryConfig config;
    ASSERT_EQ(Parse(config, Document(kExtensions, kInfo, kValues, platforms)), 0);
    EXPECT_EQ(config.libraryUrl, L"win.zip");
    EXPECT_EQ(config.mainFile, L"lib.dll");
    ASSERT_EQ(config.files.size(), 1u);
}
