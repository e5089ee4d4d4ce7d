// The undoable deletion of a program file: backup, deletion, the delete
// list, and the rollback that trusts only an untouched backup.
#include "maintenance/DeleteFileAction.h"
#include "maintenance/IMException.h"
#include "maintenance/Maintenance.h"
#include "maintenance/Permissions.h"
#include "maintenance/WorkFolder.h"
#include "MaintenanceFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace QelMaintenance;

namespace {

// Each test starts with a program folder holding sub/prog.bin, a data folder, and one Maintenance
// object that knows both. Deletion and rollback are mostly run by separate action objects, so the
// second has to find what it needs on disk or in that shared object.
class DeleteFileActions : public MaintenanceFiles {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp here and the test body does not run. The rest needs root, as
        // giving a file to another user does.
        if (::geteuid() != 0)
            GTEST_SKIP() << "backups are owned by the Administrators (root)";
        MaintenanceFiles::SetUp();
        ::mkdir((tree.Path() + "/program").c_str(), 0755);
        ::mkdir((tree.Path() + "/data").c_str(), 0700);
        tree.Write("program/sub/prog.bin", "program bytes");
        original = tree.Path() + "/program/sub/prog.bin";
        // Owner 65534 differs from what a file newly written by root would have. A rollback that
        // restored the bytes alone would therefore fail the owner checks.
        ASSERT_EQ(::chown(original.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(original.c_str(), 0600), 0);
        maintenance.ProgramFolder().SetFromPath(qelwin::Utf8ToWideLossy(tree.Path() + "/program/"));
        maintenance.DataFolder().SetFromPath(qelwin::Utf8ToWideLossy(tree.Path() + "/data"));
    }

    // Gives a fresh action that carries nothing over from an earlier one. The action is handed the
    // address of a fixture member, so it must not outlive the test.
    std::unique_ptr<DeleteFileAction> MakeAction(const std::wstring& path)
    {
        auto action = std::make_unique<DeleteFileAction>(path);
        action->SetMaintenance(&maintenance);
        return action;
    }

