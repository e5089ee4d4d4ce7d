// The card's virtual file system on its own: the files a new one holds, the
// access rules by role set, names and their limits, and the container index list.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "MinidriverException.h"
#include "VirtualFileSystem.h"
#include "platform/CardModuleInterface.h"

using namespace TarnelMinidriver;
namespace w = qelwin;

namespace {

// The result a call raises, 0 when it raises nothing.
template <typename Call>
uint32_t ResultOf(Call call)
{
    // Only MinidriverException is turned into a code; another exception type escapes and fails the
    // test.
    try {
        call();
    } catch (const MinidriverException& error) {
        return error.GetResult();
    }
    return 0;
}

constexpr uint32_t kSecurity = 0x8010006A;
constexpr uint32_t kInvalid = 0x80100004;

} // namespace

TEST(VirtualFileSystem, NewFileSystemHoldsTheCardFiles)
{
    VirtualFileSystem fs(Bytes{'7', '8', '9'}, 4);
    EXPECT_EQ(fs.ReadFile("rootdirectory", "cardid", 0), (Bytes{'7', '8', '9'}));
    EXPECT_EQ(fs.ReadFile("rootdirectory", "cardcf", 0), Bytes(6, 0));
    // The application name is filled up with zeros to eight bytes, which is also the longest name
    // accepted for an ordinary file or directory.
    EXPECT_EQ(fs.ReadFile("rootdirectory", "cardapps", 0), (Bytes{'m', 's', 'c', 'p', 0, 0, 0, 0}));
    // An empty result means that the file exists: a missing one raises 0x80100024 instead.
    EXPECT_TRUE(fs.ReadFile("mscp", "cmapfile", 0).empty());
    EXPECT_EQ(fs.GetFileInfo("rootdirectory", "cardid", 0), std::make_pair(3u, 3u));
    EXPECT_EQ(fs.GetChangeStamp(), 0u);
    EXPECT_EQ(ResultOf([] { VirtualFileSystem bad(Bytes{}, 5); }), 0x80100001u);
}

TEST(VirtualFileSystem, AccessRulesByRoleSet)
{
    struct Row {
        uint32_t accessCondition;
        bool readNoRole, readUser, readAdmin, writeNoRole, writeUser, writeAdmin;
    };
    // The role set is 0 for no role, 0x02 for the user and 0x04 for the administrator. In each row
    // the administrator may do at least what the user may. Write access does not imply read
    // access: UserWriteExecuteAc lets the user write but not read. InvalidAc, UnknownAc and a
    // number such as 7 refuse everyone.
    const Row rows[] = {
        {w::InvalidAc, false, false, false, false, false, false},
        {w::EveryoneReadUserWriteAc, true, true, true, false, true, true},
        {w::UserWriteExecuteAc, false, false, false, false, true, true},
        {w::EveryoneReadAdminWriteAc, true, true, true, false, false, true},
        {w::UnknownAc, false, false, false, false, false, false},
        {w::UserReadWriteAc, false, true, true, false, true, true},
        {w::AdminReadWriteAc, false, false, true, false, false, true},
        {7, false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.accessCondition);
        EXPECT_EQ(VirtualFileSystem::MayRead(row.accessCondition, 0), row.readNoRole);
        EXPECT_EQ(VirtualFileSystem::MayRead(row.accessCondition, 0x02), row.readUser);
        EXPECT_EQ(VirtualFileSystem::MayRead(row.accessCondition, 0x04), row.readAdmin);
        EXPECT_EQ(VirtualFileSystem::MayWrite(row.accessCondition, 0), row.writeNoRole);
        EXPECT_EQ(VirtualFileSystem::MayWrite(row.accessCondition, 0x02), row.writeUser);
        EXPECT_EQ(VirtualFileSystem::MayWrite(row.accessCondition, 0x04), row.writeAdmin);
    }
    // Directories have conditions of their own, checked by a separate method; condition 0 refuses
    // even the administrator.
    EXPECT_TRUE(VirtualFileSystem::MayChangeDirectory(w::UserCreateDeleteDirAc, 0x02));
    EXPECT_FALSE(VirtualFileSystem::MayChangeDirectory(w::UserCreateDeleteDirAc, 0));
    EXPECT_FALSE(VirtualFileSystem::MayChangeDirectory(w::AdminCreateDeleteDirAc, 0x02));
    EXPECT_TRUE(VirtualFileSystem::MayChangeDirectory(w::AdminCreateDeleteDirAc, 0x04));
    EXPECT_FALSE(VirtualFileSystem::MayChangeDirectory(0, 0x04));
}

