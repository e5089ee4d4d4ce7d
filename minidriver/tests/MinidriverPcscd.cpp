// The minidriver loaded as a provider loads it, against a private pcscd
// with simulated Starcos 3.7 cards: acquisition, the card's virtual file
// system, card data read once, sharing between tables, the card-removal
// watcher, the log, bad input and the in-process card context.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cinttypes>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <thread>

#include "testsupport/OpenSslCli.h"
#include "support/PcscdSession.h"

using namespace MinidriverTest;
namespace w = qelwin;

namespace {

// SCARD_E_INVALID_PARAMETER of PC/SC, the code that the tests below expect most often.
constexpr w::DWORD kInvalidParameter = 0x80100004;

// Encodes three bytes at a time as four characters and pads the last group with '='. The single
// byte 0x4D gives n = 0x4D0000, the indexes 19 and 16, and so "TQ==". Empty input gives empty
// text.
std::string Base64(const Bytes& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes missing from the last group count as zero here; the two conditions further down
        // then write '=' in place of their characters.
        const uint32_t n = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += alphabet[(n >> 18) & 63];
        text += alphabet[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return text;
}

// Builds the settings text and, on the way, creates the key pair whose public half the settings
// carry. The private half stays in Folder() as cmf.pem, where the key test signs its package with
// it. The steps must keep their order: generate, export, read, encode.
std::string Settings()
{
    // The value 30 for PinCacheValidityEsign is the limit in minutes that the PIN cache tests read
    // back. The log levels matter as well, because many tests look for debug lines in the log.
    const std::string ini = "[Global]\nLogFile=" + LogPath() +
                            "\n[Minidriver]\nLogLevel=4\nLogLevelCore=3\nUseSystemPinDialog=1\nPinCacheValidityEsign=30\n[Core]\nConnectTimeout=10000\n"
                            "Starcos37StaticMacKey=" + Env("CARDSIM_37_MAC_KEY") +
                            "\nStarcos37StaticEncKey=" + Env("CARDSIM_37_ENC_KEY") +
                            "\nTerminalSerialNumber=" + Env("CARDSIM_SN_IFD") + "\n";
    // The authority's QELCMF key of this run.
    EXPECT_TRUE(TestSupport::GenerateKey(Folder(), "rsa2048", "cmf"));
    EXPECT_TRUE(TestSupport::OpenSsl(Folder(), {"pkey", "-in", "cmf.pem", "-pubout", "-outform", "DER", "-out",
                                             "cmf.der"}));
    const Bytes cmfKey = TestSupport::ReadFileBytes(Folder() / "cmf.der");
    // The section is named again because [Core] was opened after its first part; without the
    // heading the key would fall into [Core].
    return ini + "[Minidriver]\nQelCmfVerificationKey=" + Base64(cmfKey) + "\n";
}

// Settings is handed over as a function, not called here, so no key is generated while static
// objects are being built. The test framework owns the environment and deletes it.
[[maybe_unused]] auto* const g_module = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment(Settings));

// Runs a shell line of the harness's helpers (card_insert, card_remove).
int HarnessShell(const std::string& line)
{
    // The line stands between single quotes, so it must not contain one itself. Its double quotes
    // and variables are left for the inner bash. Each call starts a new shell that loads the
    // helpers again, so variables set by one call are gone in the next; the card's process number
    // therefore goes through a file.
    const std::string command = "bash -c 'source \"$CARDSIM_LIB\"; " + line + "'";
    return std::system(command.c_str());
}

// The number of the card process that a test started in reader 1, which
// the harness does not know.
std::string InsertedCardFile()
{
    return Folder() / "pid";
}

// The card process in reader 1: the harness's, or the last one a test started.
std::string CurrentCardPid()
{
    // Only the first line of the file counts: "4711\n" gives "4711". While the file is empty, no
    // test has put in a card of its own, and the number comes from the environment.
    const std::string pid = ReadText(InsertedCardFile());
    return pid.empty() ? Env("CARDSIM_PID_1") : pid.substr(0, pid.find('\n'));
}

// Pulls the card of reader 1.
int RemoveCard()
{
    // The assignment stands before the helper's name and so replaces the harness's number for this
    // call. The file keeps naming the pulled card until InsertCard overwrites it, so removing and
    // inserting must alternate.
    return HarnessShell("CARDSIM_PID_1=" + CurrentCardPid() + " card_remove 1");
}

// Puts a card of the image in use into reader 1.
int InsertCard()
{
    // The number is written only after the insertion succeeded, and it replaces that of the card
    // before. The variable is expanded by the same inner shell that ran card_insert, the only
    // place where its new value exists.
    return HarnessShell("card_insert 1 \"$CARDSIM_IMAGES/3.7-in-use.json\" && echo $CARDSIM_PID_1 > \"" +
                        InsertedCardFile() + "\"");
}

// Puts a fresh card of the image into reader 1 when it ends, after the
// tables of the test that changed the card's own certificates.
struct FreshCardAfterwards {
    // A destructor also runs when an ASSERT leaves the test early, so the card is replaced even
    // after a failure halfway through.
    ~FreshCardAfterwards()
    {
        EXPECT_EQ(RemoveCard(), 0);
        EXPECT_EQ(InsertCard(), 0);
    }
};

// Stops a card that a test started when the program ends.
class InsertedCard : public ::testing::Environment {
public:
    void TearDown() override
    {
        // An empty file means that reader 1 still holds the harness's own card, which is left
        // running.
        if (!ReadText(InsertedCardFile()).empty())
            RemoveCard();
    }
};
// Environments are torn down in the reverse order of their registration. This one is registered
// after g_module, so the card is stopped before the module's environment ends.
[[maybe_unused]] auto* const g_insertedCard = ::testing::AddGlobalTestEnvironment(new InsertedCard);

// Commands the card in reader `n` received so far.
size_t CommandCount(int n)
{
    // The count covers the simulator's whole log since it started, so a number means little alone.
    // Tests take it before and after a step and compare the two.
    size_t count = 0;
    for (const std::string& line : ReadLines(Env(("CARDSIM_LOG_" + std::to_string(n)).c_str())))
        if (line.rfind("C: ", 0) == 0)
            ++count;
    return count;
}

// Waits (bounded) until the log holds `count` lines with `text`.
bool WaitForLog(const std::string& text, size_t count)
{
    // 300 rounds of 50 ms make a limit of about 15 seconds. The log is looked at before the first
    // sleep, so a line already there returns at once. Callers take the count before the event and
    // wait for that count plus one, because lines of earlier tests are still in the log.
    for (int i = 0; i < 300; ++i) {
        if (LogCount(text) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The value as four bytes, lowest first, whatever the byte order of the host: 60 becomes 3C 00 00
// 00.
Bytes Words32(uint32_t value)
{
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                 static_cast<uint8_t>(value >> 24)};
}

// Bytes that end where a page ends, before a page that cannot be read: a
// read past them faults.
class PageEndBytes {
public:
    // Maps two pages, closes the second and copies the bytes so that the last one touches the
    // border. With pages of 4096 bytes, 14 bytes begin at offset 4082. The input must fit into one
    // page, or the copy would begin before the mapping.
    explicit PageEndBytes(const Bytes& bytes) : page_(static_cast<size_t>(::sysconf(_SC_PAGESIZE)))
    {
        void* mapped = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(mapped, MAP_FAILED);
        base_ = static_cast<uint8_t*>(mapped);
        EXPECT_EQ(::mprotect(base_ + page_, page_, PROT_NONE), 0);
        // For empty input this is the first byte of the closed page, so reading even one byte
        // faults.
        data_ = base_ + page_ - bytes.size();
        // An empty vector may give a null pointer, which memcpy must not get even for a length of
        // 0.
        if (!bytes.empty())
            std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~PageEndBytes() { ::munmap(base_, 2 * page_); }
    // A copy would unmap the same two pages a second time in its destructor.
    PageEndBytes(const PageEndBytes&) = delete;
    PageEndBytes& operator=(const PageEndBytes&) = delete;

    uint8_t* Data() { return data_; }

private:
    size_t page_;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

// A name as UTF-16LE bytes, with its terminator or without.
Bytes WideBytes(const std::u16string& text, bool terminated)
{
    // Each UTF-16 unit gives its low byte first: 'O' becomes 4F 00. "Object" takes 12 bytes, or 14
    // with the terminator; the property tests use these lengths.
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminated)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

} // namespace

// Acquires one table for each row and, where that succeeds, checks which entries the module filled
// in. A row starts from a valid table and `change` spoils one thing in it, so the code can be put
// down to that one thing.
TEST(MinidriverAcquisition, EachTableGetsItsExactCode)
{
    struct Row {
        const char* name;
        w::DWORD version;
        w::DWORD flags;
        std::function<void(Table&)> change;
        w::DWORD expected;
    };
    // Some rows fix which check comes first: version 3 alone gives 1306 (ERROR_REVISION_MISMATCH),
    // but version 3 without a free callback gives the parameter error. The rows on ATR length
    // accept 3 bytes and refuse 2 and 34. Flag 1 counts as unsupported on version 7 but as invalid
    // on version 6.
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
        // The buffer is made longer than the card's ATR so that the row claiming 34 bytes still
        // describes memory that exists. The true length is put back into cbAtr below.
        atr.resize(40, 0x3B);
        Table table(row.version, reader.Context(), reader.Card(), atr);
        table->cbAtr = static_cast<w::DWORD>(reader.Atr().size());
        if (row.change)
            row.change(table);
        EXPECT_EQ(TheModule()->acquire(table.Data(), row.flags), row.expected);
        EXPECT_TRUE(table.CanaryIntact());
        // A refused acquisition must leave no context in the table, so there is nothing to delete
        // and the rest of the checks is skipped.
        if (row.expected != 0) {
            EXPECT_EQ(table->pvVendorSpecific, nullptr);
            continue;
        }
        // The module writes back the version it serves: 8 comes back as 7, lower versions come
        // back as they were.
        EXPECT_EQ(table->dwVersion, std::min<w::DWORD>(row.version, 7));
        EXPECT_NE(table->pvVendorSpecific, nullptr);
        EXPECT_EQ(table->pfnCardDeleteContext, TheModule()->deleteContext);
        EXPECT_NE(table->pfnCardReadFile, nullptr);
        EXPECT_NE(table->pfnCardSignData, nullptr);
        // These entries stay null: the module offers no such function, and a provider can see that
        // from the table.
        EXPECT_EQ(table->pfnCardDeauthenticate, nullptr);
        EXPECT_EQ(table->pfnCardConstructDHAgreement, nullptr);
        EXPECT_EQ(table->pvUnused3, nullptr);
        // The later fields are looked at only if the requested version has them; for a version 4
        // table the checks end above.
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
        // Deleting a second time also returns 0, so a caller may repeat the call on the same
        // table.
        EXPECT_EQ(TheModule()->deleteContext(table.Data()), 0u);
    }
    EXPECT_EQ(TheModule()->acquire(nullptr, 0), kInvalidParameter);
}

// Reads the virtual files through the table's own entries and has openssl judge the certificate
// formats, so that the module is not checked against its own parser.
TEST(MinidriverFileSystem, CardFilesAsTheProviderReadsThem)
{
    {
        // The inner block ends the table before the last line counts the allocations that are
        // still open.
        AcquiredTable acquired(1);
        ASSERT_EQ(acquired.code, 0u);
        w::CARD_DATA* table = acquired.table.Data();

        const ReadResult cardId = ReadFile(table, nullptr, "cardid");
        ASSERT_EQ(cardId.code, 0u);
        const std::string number = "12345678901234567890123456789012";
        // The file holds the last 16 of the number's 32 digits, "7890123456789012". The card
        // serial number property returns the same text.
        EXPECT_EQ(cardId.content, Bytes(number.begin() + 16, number.end()));
        // The directory name fills a field of eight bytes, with zeros after its four letters.
        EXPECT_EQ(ReadFile(table, "rootdirectory", "cardapps").content, (Bytes{'m', 's', 'c', 'p', 0, 0, 0, 0}));
        EXPECT_EQ(ReadFile(table, nullptr, "cardcf").content, Bytes(6, 0));

        // One container with a key: the 2048-bit key-exchange key of the
        // default container "Object"; the three empty reserved containers
        // take no index.
        const ReadResult map = ReadFile(table, "mscp", "cmapfile");
        ASSERT_EQ(map.code, 0u);
        // One record: 80 bytes for the name of 40 UTF-16 units, one byte of flags, one reserved
        // byte and two 16-bit key sizes make 86. The flags are therefore at offset 80, which the
        // property tests read directly.
        ASSERT_EQ(map.content.size(), 86u);
        w::CONTAINER_MAP_RECORD record;
        std::memcpy(&record, map.content.data(), sizeof(record));
        EXPECT_EQ(std::u16string(record.wszGuid), u"Object");
        // Bit 0 marks a valid container and bit 1 the default one.
        EXPECT_EQ(record.bFlags, 0x03);
        EXPECT_EQ(record.wSigKeySizeBits, 0);
        EXPECT_EQ(record.wKeyExchangeKeySizeBits, 2048);

        const ReadResult certificate = ReadFile(table, "mscp", "kxc00");
        ASSERT_EQ(certificate.code, 0u);
        TestSupport::TempDir dir;
        TestSupport::WriteFile(dir / "kxc00.der", certificate.content);
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-inform", "DER", "-in", "kxc00.der", "-noout", "-subject"}));
        // Writes the certificate out again and compares the bytes. Extra bytes after the
        // certificate in the card file would be missing from openssl's copy and show up here.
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
        // Only root certificates belong in this file; the user's own certificate must not get into
        // it.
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
        // The names follow one another, each with its own terminator, and an empty name ends the
        // list. The loop steps over a name and its terminator and stops at the second zero in a
        // row.
        for (const char* name = names; *name != '\0'; name += std::strlen(name) + 1)
            listed.push_back(name);
        // The list came from the provider's allocator, so it goes back through the provider's free
        // function; otherwise the count at the end would not be zero.
        table->pfnCspFree(names);
        // Sorted first, so that the test does not depend on the order in which the module lists
        // the files.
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

// Shows that the file contents are kept in memory and shared: after the first reads, neither the
// same table nor a second one of another version causes a command to the card.
TEST(MinidriverFileSystem, CardDataIsReadOnce)
{
    AcquiredTable first(1);
    ASSERT_EQ(first.code, 0u);
    ASSERT_EQ(ReadFile(first.table.Data(), "mscp", "cmapfile").code, 0u);
    ASSERT_EQ(ReadFile(first.table.Data(), "mscp", "kxc00").code, 0u);
    AcquiredTable second(1, 6);
    ASSERT_EQ(second.code, 0u);
    // Taken after both acquisitions and the first reads, since those may talk to the card. From
    // here on the count must stand still.
    const size_t before = CommandCount(1);
    for (w::CARD_DATA* table : {first.table.Data(), second.table.Data()}) {
        EXPECT_EQ(ReadFile(table, "mscp", "cmapfile").content.size(), 86u);
        EXPECT_GT(ReadFile(table, "mscp", "kxc00").content.size(), 100u);
        EXPECT_EQ(ReadFile(table, nullptr, "cardid").code, 0u);
    }
    EXPECT_EQ(CommandCount(1), before);
}

// Walks through the roles in order: nobody, a wrong PIN, the user, the administrator, then nobody
// again. Writing "cardcf" serves as the probe at each stage, because it succeeds only with a role.
TEST(MinidriverPins, RolesAuthenticateWithTheCallersPinData)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    // The entries take pointers to writable bytes although the PINs are literals, hence the casts.
    auto pin = [](const char* text) { return reinterpret_cast<w::PBYTE>(const_cast<char*>(text)); };
    // The card is shared by the other tests: what this one writes into
    // cardcf is written back before it ends.
    const Bytes original = ReadFile(t, nullptr, "cardcf").content;
    ASSERT_EQ(original.size(), 6u);
    // Called without an argument it writes a content that differs from the original, so that the
    // later read can tell a real write from none.
    auto cardcf = [&](Bytes data = {1, 0, 0, 0, 0, 0}) {
        return t->pfnCardWriteFile(t, nullptr, const_cast<char*>("cardcf"), 0, data.data(),
                                   static_cast<w::DWORD>(data.size()));
    };
    // A value that no call would return; it is still there after the five refusals below, so none
    // of them wrote an attempt count.
    w::DWORD attempts = 99;
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 0, 0x40, pin("123456"), 6, nullptr, nullptr, &attempts), kInvalidParameter);
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 8, 0x40, pin("123456"), 6, nullptr, nullptr, &attempts), kInvalidParameter);
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 4, 0x40, pin("123456"), 6, nullptr, nullptr, &attempts), 0x80100022u);
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 1, 0x40, nullptr, 0, nullptr, nullptr, &attempts), kInvalidParameter);
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 1, 0x30000040, pin("123456"), 6, nullptr, nullptr, &attempts),
              kInvalidParameter);
    EXPECT_EQ(attempts, 99u);
    // 0x8010006A is SCARD_W_SECURITY_VIOLATION: without a role the file may not be written.
    EXPECT_EQ(cardcf(), 0x8010006Au);

    // A wrong PIN: the card's remaining attempts; the right one resets them.
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 1, 0x40, pin("111111"), 6, nullptr, nullptr, &attempts), 0x8010006Bu);
    EXPECT_EQ(attempts, 2u);
    EXPECT_EQ(cardcf(), 0x8010006Au);
    EXPECT_EQ(t->pfnCardAuthenticateEx(t, 1, 0x40, pin("123456"), 6, nullptr, nullptr, &attempts), 0u);
    EXPECT_EQ(cardcf(), 0u);
    // The user's role is enough for "cardcf" but not for "cardid".
    EXPECT_EQ(t->pfnCardWriteFile(t, nullptr, const_cast<char*>("cardid"), 0, pin("x"), 1), 0x8010006Au);

    // The PUK through the older entry gives the administrator role.
    std::u16string admin = u"admin";
    std::u16string nobody = u"nobody";
    // The older entry names the role by text, and an unknown name is a parameter error. Since
    // `attempts` is passed as well, the order of the two calls does not affect later checks.
    EXPECT_EQ(t->pfnCardAuthenticatePin(t, nobody.data(), pin("12345678"), 8, &attempts), kInvalidParameter);
    EXPECT_EQ(t->pfnCardAuthenticatePin(t, admin.data(), pin("12345678"), 8, &attempts), 0u);
    EXPECT_EQ(ReadFile(t, nullptr, "cardcf").content, (Bytes{1, 0, 0, 0, 0, 0}));
    // The restore has to come before the roles are given up; after that the write would be refused
    // and the changed content would stay for the other tests.
    EXPECT_EQ(cardcf(original), 0u);
    EXPECT_EQ(ReadFile(t, nullptr, "cardcf").content, original);

    // Deauthenticating the user and the administrator closes the files again.
    EXPECT_EQ(t->pfnCardDeauthenticateEx(t, 0x06, 0), 0u);
    EXPECT_EQ(cardcf(), 0x8010006Au);
    w::PBYTE challenge = nullptr;
    w::DWORD challengeLength = 0;
    EXPECT_EQ(t->pfnCardGetChallengeEx(t, 1, &challenge, &challengeLength, 0), 0x80100022u);
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}

