// The minidriver loaded as a provider loads it, against a private pcscd
// with simulated Starcos 3.7 cards: acquisition, the card's virtual file
// system, card data read once, sharing between tables, the card-removal
// watcher, the log, bad input and the in-process card context.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <thread>

#include "testsupport/OpenSslCli.h"
#include "support/CspHarness.h"

using namespace MinidriverTest;
namespace w = qelwin;

namespace {

constexpr w::DWORD kInvalidParameter = 0x80100004;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ReaderName(int n)
{
    return Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00";
}

TestSupport::TempDir& Folder()
{
    static TestSupport::TempDir folder;
    return folder;
}

std::string LogPath()
{
    return Folder() / "minidriver.log";
}

Module*& TheModule()
{
    static Module* module = nullptr;
    return module;
}

class ModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string ini = "[Global]\nLogFile=" + LogPath() +
                                "\n[Minidriver]\nLogLevel=4\nLogLevelCore=3\nUseSystemPinDialog=1\n[Core]\nConnectTimeout=10000\n"
                                "Starcos37StaticMacKey=" + Env("CARDSIM_37_MAC_KEY") +
                                "\nStarcos37StaticEncKey=" + Env("CARDSIM_37_ENC_KEY") +
                                "\nTerminalSerialNumber=" + Env("CARDSIM_SN_IFD") + "\n";
        TheModule() = new Module(Folder().Path(), ini);
        ASSERT_TRUE(TheModule()->Loaded()) << Module::Path();
    }
    void TearDown() override
    {
        // A failed run keeps the log in the harness's work folder.
        if (::testing::UnitTest::GetInstance()->failed_test_count() > 0 && !Env("CARDSIM_WORKDIR").empty())
            TestSupport::WriteText(Env("CARDSIM_WORKDIR") + "/minidriver.log", ReadText(LogPath()));
        delete TheModule();
        TheModule() = nullptr;
    }
};

[[maybe_unused]] auto* const g_module = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

// Commands the card in reader `n` received so far.
size_t CommandCount(int n)
{
    size_t count = 0;
    for (const std::string& line : ReadLines(Env(("CARDSIM_LOG_" + std::to_string(n)).c_str())))
        if (line.rfind("C: ", 0) == 0)
            ++count;
    return count;
}

