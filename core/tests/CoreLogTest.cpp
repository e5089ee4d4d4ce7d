/*
 * Checks the layout of a log line, the level thresholds and the handling of an unwritable file,
 * plus the timestamp and BCD helpers. The fixture gives each test its own directory and a target
 * named Core, then reads the file back as whole lines or as message texts. WriteAt passes a fixed
 * time, process id and thread id, so its output can be compared byte for byte, while the CoreLog
 * calls use live values and obey the target's level. Tests of those calls set the level first,
 * because a new target starts at 0.
 */
#include "core/CoreLog.h"

#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Tarnel::Core;

namespace {

class CoreLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        path = dir / "core.log";
        target.SetName("Core");
        target.SetFile(path.c_str());
    }
    std::vector<std::string> Lines() const
    {
        // A file that was never created fails to open, the loop ends at once and the result is
        // empty.
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The text after the " | pid-tid | " column.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        // The columns before the process id have a fixed width: 23 for the time, 7 for the level,
        // 14 for the name and three separators of 3, which makes 53. The search starts there
        // because the width of pid-tid varies.
        for (const auto& line : Lines())
            texts.push_back(line.substr(line.find(" | ", 53) + 3));
        return texts;
    }

    TestSupport::TempDir dir;
    std::string path;
    CoreLogTarget target;
};

// The format attribute sits on a separate declaration because GCC does not accept it after the
// declarator of a definition. Argument 4 is the format and the values start at 5.
void WriteAt(CoreLogTarget& target, const qelwin::SystemTime& t, int level, const char* format, ...)
    QEL_PRINTF_FORMAT(4, 5);
void WriteAt(CoreLogTarget& target, const qelwin::SystemTime& t, int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    target.WriteLineAt(t, 12, 34, level, format, arguments);
    va_end(arguments);
}

} // namespace

TEST(CoreLogTarget, NewTargetAndNames)
{
    CoreLogTarget t;
    EXPECT_STREQ(t.Name(), "              ");
    EXPECT_EQ(t.Level(), 0);
    EXPECT_STREQ(t.File(), "");

    const struct {
        const char* name;
        const char* stored;
    } cases[] = {
        {"Minidriver-core", "Minidriver-cor"},
        {"Core", "Core          "},
        {"", "              "},
        {"ExactlyFourtee", "ExactlyFourtee"},
    };
    for (const auto& c : cases) {
        t.SetName(c.name);
        EXPECT_STREQ(t.Name(), c.stored) << c.name;
    }
    // A null name leaves the earlier one in place, unlike an empty name, which blanks the column.
    t.SetName("Core");
    t.SetName(nullptr);
    EXPECT_STREQ(t.Name(), "Core          ");

    std::string longPath(400, 'p');
    t.SetFile(longPath.c_str());
    EXPECT_EQ(std::string(t.File()), longPath.substr(0, 259));
}

TEST(CoreLogTarget, PrefixIsByteExact)
{
    CoreLogTarget t;
    t.SetName("Core");
    // The fields follow the Windows SYSTEMTIME order, with the day of the week third: 3 is
    // Wednesday and 4 is the day.
    qelwin::SystemTime time{2020, 3, 3, 4, 5, 6, 7, 89};
    EXPECT_EQ(t.FormatPrefix(time, 12, 34, 2), "2020-03-04 05:06:07.089 | Warning | Core           | 12-34 | ");
    const struct {
        int level;
        const char* name;
    } names[] = {{1, "Error  "}, {2, "Warning"}, {3, "Info   "}, {4, "Debug  "},
                 {0, "       "}, {5, "       "}, {-1, "       "}};
    for (const auto& n : names)
        EXPECT_STREQ(CoreLogTarget::LevelName(n.level), n.name) << n.level;
}

TEST_F(CoreLogTest, WholeLineAtFixedTime)
{
    // The target is still at level 0, yet this level 2 line is written: WriteLineAt does not apply
    // the threshold.
    WriteAt(target, {2020, 3, 3, 4, 5, 6, 7, 89}, 2, "Wsc::SelectFile(%s) => %d", "FsMetaData", 0x6A82);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "2020-03-04 05:06:07.089 | Warning | Core           | 12-34 | Wsc::SelectFile(FsMetaData) => 27266");
}

TEST_F(CoreLogTest, LiveLineMatchesFormat)
{
    target.SetLevel(3);
    CoreLogInfo(target, "Starcos30Card::ReadCardInfo() => %d", 0);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \| Info    \| Core           \| )" +
                    std::to_string(getpid()) + R"(-\d+ \| Starcos30Card::ReadCardInfo\(\) => 0)");
    EXPECT_TRUE(std::regex_match(lines[0], line)) << lines[0];
}

TEST_F(CoreLogTest, LevelThresholds)
{
    const struct {
        int targetLevel;
        std::vector<std::string> written;
    } cases[] = {
        {0, {"L0"}},
        {1, {"E", "L0", "L1"}},
        {2, {"E", "W", "L0", "L1", "L2"}},
        {3, {"E", "W", "I", "L0", "L1", "L2", "L3"}},
        {9, {"E", "W", "I", "L0", "L1", "L2", "L3", "L5"}},
    };
    for (const auto& c : cases) {
        // Lines are appended, so the file of the previous case has to go first.
        unlink(path.c_str());
        target.SetLevel(c.targetLevel);
        CoreLogError(target, "E");
        CoreLogWarning(target, "W");
        CoreLogInfo(target, "I");
        // Level 0 passes even a target at 0, while level 4 is missing even at target level 9,
        // where 5 is written.
        for (int level : {0, 1, 2, 3, 4, 5})
            CoreLogAtLevel(target, level, "L%d", level);
        EXPECT_EQ(Texts(), c.written) << "target level " << c.targetLevel;
    }
}

TEST_F(CoreLogTest, UnwritableFileDropsLineAndKeepsErrno)
{
    target.SetFile((dir / "missing/core.log").c_str());
    target.SetLevel(3);
    errno = 1234;
    CoreLogError(target, "lost");
    EXPECT_EQ(errno, 1234);
    target.SetFile(path.c_str());
    errno = 4321;
    CoreLogError(target, "kept");
    EXPECT_EQ(errno, 4321);
    EXPECT_EQ(Texts(), std::vector<std::string>{"kept"});
}

TEST(CoreLog, ProcessTargetStartsSilent)
{
    EXPECT_EQ(&GetCoreLogTarget(), &GetCoreLogTarget());
    EXPECT_EQ(GetCoreLogTarget().Level(), 0);
}

TEST(CoreLog, Timestamps)
{
    EXPECT_EQ(FormatTimestamp(qelwin::SystemTime{2021, 12, 5, 31, 23, 59, 58, 999}), "31122021235958");
    EXPECT_EQ(FormatTimestamp(true).size(), 14u);
    EXPECT_EQ(FormatTimestamp(false).find_first_not_of("0123456789"), std::string::npos);

    // Each half byte is added to the character '0' without a range check, so 0xA becomes ':' and
    // 0xF becomes '?'.
    const struct {
        std::vector<uint8_t> bytes;
        const char* digits;
    } cases[] = {
        {{0x31, 0x12, 0x20, 0x21}, "31122021"},
        {{}, ""},
        {{0x0A, 0xFF}, "0:??"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BcdToDigits(c.bytes.data(), c.bytes.size()), c.digits);
    EXPECT_EQ(BcdToDigits(nullptr, 3), "");
}