// One pass over the key of container 0: public key, signatures, decryption, then certificate files
// and certificate properties. It deletes the card's certificate on the way, so later parts depend
// on the order, and the card is replaced at the end.
TEST(MinidriverKeys, SignaturesAndDecryptionVerifyWithOpenssl)
{
    // Declared before the table, so it is destroyed after it: the table ends first, and only then
    // is the card pulled.
    FreshCardAfterwards freshCard;
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    TestSupport::TempDir dir;
    const ReadResult certificate = ReadFile(t, "mscp", "kxc00");
    ASSERT_EQ(certificate.code, 0u);
    TestSupport::WriteFile(dir / "card.der", certificate.content);
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-inform", "DER", "-in", "card.der", "-out", "card.pem"}));
    // The container's key-exchange key as a PUBLICKEYBLOB: the certificate's modulus, little-endian.
    w::CONTAINER_INFO container{};
    ASSERT_EQ(t->pfnCardGetContainerInfo(t, 0, 0, &container), 0u);
    EXPECT_EQ(container.cbSigPublicKey, 0u);
    // A header of 20 bytes, then the modulus: 2048 bits are 256 bytes.
    ASSERT_EQ(container.cbKeyExPublicKey, 20u + 256u);
    // Copied before the module's buffer is released in the next line.
    const Bytes blob(container.pbKeyExPublicKey, container.pbKeyExPublicKey + container.cbKeyExPublicKey);
    t->pfnCspFree(container.pbKeyExPublicKey);
    // After the type and version comes the algorithm 0x0000A400 for an RSA key-exchange key.
    // "RSA1" follows, then the length 0x0800 = 2048 bits and the exponent 0x00010001 = 65537, all
    // with the lowest byte first.
    EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 20),
              (Bytes{0x06, 0x02, 0, 0, 0x00, 0xA4, 0, 0, 'R', 'S', 'A', '1', 0x00, 0x08, 0, 0, 0x01, 0x00, 0x01, 0x00}));
    Bytes modulus(blob.begin() + 20, blob.end());
    // openssl prints the modulus with its highest byte first and in uppercase hex, so the blob's
    // bytes are turned round and written the same way.
    std::reverse(modulus.begin(), modulus.end());
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-in", "card.pem", "-noout", "-modulus"}));
    std::string expected = "Modulus=";
    for (uint8_t b : modulus) {
        static const char digits[] = "0123456789ABCDEF";
        expected += digits[b >> 4];
        expected += digits[b & 15];
    }
    EXPECT_NE(ReadText(dir / "openssl.log").find(expected), std::string::npos);
    // 0x80100030 is SCARD_E_NO_KEY_CONTAINER; the card has a container at index 0 only.
    EXPECT_EQ(t->pfnCardGetContainerInfo(t, 5, 0, &container), 0x80100030u);

    w::CARD_KEY_SIZES sizes{1, 0, 0, 0, 0};
    ASSERT_EQ(t->pfnCardQueryKeySizes(t, w::AT_SIGNATURE, 0, &sizes), 0u);
    EXPECT_EQ(sizes.dwMinimumBitlen, 2048u);
    EXPECT_EQ(sizes.dwMaximumBitlen, 4096u);
    // Going from 2048 to 4096 in steps of 2048 leaves just those two sizes. The container test
    // accordingly sees 3072 refused.
    EXPECT_EQ(sizes.dwIncrementalBitlen, 2048u);
    EXPECT_EQ(t->pfnCardQueryKeySizes(t, 3, 0, &sizes), 0x80100022u);
    sizes.dwVersion = 2;
    // The structure's version is checked on its own: the call that worked above fails with 1306
    // once the version is 2.
    EXPECT_EQ(t->pfnCardQueryKeySizes(t, w::AT_SIGNATURE, 0, &sizes), 1306u);

    // A fixed pattern beginning 1, 8, 15 and so on. The card signs the 32 bytes as they are given,
    // so they need not be the hash of anything.
    Bytes hash(32);
    for (size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<uint8_t>(i * 7 + 1);
    TestSupport::WriteFile(dir / "hash.bin", hash);

    std::u16string sha256 = u"SHA256";
    w::BCRYPT_PSS_PADDING_INFO pss{sha256.data(), 32};
    // Signs `hash` and returns the code. The signature comes back with its lowest byte first and
    // is reversed for openssl. The module's buffer is freed only if the caller passes `signature`,
    // so a call that is expected to succeed must pass one, or the last check of the test finds an
    // open allocation.
    auto sign = [&](w::DWORD flags, w::ALG_ID algId, void* padding, w::DWORD paddingType, Bytes* signature) {
        w::CARD_SIGNING_INFO info{};
        info.dwVersion = 2;
        info.bContainerIndex = 0;
        info.dwKeySpec = w::AT_KEYEXCHANGE;
        info.dwSigningFlags = flags;
        info.aiHashAlg = algId;
        info.pbData = hash.data();
        info.cbData = static_cast<w::DWORD>(hash.size());
        info.pPaddingInfo = padding;
        info.dwPaddingType = paddingType;
        const w::DWORD code = t->pfnCardSignData(t, &info);
        if (code == 0 && signature != nullptr) {
            signature->assign(info.pbSignedData, info.pbSignedData + info.cbSignedData);
            std::reverse(signature->begin(), signature->end());
            t->pfnCspFree(info.pbSignedData);
        }
        return code;
    };

    // Before the PIN: refused without a command to the card.
    const size_t before = CommandCount(1);
    EXPECT_EQ(sign(0, w::CALG_SHA_256, nullptr, 0, nullptr), 0x8010006Au);
    EXPECT_EQ(CommandCount(1), before);

    ASSERT_EQ(t->pfnCardAuthenticateEx(t, 1, 0x40, reinterpret_cast<w::PBYTE>(const_cast<char*>("123456")), 6, nullptr,
                                       nullptr, nullptr),
              0u);
    Bytes signature;
    ASSERT_EQ(sign(w::CRYPT_NOHASHOID, w::CALG_SHA_256, nullptr, 0, &signature), 0u);
    TestSupport::WriteFile(dir / "pkcs1.sig", signature);
    // With digest:sha256 openssl expects the hash algorithm's identifier inside the padding. The
    // signature therefore carries it although CRYPT_NOHASHOID was given.
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"pkeyutl", "-verify", "-certin", "-inkey", "card.pem", "-in", "hash.bin",
                                        "-sigfile", "pkcs1.sig", "-pkeyopt", "digest:sha256"}));
    // The algorithm number is 0 here because the hash is named in the padding structure.
    ASSERT_EQ(sign(w::CARD_PADDING_INFO_PRESENT, 0, &pss, w::CARD_PADDING_PSS, &signature), 0u);
    TestSupport::WriteFile(dir / "pss.sig", signature);
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"pkeyutl", "-verify", "-certin", "-inkey", "card.pem", "-in", "hash.bin",
                                        "-sigfile", "pss.sig", "-pkeyopt", "digest:sha256", "-pkeyopt",
                                        "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:32"}));

    w::BCRYPT_PSS_PADDING_INFO shortSalt{sha256.data(), 20};
    struct Row {
        const char* name;
        w::DWORD flags;
        w::ALG_ID algId;
        void* padding;
        w::DWORD paddingType;
        w::DWORD expected;
    };
    // Each row fails for one reason after the PIN has been accepted. "hash of another size" names
    // SHA-1, whose hashes have 20 bytes, while the data has 32. None passes a place for the
    // signature, since none may produce one.
    const Row rows[] = {
        {"salt shorter than the hash", w::CARD_PADDING_INFO_PRESENT, 0, &shortSalt, w::CARD_PADDING_PSS, 0x80100022},
        {"buffer size only", w::CARD_BUFFER_SIZE_ONLY, w::CALG_SHA_256, nullptr, 0, kInvalidParameter},
        {"no hash algorithm", 0, 0, nullptr, 0, 0x80100022},
        {"hash of another size", 0, w::CALG_SHA1, nullptr, 0, kInvalidParameter},
        {"no padding", w::CARD_PADDING_INFO_PRESENT, 0, nullptr, w::CARD_PADDING_NONE, 0x80100022},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sign(row.flags, row.algId, row.padding, row.paddingType, nullptr), row.expected);
    }
    EXPECT_NE(ReadText(LogPath()).find("PSS salt length must be the same as the hash size. 20 != 32"),
              std::string::npos);

    // A cryptogram of openssl: the card's plaintext, little-endian.
    TestSupport::WriteText(dir / "secret.txt", "a session key of 24 bytes");
    for (const bool oaep : {false, true}) {
        SCOPED_TRACE(oaep ? "OAEP" : "PKCS #1");
        std::vector<std::string> args = {"pkeyutl", "-encrypt", "-certin", "-inkey", "card.pem", "-in",
                                         "secret.txt", "-out", "cryptogram.bin"};
        if (oaep)
            args.insert(args.end(), {"-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha256"});
        ASSERT_TRUE(TestSupport::OpenSsl(dir, args));
        Bytes data = TestSupport::ReadFileBytes(dir / "cryptogram.bin");
        // openssl writes the cryptogram with its highest byte first; the entry takes it the other
        // way round, and the plaintext comes back reversed too.
        std::reverse(data.begin(), data.end());
        w::BCRYPT_OAEP_PADDING_INFO padding{sha256.data(), nullptr, 0};
        w::CARD_RSA_DECRYPT_INFO info{};
        info.dwVersion = 2;
        info.dwKeySpec = w::AT_KEYEXCHANGE;
        info.pbData = data.data();
        info.cbData = static_cast<w::DWORD>(data.size());
        info.pPaddingInfo = oaep ? &padding : nullptr;
        info.dwPaddingType = oaep ? w::CARD_PADDING_OAEP : w::CARD_PADDING_PKCS1;
        ASSERT_EQ(t->pfnCardRSADecrypt(t, &info), 0u);
        // Decryption works in place: the plaintext replaces the start of the cryptogram, and
        // cbData shrinks from 256 to the plaintext's length of 24.
        Bytes plain(data.begin(), data.begin() + info.cbData);
        std::reverse(plain.begin(), plain.end());
        EXPECT_EQ(std::string(plain.begin(), plain.end()), "a session key of 24 bytes");
    }
    // A cryptogram of another length than the key's modulus (256 bytes) is
    // refused before the card deciphers, and left as it was.
    for (const size_t size : {1, 255, 257}) {
        SCOPED_TRACE(size);
        Bytes data(size, 0x42);
        data.back() = 0x01;
        const Bytes original = data;
        w::CARD_RSA_DECRYPT_INFO info{};
        info.dwVersion = 2;
        info.dwKeySpec = w::AT_KEYEXCHANGE;
        info.pbData = data.data();
        info.cbData = static_cast<w::DWORD>(size);
        info.dwPaddingType = w::CARD_PADDING_PKCS1;
        EXPECT_EQ(t->pfnCardRSADecrypt(t, &info), kInvalidParameter);
        // Both the length and the bytes must be as before, because a successful call would have
        // written into this same buffer.
        EXPECT_EQ(info.cbData, size);
        EXPECT_EQ(data, original);
    }

    // Certificate files: a certificate whose issuer "msroots" lacks is
    // refused and the file keeps its content; the card's own certificate is
    // taken without a card command; a key kind the container lacks stores nothing.
    auto write = [&](const char* file, const Bytes& data) {
        return t->pfnCardWriteFile(t, const_cast<char*>("mscp"), const_cast<char*>(file), 0,
                                   const_cast<uint8_t*>(data.data()), static_cast<w::DWORD>(data.size()));
    };
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "P-256", "stranger"));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-x509", "-key", "stranger.pem", "-subj", "/CN=Stranger",
                                        "-days", "2", "-outform", "DER", "-out", "stranger.der"}));
    // 1168 is ERROR_NOT_FOUND: the issuer of this self-signed certificate is not among the roots.
    EXPECT_EQ(write("kxc00", TestSupport::ReadFileBytes(dir / "stranger.der")), 1168u);
    EXPECT_EQ(ReadFile(t, "mscp", "kxc00").content, certificate.content);
    const size_t commands = CommandCount(1);
    // Writing the content that is already there succeeds, and the unchanged command count shows
    // that the card was not touched.
    EXPECT_EQ(write("kxc00", certificate.content), 0u);
    EXPECT_EQ(CommandCount(1), commands);
    // 0x80100024 is SCARD_E_FILE_NOT_FOUND: writing does not create a file, so CardCreateFile has
    // to come first.
    EXPECT_EQ(write("ksc00", certificate.content), 0x80100024u);
    ASSERT_EQ(t->pfnCardCreateFile(t, const_cast<char*>("mscp"), const_cast<char*>("ksc00"), 0,
                                   w::EveryoneReadUserWriteAc),
              0u);
    EXPECT_EQ(write("ksc00", certificate.content), 0u);
    w::CARD_FILE_INFO info{};
    ASSERT_EQ(t->pfnCardGetFileInfo(t, const_cast<char*>("mscp"), const_cast<char*>("ksc00"), &info), 0u);
    // Both calls reported success, yet the size stays 0, because the container has no signature
    // key for this certificate.
    EXPECT_EQ(info.cbFileSize, 0u);

    // Deleting the certificate file deletes the certificate on the card.
    EXPECT_EQ(t->pfnCardDeleteFile(t, const_cast<char*>("mscp"), const_cast<char*>("kxc00"), 0), 0u);
    EXPECT_EQ(ReadFile(t, "mscp", "kxc00").code, 0x80100024u);
    // A second table sees the deletion as well, so it was not just a change to the first table's
    // view.
    AcquiredTable other(1);
    ASSERT_EQ(other.code, 0u);
    EXPECT_EQ(ReadFile(other.table.Data(), "mscp", "kxc00").code, 0x80100024u);

    // A root certificate that the card core's CA-certificate storage cannot
    // add (no signing key of its user list is configured here) is refused,
    // and "msroots" stays as it was.
    auto setProperty = [&](const char16_t* name, const Bytes& data) {
        return t->pfnCardSetProperty(t, name, const_cast<uint8_t*>(data.data()), static_cast<w::DWORD>(data.size()),
                                     0);
    };
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "P-256", "root"));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-x509", "-key", "root.pem", "-subj", "/CN=Test Root", "-days",
                                        "2", "-addext", "basicConstraints=critical,CA:true", "-outform", "DER",
                                        "-out", "root.der"}));
    const Bytes root = TestSupport::ReadFileBytes(dir / "root.der");
    // Kept so that the refused import can be compared byte for byte with the state before it.
    const Bytes rootsBefore = ReadFile(t, "mscp", "msroots").content;
    EXPECT_EQ(setProperty(u"Qel Tarnel Minidriver import root cert DER", root), 0x8010001Fu);
    EXPECT_EQ(ReadFile(t, "mscp", "msroots").content, rootsBefore);
    // 0x8010002C is SCARD_E_NO_SUCH_CERTIFICATE: the import failed, so there is nothing to delete.
    EXPECT_EQ(setProperty(u"Qel Tarnel Minidriver delete root cert", root), 0x8010002Cu);

    // Partner certificates: imported once, listed, deleted once.
    uint8_t bag[4096];
    w::DWORD bagLength = 0;
    EXPECT_EQ(setProperty(u"Qel Tarnel Minidriver Import partner cert", root), 0u);
    // Importing the same certificate again is not an error, while deleting it again is one.
    EXPECT_EQ(setProperty(u"Qel Tarnel Minidriver Import partner cert", root), 0u);
    ASSERT_EQ(t->pfnCardGetProperty(t, u"Qel Tarnel Minidriver Partner certs", bag, sizeof(bag), &bagLength, 0), 0u);
    // The list contains the certificate's DER bytes unchanged, so a plain search for them is
    // enough.
    EXPECT_NE(std::string(bag, bag + bagLength).find(std::string(root.begin(), root.end())), std::string::npos);
    EXPECT_EQ(setProperty(u"Qel Tarnel Minidriver Delete partner cert", root), 0u);
    EXPECT_EQ(setProperty(u"Qel Tarnel Minidriver Delete partner cert", root), 0x8010002Cu);

    // The signed format: a QELCMF package of the configured key passes its
    // checks (the card core's CA storage then cannot add the root), one
    // of another key and data of neither format are refused.
    TestSupport::WriteFile(dir / "root.der", root);
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"dgst", "-sha1", "-sign", Folder() / "cmf.pem", "-out", "root.sig",
                                        "root.der"}));
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "forger"));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"dgst", "-sha1", "-sign", "forger.pem", "-out", "forged.sig", "root.der"}));
    // Builds a package from the six letters, four fixed bytes, the signature and the certificate,
    // in this order. Only the signature file varies, so the good and the forged package differ in
    // nothing else.
    auto package = [&](const char* signature) {
        Bytes bytes{'Q', 'E', 'L', 'C', 'M', 'F', 0, 1, 0, 0};
        const Bytes sig = TestSupport::ReadFileBytes(dir / signature);
        bytes.insert(bytes.end(), sig.begin(), sig.end());
        bytes.insert(bytes.end(), root.begin(), root.end());
        return bytes;
    };
    const std::string qelFormat = "Qel Tarnel Minidriver import root cert Qel format";
    // Widening character by character is correct here because the name is pure ASCII.
    const std::u16string qelFormatName(qelFormat.begin(), qelFormat.end());
    // Getting the same 0x8010001F as the plain DER import shows that the signature check was
    // passed and the later step failed. A package that fails the check gets the parameter error
    // instead.
    EXPECT_EQ(setProperty(qelFormatName.c_str(), package("root.sig")), 0x8010001Fu);
    EXPECT_EQ(setProperty(qelFormatName.c_str(), package("forged.sig")), kInvalidParameter);
    EXPECT_EQ(setProperty(qelFormatName.c_str(), root), kInvalidParameter);
    const std::string log = ReadText(LogPath());
    // The two refusals leave two different lines, with CMF numbers 3 and 1, so the log tells the
    // causes apart although the returned code is the same.
    EXPECT_NE(log.find("Failed to parse OXB, no other formats supported for now. OXB err: 1, CMF err: 3"),
              std::string::npos);
    EXPECT_NE(log.find("Failed to parse OXB, no other formats supported for now. OXB err: 1, CMF err: 1"),
              std::string::npos);

    // Root certificates need the user PIN.
    ASSERT_EQ(t->pfnCardDeauthenticateEx(t, 0x02, 0), 0u);
    EXPECT_EQ(setProperty(u"Qel Tarnel Minidriver import root cert DER", root), 0x8010006Au);
    EXPECT_EQ(setProperty(u"Qel Tarnel Minidriver delete root cert", root), 0x8010006Au);
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}

