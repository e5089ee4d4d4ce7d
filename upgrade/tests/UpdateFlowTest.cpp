// The library's working functions end to end against the scripted update
// service: the check, the staged downloads, the backup with the update
// helper and the hand-over to a recording maintenance program.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <platform/Registry.h>
#include <platform/TextConv.h>
#include <testsupport/FileSizeLimit.h>
#include <testsupport/RootSettings.h>

#include "ExchangeFixture.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpgradeApi.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/UpgradeText.h"

using namespace qelwin;

namespace {

std::string FileElement(const std::string& path, const std::string& hash, size_t size)
{
    return "<File><Location>program_folder</Location><Path>" + path + "</Path><Hash>" + hash + "</Hash><FileSize>" +
           std::to_string(size) + "</FileSize></File>";
}

// A test that calls this starts with TestSupport::SkipsWithoutRootSettings():
// the maintenance program's and the helper's settings are read only from a
// machine file root alone may write.
void SetMachineString(const std::wstring& key, const char* name, const std::string& value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

int Mode(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

class UpdateFlowTest : public ExchangeFixture {
protected:
    void SetUp() override
    {
        ExchangeFixture::SetUp();
        setenv("QEL_PROGRAMDATA", dir.file("programdata", true).c_str(), 1);
        std::filesystem::create_directories(dir.file("programdata"));
        std::filesystem::create_directories(dir.file("program"));
        std::filesystem::create_directories(dir.file("download"));
        recorder = dir.file("record.sh");
        WriteRecorder(recorder);
    }

    void Load(UpdateService& service, const std::vector<uint32_t>& version = {1, 0})
    {
        Config config = ConfigFor(service);
        config.setVersion(version);
        ASSERT_EQ(QELUPGR_LoadConfiguration(config), QELUPGR_OK);
        ASSERT_EQ(QELUPGR_Init(0), QELUPGR_OK);
    }

    std::string Program(const std::string& relative, const std::string& content)
    {
        const std::string path = dir.file("program/" + relative, true);
        WriteFile(path, content);
        return path;
    }

    std::string recorder;
};

TEST_F(UpdateFlowTest, NeedToUpdateComparesVersionsPartByPart)
{
    const struct {
        std::vector<uint32_t> installed;
        const char* served;
        int32_t flag;
    } rows[] = {
        {{2, 1, 0, 0}, "2.1", 0}, {{2, 1}, "2.1.0.1", 1}, {{2, 0, 5}, "1.9", 0}, {{2, 0, 5}, "2.0.10", 1},
        {{4294967295u}, "4294967295.0.0.1", 1},
    };
    // Over plain HTTP and over HTTPS with the test CA.
    for (UpdateService::Transport transport : {UpdateService::Transport::Plain, UpdateService::Transport::Tls}) {
        UpdateService service(transport);
        for (const auto& row : rows) {
            service.answer(OkAnswer("<Version>" + std::string(row.served) + "</Version><FileList>" +
                                    FileElement("x.txt", std::string(40, 'A'), 1) + "</FileList>"));
            Load(service, row.installed);
            UpdateFileList list;
            std::vector<uint32_t> remote;
            int32_t flag = -1;
            ASSERT_EQ(QELUPGR_CheckUpdates(&list, &remote, &flag), QELUPGR_OK) << service.address() << LogText();
            EXPECT_EQ(flag, row.flag) << row.served << " " << service.address();
        }
    }
    UpdateFileList list;
    EXPECT_EQ(QELUPGR_CheckUpdates(&list, nullptr, nullptr), QELUPGR_ERR_ARGUMENT);
    EXPECT_EQ(QELUPGR_CheckUpdates(nullptr, nullptr, nullptr), QELUPGR_ERR_ARGUMENT);
}

// The installed program has a.txt (unchanged), c.txt (changed), old.txt and
// "žluť.txt" (gone from the server); the server adds new/b.txt.
class StagedDownloadTest : public UpdateFlowTest {
protected:
    void Prepare(UpdateService& service)
    {
        Program("a.txt", "same");
        Program("c.txt", "old c");
        Program("old.txt", "gone");
        Program("žluť.txt", "gone too");
        std::filesystem::create_directories(dir.file("program/olddir"));
        const std::string a = Program("../served/a.txt", "same");
        const std::string b = Program("../served/new/b.txt", std::string(5000, 'b'));
        const std::string c = Program("../served/c.txt", "new c");
        served = {{"a.txt", a}, {"c.txt", c}, {"new/b.txt", b}};
        list = "<Version>1.1</Version><DirList><Dir><Path>new/</Path></Dir></DirList><FileList>" +
               FileElement("a.txt", Sha1Sum(a), 4) + FileElement("c.txt", Sha1Sum(c), 5) +
               FileElement("new/b.txt", Sha1Sum(b), 5000) + "</FileList>";
        Load(service);
    }

    // The files to fetch of the checked list in its order, as one archive.
    std::string Archive(const UpdateFileList& checked, const std::string& corrupt = "")
    {
        std::string command = "python3 " + ShellQuote(std::string(QEL_TEST_DIR) + "/support/make_zip.py") + " " +
                               ShellQuote(dir.file("answer.zip"));
        for (const FileListEntry& f : checked.files) {
            if (f.state != EntryState::Remote && f.state != EntryState::Changed)
                continue;
            const std::string name = WideToUtf8Lossy(BackslashesToSlashes(f.path));
            std::string source = served.at(name);
            if (name == corrupt) {
                source = dir.file("corrupt");
                WriteFile(source, "tampered");
            }
            command += " deflate " + ShellQuote(name) + " " + ShellQuote(source);
        }
        RunCommand(command);
        return ReadFile(dir.file("answer.zip"));
    }

    UpdateFileList Check()
    {
        UpdateFileList checked;
        std::vector<uint32_t> remote;
        int32_t flag = 0;
        EXPECT_EQ(QELUPGR_CheckUpdates(&checked, &remote, &flag), QELUPGR_OK) << LogText();
        EXPECT_EQ(flag, 1);
        return checked;
    }

    std::string Base64File(const std::string& path)
    {
        return RunCommand("base64 -w0 " + ShellQuote(path));
    }

    std::map<std::string, std::string> served;
    std::string list;
};

TEST_F(StagedDownloadTest, BulkDownloadStagesTheTreeAndTheDeleteList)
{
    UpdateService service;
    Prepare(service);
    service.answer(OkAnswer(list));
    const UpdateFileList checked = Check();
    // A leftover staging folder goes first.
    WriteFile(dir.file("download/update/stale.txt", true), "stale");
    Archive(checked);
    service.answer(OkAnswer("<ZIP>" + Base64File(dir.file("answer.zip")) + "</ZIP>"));
    ASSERT_EQ(QELUPGR_DownloadUpdates(&checked), QELUPGR_OK) << LogText();

    const std::string expected = dir.file("expected");
    std::filesystem::create_directories(expected + "/new");
    std::filesystem::create_directories(expected + "/_QEL_UPGRADE_SYSTEM");
    std::filesystem::create_directories(expected + "/_QEL_UPGRADE_SYSTEM_COM");
    std::filesystem::copy_file(served["c.txt"], expected + "/c.txt");
    std::filesystem::copy_file(served["new/b.txt"], expected + "/new/b.txt");
    WriteFile(expected + "/._QEL_UPGRADE_delete", "old.txt\r\nžluť.txt\r\n\r\nolddir\\\r\n");
    EXPECT_EQ(RunCommand("diff -r " + ShellQuote(expected) + " " + ShellQuote(dir.file("download/update")) +
                         " && echo same"),
              "same\n");
    EXPECT_EQ(Sha1Sum(dir.file("download/update/new/b.txt")), Sha1Sum(served["new/b.txt"]));
}

TEST_F(StagedDownloadTest, SinglyDownloadsOneExchangePerFileWithACodePage852List)
{
    for (int32_t useZip : {1, 0}) {
        UpdateService service;
        Prepare(service);
        service.answer(OkAnswer(list));
        uint32_t version[4] = {9, 9, 9, 9};
        int32_t flag = 0;
        ASSERT_EQ(QELUPGR_CheckUpdates_C(version, &flag), QELUPGR_OK);
        EXPECT_EQ(std::vector<uint32_t>(version, version + 4), (std::vector<uint32_t>{1, 1, 0, 0}));
        // c.txt, then new/b.txt.
        std::vector<std::string> answers;
        for (const char* name : {"c.txt", "new/b.txt"}) {
            if (useZip == 1) {
                RunCommand("python3 " + ShellQuote(std::string(QEL_TEST_DIR) + "/support/make_zip.py") + " " +
                           ShellQuote(dir.file("one.zip")) + " stored " + ShellQuote(name) + " " +
                           ShellQuote(served[name]));
                answers.push_back(OkAnswer("<ZIP>" + Base64File(dir.file("one.zip")) + "</ZIP>"));
            } else {
                answers.push_back(OkAnswer("<File>" + Base64File(served[name]) + "</File>"));
            }
        }
        service.answerSequence(answers);
        const size_t before = service.requests().size();
        ASSERT_EQ(QELUPGR_DownloadUpdatesSingly_C(useZip), QELUPGR_OK) << LogText();
        EXPECT_EQ(service.requests().size(), before + 2);
        // A ZIP exchange names its files in a list, a plain one its one file.
        EXPECT_EQ(service.requests().back().find("<FileList>") != std::string::npos, useZip == 1);
        EXPECT_EQ(ReadFile(dir.file("download/update/c.txt")), "new c");
        EXPECT_EQ(RunCommand("iconv -f CP852 -t UTF-8 " + ShellQuote(dir.file("download/update/._QEL_UPGRADE_delete"))),
                  "old.txt\r\nžluť.txt\r\n\r\nolddir\\\r\n");
        std::filesystem::remove_all(dir.file("program"));
        std::filesystem::remove_all(dir.file("served"));
    }
}

TEST_F(StagedDownloadTest, AFileThatFailsItsDigestIsRemoved)
{
    UpdateService service;
    Prepare(service);
    service.answer(OkAnswer(list));
    const UpdateFileList checked = Check();
    Archive(checked, "c.txt");
    service.answer(OkAnswer("<ZIP>" + Base64File(dir.file("answer.zip")) + "</ZIP>"));
    EXPECT_EQ(QELUPGR_DownloadUpdates(&checked), QELUPGR_ERR_DOWNLOAD);
    EXPECT_NE(LogText().find("Kontrolni hash souboru"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("download/update/c.txt")));
}

TEST_F(StagedDownloadTest, ListPathsLeavingTheStagingFolderAreRefused)
{
    UpdateService service;
    Prepare(service);
    for (const wchar_t* path : {L"..\\evil.txt", L"a\\..\\..\\evil.txt", L"\\abs.txt", L"a/../b.txt", L"a\\\\b"}) {
        UpdateFileList hostile;
        FileListEntry entry;
        entry.location = FileLocation::ProgramFolder;
        entry.path = path;
        entry.state = EntryState::Remote;
        hostile.files.push_back(entry);
        const size_t before = service.requests().size();
        EXPECT_EQ(QELUPGR_DownloadUpdates(&hostile), QELUPGR_ERR_DOWNLOAD) << WideToUtf8Lossy(path);
        EXPECT_EQ(service.requests().size(), before);
        hostile.files[0].state = EntryState::Local;
        EXPECT_EQ(QELUPGR_DownloadUpdates(&hostile), QELUPGR_ERR_DOWNLOAD) << WideToUtf8Lossy(path);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("download/evil.txt")));
}

// A name the delete list cannot hold as one line of its code page would
// split it or blank it (an empty line ends the files); the download fails.
TEST_F(UpdateFlowTest, DeleteListNamesThatFitNoLineAreRefused)
{
    UpdateService service;
    Load(service);
    const struct {
        const wchar_t* path;
        bool folder;
        bool singlyFails; // code page 852
        bool bulkFails;   // UTF-8
    } rows[] = {
        {L"\u65e5\u672c.txt", false, true, false},
        {L"a\nb.txt", false, true, true},
        {L"a\rb\\", true, true, true},
        {L"\u017elu\u0165.txt", false, false, false},
    };
    for (const auto& row : rows) {
        UpdateFileList list;
        if (row.folder) {
            DirListEntry entry;
            entry.location = FileLocation::ProgramFolder;
            entry.path = row.path;
            entry.state = EntryState::Local;
            list.dirs.push_back(entry);
        } else {
            FileListEntry entry;
            entry.location = FileLocation::ProgramFolder;
            entry.path = row.path;
            entry.state = EntryState::Local;
            list.files.push_back(entry);
        }
        EXPECT_EQ(QELUPGR_DownloadUpdatesSingly(&list, 1), row.singlyFails ? QELUPGR_ERR_DOWNLOAD : QELUPGR_OK)
            << WideToUtf8Lossy(row.path);
        EXPECT_EQ(QELUPGR_DownloadUpdates(&list), row.bulkFails ? QELUPGR_ERR_DOWNLOAD : QELUPGR_OK)
            << WideToUtf8Lossy(row.path);
    }
}

TEST_F(UpdateFlowTest, HandOverToTheMaintenanceProgram)
{
    if (TestSupport::SkipsWithoutRootSettings())
        return;
    UpdateService service;
    Load(service);
    SetMachineString(L"software\\Qel\\Qel Maintenance\\product", "path", "/nonexistent/plain");
    SetMachineString(L"software\\Qel\\Qel Maintenance2\\product", "path", recorder);
    EXPECT_EQ(QELUPGR_RunExternalInstallerUsingIM(0, L"/tmp/setup.msi", L"install", L"abc", 42), QELUPGR_TERMINATE_APP)
        << LogText();
    const std::string pid = std::to_string(getpid());
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(AwaitRecord(recorder + ".out"), "-op\nmsiupdate\n-mode\nloader\n-msi\n/tmp/setup.msi\n-msimethod\ninstall\n"
                                              "-msipar\nYQBiAGMA\n-msitimeout\n42\n-lang\n0\n-env\n0\n-hpid\n" +
                                                  pid + "\n" + here + "\n");
    std::filesystem::remove(recorder + ".out.done");
    EXPECT_EQ(QELUPGR_RunExternalInstallerUsingIM(0, L"x.msi", nullptr, nullptr, 0), QELUPGR_TERMINATE_APP);
    EXPECT_EQ(AwaitRecord(recorder + ".out"),
              "-op\nmsiupdate\n-mode\nloader\n-msi\nx.msi\n-lang\n0\n-env\n0\n-hpid\n" + pid + "\n" + here + "\n");
    std::filesystem::remove(recorder + ".out.done");
    EXPECT_EQ(QELUPGR_DoUpdateUsingIM(0), QELUPGR_TERMINATE_APP);
    EXPECT_EQ(AwaitRecord(recorder + ".out"), "-op\nupdate\n-mode\nloader\n-pp\n" + dir.file("program") + "/\n-dp\n" +
                                                  dir.file("download") + "/\n-lang\n0\n-env\n0\n-hpid\n" + pid + "\n" + here + "\n");
    // Only "product" instances are registered.
    EXPECT_EQ(QELUPGR_DoUpdateUsingIM(1), QELUPGR_ERR_START);
    EXPECT_NE(LogText().find("Could not find any Qel Maintenenace instance (last attempt: "
                             "'software\\Qel\\Qel Maintenance\\test')"),
              std::string::npos);
}

// The maintenance program may run elevated: a path in a machine file that
// root does not write alone is not started.
TEST_F(UpdateFlowTest, AMaintenanceProgramOthersMayRegisterIsNotStarted)
{
    if (TestSupport::SkipsWithoutRootSettings())
        return;
    UpdateService service;
    Load(service);
    SetMachineString(L"software\\Qel\\Qel Maintenance2\\product", "path", recorder);
    const std::string file = dir.file("programdata/qel-registry/HKEY_LOCAL_MACHINE.json");
    const struct {
        uid_t owner;
        mode_t mode;
        bool started;
    } rows[] = {
        {0, 0646, false}, {0, 0664, false}, {65534, 0644, false}, {0, 0644, true},
    };
    for (const auto& row : rows) {
        char what[32];
        std::snprintf(what, sizeof what, "owner %u mode %o", static_cast<unsigned>(row.owner),
                      static_cast<unsigned>(row.mode));
        ASSERT_EQ(::chown(file.c_str(), row.owner, static_cast<gid_t>(-1)), 0) << what;
        ASSERT_EQ(::chmod(file.c_str(), row.mode), 0) << what;
        QELUPGR_ClearLog();
        EXPECT_EQ(QELUPGR_RunExternalInstallerUsingIM(0, L"/tmp/setup.msi", L"install", nullptr, 0),
                  row.started ? QELUPGR_TERMINATE_APP : QELUPGR_ERR_START)
            << what << LogText();
        if (row.started) {
            EXPECT_EQ(AwaitRecord(recorder + ".out").rfind("-op\nmsiupdate\n", 0), 0u) << what;
        } else {
            EXPECT_FALSE(std::filesystem::exists(recorder + ".out")) << what;
            EXPECT_NE(LogText().find("Could not find any Qel Maintenenace instance"), std::string::npos) << what;
        }
    }
}

TEST_F(UpdateFlowTest, BackupCopiesTheProgramAndExtractsTheHelper)
{
    if (TestSupport::SkipsWithoutRootSettings())
        return;
    UpdateService service;
    Load(service);
    Program("a.txt", "a");
    Program("sub/deeper/b.bin", std::string(3000, '\x01'));
    Program(".hidden", "h");
    std::filesystem::create_directories(dir.file("program/empty"));
    // Without a configured helper the backup is still complete.
    EXPECT_EQ(QELUPGR_DoBackup(), QELUPGR_ERR_HELPER);
    EXPECT_NE(LogText().find("Nepodařilo se LoadLibrary"), std::string::npos);
    EXPECT_EQ(RunCommand("diff -r " + ShellQuote(dir.file("program")) + " " + ShellQuote(dir.file("download/backup")) +
                         " && echo same"),
              "same\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("download/bin")));

    SetMachineString(L"SOFTWARE\\Qel\\Qel Upgrade", "UpdateHelper", recorder);
    Program("added.txt", "later");
    EXPECT_EQ(QELUPGR_DoBackup(), QELUPGR_OK) << LogText();
    EXPECT_EQ(RunCommand("diff -r " + ShellQuote(dir.file("program")) + " " + ShellQuote(dir.file("download/backup")) +
                         " && echo same"),
              "same\n");
    EXPECT_EQ(ReadFile(dir.file("download/bin/Plovex.exe")), ReadFile(recorder));
    EXPECT_EQ(Mode(dir.file("download/backup")), 0700);
    EXPECT_EQ(Mode(dir.file("download/bin")), 0700);
    EXPECT_EQ(Mode(dir.file("download/bin/Plovex.exe")), 0700);

    // The helper starts in its folder with the command line of the update.
    const std::string record = dir.file("download/bin/Plovex.exe.out");
    EXPECT_EQ(QELUPGR_DoUpdateWithoutBackup(), QELUPGR_TERMINATE_APP);
    EXPECT_EQ(AwaitRecord(record), "RunUpdate\n-pp\n" + dir.file("program") + "/\n-dp\n" + dir.file("download") +
                                       "/\n-lang\n0\n-pid\n" + std::to_string(getpid()) + "\n" +
                                       dir.file("download/bin") + "\n");
}

// A helper that cannot be written whole (a disk full within it) fails the
// backup and leaves no part of itself to be started.
TEST_F(UpdateFlowTest, AHelperThatCannotBeWrittenWholeLeavesNoPartOfIt)
{
    if (TestSupport::SkipsWithoutRootSettings())
        return;
    UpdateService service;
    Load(service);
    SetMachineString(L"SOFTWARE\\Qel\\Qel Upgrade", "UpdateHelper", recorder);
    Program("a.txt", "a");
    ASSERT_GT(ReadFile(recorder).size(), 16u);
    int32_t result = QELUPGR_OK;
    TestSupport::WithFileSizeLimit(16, [&] { result = QELUPGR_DoBackup(); });
    EXPECT_EQ(result, QELUPGR_ERR_HELPER);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("download/bin")));
}

// A link in the program folder is copied as a link; replacing a backup that
// holds one removes the link, never what it points at.
TEST_F(UpdateFlowTest, BackupNeverFollowsSymbolicLinks)
{
    if (TestSupport::SkipsWithoutRootSettings())
        return;
    UpdateService service;
    Load(service);
    SetMachineString(L"SOFTWARE\\Qel\\Qel Upgrade", "UpdateHelper", recorder);
    WriteFile(dir.file("outside/keep.txt", true), "keep");
    Program("a.txt", "a");
    std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("program/link"));
    std::filesystem::create_directories(dir.file("download/backup/sub"));
    std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("download/backup/sub/trap"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(QELUPGR_DoBackup(), QELUPGR_OK) << LogText();
        EXPECT_EQ(ReadFile(dir.file("outside/keep.txt")), "keep") << round;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("download/backup/link"))) << round;
        EXPECT_EQ(std::filesystem::read_symlink(dir.file("download/backup/link")).string(), dir.file("outside"));
        EXPECT_FALSE(std::filesystem::exists(dir.file("download/backup/sub"))) << round;
    }
}

