/*
 * Checks how log lines are filtered by level, built, and handed to whichever logger is installed.
 * The logger and the process level are global, so the fixture installs a recording logger before
 * each of its tests and clears both afterwards. A stream collects its values and passes them on as
 * one line when it is destroyed, while a function scope logs on entry and on exit. The last test
 * does the same with a real file.
 */
#include "common/QelLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Line {
    uint8_t level;
    std::string text;
};

class RecordingLogger : public QelLog::LoggerImpl {
public:
    explicit RecordingLogger(std::vector<Line>* lines) : lines_(lines) {}
    void Log(uint8_t level, const std::string& text) override { lines_->push_back({level, text}); }
    std::unique_ptr<FuncScope> CreateFuncScope(const char* file, int line, const char* function,
                                               uint8_t level) override
    {
        // shared_from_this works only once a shared_ptr owns the logger, so scopes can be made
        // only after SetLogger has taken it over.
        return std::make_unique<QelLog::TextFuncScope>(shared_from_this(), file, line, function, level);
    }

private:
    // Not owned: the vector has to outlive the logger, so a test with a local vector removes the
    // logger before it returns.
    std::vector<Line>* lines_;
};

class QelLogTest : public ::testing::Test {
protected:
    void SetUp() override { QelLog::SetLogger(new RecordingLogger(&lines)); }
    void TearDown() override
    {
        QelLog::SetLogger(nullptr);
        QelLog::SetLogLevel(0);
    }
    std::vector<Line> lines;
};

} // namespace

TEST_F(QelLogTest, StreamEnabling)
{
    // A stream is on when its level is at least 1 and not above the process level, yet a level 6
    // stream stays off at process level 7. Stream levels outside the range, such as 0 and 9, give
    // a disabled stream that reports level 2.
    const struct {
        unsigned processLevel;
        unsigned streamLevel;
        bool enabled;
        uint8_t level;
    } cases[] = {
        {4, 5, false, 5}, {6, 5, true, 5}, {5, 5, true, 5}, {7, 6, false, 6}, {0, 1, false, 1},
        {1, 1, true, 1},  {7, 9, false, 2}, {7, 0, false, 2}, {3, 2, true, 2}, {3, 4, false, 4},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QelLog::SetLogLevel(c.processLevel));
        QelLog::LogStream s = QelLog::MakeLogStream(c.streamLevel);
        EXPECT_EQ(s.IsEnabled(), c.enabled) << c.processLevel << "/" << c.streamLevel;
        EXPECT_EQ(s.Level(), c.level) << c.processLevel << "/" << c.streamLevel;
    }
}

TEST_F(QelLogTest, NoLoggerMeansDisabled)
{
    QelLog::SetLogger(nullptr);
    QelLog::SetLogLevel(7);
    EXPECT_FALSE(QelLog::LogError().IsEnabled());
    // With no logger there is nothing to report to, so the scope is null even though the level
    // would allow it.
    EXPECT_EQ(QelLog::MakeFuncScope(__FILE__, __LINE__, "f", 4), nullptr);
}

TEST_F(QelLogTest, StreamWritesOneLineWithConvertedValues)
{
    QelLog::SetLogLevel(5);
    // The stream is a temporary that dies at the semicolon, which is when its line is written. A
    // uint8_t prints as a number, not a character. A lone surrogate has no UTF-8 form, so only
    // that value is replaced and the rest of the line survives.
    QelLog::LogInfo() << "n=" << 42 << " big=" << 1234567890123LL << " u8=" << static_cast<uint8_t>(7) << ' '
                      << std::wstring(L"\u017elu\u0165ou\u010dk\u00fd") << " bad=" << std::wstring(1, wchar_t(0xD800));
    QelLog::LogDebug() << "debug";
    QelLog::LogTrace() << "never";
    // Warnings lie above level 2, so the next line is dropped. Together with the trace line, that
    // leaves two of the four.
    QelLog::SetLogLevel(2);
    QelLog::LogWarning() << "dropped";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 4);
    EXPECT_EQ(lines[0].text, "n=42 big=1234567890123 u8=7 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD bad=<conversion error>");
    EXPECT_EQ(lines[1].level, 5);
    EXPECT_EQ(lines[1].text, "debug");
}

TEST_F(QelLogTest, SetLogLevelValidation)
{
    // Complaints about a bad level are logged at level 2 themselves, so the process level must be
    // at least that for them to be recorded.
    QelLog::SetLogLevel(2);
    EXPECT_TRUE(QelLog::SetLogLevel(7));
    EXPECT_EQ(QelLog::GetLogLevel(), 7);
    EXPECT_FALSE(QelLog::SetLogLevel(8));
    EXPECT_EQ(QelLog::GetLogLevel(), 7);
    // The message must show 300. Cut to eight bits first, the value would be 44. A refused level
    // leaves the old one in force.
    EXPECT_FALSE(QelLog::SetLogLevel(300));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "Invalid LogLevel specified: 8. blanketLevelsValid: true");
    EXPECT_EQ(lines[1].text, "Invalid LogLevel specified: 300. blanketLevelsValid: true");

    // With false, the two end values 0 and 7 are refused and 6 is still accepted. With true, 0
    // passes as well.
    EXPECT_FALSE(QelLog::IsValidLevel(0, false));
    EXPECT_EQ(lines.back().text, "Invalid LogLevel specified: 0. blanketLevelsValid: false");
    EXPECT_TRUE(QelLog::IsValidLevel(6, false));
    EXPECT_FALSE(QelLog::IsValidLevel(7, false));
    EXPECT_TRUE(QelLog::IsValidLevel(0, true));
}