// Reads and writes properties on one table that is never authenticated. What it changes for the
// default container is put back, since the card is shared with the other tests.
TEST(MinidriverProperties, StandardAndVendorProperties)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    uint8_t buffer[256] = {};
    w::DWORD needed = 0;
    // All reads go into one buffer that is not cleared in between. Some properties also take input
    // from it, so what the previous call left there can matter.
    auto get = [&](const char16_t* name, w::DWORD size, w::DWORD flags) {
        return t->pfnCardGetProperty(t, name, buffer, size, &needed, flags);
    };
    // Reads the 32-bit value number i of the buffer by copying, which avoids an unaligned or
    // wrongly typed access.
    auto word = [&](size_t i) {
        uint32_t value;
        std::memcpy(&value, buffer + 4 * i, 4);
        return value;
    };
    auto set = [&](const char16_t* name, const Bytes& data, w::DWORD flags) {
        return t->pfnCardSetProperty(t, name, const_cast<uint8_t*>(data.data()), static_cast<w::DWORD>(data.size()),
                                     flags);
    };

    // Too small a buffer gives SCARD_E_INSUFFICIENT_BUFFER together with the size that is needed,
    // 16, which the next call uses.
    EXPECT_EQ(get(u"Free Space", 8, 0), 0x80100008u);
    EXPECT_EQ(needed, 16u);
    std::memset(buffer, 0, sizeof(buffer));
    ASSERT_EQ(get(u"Free Space", 16, 0), 0u);
    EXPECT_EQ(word(0), 1u);
    EXPECT_GT(word(1), 0u);
    EXPECT_EQ(word(2), 0xFFFFFFFFu);
    // The first word goes in as 1, the structure's version. The other four are cleared, so the
    // sizes checked below can only come from the call.
    buffer[0] = 1;
    std::memset(buffer + 1, 0, 19);
    ASSERT_EQ(get(u"Key Sizes", 20, 2), 0u);
    EXPECT_EQ(std::vector<uint32_t>({word(0), word(1), word(2), word(3), word(4)}),
              std::vector<uint32_t>({1, 2048, 2048, 4096, 2048}));
    EXPECT_EQ(get(u"Key Sizes", 20, 3), 0x80100022u);
    EXPECT_EQ(get(u"PIN Information", 36, 4), 0x80100022u);
    // For this property the flags argument is the PIN identifier, here 1 for the user.
    ASSERT_EQ(get(u"PIN Information", 36, 1), 0u);
    EXPECT_EQ(std::vector<uint32_t>({word(1), word(2), word(3), word(4), word(5), word(6)}),
              std::vector<uint32_t>({0, 1, 2, 4, 6, 0}));
    ASSERT_EQ(get(u"PIN List", 4, 0), 0u);
    // Bits 1, 2 and 3 are set: the card has these three PINs. Identifier 4 is missing, which fits
    // the refusal of its PIN information above.
    EXPECT_EQ(word(0), 0x0Eu);
    ASSERT_EQ(get(u"Card Serial Number", 16, 0), 0u);
    EXPECT_EQ(std::string(buffer, buffer + needed), "7890123456789012");
    ASSERT_EQ(get(u"Authenticated State", 4, 0), 0u);
    EXPECT_EQ(word(0), 0u);
    EXPECT_EQ(get(u"No Such Property", 4, 0), 0x80100022u);

    ASSERT_EQ(get(u"Qel Tarnel Minidriver default container", sizeof(buffer), 0), 0u);
    // Six characters and the terminator, two bytes each: 2 * 6 + 2 = 14.
    EXPECT_EQ(needed, 14u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"Object");
    // Default container: an unknown name changes nothing, no data clears it.
    const std::u16string unknown = u"No such container";
    EXPECT_EQ(t->pfnCardSetProperty(t, u"Qel Tarnel Minidriver default container",
                                    reinterpret_cast<w::PBYTE>(const_cast<char16_t*>(unknown.c_str())),
                                    static_cast<w::DWORD>(2 * unknown.size() + 2), 0),
              0x80100030u);
    ASSERT_EQ(t->pfnCardSetProperty(t, u"Qel Tarnel Minidriver default container", nullptr, 0, 0), 0u);
    ASSERT_EQ(get(u"Qel Tarnel Minidriver default container", sizeof(buffer), 0), 0u);
    // Just the terminator: with no default container the name reads as empty.
    EXPECT_EQ(needed, 2u);
    // Offset 80 is the flags byte of the first record. The default bit is gone and the valid bit
    // stays; once the name is set again below, the byte is back at 0x03.
    EXPECT_EQ(ReadFile(t, "mscp", "cmapfile").content.at(80), 0x01);
    const std::u16string object = u"Object";
    ASSERT_EQ(t->pfnCardSetProperty(t, u"Qel Tarnel Minidriver default container",
                                    reinterpret_cast<w::PBYTE>(const_cast<char16_t*>(object.c_str())),
                                    static_cast<w::DWORD>(2 * object.size() + 2), 0),
              0u);
    ASSERT_EQ(get(u"Qel Tarnel Minidriver default container", sizeof(buffer), 0), 0u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"Object");
    EXPECT_EQ(ReadFile(t, "mscp", "cmapfile").content.at(80), 0x03);

    // This property takes a container name from the buffer and answers with its index in the same
    // place. The name is the "Object" left by the read above, so no other read may come between
    // the two.
    ASSERT_EQ(get(u"Qel Tarnel Minidriver container index", sizeof(buffer), 0), 0u);
    EXPECT_EQ(needed, 1u);
    EXPECT_EQ(buffer[0], 0);

    EXPECT_EQ(set(u"Qel Tarnel Minidriver PIN cache expiration time", Words32(5), 1), 0u);
    ASSERT_EQ(get(u"Qel Tarnel Minidriver PIN cache expiration time", 4, 1), 0u);
    EXPECT_EQ(word(0), 5u);
    // A value above the configured limit is accepted but cut: 60 is written and 30 is read back.
    // The 5 above was below the limit and stayed.
    EXPECT_EQ(set(u"Qel Tarnel Minidriver PIN cache expiration time", Words32(60), 1), 0u);
    ASSERT_EQ(get(u"Qel Tarnel Minidriver PIN cache expiration time", 4, 1), 0u);
    EXPECT_EQ(word(0), 30u);
    EXPECT_EQ(get(u"Qel Tarnel Minidriver PIN cache expiration time", 4, 2), kInvalidParameter);
    // Writing 1 is accepted, yet the value reads back as 0.
    EXPECT_EQ(set(u"Qel Tarnel Minidriver remember PIN checked by default", Bytes{1}, 0), 0u);
    ASSERT_EQ(get(u"Qel Tarnel Minidriver remember PIN checked by default", 1, 0), 0u);
    EXPECT_EQ(buffer[0], 0);
    // 3 is refused with SCARD_E_INVALID_VALUE and 2 is taken; the read that follows shows that 2
    // was stored.
    EXPECT_EQ(set(u"Qel Tarnel Minidriver default signature key type", Bytes{3}, 0), 0x80100011u);
    EXPECT_EQ(set(u"Qel Tarnel Minidriver default signature key type", Bytes{2}, 0), 0u);
    ASSERT_EQ(get(u"Qel Tarnel Minidriver default signature key type", 1, 0), 0u);
    EXPECT_EQ(buffer[0], 2);
    // A property that can be read but not set is reported as unsupported, the same code as for an
    // unknown name.
    EXPECT_EQ(set(u"Capabilities", Bytes(12), 0), 0x80100022u);
    // The window handle has to be exactly four bytes here, even though handles of the host may be
    // wider.
    EXPECT_EQ(set(u"Parent Window", Bytes(8), 0), kInvalidParameter);
    EXPECT_EQ(set(u"Parent Window", Bytes(4), 0), 0u);
    EXPECT_EQ(set(u"Key Sizes", Bytes(4), 1), kInvalidParameter);
    EXPECT_EQ(set(u"No Such Property", Bytes(4), 0), 0x80100022u);

    ASSERT_EQ(get(u"Qel Tarnel Minidriver Partner certs", sizeof(buffer), 0), 0u);
    // 0x30 opens a DER sequence, so the property returns an encoded structure.
    EXPECT_EQ(buffer[0], 0x30);
    EXPECT_EQ(t->pfnCardSetProperty(t, u"Qel Tarnel Minidriver Invalidate card data", nullptr, 0, 0), 0u);
    // After the kept data is dropped, the next read builds the file again with the same size.
    EXPECT_EQ(ReadFile(t, "mscp", "cmapfile").content.size(), 86u);
}

