#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "TestFiles.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpdateFileListGenerator.h"

namespace {

using Loc = FileLocation;
using St = EntryState;

class UpdateFileListGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Sha1Hash::init(), QELUPGR_OK);
        std::filesystem::create_directories(dir.file("program"));
        std::filesystem::create_directories(dir.file("system"));
        setenv("QEL_SYSTEMFOLDER", dir.file("system").c_str(), 1);
        config.setProgramPath(Wide(dir.file("program")));
    }
    void TearDown() override
    {
        unsetenv("QEL_SYSTEMFOLDER");
        Sha1Hash::close();
    }

    Sha1Hash HashOf(const std::string& content)
    {
        std::string path = dir.file("hash-input");
        WriteFile(path, content);
        Sha1Hash hash;
        EXPECT_EQ(hash.calcFromFile(Wide(path)), QELUPGR_OK);
        return hash;
    }
    void Install(const std::string& relative, const std::string& content)
    {
        WriteFile(dir.file("program/" + relative, true), content);
    }
    FileListEntry Remote(Loc location, const std::wstring& path, const std::string& content, St state = St::Remote)
    {
        FileListEntry entry;
        entry.location = location;
        entry.path = path;
        entry.hash = HashOf(content);
        entry.state = state;
        entry.size = static_cast<uint32_t>(content.size());
        return entry;
    }

    TempDir dir;
    Config config;
};

std::string Describe(const UpdateFileList& list)
{
    std::ostringstream out;
    for (const FileListEntry& f : list.files)
        out << "file " << static_cast<int>(f.location) << " " << std::string(f.path.begin(), f.path.end()) << " "
            << static_cast<int>(f.state) << " " << f.hash.print() << " " << f.size << "\n";
    for (const DirListEntry& d : list.dirs)
        out << "dir " << static_cast<int>(d.location) << " " << std::string(d.path.begin(), d.path.end()) << " "
            << static_cast<int>(d.state) << "\n";
    return out.str();
}

TEST_F(UpdateFileListGeneratorTest, StatesOfATestTree)
{
    Install("Foo.dll", "foo");
    Install("changed.dll", "old");
    Install("same.dll", "same");
    Install("local.dll", "local");
    Install(".hidden", "h");
    Install("keep.ini", "mine");
    Install("data/x.bin", "x");
    Install("data/cache/y.bin", "y");
    Install("database/z.bin", "z");
    Install("sub/inner.dll", "inner");
    WriteFile(dir.file("system/sys1.dll"), "s1");
    WriteFile(dir.file("system/sys2.dll"), "mine");
    WriteFile(dir.file("system/sysc.dll"), "c");
    std::filesystem::create_directories(dir.file("system/sysdir"));

    UpdateFileList remote;
    remote.files = {
        Remote(Loc::ProgramFolder, L"foo.dll", "foo"),
        Remote(Loc::ProgramFolder, L"changed.dll", "new"),
        Remote(Loc::ProgramFolder, L"same.dll", "same"),
        Remote(Loc::ProgramFolder, L"new.dll", "n"),
        Remote(Loc::ProgramFolder, L"sub\\inner.dll", "inner"),
        Remote(Loc::ProgramFolder, L"keep.ini", "theirs", St::DontTouch),
        Remote(Loc::ProgramFolder, L"absent.ini", "theirs", St::DontTouch),
        Remote(Loc::ProgramFolder, L"data\\x.bin", "x2"),
        Remote(Loc::SystemFolder, L"sys3.dll", "s3"),
        Remote(Loc::SystemFolder, L"sys2.dll", "s2"),
        Remote(Loc::SystemFolderCom, L"sysc.dll", "c"),
        Remote(Loc::SystemFolder, L"sys1.dll", "s1"),
    };
    remote.dirs = {
        {Loc::ProgramFolder, L"data\\", St::DontTouch},
        {Loc::ProgramFolder, L"sub\\", St::Remote},
        {Loc::ProgramFolder, L"newdir\\", St::Remote},
        {Loc::SystemFolder, L"sysdir\\", St::Remote},
        {Loc::SystemFolder, L"nodir\\", St::Remote},
    };
    UpdateFileListGenerator generator(config);
    ASSERT_EQ(generator.setRemoteFileList(remote), QELUPGR_OK);
    UpdateFileList out;
    ASSERT_EQ(generator.GenerateUpdateFileList(out), QELUPGR_OK);

    UpdateFileList expected;
    auto local = [](const std::wstring& path) {
        FileListEntry entry;
        entry.location = Loc::ProgramFolder;
        entry.path = path;
        entry.state = St::Local;
        return entry;
    };
    FileListEntry changed = Remote(Loc::ProgramFolder, L"changed.dll", "new", St::Changed);
    expected.files = {
        local(L".hidden"),
        local(L"Foo.dll"),
        Remote(Loc::ProgramFolder, L"absent.ini", "theirs", St::DontTouch),
        changed,
        local(L"database\\z.bin"),
        Remote(Loc::ProgramFolder, L"foo.dll", "foo"),
        local(L"local.dll"),
        Remote(Loc::ProgramFolder, L"new.dll", "n"),
        Remote(Loc::ProgramFolder, L"same.dll", "same", St::Unchanged),
        Remote(Loc::ProgramFolder, L"sub\\inner.dll", "inner", St::Unchanged),
        Remote(Loc::SystemFolder, L"sys1.dll", "s1", St::Unchanged),
        Remote(Loc::SystemFolder, L"sys2.dll", "s2", St::Changed),
        Remote(Loc::SystemFolder, L"sys3.dll", "s3"),
        Remote(Loc::SystemFolderCom, L"sysc.dll", "c", St::Unchanged),
    };
    expected.dirs = {
        {Loc::ProgramFolder, L"database\\", St::Local},
        {Loc::ProgramFolder, L"newdir\\", St::Remote},
        {Loc::ProgramFolder, L"sub\\", St::Unchanged},
        {Loc::SystemFolder, L"nodir\\", St::Remote},
        {Loc::SystemFolder, L"sysdir\\", St::Unchanged},
    };
    EXPECT_EQ(Describe(out), Describe(expected));
}

