/*
 * Checks how Settings keeps the program's options in Tarnel.ini, a file that the drivers read too.
 * A typical case puts a text in place with WriteIni, changes a value through a short-lived
 * Settings, and looks at the outcome through IniFile, through a new Settings or as raw text from
 * ReadIni. The file carries the state from one step to the next, so a fresh object proves that a
 * value reached the disk. Later cases cover the exact text of a rewrite, two threads writing at
 * once, a FIFO in the file's place, and hard links and mode.
 */
#include "ProgramDataFixture.h"

#include "cardmanager/Settings.h"
#include "platform/IniFile.h"
#include "testsupport/FifoTrap.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using SettingsTest = ProgramDataFixture;

// Reads through IniFile, so that Settings is not judged by its own reading alone. A failed load is
// noted but does not stop the test, because gtest's ASSERT macros need a function returning void.
Tarnel::Core::IniFile LoadIni(const std::string& path)
{
    Tarnel::Core::IniFile ini;
    EXPECT_TRUE(ini.LoadFile(path));
    return ini;
}

// The primary language is the low ten bits of a Windows language id: 1029 is 0x405 and 2053 is
// 0x805, and both leave 5, Czech; 1051 is 0x41B and leaves 0x1B, Slovak. Zero, a missing key and a
// text that is no number end as English.
TEST_F(SettingsTest, LanguageCodeFromThePrimaryLanguageOfLangId)
{
    const std::vector<std::pair<std::string, QString>> cases = {
        {"LangID=1029", "cs"}, {"LangID=2053", "cs"}, {"LangID=5", "cs"},  {"LangID=1051", "sk"},
        {"LangID=1033", "en"}, {"LangID=0", "en"},    {"Other=5", "en"},   {"LangID=junk", "en"},
    };
    for (const auto& [line, code] : cases) {
        WriteIni("[Global]\n" + line + "\n");
        EXPECT_EQ(code, Settings().getLanguageCode()) << line;
    }
}

TEST_F(SettingsTest, SetLanguageCodeWritesTheWindowsLanguageId)
{
    // "de" stands for a code outside the three languages and must be stored as English, 1033.
    const std::vector<std::pair<QString, int>> cases = {{"cs", 1029}, {"sk", 1051}, {"en", 1033}, {"de", 1033}};
    for (const auto& [code, id] : cases) {
        Settings().setLanguageCode(code);
        EXPECT_EQ(id, LoadIni(IniPath()).GetInt("Global", "LangID", -1)) << code.toStdString();
    }
}

TEST_F(SettingsTest, DefaultsWithoutFileAndWithoutProgramData)
{
    // This case has written no ini text, so the getters answer with their defaults, while
    // fileName() already names the path.
    Settings settings;
    EXPECT_EQ(2, settings.getKeyboardType());
    EXPECT_EQ(1, settings.getKeyboardSize());
    EXPECT_EQ(0, settings.getPinCacheValidity());
    EXPECT_FALSE(settings.getRememberPinCheckedByDefault());
    EXPECT_FALSE(settings.isLogEnabled());
    EXPECT_FALSE(settings.isUpdateEnabled());
    EXPECT_TRUE(settings.getLogFile().isEmpty());
    EXPECT_EQ(QString::fromStdString(IniPath()), settings.fileName());

    // A ProgramData expansion that does not fit the path buffer: no store.
    ::setenv("QEL_PROGRAMDATA", ("/" + std::string(300, 'x')).c_str(), 1);
    // A new object is needed, since the first was built before the variable changed to a path of
    // 301 characters.
    Settings none;
    EXPECT_TRUE(none.fileName().isEmpty());
    // With no store the setter must return quietly; the 2 read next shows that the 1 was dropped,
    // not kept in memory.
    none.setKeyboardType(1);
    EXPECT_EQ(2, none.getKeyboardType());
}