size_t LogCount(const std::string& text)
{
    size_t count = 0;
    for (const std::string& line : ReadLines(LogPath()))
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

// Waits (bounded) until the log holds `count` lines with `text`.
bool WaitForLog(const std::string& text, size_t count)
{
    for (int i = 0; i < 300; ++i) {
        if (LogCount(text) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// An acquired version-7 table of the card in reader `n`.
struct AcquiredTable {
    explicit AcquiredTable(int n, w::DWORD version = 7) : reader(ReaderName(n)), table(version, &reader)
    {
        code = TheModule()->acquire(table.Data(), 0);
    }
    ~AcquiredTable()
    {
        if (table->pvVendorSpecific != nullptr)
            TheModule()->deleteContext(table.Data());
    }
    ReaderConnection reader;
    Table table;
    w::DWORD code;
};

// Runs a shell line of the harness's helpers (card_insert, card_remove).
int HarnessShell(const std::string& line)
{
    const std::string command = "bash -c 'source \"$CARDSIM_LIB\"; " + line + "'";
    return std::system(command.c_str());
}

} // namespace

TEST(MinidriverAcquisition, EachTableGetsItsExactCode)
{
    struct Row {
        const char* name;
        w::DWORD version;
        w::DWORD flags;
        std::function<void(Table&)> change;
        w::DWORD expected;
    };
    const std::vector<Row> rows = {
        {"version 7", 7, 0, nullptr, 0},
        {"version 8 served as 7", 8, 0, nullptr, 0},
        {"version 4", 4, 0, nullptr, 0},
        {"version 5", 5, 0, nullptr, 0},
        {"version 6", 6, 0, nullptr, 0},
        {"version 3", 3, 0, nullptr, 1306},
        {"no-card mode on 7", 7, 1, nullptr, 0x80100022},
        {"no-card mode on 6", 6, 1, nullptr, kInvalidParameter},
        {"unknown flag on 7", 7, 2, nullptr, kInvalidParameter},
        {"no context handle", 7, 0, [](Table& t) { t->hSCardCtx = 0; }, 0x80100003},
        {"no card handle", 7, 0, [](Table& t) { t->hScard = 0; }, 0x80100003},
        {"no ATR", 7, 0, [](Table& t) { t->pbAtr = nullptr; }, kInvalidParameter},
        {"no card name", 7, 0, [](Table& t) { t->pwszCardName = nullptr; }, kInvalidParameter},
        {"ATR of 2 bytes", 7, 0, [](Table& t) { t->cbAtr = 2; }, kInvalidParameter},
        {"ATR of 34 bytes", 7, 0, [](Table& t) { t->cbAtr = 34; }, kInvalidParameter},
        {"ATR of 3 bytes", 7, 0, [](Table& t) { t->cbAtr = 3; }, 0},
        {"ATR beginning with 00", 7, 0, [](Table& t) { t->pbAtr[0] = 0x00; }, 0x8010000D},
        {"ATR beginning with FF", 7, 0, [](Table& t) { t->pbAtr[0] = 0xFF; }, 0x8010000D},
        {"no alloc", 7, 0, [](Table& t) { t->pfnCspAlloc = nullptr; }, kInvalidParameter},
        {"no realloc", 7, 0, [](Table& t) { t->pfnCspReAlloc = nullptr; }, kInvalidParameter},
        {"no free", 7, 0, [](Table& t) { t->pfnCspFree = nullptr; }, kInvalidParameter},
        {"version 3 without callbacks", 3, 0, [](Table& t) { t->pfnCspFree = nullptr; }, kInvalidParameter},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A connection of its own, as the provider has: closing a card with
        // secure messaging resets it, which ends the handles of the caller.
        ReaderConnection reader(ReaderName(1));
        ASSERT_TRUE(reader.Connected());
        Bytes atr = reader.Atr();
        atr.resize(40, 0x3B);
        Table table(row.version, reader.Context(), reader.Card(), atr);
        table->cbAtr = static_cast<w::DWORD>(reader.Atr().size());
        if (row.change)
            row.change(table);
        EXPECT_EQ(TheModule()->acquire(table.Data(), row.flags), row.expected);
        EXPECT_TRUE(table.CanaryIntact());
        if (row.expected != 0) {
            EXPECT_EQ(table->pvVendorSpecific, nullptr);
            continue;
        }
        EXPECT_EQ(table->dwVersion, std::min<w::DWORD>(row.version, 7));
        EXPECT_NE(table->pvVendorSpecific, nullptr);
        EXPECT_EQ(table->pfnCardDeleteContext, TheModule()->deleteContext);
        EXPECT_NE(table->pfnCardReadFile, nullptr);
        EXPECT_NE(table->pfnCardSignData, nullptr);
        EXPECT_EQ(table->pfnCardDeauthenticate, nullptr);
        EXPECT_EQ(table->pfnCardConstructDHAgreement, nullptr);
        EXPECT_EQ(table->pvUnused3, nullptr);
        if (row.version >= 5) {
            EXPECT_EQ(table->pfnCardDeriveKey, nullptr);
            EXPECT_EQ(table->pfnCspGetDHAgreement, nullptr);
        }
        if (row.version >= 6) {
            EXPECT_NE(table->pfnCardGetProperty, nullptr);
        }
        if (row.version >= 7) {
            EXPECT_NE(table->pfnCardCreateContainerEx, nullptr);
        }
        EXPECT_EQ(TheModule()->deleteContext(table.Data()), 0u);
        EXPECT_EQ(TheModule()->deleteContext(table.Data()), 0u);
    }
    EXPECT_EQ(TheModule()->acquire(nullptr, 0), kInvalidParameter);
}

TEST(MinidriverFileSystem, CardFilesAsTheProviderReadsThem)
{
    {
        AcquiredTable acquired(1);
        ASSERT_EQ(acquired.code, 0u);
        w::CARD_DATA* table = acquired.table.Data();

        const ReadResult cardId = ReadFile(table, nullptr, "cardid");
        ASSERT_EQ(cardId.code, 0u);
        const std::string number = "12345678901234567890123456789012";
        EXPECT_EQ(cardId.content, Bytes(number.begin() + 16, number.end()));
        EXPECT_EQ(ReadFile(table, "rootdirectory", "cardapps").content, (Bytes{'m', 's', 'c', 'p', 0, 0, 0, 0}));
        EXPECT_EQ(ReadFile(table, nullptr, "cardcf").content, Bytes(6, 0));

        // One container with a key: the 2048-bit key-exchange key of the
        // default container "Object"; the three empty reserved containers
        // take no index.
        const ReadResult map = ReadFile(table, "mscp", "cmapfile");
        ASSERT_EQ(map.code, 0u);
        ASSERT_EQ(map.content.size(), 86u);
        w::CONTAINER_MAP_RECORD record;
        std::memcpy(&record, map.content.data(), sizeof(record));
        EXPECT_EQ(std::u16string(record.wszGuid), u"Object");
        EXPECT_EQ(record.bFlags, 0x03);
        EXPECT_EQ(record.wSigKeySizeBits, 0);
        EXPECT_EQ(record.wKeyExchangeKeySizeBits, 2048);

        const ReadResult certificate = ReadFile(table, "mscp", "kxc00");
        ASSERT_EQ(certificate.code, 0u);
        TestSupport::TempDir dir;
        TestSupport::WriteFile(dir / "kxc00.der", certificate.content);
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-inform", "DER", "-in", "kxc00.der", "-noout", "-subject"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-inform", "DER", "-in", "kxc00.der", "-outform", "DER", "-out",
                                            "openssl.der"}));
        EXPECT_EQ(TestSupport::ReadFileBytes(dir / "openssl.der"), certificate.content);
        EXPECT_NE(ReadText(dir / "openssl.log").find("CN = Cardsim User"), std::string::npos)
            << ReadText(dir / "openssl.log");

        const ReadResult roots = ReadFile(table, "mscp", "msroots");
        ASSERT_EQ(roots.code, 0u);
        TestSupport::TempDir rootsDir;
        TestSupport::WriteFile(rootsDir / "msroots", roots.content);
        ASSERT_TRUE(TestSupport::OpenSsl(rootsDir, {"cms", "-inform", "DER", "-in", "msroots", "-cmsout", "-print"}));
        const std::string printed = ReadText(rootsDir / "openssl.log");
        EXPECT_NE(printed.find("pkcs7-signedData"), std::string::npos);
        EXPECT_NE(printed.find("Cardsim Root"), std::string::npos);
        EXPECT_EQ(printed.find("Cardsim User"), std::string::npos);

        w::CARD_FILE_INFO info{};
        ASSERT_EQ(table->pfnCardGetFileInfo(table, const_cast<char*>("mscp"), const_cast<char*>("kxc00"), &info), 0u);
        EXPECT_EQ(info.dwVersion, 1u);
        EXPECT_EQ(info.cbFileSize, certificate.content.size());
        EXPECT_EQ(info.AccessCondition, w::EveryoneReadUserWriteAc);

        char* names = nullptr;
        w::DWORD namesLength = 0;
        ASSERT_EQ(table->pfnCardEnumFiles(table, const_cast<char*>("mscp"), &names, &namesLength, 0), 0u);
        std::vector<std::string> listed;
        for (const char* name = names; *name != '\0'; name += std::strlen(name) + 1)
            listed.push_back(name);
        table->pfnCspFree(names);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"cmapfile", "kxc00", "msroots"}));

        w::CARD_CAPABILITIES capabilities{};
        EXPECT_EQ(table->pfnCardQueryCapabilities(table, &capabilities), 0u);
        EXPECT_EQ(capabilities.dwVersion, 1u);
        EXPECT_EQ(capabilities.fCertificateCompression, 1);
        EXPECT_EQ(capabilities.fKeyGen, 1);
    }
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}