TEST_F(UpdateFileListGeneratorTest, FailuresLeaveTheOutput)
{
    UpdateFileList previous;
    previous.dirs = {{Loc::ProgramFolder, L"kept\\", St::Local}};
    const std::string before = Describe(previous);

    UpdateFileList remote;
    {
        UpdateFileListGenerator unset(config);
        UpdateFileList out = previous;
        EXPECT_EQ(unset.GenerateUpdateFileList(out), QELUPGR_ERR_ARGUMENT);
        EXPECT_EQ(Describe(out), before);
    }
    // A program folder whose path with a sub-folder reaches 258 characters.
    std::string deep = "sub/";
    size_t base = dir.file("program/").size();
    deep += std::string(258 - base - deep.size() - 1, 'd') + "/";
    std::filesystem::create_directories(dir.file("program/" + deep));
    ASSERT_EQ(Wide(dir.file("program/" + deep)).size(), 258u);
    {
        UpdateFileListGenerator generator(config);
        generator.setRemoteFileList(remote);
        UpdateFileList out = previous;
        EXPECT_EQ(generator.GenerateUpdateFileList(out), QELUPGR_ERR_PATH_TOO_LONG);
        EXPECT_EQ(Describe(out), before);
    }
    std::filesystem::remove_all(dir.file("program/sub"));
    std::filesystem::create_directories(dir.file("program/" + deep.substr(0, deep.size() - 2) + "/"));
    {
        UpdateFileListGenerator generator(config);
        generator.setRemoteFileList(remote);
        UpdateFileList out;
        EXPECT_EQ(generator.GenerateUpdateFileList(out), QELUPGR_OK) << "257 characters are allowed";
    }
    struct Case {
        const char* name;
        std::string programFolder;
        std::string systemFolder;
        int32_t code;
    };
    const Case cases[] = {
        {"no program folder", dir.file("missing"), dir.file("system"), QELUPGR_ERR_NO_FOLDER},
        {"no system folder", dir.file("program"), dir.file("missing"), QELUPGR_ERR_SYSTEM_FOLDER},
    };
    for (const Case& c : cases) {
        Config other;
        other.setProgramPath(Wide(c.programFolder));
        setenv("QEL_SYSTEMFOLDER", c.systemFolder.c_str(), 1);
        UpdateFileListGenerator generator(other);
        generator.setRemoteFileList(remote);
        UpdateFileList out = previous;
        EXPECT_EQ(generator.GenerateUpdateFileList(out), c.code) << c.name;
        EXPECT_EQ(Describe(out), before) << c.name;
    }
}

TEST(UpdateFileList, LocationTextsAndOrder)
{
    EXPECT_EQ(FileLocationFromText("program_folder"), FileLocation::ProgramFolder);
    EXPECT_EQ(FileLocationFromText("system_folder_com"), FileLocation::SystemFolderCom);
    EXPECT_EQ(FileLocationFromText("windows"), FileLocation::Unknown);
    EXPECT_STREQ(FileLocationToText(FileLocation::SystemFolder), "system_folder");
    EXPECT_STREQ(FileLocationToText(static_cast<FileLocation>(7)), "unknown");

    UpdateFileList list;
    auto entry = [](FileLocation location, const wchar_t* path) {
        FileListEntry e;
        e.location = location;
        e.path = path;
        return e;
    };
    list.files = {entry(FileLocation::SystemFolderCom, L"b"), entry(FileLocation::ProgramFolder, L"z"),
                  entry(FileLocation::SystemFolder, L"c"), entry(FileLocation::Unknown, L"zz"),
                  entry(FileLocation::SystemFolder, L"a"), entry(FileLocation::ProgramFolder, L"Z")};
    SortUpdateLists(list);
    std::wstring order;
    for (const FileListEntry& e : list.files)
        order += e.path + L",";
    EXPECT_EQ(order, L"zz,Z,z,a,b,c,");
}

} // namespace