    // Root's own folder of the program folder's backups.
    std::string Backups() const
    {
        return QelMaintenance::WorkFolder::ProductFolder(maintenance.GetProgramFolder().GetFullPath(), false);
    }
    // A file that cannot be opened reads as an empty string, so comparing the result with
    // non-empty text also proves that the file exists.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    Maintenance maintenance{Arguments()};
    std::string original;
};

TEST_F(DeleteFileActions, DeletesWithBackupAndRollsBackOwnerModeAndBytes)
{
    maintenance.DeleteList() = {L"SUB\\prog.bin", L"sub\\prog.bin", L"sub\\prog.bin"};
    auto action = MakeAction(L"sub\\prog.bin");
    action->RunAction();
    struct stat info {};
    EXPECT_NE(::stat(original.c_str(), &info), 0);
    // Only the first exact entry goes; one in other letter case stays.
    EXPECT_EQ(maintenance.DeleteList(), (std::vector<std::wstring>{L"SUB\\prog.bin", L"sub\\prog.bin"}));

    const std::string backup = Backups() + "/backupActions/sub/prog.bin";
    EXPECT_EQ(ReadFile(Backups() + "/backupActions/sub/prog.bin"), "program bytes");
    // The original belonged to 65534, the backup to the Administrators. Rollback therefore cannot
    // take the owner to restore from the backup's own owner.
    EXPECT_EQ(Permissions::GetFileOwner(qelwin::Utf8ToWideLossy(backup)), Sid::Administrators());

    auto rollback = MakeAction(L"sub\\prog.bin");
    rollback->RollbackAction();
    EXPECT_EQ(tree.Read("program/sub/prog.bin"), "program bytes");
    ASSERT_EQ(::stat(original.c_str(), &info), 0);
    // The mask 07777 drops the file type bits that st_mode also carries and keeps the permission,
    // set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u); // not the backup's mode
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(ReadFile(Backups() + "/backupActions/sub/prog.bin"), "program bytes"); // the backup stays
    // The message is matched to the letter, with the path as the action was given it, so a
    // reworded log line fails here.
    EXPECT_NE(Log().find("INFO  QelMaintenance.DeleteFileAction - RunAction: File backuped a deleted (filePath: "
                         "sub\\prog.bin)"),
              std::string::npos);
}

// Two changes are tried on one backup: first rights that are too wide, then a foreign owner. Its
// bytes stay the same throughout, so the refusal cannot rest on a comparison of content.
TEST_F(DeleteFileActions, TamperedBackupIsRefusedWith153)
{
    MakeAction(L"sub\\prog.bin")->RunAction();
    const std::string backup = Backups() + "/backupActions/sub/prog.bin";
    ASSERT_EQ(::chmod(backup.c_str(), 0777), 0); // Users may now write it
    EXPECT_EQ(ErrorNumberOf([&] { MakeAction(L"sub\\prog.bin")->RollbackAction(); }), 153);
    struct stat info {};
    EXPECT_NE(::stat(original.c_str(), &info), 0); // nothing restored

    // 0075 takes back the write right that 0777 gave to others, so that the change of owner on the
    // next line is what is left to refuse.
    ASSERT_EQ(::chmod(backup.c_str(), 0075), 0);
    ASSERT_EQ(::chown(backup.c_str(), 65534, 0), 0);
    EXPECT_EQ(ErrorNumberOf([&] { MakeAction(L"sub\\prog.bin")->RollbackAction(); }), 153);
    EXPECT_NE(Log().find("Owner of backup file is not BA. Hack attempt?"), std::string::npos);
}

TEST_F(DeleteFileActions, PathsOutsideTheProgramFolderAndMissingStateFailWith100)
{
    tree.Write("outside", "keep");
    // For example, sub\..\..\outside goes into sub, back to the program folder and then one level
    // above it, where a file named outside really exists. Were such a path let through, the file
    // would be deleted and the read after the loop would show it.
    for (const wchar_t* path : {L"", L"..\\outside", L"/etc/passwd", L"sub\\..\\..\\outside", L"sub\\", L"."}) {
        EXPECT_EQ(ErrorNumberOf([&] { MakeAction(path)->RunAction(); }), 100) << path;
        EXPECT_EQ(ErrorNumberOf([&] { MakeAction(path)->RollbackAction(); }), 100) << path;
    }
    EXPECT_EQ(tree.Read("outside"), "keep");
    EXPECT_EQ(tree.Read("program/sub/prog.bin"), "program bytes");

    // This path is well formed and passes the path check, so the missing file gets its own number,
    // 103 instead of 100.
    EXPECT_EQ(ErrorNumberOf([&] { MakeAction(L"sub\\missing")->RunAction(); }), 103);
    EXPECT_EQ(ErrorNumberOf([&] { MakeAction(L"sub\\prog.bin")->RollbackAction(); }), 100); // no backup yet

    // A copy carries no maintenance object until the flow gives it one.
    std::unique_ptr<QelMaintenance::Action> copy(MakeAction(L"sub\\prog.bin")->Clone());
    // The action that was cloned was a temporary and is already destroyed, so the copy has to hold
    // its own path.
    EXPECT_EQ(ErrorNumberOf([&] { copy->RunAction(); }), 100);
    EXPECT_NE(Log().find("RunAction: _maintenancePtr not set"), std::string::npos);
    copy->SetMaintenance(&maintenance);
    copy->RunAction();
    // A backup exists by now, so the 100 that follows comes from what Reset cleared and not from a
    // missing backup.
    copy->Reset();
    EXPECT_EQ(ErrorNumberOf([&] { copy->RollbackAction(); }), 100);
}

// The caller's data folder plays no part: the backups are root's own, and
// a link in the program folder is never followed, neither to the file nor
// on the way to it.
TEST_F(DeleteFileActions, BackupsAreRootsOwnAndLinksAreNotFollowed)
{
    MakeAction(L"sub\\prog.bin")->RunAction();
    struct stat info {};
    EXPECT_NE(::lstat((tree.Path() + "/data/backupActions").c_str(), &info), 0);
    ASSERT_EQ(::lstat(Backups().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    // No bit of 077 may be set: group and others get no right at all on the backups' folder.
    EXPECT_EQ(info.st_mode & 077, 0u);

    tree.Write("victim/prog.bin", "victim");
    ASSERT_EQ(::symlink((tree.Path() + "/victim").c_str(), (tree.Path() + "/program/linked").c_str()), 0);
    ASSERT_EQ(::symlink((tree.Path() + "/victim/prog.bin").c_str(), (tree.Path() + "/program/file").c_str()), 0);
    // Here the link stands for a folder on the way; in the next case it is the last part of the
    // path. Both end like a missing file, with 103.
    EXPECT_EQ(ErrorNumberOf([&] { MakeAction(L"linked\\prog.bin")->RunAction(); }), 103);
    EXPECT_EQ(ErrorNumberOf([&] { MakeAction(L"file")->RunAction(); }), 103);
    EXPECT_EQ(tree.Read("victim/prog.bin"), "victim");
    // lstat looks at the link itself, so this shows that the refused deletion left the link in
    // place.
    EXPECT_EQ(::lstat((tree.Path() + "/program/file").c_str(), &info), 0);
}

// The listing is made comparable between files: c leaves out the header with the file's name and
// owner, n prints numeric ids, and p accepts absolute paths. The path goes into single quotes, so
// it must not contain one.
std::string Facl(const std::string& path)
{
    return Shell("getfacl -cpn '" + path + "'");
}

// What the rollback restores, for files of several kinds: bytes, owner,
// group, mode and access list as they were.
TEST_F(DeleteFileActions, RollbackRestoresEveryKindOfFile)
{
    // With 255 bytes the name is already at the usual Linux limit, so a backup or temporary name
    // made by adding a suffix to it could not be created.
    const std::string longName(255, 'l');
    tree.Write("program/open.bin", "0755");
    tree.Write("program/acl.bin", "extra entry");
    tree.Write("program/" + longName, "long");
    ASSERT_EQ(::chmod((tree.Path() + "/program/open.bin").c_str(), 0755), 0);
    Shell("setfacl -m u:65534:rw,g:65534:r '" + tree.Path() + "/program/acl.bin'");
    const std::vector<std::string> names{"sub/prog.bin", "open.bin", "acl.bin", longName};
    std::vector<std::string> before;
    // Owner, group, mode and access list are recorded as one text while the originals still exist.
    // The entries follow the order of names, which the comparison after the rollback relies on.
    for (const std::string& name : names)
        before.push_back(Shell("stat -c '%U:%G %a' '" + tree.Path() + "/program/" + name + "'") +
                         Facl(tree.Path() + "/program/" + name));
    for (const std::string& name : names) {
        std::wstring path = qelwin::Utf8ToWideLossy(name);
        for (wchar_t& c : path)
            c = c == L'/' ? L'\\' : c;
        MakeAction(path)->RunAction();
        const std::string backup = Backups() + "/backupActions/" + name;
        EXPECT_EQ(Shell("stat -c '%U:%G' '" + backup + "'"), "root:root\n") << name;
        EXPECT_NE(Facl(backup).find("user:0:rwx"), std::string::npos) << name;
        struct stat info {};
        EXPECT_NE(::stat((tree.Path() + "/program/" + name).c_str(), &info), 0) << name;
    }
    // The rollbacks begin once all the files have been deleted, so the backups must stand side by
    // side without replacing one another.
    for (size_t i = 0; i < names.size(); ++i) {
        std::wstring path = qelwin::Utf8ToWideLossy(names[i]);
        for (wchar_t& c : path)
            c = c == L'/' ? L'\\' : c;
        MakeAction(path)->RollbackAction();
        const std::string restored = tree.Path() + "/program/" + names[i];
        EXPECT_EQ(Shell("stat -c '%U:%G %a' '" + restored + "'") + Facl(restored), before[i]) << names[i];
        Shell("cmp '" + restored + "' '" + Backups() + "/backupActions/" + names[i] + "'");
    }
}

} // namespace