TEST_F(SettingsTest, SetLogEnabledWritesTheFourLogLevelKeys)
{
    // On comes before off, so the second pass has to overwrite the 4s and not merely leave keys
    // out.
    for (const bool enabled : {true, false}) {
        Settings().setLogEnabled(enabled);
        const auto ini = LoadIni(IniPath());
        // A missing key would read as -1, so the off state has to be a written 0.
        const int expected = enabled ? 4 : 0;
        EXPECT_EQ(expected, ini.GetInt("Pkcs11", "LogLevelPkcs11", -1));
        EXPECT_EQ(expected, ini.GetInt("Pkcs11", "LogLevelCore", -1));
        EXPECT_EQ(expected, ini.GetInt("Minidriver", "LogLevel", -1));
        EXPECT_EQ(expected, ini.GetInt("Minidriver", "LogLevelCore", -1));
        EXPECT_EQ(enabled, Settings().isLogEnabled());
    }
}

TEST_F(SettingsTest, EsignPinCacheValidityAlsoSwitchesThePkcs11Cache)
{
    // Zero goes first, before an earlier pass could have set the keys: a setter that skipped it
    // would show as -1. For 15 the file must hold PinCacheValidityEsign=15 and
    // EnableEsignPinCache=1.
    for (const int minutes : {0, 15}) {
        Settings().setPinCacheValidityEsign(minutes);
        const auto ini = LoadIni(IniPath());
        EXPECT_EQ(minutes, ini.GetInt("Minidriver", "PinCacheValidityEsign", -1));
        EXPECT_EQ(minutes > 0 ? 1 : 0, ini.GetInt("Pkcs11", "EnableEsignPinCache", -1));
        EXPECT_EQ(minutes, Settings().getPinCacheValidityEsign());
    }
}

TEST_F(SettingsTest, UpdateEnabledIsWrittenOnlyWhenEditable)
{
    // There is no Editable key here, so the setter must leave the whole text alone, the leading
    // comment included.
    const std::string original = "; shared with the drivers\n[Update]\nEnabled=0\n";
    WriteIni(original);
    Settings().setUpdateEnabled(true);
    EXPECT_EQ(original, ReadIni()); // byte for byte

    // Only Editable=1 is new against the first text, so that key alone decides whether the write
    // happens.
    WriteIni("[Update]\nEnabled=0\nEditable=1\n");
    Settings().setUpdateEnabled(true);
    EXPECT_TRUE(Settings().isUpdateEnabled());
}

TEST_F(SettingsTest, WriteKeepsTheDriversKeysAsTheirReaderSeesThem)
{
    // The value itself contains an equals sign, so cutting a line at its last one would damage it.
    const std::string base64 = "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAu+/x=";
    // Each entry holds something a rewrite could spoil: padding inside quotes, a semicolon,
    // backslashes, a quote within quotes, a second key differing only in case. The bytes FF FE are
    // not valid UTF-8 and would be lost if the file were decoded and encoded again. The space
    // after them also ends the hex escape.
    WriteIni("[Core]\n"
             "Hex=3F00A1B2\n"
             "Key=" + base64 + "\n"
             "List=one, two,three\n"
             "Quoted=\"  padded  \"\n"
             "Semi=a;b\n"
             "Path=C:\\Program Files\\Qel\n"
             "Name=Čeština žluťoučká\n"
             "Inner=\"a\"b\"\n"
             "hex=shadowed by the first\n"
             "[CACertificates]\n"
             "URL=https://example.test/ca?x=1&y=2\n"
             "Last-Modified=Wed, 21 Oct 2015 07:28:00 GMT\n"
             "Raw=\xff\xfe bytes\n"
             "[global]\n"
             "langid=1051\n");
    const auto before = LoadIni(IniPath());
    {
        // The block ends the object's life before the file is loaded again, so nothing can still
        // be pending in it.
        Settings settings;
        EXPECT_EQ("sk", settings.getLanguageCode()); // case-insensitive like the drivers
        settings.setKeyboardType(1);
        settings.setLogFile(QStringLiteral("/var/log/Žluť, \"x\".log"));
    }
    const auto after = LoadIni(IniPath());
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"Core", "Hex"},    {"Core", "Key"},   {"Core", "List"},          {"Core", "Quoted"},
        {"Core", "Semi"},   {"Core", "Path"},  {"Core", "Name"},          {"Core", "Inner"},
        {"CACertificates", "URL"}, {"CACertificates", "Last-Modified"}, {"CACertificates", "Raw"},
        {"Global", "LangID"},
    };
    // A key lost in the write would give "<absent>" on the right only, which sets it apart from a
    // key with an empty value.
    for (const auto& [section, key] : keys)
        EXPECT_EQ(before.GetLongString(section, key, "<absent>"), after.GetLongString(section, key, "<absent>"))
            << section << "/" << key << " in\n" << ReadIni();
    // The loop proves only that both readings agree; this pins one of them to the text that was
    // put in.
    EXPECT_EQ(base64, after.GetLongString("Core", "Key", ""));
    EXPECT_EQ(1, after.GetInt("Minidriver", "KeyboardType", -1));
    EXPECT_EQ("/var/log/Žluť, \"x\".log", after.GetLongString("Global", "LogFile", ""));
    EXPECT_EQ(QStringLiteral("/var/log/Žluť, \"x\".log"), Settings().getLogFile());
}

