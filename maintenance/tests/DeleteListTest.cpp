// The package's delete list: its two sections, its code page and its line
// rules, and the entries that would lead outside the program folder.
#include "maintenance/DeleteList.h"

#include <gtest/gtest.h>

using namespace QelMaintenance;

namespace {

TEST(DeleteList, SectionsCodePageAndLines)
{
    std::vector<std::wstring> files, folders;
    // "Čtečka" in code page 852: AC 74 65 9F 6B 61.
    ASSERT_EQ(ParseDeleteList("bin\\a.so\r\n\xAC\x74\x65\x9F\x6B\x61.txt\n\nold\\sub\n\nold\nlast", files, folders),
              DeleteListError::None);
    EXPECT_EQ(files, (std::vector<std::wstring>{L"bin/a.so", L"Čtečka.txt"}));
    // Empty lines of the folder section name nothing; a last line without
    // a line feed is not read.
    EXPECT_EQ(folders, (std::vector<std::wstring>{L"old/sub", L"old"}));

    ASSERT_EQ(ParseDeleteList("\nonly\\folder\n", files, folders), DeleteListError::None);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(folders, (std::vector<std::wstring>{L"only/folder"}));
}

TEST(DeleteList, EntriesOutsideTheProgramFolderAreRefused)
{
    const struct {
        const char* list;
        DeleteListError error;
    } cases[] = {
        {"..\\x\n", DeleteListError::FileLine},        {"a\\..\\..\\x\n", DeleteListError::FileLine},
        {"\\etc\\passwd\n", DeleteListError::FileLine}, {"/etc/passwd\n", DeleteListError::FileLine},
        {"C:\\x\n", DeleteListError::FileLine},        {"a\n\n..\n", DeleteListError::FolderLine},
        {"a\n\nx/..\n", DeleteListError::FolderLine},  {"a\n\nb\\c\n/\n", DeleteListError::FolderLine},
        {"a..b\n\n..c\n", DeleteListError::None},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> files, folders;
        EXPECT_EQ(ParseDeleteList(c.list, files, folders), c.error) << c.list;
    }
    std::vector<std::wstring> files, folders;
    EXPECT_EQ(ParseDeleteList(std::string("a\0b\n", 4), files, folders), DeleteListError::FileLine);
}

} // namespace
