/*
 * Checks the path, file and folder classes of the maintenance code against a real temporary tree,
 * judging them by file contents, error numbers and exact log text. The first tests cover splitting
 * and joining paths, text conversion and objects without a name. Those after them copy, scan and
 * delete files and folders, including the move to the trash. The last ones need root: they copy a
 * program tree into a backup with a set owner and access list, then copy it back while checking
 * the same list. Backup and restore must therefore agree on how that list is stored.
 */
#include "maintenance/Directory.h"
#include "maintenance/IMException.h"
#include "maintenance/Logger.h"
#include "maintenance/TextFunctions.h"
#include "MaintenanceFiles.h"
#include "TempTree.h"

#include <common/LogFileWriter.h>
#include <common/QelContainers.h>
#include <platform/TextConv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QelMaintenance;

namespace {

std::wstring W(const std::string& text)
{
    return qelwin::Utf8ToWideLossy(text);
}

// The names are sorted because the system returns folder entries in no set order, and a comparison
// with a fixed list would otherwise depend on the file system.
std::vector<std::wstring> Names(const std::vector<File>& files)
{
    std::vector<std::wstring> names;
    for (const auto& f : files)
        names.push_back(f.GetName());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MaintenancePaths, SplitAndJoin)
{
    Directory d(L"/A/", L"B");
    EXPECT_EQ(d.GetFullPath(), L"/A/B/");
    // A folder splits the same way with or without the closing separator, while its full path ends
    // in one, so that a file name can be appended directly.
    for (const wchar_t* path : {L"/A/B/", L"/A/B"}) {
        d.SetFromPath(path);
        EXPECT_EQ(d.GetParentPath(), L"/A/");
        EXPECT_EQ(d.GetName(), L"B");
    }
    File f;
    f.SetFromPath(L"/A/b.txt");
    EXPECT_EQ(f.GetParentPath(), L"/A/");
    EXPECT_EQ(f.GetName(), L"b.txt");
    // Without a separator the whole text is the name and the parent is empty, not the current
    // folder.
    f.SetFromPath(L"b.txt");
    EXPECT_EQ(f.GetParentPath(), L"");
    EXPECT_EQ(f.GetName(), L"b.txt");
    // Unlike GetParentPath, this result has no closing separator. Both kinds of separator are
    // understood.
    EXPECT_EQ(GetModuleFolder(L"noseparator"), L"");
    EXPECT_EQ(GetModuleFolder(L"C:\\Qel\\x.exe"), L"C:\\Qel");
    EXPECT_EQ(GetModuleFolder(L"/opt/qel/x"), L"/opt/qel");
    EXPECT_NE(GetModuleFilename().find(L"maintenance_tests"), std::wstring::npos);
}

TEST(MaintenancePaths, TextFunctions)
{
    // The literal is in two pieces because a hex escape takes every hex digit that follows, and
    // the letter a is one: written together, \x8da would be a single escape.
    EXPECT_EQ(Utf8ToWide("\xc4\x8d" "a"), L"\u010da");
    // Invalid UTF-8 gives an empty result instead of a replacement character, and so does a null
    // pointer.
    EXPECT_EQ(Utf8ToWide("\xff"), L"");
    EXPECT_EQ(Utf8ToWide(nullptr), L"");
    EXPECT_EQ(WideToCodePage(L"\u010d", kUtf8CodePage), "\xc4\x8d");
    EXPECT_EQ(WideToCodePage(L"\u010d", 1250), "\xe8");
    // One character that the code page lacks empties the result; no question mark is put in its
    // place.
    EXPECT_EQ(WideToCodePage(L"\u4e00", 1250), "");
    // The text is five characters long with a null as its third. Conversion stops there and
    // returns the first two.
    EXPECT_EQ(WideToCodePage(std::wstring(L"ab\0cd", 5), kUtf8CodePage), "ab");
    EXPECT_EQ(ToUpper(L"abc\u010d"), L"ABC\u010c");
    EXPECT_EQ(CharToWide(""), L"");
}

// Neither the objects nor the copy target have been given a path. Each call has to raise 100
// instead of working on an empty path, which matters most for the deletions.
TEST(MaintenancePaths, NamesNotSetRaise100)
{
    File f;
    Directory d;
    Directory target;
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { f.Exists(); }, [&] { f.GetSha1Hash(); }, [&] { f.GetVersion(); }, [&] { f.Delete(); },
             [&] { f.CopyTo(L"/tmp/", L"x"); }, [&] { f.GetPermissions(); }, [&] { d.Exists(); },
             [&] { d.Create(); }, [&] { d.Delete(true); }, [&] { d.ScanDir(); },
             [&] { d.CopyContentTo(target, nullptr, nullptr, nullptr, false); }})
        EXPECT_EQ(ErrorNumberOf(call), 100);
    EXPECT_EQ(ErrorNumberOf([&] { d.SetSpecialFolder(L"{00000000-0000-0000-0000-000000000000}"); }), 138);
}