TEST_F(SettingsTest, ValuesThatTheIniSyntaxWouldChangeAreQuoted)
{
    // The plain value is the control; the others have spaces or quotes at their ends, which a
    // reader may strip from a bare value.
    const std::vector<QString> values = {" leading", "trailing ", "\"both\"", "'single'", "", "plain"};
    for (const QString& value : values) {
        Settings().setValue(QStringLiteral("Core/Probe"), value);
        EXPECT_EQ(value.toStdString(), LoadIni(IniPath()).GetLongString("Core", "Probe", "<absent>"))
            << ReadIni();
        EXPECT_EQ(value, Settings().value(QStringLiteral("Core/Probe")).toString());
    }
}

} // namespace

namespace {

TEST_F(SettingsTest, AWriteReplacesOnlyTheLinesOfTheChangedKeys)
{
    struct Case {
        std::string before;
        std::string after;
    };
    // The first case keeps indentation, key spelling and CRLF, but "= 2 ; x" becomes "=1",
    // trailing comment included. With a section present twice, the key goes into the first one,
    // after its last entry and before the blank line. A missing section is appended at the end. A
    // missing final line end is supplied only when something is added after that line: in the case
    // ending in "B=2", the insertion is higher up and the end stays bare.
    const std::vector<Case> cases = {
        {"; drivers\r\n[minidriver]\r\n  keyboardtype = 2 ; x\r\n[Pkcs11]\r\nLogLevelCore=1\r\n",
         "; drivers\r\n[minidriver]\r\n  keyboardtype =1\r\n[Pkcs11]\r\nLogLevelCore=1\r\n"},
        {"[Minidriver]\nA=1\n\n[Other]\nB=2\n[Minidriver]\nC=3\n",
         "[Minidriver]\nA=1\nKeyboardType=1\n\n[Other]\nB=2\n[Minidriver]\nC=3\n"},
        {"[Other]\nB=2", "[Other]\nB=2\n[Minidriver]\nKeyboardType=1\n"},
        // The section's last entry is the file's last line, without a line end.
        {"[Minidriver]\nA=1", "[Minidriver]\nA=1\nKeyboardType=1\n"},
        {"[Minidriver]\r\nA=1", "[Minidriver]\r\nA=1\r\nKeyboardType=1\r\n"},
        {"[Minidriver]\nA=1\n[Other]\nB=2", "[Minidriver]\nA=1\nKeyboardType=1\n[Other]\nB=2"},
        {"", "[Minidriver]\nKeyboardType=1\n"},
    };
    for (const Case& c : cases) {
        WriteIni(c.before);
        Settings().setKeyboardType(1);
        EXPECT_EQ(c.after, ReadIni()) << c.before;
    }
}

} // namespace