// A helper setting that names a pipe fails the extraction at once instead of
// waiting for a writer.
TEST_F(UpdateFlowTest, AHelperThatIsNoFileFailsAtOnce)
{
    if (TestSupport::SkipsWithoutRootSettings())
        return;
    UpdateService service;
    Load(service);
    const std::string pipe = dir.file("helper.fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    SetMachineString(L"SOFTWARE\\Qel\\Qel Upgrade", "UpdateHelper", pipe);
    auto backup = std::async(std::launch::async, [] { return QELUPGR_DoBackup(); });
    const bool done = backup.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!done) {
        // Releases a reader that waits for a writer.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(backup.get(), QELUPGR_ERR_HELPER);
}

TEST_F(UpdateFlowTest, ElevationNeedsAConfiguredCommand)
{
    if (TestSupport::SkipsWithoutRootSettings())
        return;
    UpdateService service;
    Config config = ConfigFor(service);
    config.setRunAsAdmin(1);
    ASSERT_EQ(QELUPGR_LoadConfiguration(config), QELUPGR_OK);
    SetMachineString(L"SOFTWARE\\Qel\\Qel Upgrade", "UpdateHelper", recorder);
    EXPECT_EQ(QELUPGR_DoUpdate(), QELUPGR_ERR_START);
    // The elevation command runs the helper: a recorder here.
    SetMachineString(L"SOFTWARE\\Qel\\Qel Upgrade", "ElevationCommand", recorder);
    EXPECT_EQ(QELUPGR_DoUpdateWithoutBackup(), QELUPGR_TERMINATE_APP);
    const std::string record = AwaitRecord(recorder + ".out");
    EXPECT_EQ(record.rfind(dir.file("download/bin/Plovex.exe") + "\nRunUpdate\n-admin\n-pp\n", 0), 0u) << record;
}

TEST_F(UpdateFlowTest, CInterfaceArgumentsAndState)
{
    UpdateService service;
    QELUPGR_CONFIG c{};
    c.clientApp = "0123456789012345678901234567890123"; // 34 characters: refused
    EXPECT_EQ(QELUPGR_LoadConfiguration_C(c), QELUPGR_ERR_NO_CONFIG);
    wchar_t* log = nullptr;
    ASSERT_EQ(QELUPGR_GetLog_C(&log, 1), QELUPGR_OK);
    ASSERT_NE(log, nullptr);
    QELUPGR_FreeLogBuffer(log);
    ASSERT_EQ(QELUPGR_GetLog_C(&log, 0), QELUPGR_OK);
    EXPECT_EQ(log[0], L'\0');
    QELUPGR_FreeLogBuffer(log);
    EXPECT_EQ(QELUPGR_GetLog_C(nullptr, 0), QELUPGR_ERR_ARGUMENT);
    EXPECT_EQ(QELUPGR_SetCallback(nullptr), QELUPGR_ERR_ARGUMENT);
    EXPECT_EQ(QELUPGR_SetLogLevel(4), QELUPGR_ERR_LOG_LEVEL);
    const wchar_t* serverError = nullptr;
    EXPECT_EQ(QELUPGR_GetLastServerError(&serverError), QELUPGR_OK);
    ASSERT_NE(serverError, nullptr);
    EXPECT_EQ(QELUPGR_Close(), QELUPGR_OK);
}

} // namespace

TEST_F(StagedDownloadTest, AHostInCChecksAndDownloads)
{
    UpdateService service;
    Prepare(service);
    service.answer(OkAnswer(list));
    const UpdateFileList checked = Check();
    Archive(checked);
    service.answerSequence({OkAnswer(list), OkAnswer("<ZIP>" + Base64File(dir.file("answer.zip")) + "</ZIP>")});
    const std::string line = RunCommand(ShellQuote(UPGRADE_C_HOST) + " " + ShellQuote(service.address()) + " " +
                                        ShellQuote(schemaDir) + " " + ShellQuote(dir.file("program")) + " " +
                                        ShellQuote(dir.file("download")));
    EXPECT_EQ(line, "level=0 load=0 init=0 callback=0 check=0 need=1 version=1.1.0.0 download=0 log=0 close=0 "
                    "checkcalls=some calls=more kind=3\n");
    EXPECT_EQ(ReadFile(dir.file("download/update/new/b.txt")), ReadFile(served["new/b.txt"]));
}