// Passes names whose data stops right before a closed page, so that a search for the terminator
// that goes past the given length crashes the test and cannot go unnoticed.
TEST(MinidriverProperties, NamesInTheDataEndWithinItsLength)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    const Bytes map = ReadFile(t, "mscp", "cmapfile").content;
    ASSERT_GE(map.size(), 86u);
    struct Row {
        const char* name;
        const char16_t* property;
        bool get;
        Bytes data;
        w::DWORD length;
        w::DWORD expected;
    };
    const Bytes object = WideBytes(u"Object", true);
    const Bytes cut = WideBytes(u"Object", false);
    // The lengths belong to "Object": 12 bytes are the bare letters, 14 include the terminator,
    // and 13 hold only half of it. That half is a zero byte, so a check that looks at single bytes
    // would wrongly take it for the end.
    const std::vector<Row> rows = {
        {"index of a name without terminator", u"Qel Tarnel Minidriver container index", true, cut, 12,
         kInvalidParameter},
        {"index with no data", u"Qel Tarnel Minidriver container index", true, {}, 0, kInvalidParameter},
        {"index of a name whose terminator is cut in half", u"Qel Tarnel Minidriver container index", true, object, 13,
         kInvalidParameter},
        {"index of a name that fills the data", u"Qel Tarnel Minidriver container index", true, object, 14, 0},
        {"PIN context without terminator", u"PIN Context String", false, cut, 12, kInvalidParameter},
        {"PIN context", u"PIN Context String", false, object, 14, 0},
        {"default container without terminator", u"Qel Tarnel Minidriver default container", false, cut, 12,
         kInvalidParameter},
        {"default container with its name", u"Qel Tarnel Minidriver default container", false, object, 14, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the first `length` bytes are copied, so the closed page begins exactly where the
        // name's data ends.
        PageEndBytes data(Bytes(row.data.begin(), row.data.begin() + row.length));
        w::DWORD needed = 99;
        const w::DWORD code = row.get ? t->pfnCardGetProperty(t, row.property, data.Data(), row.length, &needed, 0)
                                      : t->pfnCardSetProperty(t, row.property, data.Data(), row.length, 0);
        EXPECT_EQ(code, row.expected);
        if (row.get && code == 0) {
            // The one-byte index overwrites the start of the name: the first byte changes from 4F
            // to 0, and the second was 0 before.
            EXPECT_EQ(needed, 1u);
            EXPECT_EQ(data.Data()[0], 0);
            EXPECT_EQ(data.Data()[1], 0);
        }
        // Checked after each row, the successful ones too: setting "Object" changes nothing
        // because it is already the default.
        EXPECT_EQ(ReadFile(t, "mscp", "cmapfile").content, map) << "the default container stays";
    }
}