TEST(MinidriverFileSystem, CardDataIsReadOnce)
{
    AcquiredTable first(1);
    ASSERT_EQ(first.code, 0u);
    ASSERT_EQ(ReadFile(first.table.Data(), "mscp", "cmapfile").code, 0u);
    ASSERT_EQ(ReadFile(first.table.Data(), "mscp", "kxc00").code, 0u);
    AcquiredTable second(1, 6);
    ASSERT_EQ(second.code, 0u);
    const size_t before = CommandCount(1);
    for (w::CARD_DATA* table : {first.table.Data(), second.table.Data()}) {
        EXPECT_EQ(ReadFile(table, "mscp", "cmapfile").content.size(), 86u);
        EXPECT_GT(ReadFile(table, "mscp", "kxc00").content.size(), 100u);
        EXPECT_EQ(ReadFile(table, nullptr, "cardid").code, 0u);
    }
    EXPECT_EQ(CommandCount(1), before);
}

TEST(MinidriverPins, RolesAuthenticateWithTheCallersPinData)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    auto pin = [](const char* text) { return reinterpret_cast<w::PBYTE>(const_cast<char*>(text)); };
    auto cardcf = [&] {
        uint8_t data[6] = {1, 0, 0, 0, 0, 0};
        return t->pfnCardWriteFile(t, nullptr, const_cast<char*>("cardcf"), 0, data, sizeof(data));
    };
    w::DWORD attempts = 99;
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 0, 0x40, pin("123456"), 6, nullptr, nullptr, &attempts), kInvalidParameter);
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 8, 0x40, pin("123456"), 6, nullptr, nullptr, &attempts), kInvalidParameter);
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 4, 0x40, pin("123456"), 6, nullptr, nullptr, &attempts), 0x80100022u);
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 1, 0x40, nullptr, 0, nullptr, nullptr, &attempts), kInvalidParameter);
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 1, 0x30000040, pin("123456"), 6, nullptr, nullptr, &attempts),
              kInvalidParameter);
    EXPECT_EQ(attempts, 99u);
    EXPECT_EQ(cardcf(), 0x8010006Au);

    // A wrong PIN: the card's remaining attempts; the right one resets them.
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 1, 0x40, pin("111111"), 6, nullptr, nullptr, &attempts), 0x8010006Bu);
    EXPECT_EQ(attempts, 2u);
    EXPECT_EQ(cardcf(), 0x8010006Au);
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 1, 0x40, pin("123456"), 6, nullptr, nullptr, &attempts), 0u);
    EXPECT_EQ(cardcf(), 0u);
    EXPECT_EQ(t->pfnCardWriteFile(t, nullptr, const_cast<char*>("cardid"), 0, pin("x"), 1), 0x8010006Au);

    // The PUK through the older entry gives the administrator role.
    std::u16string admin = u"admin";
    std::u16string nobody = u"nobody";
    EXPECT_EQ(t->pfnCardAuthenticatePin(t, nobody.data(), pin("12345678"), 8, &attempts), kInvalidParameter);
    EXPECT_EQ(t->pfnCardAuthenticatePin(t, admin.data(), pin("12345678"), 8, &attempts), 0u);
    EXPECT_EQ(ReadFile(t, nullptr, "cardcf").content, (Bytes{1, 0, 0, 0, 0, 0}));

    // Deauthenticating the user and the administrator closes the files again.
    EXPECT_EQ(t->pfnCardDeauthenticateEx(t, 0x06, 0), 0u);
    EXPECT_EQ(cardcf(), 0x8010006Au);
    w::PBYTE challenge = nullptr;
    w::DWORD challengeLength = 0;
    EXPECT_EQ(t->pfnCardGetChallengeEx(t, 1, &challenge, &challengeLength, 0), 0x80100022u);
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}

