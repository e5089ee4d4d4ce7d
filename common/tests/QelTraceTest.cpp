/*
 * Checks the call trace kept by the qel_bt functions: enter opens a frame, print and the error
 * calls add lines to it, leave closes it, and dump writes what has been kept to a file. The
 * fixture starts a trace in a new temporary directory and registers the thread before each of its
 * tests, then stops the trace and deletes the directory. Dump reads the file back with the times
 * replaced by [T], so whole call trees can be compared as text. The mode given to leave decides
 * whether a frame stays in the trace.
 */
#include "common/QelHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

class QelTraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qeltraceXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(qel_bt_start(dir.c_str(), "unit"), 0);
        // Has to follow qel_bt_start: without a running trace, registering a thread returns -1.
        ASSERT_EQ(qel_bt_thread_register(0), 0);
    }
    void TearDown() override
    {
        // The trace is stopped before its directory is removed.
        qel_bt_stop();
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string Dump()
    {
        std::string path = dir + "/dump.txt";
        const char* result = qel_bt_dump(path.c_str());
        // When the caller gives the path, qel_bt_dump returns this fixed marker; with a null path
        // it returns the name it chose.
        EXPECT_STREQ(result, "*user_defined*");
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        // Times vary: normalise them.
        return std::regex_replace(text.str(), std::regex(R"(\[[0-9:.]+/[0-9:.]+\])"), "[T]");
    }
    std::string dir;
};

// Message sources to register as extensions: one returns text allocated by strdup, the other null,
// which the trace reports as "can't retrieve an error".
char* FixedText() { return strdup("source one says no"); }
char* NoText() { return nullptr; }

} // namespace

// Runs without the fixture, so no trace is active. The suite has another name because GoogleTest
// doesn't allow TEST and TEST_F in one suite.
TEST(QelTrace, WithoutContextNothingHappens)
{
    EXPECT_EQ(qel_bt_enter("f.c", 1, "f"), nullptr);
    // Null is accepted only because no trace runs; with one active the same call ends the process,
    // as the last test checks.
    qel_bt_leave(nullptr, 0);
    qel_bt_print("x %d", 1);
    qel_bt_error("y");
    qel_bt_ext_error(1);
    EXPECT_EQ(qel_bt_dump(nullptr), nullptr);
    EXPECT_EQ(qel_bt_thread_register(0), -1);
}

TEST_F(QelTraceTest, SuccessfulCallLeavesNoTrace)
{
    qel_bt_record* outer = qel_bt_enter("a.c", 10, "outer");
    ASSERT_NE(outer, nullptr);
    qel_bt_record* inner = qel_bt_enter("a.c", 20, "inner");
    qel_bt_print("working %d", 1);
    // Mode 0 drops the frame together with the line printed in it, so the dump holds only the
    // thread header and the closing line.
    qel_bt_leave(inner, 0);
    qel_bt_leave(outer, 0);
    EXPECT_EQ(Dump(), "*** thread 1 (TID=" + std::to_string(gettid()) + ")\n*** retcode is 0");
}

TEST_F(QelTraceTest, FailureKeepsTheTree)
{
    ASSERT_EQ(qel_bt_register_ext(1, FixedText), 0);
    ASSERT_EQ(qel_bt_register_ext(2, NoText), 0);
    qel_bt_record* outer = qel_bt_enter("a.c", 10, "outer");
    qel_bt_record* inner = qel_bt_enter("b.c", 20, "inner");
    // Applies to the next print: "L:77" appears on that line and not on the error lines after it.
    qel_bt_set_line(77);
    qel_bt_print("two\nlines");
    qel_bt_error("bad %s", "thing");
    qel_bt_ext_error(1);
    // Unlike qel_bt_ext_error, this adds the text without the ERROR banner. Number 3 was not
    // registered and gives its own message.
    qel_bt_extension_text(2);
    qel_bt_extension_text(3);
    qel_bt_leave(inner, 1);
    qel_bt_leave(outer, 1);
    const std::string expected = "*** thread 1 (TID=" + std::to_string(gettid()) +
                                 ")\n"
                                 "<outer @ a.c:10 [T]>\n"
                                 "  <inner @ b.c:20 [T]>\n"
                                 "    [T] L:77 two\n"
                                 "        lines\n"
                                 "    [T] ========================== ERROR ==========================\n"
                                 "    [T] bad thing\n"
                                 "    [T] ========================== ERROR ==========================\n"
                                 "    [T] source one says no\n"
                                 "    [T] can't retrieve an error\n"
                                 "    [T] unregistered extension\n"
                                 "  </inner [T]>\n"
                                 "</outer [T]>\n"
                                 "*** retcode is 0";
    // The continuation line is indented by the depth and the width of the
    // (real) times, so compare it loosely.
    std::string got = Dump();
    // The indent was made for the full width of the real time, and Dump shortens the time to [T]
    // afterwards, so the indent is set to a fixed 8 spaces before comparing.
    EXPECT_EQ(std::regex_replace(got, std::regex("\n +lines"), "\n        lines"), expected);
}

TEST_F(QelTraceTest, ModeMinusOneKeepsLeaveRecords)
{
    qel_bt_record* frame = qel_bt_enter("a.c", 1, "kept");
    qel_bt_leave(frame, -1);
    EXPECT_NE(Dump().find("<kept @ a.c:1 [T]>\n</kept [T]>\n"), std::string::npos);
}

TEST_F(QelTraceTest, DumpFileNamesAreUnique)
{
    qel_bt_record* frame = qel_bt_enter("a.c", 1, "f");
    // Both dumps can fall within the same millisecond. The optional two-digit suffix in the
    // pattern below allows for the name that then has to differ.
    std::string first = qel_bt_dump(nullptr);
    std::string second = qel_bt_dump(nullptr);
    EXPECT_NE(first, second);
    std::regex name(dir + R"(/unit_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}-\d{3}_1(-\d{2})?)");
    EXPECT_TRUE(std::regex_match(first, name)) << first;
    EXPECT_TRUE(std::regex_match(second, name)) << second;
    EXPECT_EQ(access(first.c_str(), R_OK), 0);
    qel_bt_leave(frame, 1);
}

TEST_F(QelTraceTest, UnbalancedLeaveEndsTheProcess)
{
    // This style starts the test program again for each death test, so the statement runs in a
    // child with its own SetUp and the parent's trace is left as it was.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            qel_bt_record* outer = qel_bt_enter("a.c", 1, "outer");
            qel_bt_enter("a.c", 2, "forgotten");
            qel_bt_leave(outer, 0);
        },
        "enter/leave mismatch \\(1 more enter\\(\\)\\)");
    // The address of a local variable was not returned by qel_bt_enter, so it must be refused even
    // though it isn't null.
    EXPECT_DEATH(
        {
            int local = 0;
            qel_bt_leave(reinterpret_cast<qel_bt_record*>(&local), 0);
        },
        "qel_bt_check_pointer\\(\\): unknown pointer");
    EXPECT_DEATH(qel_bt_leave(nullptr, 0), "qel_bt_check_pointer\\(\\): NULL pointer");
}
