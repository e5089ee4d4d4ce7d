#include "common/LoggedText.h"

#include <gtest/gtest.h>

namespace {

TEST(LoggedText, ControlCharactersAreWrittenOut)
{
    const struct {
        std::string bytes;
        size_t max;
        std::wstring logged;
    } rows[] = {
        {"plain text", 100, L"plain text"},
        {"a\r\nb\tc\\d", 100, L"a\\r\\nb\\tc\\\\d"},
        {std::string("\x00\x1b\x7f", 3), 100, L"\\x00\\x1B\\x7F"},
        {"\xc2\x85|\xe2\x80\xa8|\xe2\x80\xa9", 100, L"\\x85|\\u2028|\\u2029"},
        {"\xc3\xa1\xff", 100, L"\u00e1\ufffd"},
        {"0123456789", 4, L"0123"},
        // A cut through a character leaves no half of it.
        {"ab\xc3\xa1", 3, L"ab\ufffd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(qelstd::LoggedText(row.bytes, row.max), row.logged);
    }
}

} // namespace