// Writes validities around the limits of a signed number and reads each back in two ways, as
// minutes and as seconds. The rows share one table, so a refused value must leave the result of
// the row before.
TEST(MinidriverProperties, PinCacheExpirationIsAnUnsignedNumberOfMinutes)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    const char16_t* const expiration = u"Qel Tarnel Minidriver PIN cache expiration time";
    uint8_t buffer[36] = {};
    w::DWORD needed = 0;
    auto word = [&](size_t i) {
        uint32_t value;
        std::memcpy(&value, buffer + 4 * i, 4);
        return value;
    };
    auto set = [&](uint32_t minutes, w::DWORD flags) {
        Bytes data = Words32(minutes);
        return t->pfnCardSetProperty(t, expiration, data.data(), 4, flags);
    };
    // The validity in minutes as the property reads it, and in seconds as
    // the PIN's information gives it.
    auto minutes = [&](w::DWORD flags) {
        EXPECT_EQ(t->pfnCardGetProperty(t, expiration, buffer, 4, &needed, flags), 0u);
        return word(0);
    };
    // The flags argument picks the PIN. Word 6 is the kind of cache and word 7 its validity; the
    // buffer is cleared first so that no old value can pass for an answer.
    auto seconds = [&](w::DWORD pinId) {
        std::memset(buffer, 0, sizeof(buffer));
        EXPECT_EQ(t->pfnCardGetProperty(t, u"PIN Information", buffer, sizeof(buffer), &needed, pinId), 0u);
        EXPECT_EQ(word(6), 0u) << "PinCacheNormal";
        return word(7);
    };
    // The settings of this program: no normal validity, 30 minutes for the
    // qualified PIN.
    struct Row {
        const char* name;
        uint32_t written;
        w::DWORD flags;
        w::DWORD expected;
        uint32_t minutes;
    };
    // 0x80000000 is refused while 0x7FFFFFFF is accepted and cut to the configured 30 minutes. The
    // last row shows that the limit is the configured value and not the last one written: after 5,
    // writing 60 gives 30 again.
    const Row rows[] = {
        {"all bits set", 0xFFFFFFFF, 0, kInvalidParameter, 0},
        {"all bits set, qualified PIN", 0xFFFFFFFF, 1, kInvalidParameter, 30},
        {"just above the signed range", 0x80000000, 1, kInvalidParameter, 30},
        {"the largest signed number", 0x7FFFFFFF, 1, 0, 30},
        {"the largest signed number, normal PIN", 0x7FFFFFFF, 0, 0, 0},
        {"less than configured", 5, 1, 0, 5},
        {"back above the configured limit", 60, 1, 0, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(set(row.written, row.flags), row.expected);
        EXPECT_EQ(minutes(row.flags), row.minutes);
        // Flag 1 of the property belongs to PIN identifier 3, flag 0 to identifier 1. With 30
        // minutes the PIN information must say 1800 seconds.
        EXPECT_EQ(seconds(row.flags == 1 ? 3 : 1), row.minutes * 60);
    }
}