namespace {

// The CA-list refresh notes the list's date after the list's address; the
// address stays what it was and the list is found again.
TEST_F(SettingsTest, AKeyAddedAfterALastLineWithoutLineEndIsALineOfItsOwn)
{
    // No line end follows the address, so a plain append would give "list.oxbLast-Modified=..."
    // and spoil both values.
    WriteIni("[CACertificates]\nURL=http://ca.example/list.oxb");
    Settings().setValue(QStringLiteral("CACertificates/Last-Modified"),
                        QStringLiteral("Mon, 01 Jan 2024 00:00:00 GMT"));
    Settings settings;
    EXPECT_EQ(settings.value(QStringLiteral("CACertificates/URL")).toString().toStdString(),
              "http://ca.example/list.oxb");
    EXPECT_EQ(settings.value(QStringLiteral("CACertificates/Last-Modified")).toString().toStdString(),
              "Mon, 01 Jan 2024 00:00:00 GMT");
}

// Two writers at once: each merges into what the other wrote.
TEST_F(SettingsTest, TwoWritersAtOnceLoseNoKey)
{
    constexpr int kWrites = 100;
    std::atomic<int> ready{0};
    // Each thread counts itself in and then spins until the other has done so, so that their
    // writes overlap from the start.
    auto writer = [&ready](const QString& prefix) {
        ++ready;
        while (ready < 2) {
        }
        // Each pass builds its own Settings, so the threads share only the file. A writer that put
        // back what it had read earlier would wipe out keys the other added since.
        for (int i = 0; i < kWrites; ++i)
            Settings().setValue(QStringLiteral("Race/") + prefix + QString::number(i), i);
    };
    std::thread first(writer, QStringLiteral("first"));
    std::thread second(writer, QStringLiteral("second"));
    first.join();
    second.join();
    const Tarnel::Core::IniFile ini = LoadIni(IniPath());
    int lost = 0;
    // The 200 keys run from first0 to second99. A key counts as lost when it is missing or holds
    // another number; -1 can match no i.
    for (const char* prefix : {"first", "second"})
        for (int i = 0; i < kWrites; ++i)
            lost += ini.GetInt("Race", prefix + std::to_string(i), -1) == i ? 0 : 1;
    EXPECT_EQ(lost, 0);
}

// A FIFO named Tarnel.ini would block the start: it is not read, the
// defaults hold, and it stays as it is.
TEST_F(SettingsTest, AFifoNamedTarnelIniIsNotRead)
{
    TestSupport::FifoTrap fifo(IniPath());
    ASSERT_TRUE(fifo.Made());
    // The lambda holds its own share of the number, which therefore outlives this function if the
    // call is still blocked. The -1 is no default, so a 2 shows that the getter ran.
    auto keyboardType = std::make_shared<int>(-1);
    EXPECT_TRUE(fifo.Finishes([keyboardType] { *keyboardType = Settings().getKeyboardType(); }));
    EXPECT_EQ(*keyboardType, 2);
    struct stat info;
    // lstat looks at the name without opening it; opening a FIFO for reading would wait for a
    // writer.
    ASSERT_EQ(::lstat(IniPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The ini file is written as an open for writing would: a file with a
// second name (the drivers' folder links it) is rewritten in place, and
// both names show the change; a private file stays private.
TEST_F(SettingsTest, AWriteKeepsTheFilesOtherNamesAndMode)
{
    WriteIni("[Global]\nLangID=1033\n");
    // A hard link must lie on the same file system, hence a name in the same folder.
    const std::string other = IniPath() + ".other-name";
    ASSERT_EQ(::link(IniPath().c_str(), other.c_str()), 0);
    ASSERT_EQ(::chmod(IniPath().c_str(), 0600), 0);
    Settings().setLanguageCode(QStringLiteral("cs"));
    EXPECT_EQ(1029, LoadIni(IniPath()).GetInt("Global", "LangID", -1));
    // Had the write made a new file and renamed it over the first name, this name would still show
    // 1033.
    EXPECT_EQ(1029, LoadIni(other).GetInt("Global", "LangID", -1));
    struct stat info {};
    ASSERT_EQ(::stat(IniPath().c_str(), &info), 0);
    // The count would drop to 1 if the first name had been moved to a new file.
    EXPECT_EQ(info.st_nlink, 2u);
    // The mask removes the file type bits, leaving the permissions and the set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ::unlink(other.c_str());
}

} // namespace