TEST(MinidriverLog, EntryExitAndErrorLinesWithoutPins)
{
    {
        AcquiredTable acquired(1);
        ASSERT_EQ(acquired.code, 0u);
        w::CARD_DATA* table = acquired.table.Data();
        EXPECT_EQ(ReadFile(table, "nodir", "cardid").code, 0x80100023u);
        ReaderConnection reader(ReaderName(1));
        Table refused(7, &reader);
        EXPECT_EQ(TheModule()->acquire(refused.Data(), 2), kInvalidParameter);
    }
    const std::string log = ReadText(LogPath());
    for (const char* line :
         {"| Minidriver     | ", "| Minidriver-cor | ", "--------------------------------------------------",
          "Version: 0.1 (", "Process: ", ", reason for call: Attach Process",
          "Enter function TarnelMinidriver::MinidriverContext::CardAcquireContext at ",
          "Exit function TarnelMinidriver::MinidriverContext::CardAcquireContext entered at ",
          "Debug: Invoking fn with cardData ", "Function succeeded",
          "Throwing exception. Cause: 108, errnum: 2148532259, message: ", "Result of function is 0x80100023",
          "Throwing exception. Cause: 108, errnum: 2148532228, message: Unknown flags specified",
          "Result of function is 0x80100004", "MinidriverContext::CardAcquireContext() => 0x0"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(std::regex_search(log, std::regex("Exit function TarnelMinidriver::MinidriverContext::"
                                                  "CardReadFile entered at [^\n]*, via exception")));
    for (const char* pin : {"123456", "12345678", "654321", "112233"})
        EXPECT_FALSE(std::regex_search(log, std::regex(std::string("(^|[^0-9])") + pin + "([^0-9]|$)"))) << pin;
}

TEST(MinidriverEntries, BadInputGetsTheCodeOfItsEntry)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    auto dir = [](const char* text) { return const_cast<char*>(text); };
    w::PBYTE data = nullptr;
    w::DWORD length = 0;
    w::CARD_FILE_INFO info{};
    w::CARD_CAPABILITIES capabilities{};
    char* names = nullptr;
    struct Row {
        const char* name;
        std::function<w::DWORD()> call;
        w::DWORD expected;
    };
    const std::vector<Row> rows = {
        {"read without file name", [&] { return t->pfnCardReadFile(t, nullptr, nullptr, 0, &data, &length); },
         kInvalidParameter},
        {"read of an empty name", [&] { return t->pfnCardReadFile(t, nullptr, dir(""), 0, &data, &length); },
         kInvalidParameter},
        {"read without output", [&] { return t->pfnCardReadFile(t, nullptr, dir("cardid"), 0, nullptr, &length); },
         kInvalidParameter},
        {"read without length", [&] { return t->pfnCardReadFile(t, nullptr, dir("cardid"), 0, &data, nullptr); },
         kInvalidParameter},
        {"read with flags", [&] { return t->pfnCardReadFile(t, nullptr, dir("cardid"), 1, &data, &length); },
         kInvalidParameter},
        {"unknown directory", [&] { return t->pfnCardReadFile(t, dir("nodir"), dir("cardid"), 0, &data, &length); },
         0x80100023},
        {"directory name of 9 bytes",
         [&] { return t->pfnCardReadFile(t, dir("directory"), dir("cardid"), 0, &data, &length); },
         kInvalidParameter},
        {"file name of 9 bytes",
         [&] { return t->pfnCardReadFile(t, nullptr, dir("cardidxyz"), 0, &data, &length); }, kInvalidParameter},
        {"unknown file", [&] { return t->pfnCardReadFile(t, nullptr, dir("nofile"), 0, &data, &length); },
         0x80100024},
        {"container index without container",
         [&] { return t->pfnCardReadFile(t, dir("mscp"), dir("kxc07"), 0, &data, &length); }, 0x80100024},
        {"key kind the container lacks",
         [&] { return t->pfnCardReadFile(t, dir("mscp"), dir("ksc00"), 0, &data, &length); }, 0x80100024},
        {"one-digit index", [&] { return t->pfnCardReadFile(t, dir("mscp"), dir("kxc0"), 0, &data, &length); },
         0x80100024},
        {"info without structure", [&] { return t->pfnCardGetFileInfo(t, nullptr, dir("cardid"), nullptr); },
         kInvalidParameter},
        {"info of version 2",
         [&] {
             info.dwVersion = 2;
             return t->pfnCardGetFileInfo(t, nullptr, dir("cardid"), &info);
         },
         1306},
        {"enumeration without output", [&] { return t->pfnCardEnumFiles(t, nullptr, nullptr, &length, 0); },
         kInvalidParameter},
        {"enumeration of an unknown directory", [&] { return t->pfnCardEnumFiles(t, dir("nodir"), &names, &length, 0); },
         0x80100023},
        {"capabilities without structure", [&] { return t->pfnCardQueryCapabilities(t, nullptr); },
         kInvalidParameter},
        {"capabilities of version 2",
         [&] {
             capabilities.dwVersion = 2;
             return t->pfnCardQueryCapabilities(t, &capabilities);
         },
         1306},
        {"writing cardid without the administrator",
         [&] {
             uint8_t byte = 1;
             return t->pfnCardWriteFile(t, nullptr, dir("cardid"), 0, &byte, 1);
         },
         0x8010006A},
        {"deleting cardid without the administrator", [&] { return t->pfnCardDeleteFile(t, nullptr, dir("cardid"), 0); },
         0x8010006A},
        {"creating a directory without a role",
         [&] { return t->pfnCardCreateDirectory(t, dir("new"), w::UserCreateDeleteDirAc); }, 0x8010006A},
        {"deleting mscp while it holds files", [&] { return t->pfnCardDeleteDirectory(t, dir("mscp")); }, 145},
        {"entry without a table", [&] { return t->pfnCardReadFile(nullptr, nullptr, dir("cardid"), 0, &data, &length); },
         kInvalidParameter},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
    }
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(names, nullptr);

    ASSERT_EQ(TheModule()->deleteContext(t), 0u);
    EXPECT_EQ(t->pfnCardReadFile(t, nullptr, dir("cardid"), 0, &data, &length), kInvalidParameter);
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}

TEST(MinidriverInProcess, CardContextOfAnotherModule)
{
    MinidriverVersion version{};
    ASSERT_EQ(TheModule()->getVersion(&version), &version);
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 1u);
    EXPECT_EQ(version.build, 4u);
    EXPECT_EQ(version.revision, 0u);
    EXPECT_STREQ(version.moduleName, "QelTarnelMinidriver");
    EXPECT_TRUE(std::regex_match(version.revisionText,
                                 std::regex("[0-9a-f]{12} [0-9T:+-]+ \\(win64/[^;]+;manual\\)")))
        << version.revisionText;

    w::CARD_DATA table;
    EXPECT_EQ(TheModule()->getCardContext("No Such Reader 00 00", &table), static_cast<int32_t>(0x80100009));
    EXPECT_EQ(table.hSCardCtx, 0u);

    ASSERT_EQ(TheModule()->getCardContext(ReaderName(1).c_str(), &table), 0);
    EXPECT_EQ(table.dwVersion, 7u);
    EXPECT_NE(table.pvVendorSpecific, nullptr);
    w::PBYTE data = nullptr;
    w::DWORD length = 0;
    ASSERT_EQ(table.pfnCardReadFile(&table, nullptr, const_cast<char*>("cardid"), 0, &data, &length), 0u);
    EXPECT_EQ(length, 16u);
    table.pfnCspFree(data);
    EXPECT_EQ(table.pfnCardDeleteContext(&table), 0u);
    EXPECT_EQ(TheModule()->destroyContext(&table), 0);
}