// Contains refusals only, so the card's PIN is the same afterwards and the other tests can go on
// using it.
TEST(MinidriverPins, PinChangeRefusalsAndTheOlderEntries)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    auto pin = [](const char* text) { return reinterpret_cast<w::PBYTE>(const_cast<char*>(text)); };
    // The lengths come from the strings, without their terminators, as the entry expects plain PIN
    // bytes. No place for an attempt count is passed.
    auto change = [&](w::DWORD flags, w::PIN_ID from, const char* current, w::PIN_ID to, const char* next,
                      w::DWORD retries) {
        return t->pfnCardChangeAuthenticatorEx(t, flags, from, pin(current), static_cast<w::DWORD>(strlen(current)), to,
                                               pin(next), static_cast<w::DWORD>(strlen(next)), retries, nullptr);
    };
    struct Row {
        const char* name;
        w::DWORD flags;
        w::PIN_ID from;
        w::PIN_ID to;
        const char* next;
        w::DWORD retries;
        w::DWORD expected;
    };
    // The flags must hold exactly one request: 0 and 3 are both parameter errors. Request 1, the
    // unblocking, is understood but unsupported, which gives the other code. The last row fails on
    // the length of the new PIN.
    const Row rows[] = {
        {"no request", 0, 1, 1, "246810", 0, kInvalidParameter},
        {"both requests", 3, 1, 1, "246810", 0, kInvalidParameter},
        {"retry count", 2, 1, 1, "246810", 1, kInvalidParameter},
        {"role not on the card", 2, 1, 4, "246810", 0, kInvalidParameter},
        {"unblock", 1, 2, 1, "246810", 0, 0x80100022},
        {"the PUK", 2, 2, 2, "24681012", 0, kInvalidParameter},
        {"too short", 2, 1, 1, "246", 0, kInvalidParameter},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(change(row.flags, row.from, "123456", row.to, row.next, row.retries), row.expected);
    }
    std::u16string user = u"user";
    // The older entries answer differently from each other: the change is unsupported, while the
    // unblocking with these flags is a parameter error.
    EXPECT_EQ(t->pfnCardChangeAuthenticator(t, user.data(), pin("123456"), 6, pin("246810"), 6, 0, 2, nullptr),
              0x80100022u);
    EXPECT_EQ(t->pfnCardUnblockPin(t, user.data(), pin("12345678"), 8, pin("246810"), 6, 0, 2), kInvalidParameter);

}

