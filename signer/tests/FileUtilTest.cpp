// Whole-file read and write, version notes, the library loader and the
// installed-product queries.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "RegistrySandbox.h"
#include "platform/FileVersion.h"
#include "platform/LastError.h"
#include "platform/Registry.h"
#include "signer/TLoadLibrary.h"
#include "signer/TUtil.h"
#include "signer/TUtilFile.h"

namespace {

// Each path handed to TUtilFile goes through here, since those calls take UTF-16 names while the
// tests and POSIX calls use byte strings.
std::u16string Wide(const std::string& path) { return TUtil::MultiByteToWide(path, 0); }

// Returns what the command prints, without its trailing newlines, so that one line of output
// compares equal to a plain string. A command that cannot be started gives an empty string, and
// its exit status is not looked at.
std::string Shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[512];
    // fgets stops after 511 characters or a newline; a longer line arrives in several pieces and
    // is joined again here.
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        out += buffer;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// kStuck means the time limit ended the child; kBroken means that the run says nothing about the
// work itself.
enum class ChildResult { kTrue, kFalse, kStuck, kBroken };

// Lets gtest print a word in a failed comparison. The names are indexed by the enumerator's value,
// so a new enumerator needs its name at the same position.
std::ostream& operator<<(std::ostream& out, ChildResult result) {
    const char* names[] = {"true", "false", "stuck", "broken"};
    return out << names[static_cast<int>(result)];
}

// The result of `work` run in a child process that ends after 5 seconds;
// with `unprivileged`, the child has no right to write where the file
// modes forbid it (root's child becomes "nobody").
ChildResult InChild(bool (*work)(const std::string&), const std::string& argument, bool unprivileged) {
    pid_t child = fork();
    if (child == 0) {
        // No handler is set, so SIGALRM ends a child that blocks, for example in open(), and the
        // parent reads that as kStuck.
        alarm(5);
        // The group has to change first: once setuid has given up root, setgid would be refused. A
        // failure here exits with 2, which the parent reports as kBroken rather than as a refused
        // write.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        // _exit leaves at once, so the child neither goes on with the parent's remaining tests nor
        // flushes stdio buffers copied by fork.
        _exit(work(argument) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return ChildResult::kBroken;
    // This check must come before the next one, which counts every other death by signal, such as
    // a crash, as kBroken.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return ChildResult::kStuck;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return ChildResult::kBroken;
    return WEXITSTATUS(status) == 0 ? ChildResult::kTrue : ChildResult::kFalse;
}

// These wrappers are plain functions with one signature, so InChild can take them by pointer. The
// last argument chooses between replacing the content (false) and appending to it (true).
bool WriteNew(const std::string& path) { return TUtilFile::WriteFileFromString(Wide(path), "new", false); }
bool AppendNew(const std::string& path) { return TUtilFile::WriteFileFromString(Wide(path), "new", true); }
bool ReadAny(const std::string& path) {
    std::vector<uint8_t> bytes;
    return TUtilFile::ReadFile(Wide(path), bytes);
}

} // namespace

// Overwriting must reach the file behind the name. Putting a new file under the name would break
// links, and would be impossible where the folder cannot be written.
TEST(SignerFiles, OverwriteKeepsTheFilesIdentity) {
    TestSupport::TempDir dir;
    std::string text;
    // A symbolic link stays a link, and its target gets the data.
    TestSupport::WriteText(dir / "target.txt", "old content");
    ASSERT_EQ(symlink((dir / "target.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_TRUE(WriteNew(dir / "link.txt"));
    struct stat info {};
    // lstat looks at the link itself; stat would follow it and see a regular file in either case.
    ASSERT_EQ(lstat((dir / "link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_TRUE(TUtilFile::ReadFileToString(Wide(dir / "target.txt"), text));
    EXPECT_EQ(text, "new");

    // Hard links keep sharing one file.
    TestSupport::WriteText(dir / "a.txt", "old content");
    ASSERT_EQ(link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat((dir / "a.txt").c_str(), &before), 0);
    ASSERT_TRUE(WriteNew(dir / "a.txt"));
    ASSERT_TRUE(TUtilFile::ReadFileToString(Wide(dir / "b.txt"), text));
    EXPECT_EQ(text, "new");
    struct stat after {};
    ASSERT_EQ(stat((dir / "a.txt").c_str(), &after), 0);
    // The same inode with two names shows that the data went into the existing file. A rename over
    // a.txt would give it another inode and leave b.txt with the old content.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);

    // A writable file in a folder where nothing can be made.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "ro").c_str(), 0755), 0);
    TestSupport::WriteText(dir / "ro/f.txt", "old content");
    ASSERT_EQ(chmod((dir / "ro/f.txt").c_str(), 0666), 0);
    // With 0555 names can be looked up but not added, renamed or removed, so only writing into
    // f.txt itself can succeed.
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
    EXPECT_EQ(InChild(WriteNew, dir / "ro/f.txt", true), ChildResult::kTrue);
    EXPECT_EQ(InChild(WriteNew, dir / "ro/other.txt", true), ChildResult::kFalse) << "nothing is made there";
    ASSERT_TRUE(TUtilFile::ReadFileToString(Wide(dir / "ro/f.txt"), text));
    EXPECT_EQ(text, "new");
    // Gives the write permission back, without which an owner other than root could not delete
    // f.txt again.
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0755), 0);
}

// A write that cannot finish leaves the earlier file byte for byte; one that
// finishes replaces it whole.
TEST(SignerFiles, FailedWritesKeepTheEarlierFile) {
    TestSupport::TempDir dir;
    std::string text;
    const std::string earlier = "earlier content, longer than the new one";
    // Read-only to an ordinary user, in a folder that user may write.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    TestSupport::WriteText(dir / "ro.txt", earlier);
    ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
    EXPECT_EQ(InChild(WriteNew, dir / "ro.txt", true), ChildResult::kFalse);
    ASSERT_TRUE(TUtilFile::ReadFileToString(Wide(dir / "ro.txt"), text));
    EXPECT_EQ(text, earlier);
    // Empty content is tried too, since merely truncating the file would already lose what it
    // held. The lambda captures nothing and so converts to the function pointer InChild wants.
    EXPECT_EQ(InChild(
                  [](const std::string& path) { return TUtilFile::WriteContent(Wide(path), std::vector<uint8_t>()); },
                  dir / "ro.txt", true),
              ChildResult::kFalse);
    ASSERT_TRUE(TUtilFile::ReadFileToString(Wide(dir / "ro.txt"), text));
    EXPECT_EQ(text, earlier);

    // Several files: one that cannot be written leaves every one as it was.
    TestSupport::WriteText(dir / "a.txt", earlier);
    // The folder "missing" does not exist, so the second file must fail. a.txt comes first in the
    // list: a call that simply wrote one file after the other would have changed it by then.
    EXPECT_FALSE(TUtilFile::WriteContents({Wide(dir / "a.txt"), Wide(dir / "missing/b.txt")},
                                          {std::vector<uint8_t>{'n', 'e', 'w'}, std::vector<uint8_t>{'b'}}));
    ASSERT_TRUE(TUtilFile::ReadFileToString(Wide(dir / "a.txt"), text));
    EXPECT_EQ(text, earlier);
    // Done: the new content whole, its mode kept, nothing left beside it.
    ASSERT_EQ(chmod((dir / "a.txt").c_str(), 0640), 0);
    ASSERT_TRUE(WriteNew(dir / "a.txt"));
    ASSERT_TRUE(TUtilFile::ReadFileToString(Wide(dir / "a.txt"), text));
    EXPECT_EQ(text, "new");
    struct stat info {};
    ASSERT_EQ(stat((dir / "a.txt").c_str(), &info), 0);
    // The mask 07777 drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A name near the limit still leaves room for the new file's name.
    const std::string longName = dir / std::string(250, 'n');
    TestSupport::WriteText(longName, earlier);
    ASSERT_TRUE(WriteNew(longName));
    ASSERT_TRUE(TUtilFile::ReadFileToString(Wide(longName), text));
    EXPECT_EQ(text, "new");
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        entries += entry.is_regular_file() ? 1 : 0;
    // ro.txt, a.txt and the long name make three; a temporary file left behind would raise the
    // count.
    EXPECT_EQ(entries, 3u);
}

// Several files of one call: when a later one cannot be put in place (a file
// of a full disk mounted over its name, rewritten in place, takes no more),
// the earlier ones keep what they held.
TEST(SignerFiles, SeveralFilesAreAllWrittenOrNone) {
    TestSupport::TempDir dir;
    const std::string earlier = "earlier content";
    TestSupport::WriteText(dir / "a.txt", earlier);
    TestSupport::WriteText(dir / "b.txt", earlier);
    std::filesystem::create_directories(dir / "small");
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        // The child gets its own mount table, and making "/" private keeps its mounts from
        // spreading back to the parent's. All this needs privileges, so a refusal ends with 77,
        // which the parent turns into a skip.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        TestSupport::WriteText(dir / "small/cover.txt", "mounted over b.txt");
        // b.txt is now a mount point, and Linux refuses a rename onto one. That leaves rewriting
        // it in place, on a file system with only 64 KiB in all.
        if (mount((dir / "small/cover.txt").c_str(), (dir / "b.txt").c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        // a.txt needs one byte and would succeed alone; the 256 KiB for b.txt cannot fit. The call
        // must therefore fail after b.txt has been tried, with a.txt still as it was.
        const bool written = TUtilFile::WriteContents({Wide(dir / "a.txt"), Wide(dir / "b.txt")},
                                                      {std::vector<uint8_t>{'n'}, std::vector<uint8_t>(256 * 1024, 'n')});
        std::string text;
        const bool kept = TUtilFile::ReadFileToString(Wide(dir / "a.txt"), text) && text == earlier;
        // Status 1 means the call claimed success, 0 that it failed and a.txt is unchanged, and 2
        // that it failed but a.txt was changed or unreadable.
        _exit(written ? 1 : kept ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_NE(WEXITSTATUS(status), 1) << "the call answered success";
    EXPECT_NE(WEXITSTATUS(status), 2) << "a.txt was replaced although b.txt was not";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent does not see the child's mounts, so this lists the real folder. rfind with
    // position 0 matches only at the start of the name: no ".qel-" file may remain after the
    // failed call.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string().rfind(".qel-", 0), 0u) << entry.path();
}

// The signer's outputs as open(2) makes them: a new file under umask 077 is
// the owner's alone, also where /proc, and with it the umask's line, is
// not there; a file that is there keeps its narrower mode.
TEST(SignerFiles, OutputsAreNeverWiderThanTheUmaskOrTheFile) {
    TestSupport::TempDir dir;
    TestSupport::WriteText(dir / "private.p7s", "earlier");
    ASSERT_EQ(chmod((dir / "private.p7s").c_str(), 0600), 0);
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        // MNT_DETACH is needed because /proc may be in use, which would make a plain unmount fail.
        // The access check then confirms that nothing is still visible there, for instance from a
        // second mount underneath.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            umount2("/proc", MNT_DETACH) != 0 || access("/proc/self/status", F_OK) == 0)
            _exit(77);
        // A new file asked for with 0666 ends as 0666 & ~077 = 0600. private.p7s has 0600 already,
        // so both files are held to one expected mode.
        umask(077);
        int wrong = 0;
        for (const std::string& path : {dir / "new.p7s", dir / "private.p7s"}) {
            struct stat info {};
            // A failed write, a failed stat and a wrong mode each count as one. With two paths the
            // exit status is at most 2 and cannot be mistaken for the skip code 77.
            wrong += TUtilFile::WriteContent(Wide(path), {'n'}) && stat(path.c_str(), &info) == 0 &&
                             (info.st_mode & 07777) == 0600
                         ? 0
                         : 1;
        }
        _exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace without /proc here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "files written wider than 0600";
}

// Opening a FIFO normally blocks until the other end is opened, and nobody opens it here. An
// implementation that waits would show up as kStuck after the child's 5 seconds.
TEST(SignerFiles, FifoIsRefusedWithoutWaiting) {
    TestSupport::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
    for (bool (*work)(const std::string&) : {WriteNew, AppendNew, ReadAny})
        EXPECT_EQ(InChild(work, dir / "fifo", false), ChildResult::kFalse);
    struct stat info {};
    // The refused writes must not have replaced the FIFO with a regular file either.
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(SignerFiles, WriteAndReadWholeFiles) {
    TestSupport::TempDir dir;
    std::vector<uint8_t> data(200000);
    // i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern, so swapped or
    // repeated blocks are noticed: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after the
    // cast.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    TestSupport::WriteFile(dir / "expected.bin", data);
    TestSupport::WriteText(dir / "out.bin", "old content");
    ASSERT_TRUE(TUtilFile::WriteFile(Wide(dir / "out.bin"), data.data(), data.size(), false));
    // cmp compares with a file written by the test's own helper, so an error in WriteFile cannot
    // be hidden by a matching one in ReadFile.
    EXPECT_EQ(Shell("cmp " + (dir / "out.bin") + " " + (dir / "expected.bin") + " && echo same"), "same");
    std::vector<uint8_t> back;
    ASSERT_TRUE(TUtilFile::ReadFile(Wide(dir / "out.bin"), back));
    EXPECT_EQ(back, data);

    EXPECT_TRUE(TUtilFile::WriteFileFromString(Wide(dir / "log.txt"), "ab", true)); // made when missing
    EXPECT_TRUE(TUtilFile::WriteFileFromString(Wide(dir / "log.txt"), "cd", true));
    std::string text;
    EXPECT_TRUE(TUtilFile::ReadFileToString(Wide(dir / "log.txt"), text));
    EXPECT_EQ(text, "abcd");

    // Nothing to write, or too much: false, and the file keeps its content.
    EXPECT_FALSE(TUtilFile::WriteFileFromString(Wide(dir / "log.txt"), "", false));
    // This size is 2 to the power 32, one more than 32 bits can hold. The buffer has only 200000
    // bytes, so the call must refuse by the size alone, before it reads the data.
    EXPECT_FALSE(TUtilFile::WriteFile(Wide(dir / "log.txt"), data.data(), 0x100000000ull, false));
    EXPECT_FALSE(TUtilFile::WriteFileFromString(Wide(dir / "none.txt"), "", false));
    EXPECT_FALSE(TUtilFile::FileExists(Wide(dir / "none.txt")));
    EXPECT_TRUE(TUtilFile::ReadFileToString(Wide(dir / "log.txt"), text));
    EXPECT_EQ(text, "abcd");
    // A destination that cannot be written keeps what it was.
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    EXPECT_FALSE(TUtilFile::WriteFileFromString(Wide(dir / "folder"), "x", false));
    EXPECT_TRUE(TUtilFile::FileExists(Wide(dir / "folder")));
    EXPECT_FALSE(TUtilFile::WriteFileFromString(Wide(dir / "missing/x.txt"), "x", false));
    // A failed write also leaves an error code for the caller to query.
    EXPECT_NE(qelwin::GetLastError(), 0u);
}

TEST(SignerFiles, ReadEdges) {
    TestSupport::TempDir dir;
    TestSupport::WriteText(dir / "empty", "");
    // The vector starts non-empty to show that reading an empty file succeeds and clears it.
    std::vector<uint8_t> bytes = {1};
    EXPECT_TRUE(TUtilFile::ReadFile(Wide(dir / "empty"), bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(TUtilFile::ReadFile(Wide(dir / "missing"), bytes));
    EXPECT_FALSE(TUtilFile::ReadFile(u"", bytes));
    EXPECT_FALSE(TUtilFile::FileExists(u""));
    EXPECT_TRUE(TUtilFile::FileExists(Wide(dir.Path())));
    // A failed read leaves the caller's string alone, so its earlier content cannot be taken as a
    // sign of success.
    std::string text = "kept";
    EXPECT_FALSE(TUtilFile::ReadFileToString(Wide(dir / "missing"), text));
    EXPECT_EQ(text, "kept");
}

TEST(SignerFiles, VersionMatchesReadelf) {
    const std::string module = QEL_SIGNER_MODULE;
    // readelf serves as an independent reader of the note. grep takes the line that starts with
    // Qel and the one after it, and sed keeps only the bytes printed behind "description data:".
    std::string notes = Shell("readelf -n " + module + " | grep -A1 '^ *Qel' | sed -n 's/.*description data: //p'");
    unsigned b[8] = {};
    ASSERT_EQ(sscanf(notes.c_str(), "%x %x %x %x %x %x %x %x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]),
              8)
        << notes;
    uint32_t v[4] = {9, 9, 9, 9};
    ASSERT_TRUE(TUtilFile::GetFileVersion(Wide(module), &v[0], &v[1], &v[2], &v[3], true));
    // Each part is two bytes, low byte first: 04 00 gives 4 | (0 << 8) = 4.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], b[2 * i] | (b[2 * i + 1] << 8));
    EXPECT_EQ(v[0], 4u);
    EXPECT_EQ(v[1], 2u);
    uint32_t untouched[4] = {9, 9, 9, 9};
    TestSupport::TempDir dir;
    TestSupport::WriteText(dir / "plain.txt", "not an ELF file");
    // /proc/self/exe is the running test program, a real ELF file that still has to give no
    // version. The nines show that a failed call does not touch its outputs.
    for (const std::string& path : {dir / "plain.txt", dir / "missing", std::string("/proc/self/exe")})
        EXPECT_FALSE(TUtilFile::GetFileVersion(Wide(path), &untouched[0], &untouched[1], &untouched[2],
                                               &untouched[3], true))
            << path;
    EXPECT_EQ(untouched[0], 9u);
    EXPECT_EQ(TUtilFile::GetModulePath(reinterpret_cast<const void*>(&Shell)).empty(), false);
}

TEST(SignerLibraries, LoaderKeepsTheFirstModule) {
    TLoadLibrary loader;
    int marker = 0;
    // Nothing is loaded yet, so the second argument comes back as the fallback; with a null
    // fallback the result is null.
    EXPECT_EQ(loader.GetProc("DllCanUnloadNow", &marker), &marker);
    EXPECT_EQ(loader.GetProc("DllCanUnloadNow", nullptr), nullptr);
    EXPECT_FALSE(loader.Load(""));
    ASSERT_TRUE(loader.Load(QEL_SIGNER_MODULE));
    // A second Load answers true but does not replace the first module, as the path found for the
    // entry below proves.
    EXPECT_TRUE(loader.Load("libc.so.6"));
    void* entry = loader.GetProc("DllCanUnloadNow", nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(TUtil::WideToMultiByte(TUtilFile::GetModulePath(entry), 0), QEL_SIGNER_MODULE); // the first module
    EXPECT_EQ(loader.GetProc(nullptr, nullptr), nullptr);
    loader.Free();
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_FALSE(loader.LoadW(u"/no/such/library.so"));
}

TEST(SignerLibraries, InstalledProductQueries) {
    RegistrySandbox sandbox;
    // The sandbox starts without product entries, and both queries then answer with an empty
    // string.
    EXPECT_EQ(TMSInstallService::GetProductName(), "");
    EXPECT_EQ(TMSInstallService::GetProductVersion(), "");

    qelwin::HKEY key = nullptr;
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnel Qel";
    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, uninstall.c_str(), 0, nullptr, 0,
                                      qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    // The size counts the terminating null: "3.1" takes 4 bytes, and "dpkg" below takes 5.
    qelwin::RegSetValueExA(key, "DisplayVersion", 0, qelwin::REG_SZ, reinterpret_cast<const qelwin::BYTE*>("3.1"), 4);
    qelwin::RegCloseKey(key);
    EXPECT_EQ(TMSInstallService::GetProductVersion(), "3.1");

    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\UpgradeCodes", 0, nullptr, 0,
                                      qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    qelwin::RegSetValueExA(key, "{A235EACF-628C-4142-A237-50BB705F8307}", 0, qelwin::REG_SZ,
                           reinterpret_cast<const qelwin::BYTE*>("dpkg"), 5);
    qelwin::RegCloseKey(key);
    // The value stored under the upgrade code names a package, and that package's version now wins
    // over the DisplayVersion "3.1" still present. The package dpkg is a handy choice, as it comes
    // with the tool that is asked for the expected version.
    EXPECT_EQ(TMSInstallService::GetProductVersion(), Shell("dpkg-query -W -f '${Version}' dpkg"));
    EXPECT_FALSE(TMSInstallService::GetProductName().empty());
}

TEST(SignerFiles, VersionNoteOfASmallElfFile) {
    auto bytes = TestSupport::ReadFileBytes(std::string(QEL_TEST_DIR) + "/fuzz/versionnote/small");
    qelwin::FileVersionInfo info;
    ASSERT_TRUE(qelwin::ParseFileVersionNote(bytes.data(), bytes.size(), info));
    EXPECT_EQ(info.file[3], 4);
    EXPECT_EQ(info.product[0], 5);
    // Lengths around the edges of the format: nothing at all, 63 bytes, which is one short of a
    // 64-bit ELF header, 100 bytes, and the whole file less its last byte. Each must be refused
    // rather than read past the given length.
    for (size_t cut : {size_t{0}, size_t{63}, size_t{100}, bytes.size() - 1})
        EXPECT_FALSE(qelwin::ParseFileVersionNote(bytes.data(), cut, info)) << cut;
    // The same from a file, whole and cut short.
    TestSupport::TempDir dir;
    for (size_t cut : {bytes.size(), size_t{0}, size_t{63}, size_t{100}, bytes.size() - 1}) {
        TestSupport::WriteText(dir / "small", std::string(bytes.begin(), bytes.begin() + cut));
        // A fresh structure in each round, so that values from the complete file cannot carry over
        // into a cut one.
        qelwin::FileVersionInfo read;
        EXPECT_EQ(qelwin::ReadFileVersionNote(dir / "small", read), cut == bytes.size()) << cut;
        if (cut == bytes.size()) {
            EXPECT_EQ(std::memcmp(&read, &info, sizeof read), 0);
        }
    }
}