TEST(VirtualFileSystem, OperationsRefuseWithTheirCodes)
{
    VirtualFileSystem fs(Bytes{'1'}, 4);
    struct Row {
        const char* name;
        std::function<void()> call;
        uint32_t expected;
    };
    // The rows share one file system and each call is refused, so no row changes what the next one
    // finds. Names longer than eight characters are refused before the lookup: cmapfile1 does not
    // exist, yet gives kInvalid and not 0x80100024. The name rootdirectory is accepted despite its
    // 13 characters. Root files and directories share one set of names, so cardid cannot become a
    // directory, and MSCP counts as mscp.
    const std::vector<Row> rows = {
        {"directory of 9 bytes", [&] { fs.ReadFile("directory", "cardid", 0); }, kInvalid},
        {"file of 9 bytes", [&] { fs.ReadFile("mscp", "cmapfile1", 0); }, kInvalid},
        {"missing directory", [&] { fs.ReadFile("nodir", "cardid", 0); }, 0x80100023},
        {"missing file", [&] { fs.ReadFile("mscp", "kxc00", 0); }, 0x80100024},
        {"writing cardid as user", [&] { fs.WriteFile("rootdirectory", "cardid", Bytes{1}, 0x02); }, kSecurity},
        {"deleting cardid as user", [&] { fs.DeleteFile("rootdirectory", "cardid", 0x02); }, kSecurity},
        {"creating cmapfile again", [&] { fs.CreateFile("mscp", "cmapfile", 0x02, 1); }, w::ERROR_FILE_EXISTS},
        {"creating a file without a role", [&] { fs.CreateFile("mscp", "new", 0, 1); }, kSecurity},
        {"creating a file without a name", [&] { fs.CreateFile("mscp", "", 0x02, 1); }, kInvalid},
        {"creating a directory without a role", [&] { fs.CreateDirectory("new", 0, 1); }, kSecurity},
        {"creating a directory named as a root file", [&] { fs.CreateDirectory("cardid", 0x02, 1); },
         w::ERROR_FILE_EXISTS},
        {"creating mscp again", [&] { fs.CreateDirectory("MSCP", 0x02, 1); }, w::ERROR_FILE_EXISTS},
        {"deleting mscp while it holds files", [&] { fs.DeleteDirectory("mscp", 0x04); }, w::ERROR_DIR_NOT_EMPTY},
        {"deleting a directory without a name", [&] { fs.DeleteDirectory("", 0x04); }, kInvalid},
        {"index beyond the list", [&] { fs.GetContainerObjectId(0); }, 0x80100030},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ResultOf(row.call), row.expected);
    }
}

TEST(VirtualFileSystem, NamesAreLowerCasedAndTheListGrows)
{
    VirtualFileSystem fs(Bytes{'1'}, 2);
    // Case is dropped on writing too, so this lands in the cmapfile that the constructor made.
    fs.WriteFile("MSCP", "CmapFile", Bytes{1, 2}, 0x02);
    EXPECT_EQ(fs.ReadFile("mscp", "cmapfile", 0), (Bytes{1, 2}));
    fs.CreateDirectory("Apps", 0x02, w::UserCreateDeleteDirAc);
    fs.CreateFile("apps", "Data", 0x02, w::UserReadWriteAc);
    EXPECT_TRUE(fs.FileExists("APPS", "data"));
    EXPECT_EQ(ResultOf([&] { fs.ReadFile("apps", "data", 0); }), kSecurity);
    fs.WriteFile("apps", "data", Bytes{}, 0x02);
    // The file has to go first, because a directory that still holds files is refused with
    // ERROR_DIR_NOT_EMPTY.
    fs.DeleteFile("apps", "DATA", 0x02);
    fs.DeleteDirectory("apps", 0x02);
    EXPECT_EQ(ResultOf([&] { fs.EnumFiles("apps"); }), 0x80100023u);

    // Writing index 2 into an empty list fills the gap with zeros, so the list has 3 entries and
    // index 0 reads 0 instead of raising 0x80100030.
    fs.SetContainerObjectId(2, 77);
    EXPECT_EQ(fs.ContainerIndexCount(), 3u);
    EXPECT_EQ(fs.GetContainerObjectId(0), 0u);
    EXPECT_EQ(fs.GetContainerObjectId(2), 77u);
    // The stamp starts at 0 and is 1 after this call, although files were written, created and
    // deleted before: those steps are not counted one by one.
    EXPECT_EQ(fs.UpdateCachedData(nullptr, nullptr), 1u);
    EXPECT_EQ(fs.GetChangeStamp(), 1u);
}

TEST(VirtualFileSystem, SessionPinsAndRememberedChoicesPerRole)
{
    VirtualFileSystem fs(Bytes{'1'}, 4);
    EXPECT_FALSE(fs.HasSessionPin(1));
    fs.WriteSessionPin(1, Bytes{'s', 'e', 's', 's'});
    EXPECT_TRUE(fs.HasSessionPin(1));
    EXPECT_FALSE(fs.HasSessionPin(3));
    EXPECT_TRUE(fs.SessionPinMatches(1, Bytes{'s', 'e', 's', 's'}));
    // The lengths must agree too: a correct beginning is no match.
    EXPECT_FALSE(fs.SessionPinMatches(1, Bytes{'s', 'e', 's'}));
    // Comparing for a role that has no PIN raises instead of returning false, so HasSessionPin has
    // to be asked first.
    EXPECT_EQ(ResultOf([&] { fs.SessionPinMatches(3, Bytes{'x'}); }), 0x8010001Fu);
    EXPECT_EQ(ResultOf([&] { fs.WriteSessionPin(2, Bytes{}); }), kInvalid);
    EXPECT_EQ(ResultOf([&] { fs.WriteSessionPin(2, Bytes(17, '1')); }), 0x80100008u);
    EXPECT_EQ(ResultOf([&] { fs.HasSessionPin(8); }), kInvalid);

    EXPECT_EQ(fs.GetRememberedChoice(false), 0u);
    fs.SetRememberedChoice(true, true);
    fs.SetRememberedChoice(false, false);
    // There are three states: 0 while nothing is remembered, 1 for a kept true and 2 for a kept
    // false, so a refusal differs from no answer yet.
    EXPECT_EQ(fs.GetRememberedChoice(true), 1u);
    EXPECT_EQ(fs.GetRememberedChoice(false), 2u);
}