TEST_F(QelLogTest, StreamKeepsReplacedLogger)
{
    QelLog::SetLogLevel(4);
    std::vector<Line> second;
    {
        // The stream holds on to the logger it was made with. Its line is written at the end of
        // the block, after the swap, and still goes to the first logger, while the stream made
        // after the swap uses the second.
        QelLog::LogStream s = QelLog::LogError();
        s << "old";
        QelLog::SetLogger(new RecordingLogger(&second));
        QelLog::LogError() << "new";
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "old");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].text, "new");
    // The second vector ends with this function, before TearDown runs, so its logger has to go
    // first.
    QelLog::SetLogger(nullptr);
}

TEST_F(QelLogTest, LoggerSwapWhileOtherThreadsLog)
{
    QelLog::SetLogLevel(4);
    std::atomic<bool> stop{false};
    // Every logger in this test adds to this one counter, so the total survives the swaps.
    std::atomic<int> written{0};
    class CountingLogger : public QelLog::LoggerImpl {
    public:
        explicit CountingLogger(std::atomic<int>* count) : count_(count) {}
        void Log(uint8_t, const std::string&) override { ++*count_; }
        std::unique_ptr<FuncScope> CreateFuncScope(const char*, int, const char*, uint8_t) override { return nullptr; }

    private:
        std::atomic<int>* count_;
    };
    // The fixture's logger appends to a plain vector without a lock, so it must be replaced before
    // the threads start.
    QelLog::SetLogger(new CountingLogger(&written)); // thread-safe from the start
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            // Each thread writes at least 100 lines and goes on until the swaps are done, so
            // logging and swapping overlap.
            for (int n = 0; n < 100 || !stop; ++n)
                QelLog::LogInfo() << "line " << n;
        });
    for (int i = 0; i < 200; ++i)
        QelLog::SetLogger(new CountingLogger(&written));
    stop = true;
    // The threads use locals of this test, so they must end before it returns.
    for (auto& w : writers)
        w.join();
    QelLog::SetLogger(nullptr);
    EXPECT_GT(written.load(), 0);
}

namespace {
void Throwing()
{
    // The scope needs a name to live until the throw. It is destroyed while the stack unwinds, and
    // its exit line then ends in "via exception".
    auto scope = QelLog::MakeFuncScope("Unit.cpp", 10, "Throwing", 4);
    throw std::runtime_error("x");
}
} // namespace

TEST_F(QelLogTest, FuncScopeEnterExitAndException)
{
    QelLog::SetLogLevel(4);
    { auto scope = QelLog::MakeFuncScope("Unit.cpp", 7, "Normal", 4); }
    EXPECT_THROW(Throwing(), std::runtime_error);
    // Level 5 is above the process level and 0 is no valid scope level, so both give null. The
    // exact list below shows that neither adds a line, not even a complaint.
    EXPECT_EQ(QelLog::MakeFuncScope("Unit.cpp", 1, "TooHigh", 5), nullptr);
    EXPECT_EQ(QelLog::MakeFuncScope("Unit.cpp", 1, "Invalid", 0), nullptr);
    std::vector<std::string> texts;
    for (auto& l : lines)
        texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Enter function Normal at Unit.cpp:7",
                         "Exit function Normal entered at Unit.cpp:7",
                         "Enter function Throwing at Unit.cpp:10",
                         "Exit function Throwing entered at Unit.cpp:10, via exception",
                     }));
}

// Does not use the fixture, so it has to restore the global logger and level itself.
TEST(LoggerImplExclusiveFile, WritesPrefixedLines)
{
    char dir[] = "/tmp/qellogXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/log.txt";
    {
        // SetLogger takes ownership, so there is no delete. The open check comes first, while the
        // test still holds the only pointer.
        auto* logger = new QelLog::LoggerImplExclusiveFile(path.c_str());
        ASSERT_TRUE(logger->IsOpen());
        QelLog::SetLogger(logger);
        QelLog::SetLogLevel(5);
        QelLog::LogWarning() << "careful";
        { auto scope = QelLog::MakeFuncScope("F.cpp", 3, "Run", 5); }
        // The logger is removed before the file is read back.
        QelLog::SetLogger(nullptr);
        QelLog::SetLogLevel(0);
    }
    std::ifstream in(path);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);)
        got.push_back(line);
    ASSERT_EQ(got.size(), 3u);
    // Matches the date, the time with milliseconds, and two numbers in brackets. The level name
    // comes after it.
    const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[\d+:\d+\] )";
    EXPECT_TRUE(std::regex_match(got[0], std::regex(stamp + "Warning: careful"))) << got[0];
    EXPECT_TRUE(std::regex_match(got[1], std::regex(stamp + "Debug: Enter function Run at F\\.cpp:3"))) << got[1];
    EXPECT_TRUE(std::regex_match(got[2], std::regex(stamp + "Debug: Exit function Run entered at F\\.cpp:3")))
        << got[2];
    // rmdir removes only an empty folder, so the file goes first.
    std::remove(path.c_str());
    rmdir(dir);

    // A file that cannot be opened shows in IsOpen and not as an exception.
    EXPECT_FALSE(QelLog::LoggerImplExclusiveFile("/nonexistent-dir/x/log.txt").IsOpen());
}