// Takes a container through its whole life: refused without the PIN, refused for wrong arguments,
// created, used for a signature and deleted. The file "cmapfile" is put back at the end, so the
// card again shows one container.
TEST(MinidriverContainers, CreatedKeySignsAndItsContainerIsDeleted)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    const uint8_t qelApp = 1;
    // The kind of key that later creations use is set first; the property test leaves another
    // value in its own table.
    ASSERT_EQ(t->pfnCardSetProperty(t, u"Qel Tarnel Minidriver default signature key type",
                                    const_cast<uint8_t*>(&qelApp), 1, 0),
              0u);
    // The arguments are the ones that succeed further down, so the refusal can only come from the
    // missing PIN.
    EXPECT_EQ(t->pfnCardCreateContainerEx(t, 1, 1, w::AT_SIGNATURE, 2048, nullptr, 1), 0x8010006Au);
    ASSERT_EQ(t->pfnCardAuthenticateEx(t, 1, 0x40, reinterpret_cast<w::PBYTE>(const_cast<char*>("123456")), 6, nullptr,
                                       nullptr, nullptr),
              0u);
    struct Row {
        const char* name;
        w::DWORD flags;
        w::DWORD keySpec;
        w::DWORD size;
        w::PIN_ID pin;
        w::DWORD expected;
    };
    // Each row is the valid call with one argument spoiled. The last row spoils nothing: index 1
    // has no record in "cmapfile" yet, and the same call succeeds once the record has been added.
    const Row rows[] = {
        {"no key spec", 1, 0, 2048, 1, kInvalidParameter},
        {"neither generate nor import", 3, w::AT_SIGNATURE, 2048, 1, kInvalidParameter},
        {"size", 1, w::AT_SIGNATURE, 3072, 1, 0x80100022},
        {"PIN of another card type", 1, w::AT_SIGNATURE, 2048, 4, 0x80100022},
        {"PUK", 1, w::AT_SIGNATURE, 2048, 2, 0x8010006A},
        {"index beyond cmapfile", 1, w::AT_SIGNATURE, 2048, 1, 0x80100030},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(t->pfnCardCreateContainerEx(t, 1, row.flags, row.keySpec, row.size, nullptr, row.pin), row.expected);
    }

    // Properties of the existing container 0.
    uint8_t value[512] = {};
    w::DWORD needed = 0;
    ASSERT_EQ(t->pfnCardGetContainerProperty(t, 0, u"PIN Identifier", value, 4, &needed, 0), 0u);
    EXPECT_EQ(value[0], 1);
    ASSERT_EQ(t->pfnCardGetContainerProperty(t, 0, u"Qel Tarnel Minidriver container is eSign", value, 4, &needed, 0),
              0u);
    EXPECT_EQ(value[0], 0);
    EXPECT_EQ(t->pfnCardGetContainerProperty(t, 0, u"Container Info", value, 4, &needed, 0), 0x80100008u);
    // The refused call still reports the size that the caller has to provide.
    EXPECT_EQ(needed, sizeof(w::CONTAINER_INFO));
    EXPECT_EQ(t->pfnCardGetContainerProperty(t, 0, u"No Such Property", value, 4, &needed, 0), kInvalidParameter);
    // With no request stored the property reads as a missing file; an empty write further down
    // returns it to this state.
    EXPECT_EQ(t->pfnCardGetContainerProperty(t, 0, u"Qel Tarnel Minidriver cert request", value, sizeof(value),
                                             &needed, 0),
              0x80100024u);
    const std::string request = "certificate request bytes";
    auto setRequest = [&](const std::string& bytes) {
        return t->pfnCardSetContainerProperty(t, 0, u"Qel Tarnel Minidriver cert request",
                                              reinterpret_cast<w::PBYTE>(const_cast<char*>(bytes.data())),
                                              static_cast<w::DWORD>(bytes.size()), 0);
    };
    ASSERT_EQ(setRequest(request), 0u);
    // 80 is ERROR_FILE_EXISTS: a stored request is not overwritten, even by the same bytes. It has
    // to be cleared first.
    EXPECT_EQ(setRequest(request), 80u);
    ASSERT_EQ(t->pfnCardGetContainerProperty(t, 0, u"Qel Tarnel Minidriver cert request", value, sizeof(value),
                                             &needed, 0),
              0u);
    EXPECT_EQ(std::string(value, value + needed), request);
    EXPECT_EQ(setRequest(""), 0u);
    EXPECT_EQ(t->pfnCardGetContainerProperty(t, 0, u"Qel Tarnel Minidriver cert request", value, sizeof(value),
                                             &needed, 0),
              0x80100024u);
    EXPECT_EQ(t->pfnCardSetContainerProperty(t, 0, u"SmartCardKeyCertificate", value, 4, 1), 1168u);
    EXPECT_EQ(t->pfnCardSetContainerProperty(t, 0, u"No Such Property", value, 4, 0), 0x80100022u);

    // The provider names the container in cmapfile first, then creates it.
    Bytes map = ReadFile(t, "mscp", "cmapfile").content;
    ASSERT_EQ(map.size(), 86u);
    ASSERT_EQ(AddMapRecord(t, u"Fresh container", 2048), 0u);
    ASSERT_EQ(t->pfnCardCreateContainerEx(t, 1, 1, w::AT_SIGNATURE, 2048, nullptr, 1), 0u);

    w::CONTAINER_INFO info{};
    ASSERT_EQ(t->pfnCardGetContainerInfo(t, 1, 0, &info), 0u);
    // The key was created with the signature key spec, so the blob is in the signature field and
    // the key-exchange field is empty, the reverse of container 0.
    EXPECT_EQ(info.cbSigPublicKey, 20u + 256u);
    EXPECT_EQ(info.cbKeyExPublicKey, 0u);
    t->pfnCspFree(info.pbSigPublicKey);
    const SignResult signature = SignHash(t, 1, w::AT_SIGNATURE, Bytes(32, 0x5A));
    ASSERT_EQ(signature.code, 0u);
    // A signature is as long as the modulus: 2048 bits are 256 bytes.
    EXPECT_EQ(signature.bytes.size(), 256u);

    EXPECT_EQ(t->pfnCardDeleteContainer(t, 1, 1), kInvalidParameter);
    ASSERT_EQ(t->pfnCardDeleteContainer(t, 1, 0), 0u);
    EXPECT_EQ(t->pfnCardGetContainerInfo(t, 1, 0, &info), 0x80100030u);
    // Deleting an index that is already empty succeeds, so a caller can repeat the deletion.
    EXPECT_EQ(t->pfnCardDeleteContainer(t, 1, 0), 0u);
    // The provider takes its record out of cmapfile again.
    EXPECT_EQ(t->pfnCardWriteFile(t, const_cast<char*>("mscp"), const_cast<char*>("cmapfile"), 0, map.data(),
                                  static_cast<w::DWORD>(map.size())),
              0u);
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}

// Causes a success, a failed read and a refused acquisition, then looks for their traces in the
// log. The log is shared by the whole program, so the checks ask only whether a text occurs, not
// where or how often.
TEST(MinidriverLog, EntryExitAndErrorLinesWithoutPins)
{
    {
        // The block ends the table before the log is read.
        AcquiredTable acquired(1);
        ASSERT_EQ(acquired.code, 0u);
        w::CARD_DATA* table = acquired.table.Data();
        // This read is the source of the lines with 0x80100023, which is 2148532259 in decimal,
        // and of the exit "via exception" looked for below.
        EXPECT_EQ(ReadFile(table, "nodir", "cardid").code, 0x80100023u);
        ReaderConnection reader(ReaderName(1));
        Table refused(7, &reader);
        // The unknown flag produces the second pair of error lines, 0x80100004 or 2148532228.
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
    // A PIN counts only when no digit stands next to it. Without this, part of a longer number,
    // such as the card's number with its run of rising digits, would be taken for a PIN.
    for (const char* pin : {"123456", "12345678", "654321", "112233", "246810"})
        EXPECT_FALSE(std::regex_search(log, std::regex(std::string("(^|[^0-9])") + pin + "([^0-9]|$)"))) << pin;
}

// Calls the entries with one bad argument each and then checks that no refused call has handed out
// memory. The card stays unauthenticated, which the rows about roles depend on.
TEST(MinidriverEntries, BadInputGetsTheCodeOfItsEntry)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    auto dir = [](const char* text) { return const_cast<char*>(text); };
    // The rows capture these variables by reference and share them, so they are declared before
    // the table. The two version fields are changed inside their rows and stay changed.
    w::PBYTE data = nullptr;
    w::DWORD length = 0;
    w::CARD_FILE_INFO info{};
    w::CARD_CAPABILITIES capabilities{};
    char* names = nullptr;
    uint8_t byte = 0;
    struct Row {
        const char* name;
        std::function<w::DWORD()> call;
        w::DWORD expected;
    };
    // Names longer than eight bytes are parameter errors, while shorter unknown ones are looked up
    // and reported as a missing directory or file. 1306 stands for a wrong structure version, and
    // 145 is ERROR_DIR_NOT_EMPTY.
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
        {"key property", [&] {
             w::DWORD needed = 0;
             return t->pfnCardGetKeyProperty(t, 1, u"KeyLength", &byte, 1, &needed, 0);
         }, 0x80100022},
        {"key property without a name", [&] {
             w::DWORD needed = 0;
             return t->pfnCardGetKeyProperty(t, 1, nullptr, &byte, 1, &needed, 0);
         }, kInvalidParameter},
        {"algorithm property with flags", [&] {
             w::DWORD needed = 0;
             return t->pfnCardGetAlgorithmProperty(t, u"RSA", u"KeyLength", &byte, 1, &needed, 1);
         }, kInvalidParameter},
        {"setting a key property", [&] { return t->pfnCardSetKeyProperty(t, 1, u"KeyLength", &byte, 1, 0); },
         0x80100022},
        {"entry without a table", [&] { return t->pfnCardReadFile(nullptr, nullptr, dir("cardid"), 0, &data, &length); },
         kInvalidParameter},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
    }
    // Both pointers are still null, so no refused call left a buffer that the caller would have to
    // free.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(names, nullptr);

    ASSERT_EQ(TheModule()->deleteContext(t), 0u);
    // The table keeps its entry pointers after the context is deleted, and a call through them
    // must be refused instead of using the old context.
    EXPECT_EQ(t->pfnCardReadFile(t, nullptr, dir("cardid"), 0, &data, &length), kInvalidParameter);
    EXPECT_EQ(CspCallbacks::Outstanding(), 0u);
}

// Index 0 exists and index 7 does not, yet both give the same code, so the property's name is
// checked before the container.
TEST(MinidriverEntries, UnknownContainerPropertyIsRefusedBeforeTheCard)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    uint8_t buffer[8] = {};
    w::DWORD needed = 99;
    const size_t before = CommandCount(1);
    for (uint8_t index : {0, 7}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(t->pfnCardGetContainerProperty(t, index, u"No Such Property", buffer, sizeof(buffer), &needed, 0),
                  kInvalidParameter);
    }
    // Neither the size nor the card's command count has changed: the refusal came before any work.
    EXPECT_EQ(needed, 99u);
    EXPECT_EQ(CommandCount(1), before);
    EXPECT_GE(LogCount("Unknown property"), 2u);
}

