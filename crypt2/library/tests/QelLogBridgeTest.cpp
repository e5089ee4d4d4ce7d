// The QelLog bridge: levels, text conversion and function scopes.
#include <crypt2/CryptLogging.h>
#include <crypt2/QelLoggerImplCrypt.h>

#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace QelCrypt2Lib;
using QelTesting::LogCapture;

namespace {

class QelLogBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const LogCallbacks table = LogCapture::Table();
        InitializeLogging(&table);
        bridge = std::make_shared<QelLoggerImplCrypt>(L"QelCrypt2QelLog");
    }
    void TearDown() override { InitializeLogging(nullptr); }

    std::vector<QelTesting::LogLine> Lines() const
    {
        std::vector<QelTesting::LogLine> lines;
        for (const auto& line : LogCapture::Lines())
            if (line.logger == L"QelCrypt2.QelCrypt2QelLog")
                lines.push_back(line);
        return lines;
    }

    LogCapture capture{CryptLogDomain()};
    std::shared_ptr<QelLoggerImplCrypt> bridge;
};

TEST_F(QelLogBridgeTest, LevelsAndTextsReachTheHost)
{
    struct Case {
        uint8_t level;
        std::string text;
        const wchar_t* hostLevel; // null: nothing written
        std::wstring hostText;
    } cases[] = {
        {1, "fatal", L"FATAL", L"fatal"},
        {2, "error", L"ERROR", L"error"},
        {3, "warn", L"WARN", L"warn"},
        {4, "info", L"INFO", L"info"},
        {5, "debug", L"DEBUG", L"debug"},
        {6, "trace", nullptr, L""},
        {0, "none", nullptr, L""},
        {9, "beyond", nullptr, L""},
        {4, "lone \x80 continuation", L"INFO", L"<conversion error>"},
        {4, "beyond \xF4\x90\x80\x80 U+10FFFF", L"INFO", L"<conversion error>"},
        {4, "clef \xF0\x9D\x84\x9E", L"INFO", L"clef \U0001D11E"},
        {4, "\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD", L"INFO", L"\u017Elu\u0165ou\u010Dk\u00FD"},
    };
    for (const Case& c : cases) {
        LogCapture::Lines().clear();
        bridge->Write(c.level, c.text);
        const auto lines = Lines();
        if (c.hostLevel == nullptr) {
            EXPECT_TRUE(lines.empty()) << "level " << int(c.level);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].level, c.hostLevel);
        EXPECT_EQ(lines[0].text, c.hostText);
    }
}

TEST_F(QelLogBridgeTest, ScopesWriteEnterAndExitLinesAndNoteAnException)
{
    bridge->CreateFuncScope("file.cpp", 12, "Work", 5).reset();
    try {
        auto scope = bridge->CreateFuncScope("file.cpp", 20, "Fails", 5);
        throw std::runtime_error("fails");
    } catch (const std::runtime_error&) {
    }
    // A scope made and left while one exception unwinds is left normally.
    struct Unwinding {
        std::shared_ptr<QelLoggerImplCrypt> bridge;
        ~Unwinding() { bridge->CreateFuncScope("file.cpp", 30, "Cleanup", 4).reset(); }
    };
    try {
        Unwinding unwinding{bridge};
        throw std::runtime_error("unwinds");
    } catch (const std::runtime_error&) {
    }

    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].text, L"Enter function Work at file.cpp:12");
    EXPECT_EQ(lines[1].text, L"Exit function Work, entered at file.cpp:12");
    EXPECT_EQ(lines[2].text, L"Enter function Fails at file.cpp:20");
    EXPECT_EQ(lines[3].text, L"Exit function Fails, entered at file.cpp:20, via exception");
    EXPECT_EQ(lines[4].text, L"Enter function Cleanup at file.cpp:30");
    EXPECT_EQ(lines[4].level, L"INFO");
    EXPECT_EQ(lines[5].text, L"Exit function Cleanup, entered at file.cpp:30");
}

TEST_F(QelLogBridgeTest, ScopeNeedsABridgeOwnedByASharedPointer)
{
    QelLoggerImplCrypt unowned(L"QelCrypt2QelLog");
    EXPECT_THROW(unowned.CreateFuncScope("file.cpp", 1, "Orphan", 5), std::bad_weak_ptr);
}

} // namespace