TEST_F(MaintenanceFiles, FileOperations)
{
    File f;
    f.SetFromPath(W(tree.Write("a.txt", "abc")));
    EXPECT_TRUE(f.Exists());
    EXPECT_EQ(f.GetSha1Hash().Print(), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    // A file without version data and a missing file raise the same 130. What tells them apart is
    // the log: the missing one reports lastError 2, file not found, the other a size of 0.
    EXPECT_EQ(ErrorNumberOf([&] { f.GetVersion(); }), 130);
    File missing;
    missing.SetFromPath(W(tree.Path() + "/missing.so"));
    EXPECT_EQ(ErrorNumberOf([&] { missing.GetVersion(); }), 130);
    EXPECT_NE(Log().find("ERROR QelMaintenance.File - GetVersion: GetFileVersionInfoW failed (filename: missing.so, path: " +
                         tree.Path() + "/, lastError: 2)."),
              std::string::npos);
    EXPECT_NE(Log().find("GetVersion: GetFileVersionInfoSizeW returned 0. (filename: a.txt"), std::string::npos);
    File program;
    // The file read here is the running test program, so its build has to give it version
    // 24.1.2.3.
    program.SetFromPath(GetModuleFilename());
    EXPECT_EQ(program.GetVersion(), MakeVersion(24, 1, 2, 3));

    // The old content has 19 characters and the new one 3, so a copy that wrote over the file
    // without shortening it would leave a tail behind.
    tree.Write("b.txt", "old content, longer");
    const File copy = f.CopyTo(W(tree.Path() + "/b.txt"));
    EXPECT_EQ(tree.Read("b.txt"), "abc");
    EXPECT_EQ(copy.GetName(), L"b.txt");
    // An empty name means the source's own name. The target here is thus the source file itself,
    // and the later copy that still reads abc shows that its content survived.
    const File same = f.CopyTo(W(tree.Path() + "/"), L"");
    EXPECT_EQ(same.GetName(), L"a.txt");

    ::mkdir((tree.Path() + "/out").c_str(), 0755);
    const std::string outside = tree.Write("outside", "keep");
    ASSERT_EQ(::symlink(outside.c_str(), (tree.Path() + "/out/a.txt").c_str()), 0);
    f.CopyTo(W(tree.Path() + "/out/"), L"");
    EXPECT_EQ(tree.Read("outside"), "keep"); // the link at the target was replaced, not followed
    EXPECT_EQ(tree.Read("out/a.txt"), "abc");

    File link;
    link.SetFromPath(W(tree.Path() + "/link"));
    ASSERT_EQ(::symlink(outside.c_str(), (tree.Path() + "/link").c_str()), 0);
    // A link is refused as the source as well, although its target is a readable file.
    EXPECT_EQ(ErrorNumberOf([&] { link.CopyTo(W(tree.Path() + "/copied")); }), 131);
    EXPECT_EQ(ErrorNumberOf([&] { f.CopyTo(W(tree.Path() + "/missing/"), L""); }), 131);

    f.Delete();
    EXPECT_FALSE(f.Exists());
    // Deleting a file that is already gone is an error, so a caller that cannot be sure has to ask
    // Exists first.
    EXPECT_EQ(ErrorNumberOf([&] { f.Delete(); }), 131);
    EXPECT_NE(Log().find("INFO  QelMaintenance.File - Exists: File existence checked. (filename: a.txt, path: " +
                         tree.Path() + "/, exists: false)"),
              std::string::npos);
}

TEST_F(MaintenanceFiles, CreateScanAndDelete)
{
    Directory d;
    d.Create(W(tree.Path() + "/"), L"new");
    EXPECT_TRUE(d.Exists());
    // Creating a folder that exists is no error and leaves just a log line. A file in its place,
    // or a missing parent as tried below, raises 134: one level is created, not a chain.
    d.Create();
    EXPECT_NE(Log().find("INFO  QelMaintenance.Directory - Create: Directory already exists."), std::string::npos);
    tree.Write("afile", "x");
    EXPECT_EQ(ErrorNumberOf([&] { Directory().Create(W(tree.Path() + "/"), L"afile"); }), 134);
    EXPECT_EQ(ErrorNumberOf([&] { Directory().Create(W(tree.Path() + "/none/"), L"deeper"); }), 134);

    EXPECT_TRUE(d.GetFiles().empty());
    EXPECT_TRUE(d.GetSubdirs().empty());

    tree.Write("new/f1", "1");
    tree.Write("new/.hidden", "2");
    tree.Write("new/sub/f3", "3");
    ASSERT_EQ(::symlink("/etc", (tree.Path() + "/new/etc-link").c_str()), 0);
    // The file list covers this level alone, so sub/f3 is absent from it, while hidden names are
    // included. The link to /etc goes into its own list and not among the subfolders, which keeps
    // a walk through them inside the tree.
    d.ScanDir();
    EXPECT_EQ(Names(d.GetFiles()), (std::vector<std::wstring>{L".hidden", L"f1"}));
    ASSERT_EQ(d.GetSubdirs().size(), 1u);
    EXPECT_EQ(d.GetSubdirs()[0].GetName(), L"sub");
    EXPECT_EQ(d.GetSubdirs()[0].GetParentPath(), W(tree.Path() + "/new/"));
    EXPECT_EQ(Names(d.GetLinks()), (std::vector<std::wstring>{L"etc-link"}));
    EXPECT_THROW(qelstd::SafeAt(d.GetSubdirs(), 1), qelstd::StdLibException);

    EXPECT_EQ(ErrorNumberOf([&] { Dir("missing").ScanDir(); }), 135);

    // With false the folder is moved to the trash together with its content; with true, as used
    // further down, it is removed for good.
    d.Delete(false);
    EXPECT_FALSE(Dir("new").Exists());
    const std::string trash = tree.Path() + "/home-data/Trash";
    EXPECT_EQ(tree.Read(trash + "/files/new/sub/f3"), "3");
    const std::string info = tree.Read(trash + "/info/new.trashinfo");
    // Position 0 means that the record has to start with exactly this text. The date's value is
    // left unchecked because it changes with each run.
    EXPECT_EQ(info.find("[Trash Info]\nPath=" + tree.Path() + "/new\nDeletionDate="), 0u) << info;

    Directory again;
    again.Create(W(tree.Path() + "/"), L"new");
    // The trash already holds an entry called new, so this one becomes new.2. The folder and its
    // info record must take the same number, or the record would describe the wrong entry.
    again.Delete(false);
    EXPECT_EQ(tree.Read(trash + "/info/new.2.trashinfo").find("[Trash Info]"), 0u);
    struct stat st {};
    EXPECT_EQ(::lstat((trash + "/files/new.2").c_str(), &st), 0);

    Directory gone;
    gone.Create(W(tree.Path() + "/"), L"gone");
    tree.Write("gone/x/y", "z");
    // The link points at the folder that contains gone itself. A deletion that followed it would
    // wipe the whole test tree.
    ASSERT_EQ(::symlink(tree.Path().c_str(), (tree.Path() + "/gone/up").c_str()), 0);
    gone.Delete(true);
    EXPECT_FALSE(gone.Exists());
    EXPECT_EQ(tree.Read("afile"), "x"); // the link's target survives
    EXPECT_EQ(ErrorNumberOf([&] { gone.Delete(true); }), 133);
}

TEST_F(MaintenanceFiles, CopyIntoMissingTargetRaises100BeforeCopying)
{
    tree.Write("src/f", "1");
    Directory source = Dir("src");
    Directory target = Dir("dst");
    // The copy does not create its target folder: the caller has to do so first, and a missing one
    // is reported before any file is touched.
    EXPECT_EQ(ErrorNumberOf([&] { source.CopyContentTo(target, nullptr, nullptr, nullptr, false); }), 100);
    EXPECT_FALSE(target.Exists());
}

// Names as long as the file system allows (255 bytes) copy, on their own
// and inside a tree: the copy's temporary name does not grow them.
TEST_F(MaintenanceFiles, LongestNamesCopy)
{
    for (size_t length : {131u, 136u, 249u, 255u}) {
        const std::string name(length, 'n');
        File f;
        f.SetFromPath(W(tree.Write("long/" + name, "data")));
        f.CopyTo(W(tree.Path() + "/"), L"");
        EXPECT_EQ(tree.Read(name), "data") << length;
    }
    ::mkdir((tree.Path() + "/copied").c_str(), 0755);
    // By now this folder holds the files of all four lengths, so a single tree copy has to cope
    // with each; the longest is the one read back.
    Directory source = Dir("long");
    Directory target = Dir("copied");
    source.CopyContentTo(target, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(tree.Read("copied/" + std::string(255, 'n')), "data");
}

// Prepares a program tree three levels deep that belongs to nobody, with empty folders for the
// backup and the restored copy. Both are made in advance because the copy requires its target to
// exist.
class MaintenanceBackupCopy : public MaintenanceFiles {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "owners and ACLs of other users need root";
        MaintenanceFiles::SetUp();
        // S-1-5-32-544 is the Administrators group and S-1-5-32-545 the Users group: full access
        // for the first, reading and executing for the second.
        dacl.AddAllowedAce(SidFromString(L"S-1-5-32-544"), kAllFileAccess);
        dacl.AddAllowedAce(SidFromString(L"S-1-5-32-545"), kReadAndExecute);
        tree.Write("program/a", "a");
        tree.Write("program/b", "b");
        tree.Write("program/lib/c", "c");
        tree.Write("program/lib/deep/d", "d");
        // The link planted below leads out of the program tree, so a copy that followed it would
        // carry this file's content into the backup.
        const std::string secret = tree.Write("secret", "outside the tree");
        EXPECT_EQ(::symlink(secret.c_str(), (tree.Path() + "/program/lib/leak").c_str()), 0);
        ::mkdir((tree.Path() + "/backup").c_str(), 0700);
        ::mkdir((tree.Path() + "/restored").c_str(), 0700);
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        nobodyUid = nobody->pw_uid;
        // A tree that other users could have written, owned by nobody.
        Shell("chown -R nobody '" + tree.Path() + "/program'");
    }

    // One list serves both directions: it is applied to the copies when backing up and expected of
    // them when restoring.
    Permissions dacl;
    uid_t nobodyUid = 0;
};

TEST_F(MaintenanceBackupCopy, BackupAppliesOwnerAndAclToEveryCopyAndSkipsLinks)
{
    Directory source = Dir("program");
    Directory backup = Dir("backup");
    const Sid admins = Sid::Administrators();
    // The first list is the one to apply to the copies and the second, null here, the one to check
    // on the source; the owner to set comes after them.
    source.CopyContentTo(backup, &dacl, nullptr, &admins, false);

    for (const char* relative : {"a", "b", "lib", "lib/c", "lib/deep", "lib/deep/d"}) {
        const std::string path = tree.Path() + "/backup/" + relative;
        EXPECT_EQ(Shell("stat -c %u:%g '" + path + "'"), "0:0\n") << relative;
        const std::string acl = Shell("getfacl -cp '" + path + "'");
        // The Administrators' full access becomes named entries for user and group root, and the
        // Users' right becomes r-x for others. The plain owner and group entries stay empty, so
        // rights come from the named entries, and the mask must be rwx for these to take full
        // effect.
        EXPECT_NE(acl.find("user::---\nuser:root:rwx\ngroup::---\ngroup:root:rwx\nmask::rwx\nother::r-x\n"),
                  std::string::npos)
            << relative << "\n" << acl;
    }
    EXPECT_EQ(tree.Read("backup/lib/deep/d"), "d");
    struct stat st {};
    EXPECT_NE(::lstat((tree.Path() + "/backup/lib/leak").c_str(), &st), 0);
    EXPECT_NE(Log().find("WARN  QelMaintenance.Directory - CopyContentTo: Symbolic link skipped. (filename: " +
                         tree.Path() + "/program/lib/leak)"),
              std::string::npos);

    // The rollback direction: the backup passes its own checks.
    Directory restored = Dir("restored");
    // The arguments change places: the list is now what the source must carry, and nothing is set
    // on the target.
    backup.CopyContentTo(restored, nullptr, &dacl, nullptr, true);
    EXPECT_EQ(tree.Read("restored/lib/deep/d"), "d");
}

struct Tamper {
    const char* name;
    // The file's quoted path is appended after a space, so the command must take it as its last
    // argument.
    const char* command; // run on the backup's lib/deep/d
};

TEST_F(MaintenanceBackupCopy, TamperedBackupFileStopsRestoreWith136)
{
    // Neither change touches the bytes. The first alters the owner and the second the access list,
    // so each of the two checks has to work without the other.
    const Tamper tampers[] = {{"owner nobody", "chown nobody"}, {"extra ACL entry", "setfacl -m u:nobody:rwx"}};
    for (const auto& tamper : tampers) {
        SCOPED_TRACE(tamper.name);
        // Each round builds a fresh backup; otherwise the second change would meet a file already
        // refused because of the first.
        Shell("rm -rf '" + tree.Path() + "/backup' '" + tree.Path() + "/restored'");
        ::mkdir((tree.Path() + "/backup").c_str(), 0700);
        ::mkdir((tree.Path() + "/restored").c_str(), 0700);
        Directory source = Dir("program");
        Directory backup = Dir("backup");
        const Sid admins = Sid::Administrators();
        source.CopyContentTo(backup, &dacl, nullptr, &admins, false);
        Shell(std::string(tamper.command) + " '" + tree.Path() + "/backup/lib/deep/d'");

        Directory restored = Dir("restored");
        EXPECT_EQ(ErrorNumberOf([&] { backup.CopyContentTo(restored, nullptr, &dacl, nullptr, true); }), 136);
        // The restore is not undone on failure: what was copied before the refused file stays.
        // These two reads hold because a folder's own files are copied before its subfolders.
        EXPECT_EQ(tree.Read("restored/a"), "a");
        EXPECT_EQ(tree.Read("restored/lib/c"), "c");
        struct stat st {};
        EXPECT_NE(::lstat((tree.Path() + "/restored/lib/deep/d").c_str(), &st), 0);
        // The refused file is left as it is in the backup, neither removed nor changed.
        EXPECT_EQ(tree.Read("backup/lib/deep/d"), "d");
        const std::string log = Log();
        EXPECT_NE(log.find("Hack attempt? (filename: " + tree.Path() + "/backup/lib/deep/d)"), std::string::npos);
        // The check of the file raises 153, and the folder copy reports 136 to its caller. Both
        // must be in the log, as the number the caller receives no longer tells the cause.
        EXPECT_NE(log.find("exCode: 153, exText: Unknown error.)"), std::string::npos);
        EXPECT_NE(log.find("exCode: 136, exText: Unknown error.)"), std::string::npos);
    }
}

} // namespace