// These entries do nothing but log their arguments and refuse. The log text is therefore the only
// evidence that each argument arrives in its right place.
TEST(MinidriverEntries, SessionKeyEntriesLogTheirArgumentsAndRefuse)
{
    AcquiredTable acquired(1);
    ASSERT_EQ(acquired.code, 0u);
    w::CARD_DATA* t = acquired.table.Data();
    constexpr w::DWORD kUnsupported = 0x80100022;
    // Strings and variables must stay where they are, because their addresses become part of the
    // expected lines.
    std::u16string blobType = u"OpaqueBlob", algorithm = u"AES", function = u"CngCipher";
    uint8_t input[3] = {1, 2, 3};
    w::PBYTE output = nullptr;
    w::DWORD length = 77;
    w::CARD_KEY_HANDLE key = 0;
    w::CARD_ENCRYPTED_DATA* encrypted = nullptr;
    // Uppercase hex without a prefix; the rows add the "0x" themselves.
    auto hex = [](const void* pointer) {
        char text[32];
        std::snprintf(text, sizeof(text), "%" PRIXPTR, reinterpret_cast<uintptr_t>(pointer));
        return std::string(text);
    };
    struct Row {
        const char* name;
        std::function<w::DWORD()> call;
        std::string line;
    };
    // The expected lines are put together here, before any call. A null string is logged as <NULL>
    // and a null pointer as 0x0.
    const std::vector<Row> rows = {
        {"CardDestroyKey", [&] { return t->pfnCardDestroyKey(t, 0x1234); },
         "Enter function TarnelMinidriver::MinidriverContext::CardDestroyKey"},
        {"CardGetSharedKeyHandle",
         [&] { return t->pfnCardGetSharedKeyHandle(t, input, 3, &output, &length, &key); },
         "pbInput=0x" + hex(input) + ", cbInput=3, ppbOutput=0x" + hex(&output) + ", pcbOutput=0x" + hex(&length) +
             ", phKey=0x" + hex(&key)},
        {"CardImportSessionKey",
         [&] {
             return t->pfnCardImportSessionKey(t, 2, nullptr, blobType.c_str(), nullptr, &key, input, 3, 0x10);
         },
         "bContainerIndex=2, pPaddingInfo=0x0, pwszBlobType=OpaqueBlob, pwszAlgId=<NULL>, phKey=0x" + hex(&key) +
             ", pbInput=0x" + hex(input) + ", cbInput=3, dwFlags=0x10"},
        {"MDImportSessionKey",
         [&] { return t->pfnMDImportSessionKey(t, nullptr, algorithm.c_str(), &key, input, 3); },
         "pwszBlobType=<NULL>, pwszAlgId=AES, phKey=0x" + hex(&key) + ", pbInput=0x" + hex(input) + ", cbInput=3"},
        {"MDEncryptData",
         [&] {
             return t->pfnMDEncryptData(t, 0xAB, function.data(), input, 3, 0x2, &encrypted, &length);
         },
         "phKey=0xAB, pwszSecureFunction=CngCipher, pbInput=0x" + hex(input) + ", cbInput=3, dwFlags=0x2"},
        {"CardProcessEncryptedData",
         [&] {
             return t->pfnCardProcessEncryptedData(t, 0xCD, function.c_str(), nullptr, 0, input, 3, &length, 0x1);
         },
         " hKey=0xCD, pwszSecureFunction=CngCipher, pEncryptedData=0x0, cEncryptedData=0, pbOutput=0x" + hex(input) +
             ", cbOutput=3, pdwOutputLen=0x" + hex(&length) + ", dwFlags=0x1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), kUnsupported);
        // Exactly one line must match. Most lines are unique through their addresses; the one for
        // CardDestroyKey has none, so no other test of this program may call that entry.
        EXPECT_EQ(LogCount(row.line), 1u) << row.line;
    }
    // The outputs still have their starting values, 77 among them, so the refusals wrote nothing.
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(encrypted, nullptr);
    // This line shows the symbolic name of 0x80100022, the code that the rows compare.
    EXPECT_EQ(LogCount("MinidriverContext::CardProcessEncryptedData() => SCARD_E_UNSUPPORTED_FEATURE"), 1u);
}

// Uses the exported functions by which another module in the same process gets a ready table, with
// no provider that fills in handles and callbacks.
TEST(MinidriverInProcess, CardContextOfAnotherModule)
{
    MinidriverVersion version{};
    // The function fills the caller's structure and returns its address.
    ASSERT_EQ(TheModule()->getVersion(&version), &version);
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 1u);
    EXPECT_EQ(version.build, 4u);
    EXPECT_EQ(version.revision, 0u);
    EXPECT_STREQ(version.moduleName, "QelTarnelMinidriver");
    // Twelve hex digits, a time, and in brackets the platform and the kind of build; the dots of
    // the expression allow any text between them.
    EXPECT_TRUE(std::regex_match(version.revisionText,
                                 std::regex("[0-9a-f]{12} [0-9T:+-]+ \\(win64/[^;]+;manual\\)")))
        << version.revisionText;

    w::CARD_DATA table;
    // 0x80100009 is SCARD_E_UNKNOWN_READER. The exported function returns signed numbers, hence
    // the cast, and the context handle in the table is 0 afterwards.
    EXPECT_EQ(TheModule()->getCardContext("No Such Reader 00 00", &table), static_cast<int32_t>(0x80100009));
    EXPECT_EQ(table.hSCardCtx, 0u);

    ASSERT_EQ(TheModule()->getCardContext(ReaderName(1).c_str(), &table), 0);
    EXPECT_EQ(table.dwVersion, 7u);
    EXPECT_NE(table.pvVendorSpecific, nullptr);
    w::PBYTE data = nullptr;
    w::DWORD length = 0;
    ASSERT_EQ(table.pfnCardReadFile(&table, nullptr, const_cast<char*>("cardid"), 0, &data, &length), 0u);
    EXPECT_EQ(length, 16u);
    // Memory is returned through the free function that the module itself put into the table.
    table.pfnCspFree(data);
    EXPECT_EQ(table.pfnCardDeleteContext(&table), 0u);
    // The card context is deleted first, through the table's entry, and the table from
    // getCardContext is given up after that.
    EXPECT_EQ(TheModule()->destroyContext(&table), 0);
}

// It pulls the card of reader 1 and puts a card of the same image back.
TEST(MinidriverWatcher, TablesShareOneFileSystemUntilTheCardIsPulled)
{
    const std::string made = "Debug: Constructing virtual FS with cardId ";
    const std::string destroyed = "Debug: Destroying VFS with cardId ";
    const std::string erased = "erasing fs for reader " + ReaderName(1);
    const std::string watched = "Adding a fs to watch in reader: " + ReaderName(1);
    {
        // Makes sure that a file system exists; the block then ends the only table of this test
        // that held it.
        AcquiredTable held(1);
        ASSERT_EQ(held.code, 0u);
    }
    // Pulled: the file system that only the watcher held ends.
    size_t destroyedBefore = LogCount(destroyed);
    size_t erasedBefore = LogCount(erased);
    ASSERT_EQ(RemoveCard(), 0);
    // The watcher notices the removal on its own, some time later, so both lines are waited for.
    EXPECT_TRUE(WaitForLog(erased, erasedBefore + 1));
    EXPECT_TRUE(WaitForLog(destroyed, destroyedBefore + 1));

    // Reinserted: one file system for two tables, built afresh and watched.
    ASSERT_EQ(InsertCard(), 0);
    const size_t madeBefore = LogCount(made);
    const size_t watchedBefore = LogCount(watched);
    {
        AcquiredTable first(1);
        ASSERT_EQ(first.code, 0u);
        AcquiredTable second(1, 4);
        ASSERT_EQ(second.code, 0u);
        EXPECT_EQ(ReadFile(second.table.Data(), "mscp", "cmapfile").content,
                  ReadFile(first.table.Data(), "mscp", "cmapfile").content);
        // Two tables, one of them of version 4, but only one new file system.
        EXPECT_EQ(LogCount(made), madeBefore + 1);
        // The watcher must have taken the file system over before the block ends; otherwise the
        // last table would take it along.
        EXPECT_TRUE(WaitForLog(watched, watchedBefore + 1));
    }
    // No table holds it now; the watcher keeps it while the card stays.
    destroyedBefore = LogCount(destroyed);
    erasedBefore = LogCount(erased);
    AcquiredTable later(1);
    ASSERT_EQ(later.code, 0u);
    // The new table found the file system that was kept; nothing was built and nothing was
    // destroyed.
    EXPECT_EQ(LogCount(made), madeBefore + 1);
    EXPECT_EQ(LogCount(destroyed), destroyedBefore);

    // Pulled while a table still holds it: it lives on until that table ends.
    ASSERT_EQ(RemoveCard(), 0);
    EXPECT_TRUE(WaitForLog(erased, erasedBefore + 1));
    // The watcher has let go, but `later` still holds the file system, so it must not have been
    // destroyed yet.
    EXPECT_EQ(LogCount(destroyed), destroyedBefore);
    TheModule()->deleteContext(later.table.Data());
    // No waiting is needed: the last holder is released inside deleteContext, so the line is
    // written before that call returns.
    EXPECT_EQ(LogCount(destroyed), destroyedBefore + 1);

    // A card for the other tests, stopped at the program's end.
    ASSERT_EQ(InsertCard(), 0);
    // Shows that the card just put in can be used.
    AcquiredTable again(1);
    EXPECT_EQ(again.code, 0u);
}