// Last: it pulls the card of reader 1 and leaves it out.
TEST(MinidriverWatcher, TablesShareOneFileSystemUntilTheCardIsPulled)
{
    const std::string made = "Debug: Constructing virtual FS with cardId ";
    const std::string destroyed = "Debug: Destroying VFS with cardId ";
    const std::string erased = "erasing fs for reader " + ReaderName(1);
    const std::string watched = "Adding a fs to watch in reader: " + ReaderName(1);
    const std::string pidFile = Folder() / "pid";
    auto insert = [&] {
        return HarnessShell("card_insert 1 \"$CARDSIM_IMAGES/3.7-in-use.json\" && echo $CARDSIM_PID_1 > \"" +
                            pidFile + "\"");
    };
    auto remove = [&](const std::string& pid) {
        return HarnessShell((pid.empty() ? std::string() : "CARDSIM_PID_1=" + pid + " ") + "card_remove 1");
    };
    {
        AcquiredTable held(1);
        ASSERT_EQ(held.code, 0u);
    }
    // Pulled: the file system that only the watcher held ends.
    size_t destroyedBefore = LogCount(destroyed);
    size_t erasedBefore = LogCount(erased);
    ASSERT_EQ(remove(""), 0);
    EXPECT_TRUE(WaitForLog(erased, erasedBefore + 1));
    EXPECT_TRUE(WaitForLog(destroyed, destroyedBefore + 1));

    // Reinserted: one file system for two tables, built afresh and watched.
    ASSERT_EQ(insert(), 0);
    const size_t madeBefore = LogCount(made);
    const size_t watchedBefore = LogCount(watched);
    {
        AcquiredTable first(1);
        ASSERT_EQ(first.code, 0u);
        AcquiredTable second(1, 4);
        ASSERT_EQ(second.code, 0u);
        EXPECT_EQ(ReadFile(second.table.Data(), "mscp", "cmapfile").content,
                  ReadFile(first.table.Data(), "mscp", "cmapfile").content);
        EXPECT_EQ(LogCount(made), madeBefore + 1);
        EXPECT_TRUE(WaitForLog(watched, watchedBefore + 1));
    }
    // No table holds it now; the watcher keeps it while the card stays.
    destroyedBefore = LogCount(destroyed);
    erasedBefore = LogCount(erased);
    AcquiredTable later(1);
    ASSERT_EQ(later.code, 0u);
    EXPECT_EQ(LogCount(made), madeBefore + 1);
    EXPECT_EQ(LogCount(destroyed), destroyedBefore);

    // Pulled while a table still holds it: it lives on until that table ends.
    ASSERT_EQ(remove(ReadText(pidFile).substr(0, ReadText(pidFile).find('\n'))), 0);
    EXPECT_TRUE(WaitForLog(erased, erasedBefore + 1));
    EXPECT_EQ(LogCount(destroyed), destroyedBefore);
    TheModule()->deleteContext(later.table.Data());
    EXPECT_EQ(LogCount(destroyed), destroyedBefore + 1);
}
