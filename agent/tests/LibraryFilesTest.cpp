#include "agent/HostException.h"
#include "agent/LibraryConfig.h"
#include "agent/LibraryFiles.h"
#include "agent/WinRegistry.h"

#include "AgentMachineSettings.h"
#include "AgentTestFolders.h"

#include <platform/Registry.h>
#include <qelhttp/HttpException.h>
#include <tsa/PeerProcess.h>

#include <gtest/gtest.h>
#include <testsupport/FileSizeLimit.h>
#include <zip.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace QelREVOduroruVodu;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

struct Entry {
    std::string name;
    std::string content; // a directory when the name ends with "/"
    zip_int32_t method = ZIP_CM_DEFLATE;
};

// A ZIP archive in memory made with libzip.
Bytes Archive(const std::vector<Entry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const Entry& e : entries) {
        if (!e.name.empty() && e.name.back() == '/') {
            zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_RAW);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_RAW);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.method, 0);
    }
    zip_close(archive);
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    Bytes bytes(static_cast<size_t>(size));
    zip_source_read(target, bytes.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

std::string Hash(const std::string& content)
{
    const std::string path = "/tmp/agent-hash-" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary) << content;
    std::vector<unsigned char> hash;
    GetFileHash(Utf8ToWide(path.c_str()), hash);
    std::remove(path.c_str());
    return std::string(hash.begin(), hash.end());
}

LibraryConfig Library(const std::string& programData)
{
    LibraryConfig config;
    config.libraryName = L"TestLib";
    config.libraryVersion = L"1.0";
    config.libraryFolder = Utf8ToWide((programData + "/Qel REVOduroruVodu/lib/TestLib/1.0/").c_str());
    return config;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(LibraryFiles, FileHashesAndTheCheck)
{
    AgentTestFolders folders;
    // SHA-256 of "abc", as the check writes it.
    EXPECT_EQ(Hash("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_EQ(Hash(""), ""); // an empty file has no hash text

    LibraryConfig config = Library(folders.ProgramData());
    EXPECT_TRUE(CheckLibraryFiles(config)); // empty list
    const std::string abc = Hash("abc");
    config.files.push_back({L"sub\\a.bin", Bytes(abc.begin(), abc.end())});
    EXPECT_FALSE(CheckLibraryFiles(config)); // no folder yet
    const std::string folder = folders.ProgramData() + "/Qel REVOduroruVodu/lib/TestLib/1.0/";
    fs::create_directories(folder + "sub");
    std::ofstream(folder + "sub/a.bin") << "abc";
    EXPECT_TRUE(CheckLibraryFiles(config));
    std::string lower = abc;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(c));
    config.files[0].hash.assign(lower.begin(), lower.end());
    EXPECT_FALSE(CheckLibraryFiles(config));
    std::ofstream(folder + "empty");
    config.files = {{L"empty", {}}};
    EXPECT_TRUE(CheckLibraryFiles(config)); // only against an empty Hash
    // A FIFO under a listed name fails the check instead of blocking it.
    ASSERT_EQ(::mkfifo((folder + "fifo").c_str(), 0600), 0);
    config.files = {{L"fifo", {}}};
    EXPECT_TRUE(CheckLibraryFiles(config));
    config.files = {{L"fifo", Bytes(abc.begin(), abc.end())}};
    EXPECT_FALSE(CheckLibraryFiles(config));
}

TEST(LibraryFiles, PackageUrls)
{
    const struct {
        const wchar_t* library;
        const wchar_t* configuration;
        const wchar_t* expected;
    } cases[] = {
        {L"lib.zip", L"https://h/cfg/lib.sig", L"https://h/cfg/lib.zip"},
        {L"http://o/p.zip", L"https://h/cfg/lib.sig", L"http://o/p.zip"},
        {L"https://o/p.zip", L"https://h/cfg/lib.sig", L"https://o/p.zip"},
        {L"www.o/p.zip", L"https://h/cfg/lib.sig", L"www.o/p.zip"},
        {L"HTTPS://o/p.zip", L"https://h/cfg/lib.sig", L"https://h/cfg/HTTPS://o/p.zip"},
        {L"lib.zip", L"nofolder", L"lib.zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackageUrl(c.library, c.configuration), c.expected) << c.library;
}

TEST(LibraryFiles, CreateDirectoryTreeKeepsSearchBits)
{
    AgentTestFolders folders;
    const std::wstring root = Utf8ToWide(folders.ProgramData().c_str());
    ASSERT_EQ(CreateDirectoryTree(root, L"\\Qel REVOduroruVodu\\Update\\"), 0);
    EXPECT_TRUE(fs::is_directory(folders.ProgramData() + "/Qel REVOduroruVodu/Update"));
    const std::string existing = folders.ProgramData() + "/kept";
    ASSERT_EQ(::mkdir(existing.c_str(), 0), 0);
    ASSERT_EQ(::chmod(existing.c_str(), 0311), 0); // no read for its owner, search for everyone
    ASSERT_EQ(CreateDirectoryTree(root, L"/kept/file.dll"), 0);
    struct stat info {};
    ASSERT_EQ(::stat(existing.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0711u);
    std::ofstream(folders.ProgramData() + "/plain") << "x";
    EXPECT_EQ(CreateDirectoryTree(root, L"/plain/sub/x"), 10033);
}

TEST(LibraryFiles, ExtractsDeflateAndBzip2Entries)
{
    AgentTestFolders folders;
    LibraryConfig config = Library(folders.ProgramData());
    config.packageBytes = Archive({{"sub\\a.bin", std::string(100000, 'a')},
                                   {"b.bin", "bzip2 data", ZIP_CM_BZIP2},
                                   {"empty/", ""},
                                   {"sub/dir/c.bin", "c", ZIP_CM_STORE}});
    ASSERT_EQ(ExtractLibrary(config), 0);
    const std::string folder = folders.ProgramData() + "/Qel REVOduroruVodu/lib/TestLib/1.0/";
    EXPECT_EQ(Read(folder + "sub/a.bin"), std::string(100000, 'a'));
    EXPECT_EQ(Read(folder + "b.bin"), "bzip2 data");
    EXPECT_EQ(Read(folder + "sub/dir/c.bin"), "c");
    EXPECT_TRUE(fs::is_directory(folder + "empty"));
    const std::string abc = Hash(std::string(100000, 'a'));
    config.files = {{L"sub\\a.bin", Bytes(abc.begin(), abc.end())}};
    EXPECT_TRUE(CheckLibraryFiles(config));
}

TEST(LibraryFiles, ExtractionPutsEachFileInPlaceWhole)
{
    AgentTestFolders folders;
    LibraryConfig config = Library(folders.ProgramData());
    const std::string old(20000, 'o');
    config.packageBytes = Archive({{"lib.so", old}});
    ASSERT_EQ(ExtractLibrary(config), 0);
    const std::string path = folders.ProgramData() + "/Qel REVOduroruVodu/lib/TestLib/1.0/lib.so";
    ASSERT_EQ(::chmod(path.c_str(), 0750), 0);
    // A program that has the library loaded reads it through what it opened.
    const int loaded = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(loaded, 0);
    config.packageBytes = Archive({{"lib.so", std::string(30000, 'n')}});
    // Writes past 4 KiB fail, as on a full disk.
    int result = 0;
    TestSupport::WithFileSizeLimit(4096, [&]() { result = ExtractLibrary(config); });
    EXPECT_EQ(result, 10034);
    EXPECT_EQ(Read(path), old);
    ASSERT_EQ(ExtractLibrary(config), 0);
    EXPECT_EQ(Read(path), std::string(30000, 'n'));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    std::string seen(old.size() + 1, '\0');
    EXPECT_EQ(::pread(loaded, &seen[0], seen.size(), 0), static_cast<ssize_t>(old.size()));
    seen.resize(old.size());
    EXPECT_EQ(seen, old) << "the loaded library is not rewritten under its program";
    ::close(loaded);
}

TEST(LibraryFiles, RefusedEntriesWriteNothingOutside)
{
    AgentTestFolders folders;
    DownloadLimits small;
    small.downloadBytes = 1000;
    small.unpackedBytes = 1500;
    Bytes damaged = Archive({{"d.bin", std::string(5000, 'd') + std::string(5000, 'e')}});
    damaged[40] ^= 0xFF; // inside the deflate data after the 30-byte header and name
    const struct {
        const char* what;
        Bytes package;
        const char* outside;
    } cases[] = {
        {"parent part", Archive({{"..\\x", "x"}}), "/Qel REVOduroruVodu/lib/TestLib/x"},
        {"parent part with slashes", Archive({{"sub/../../y", "y"}}), "/Qel REVOduroruVodu/lib/TestLib/y"},
        {"absolute", Archive({{"/abs", "z"}}), nullptr},
        {"larger than one file may be", Archive({{"big", std::string(1001, 'b')}}), nullptr},
        {"more than all files may be", Archive({{"one", std::string(1000, '1')}, {"two", std::string(600, '2')}}),
         nullptr},
        {"damaged data", damaged, nullptr},
    };
    for (const auto& c : cases) {
        LibraryConfig config = Library(folders.ProgramData());
        config.packageBytes = c.package;
        EXPECT_EQ(ExtractLibrary(config, small), 10039) << c.what;
        if (c.outside) {
            EXPECT_FALSE(fs::exists(folders.ProgramData() + c.outside)) << c.what;
        }
    }
    EXPECT_FALSE(fs::exists(folders.ProgramData() + "/Qel REVOduroruVodu/lib/TestLib/1.0/two"));
    EXPECT_FALSE(fs::exists(folders.ProgramData() + "/Qel REVOduroruVodu/lib/TestLib/1.0/big"));
    LibraryConfig notAZip = Library(folders.ProgramData());
    notAZip.packageBytes = {'P', 'K', 1, 2};
    EXPECT_THROW(ExtractLibrary(notAZip, small), std::runtime_error);
}

class Downloads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new AgentTestFolders;
        s_peer = new QelTesting::PeerProcess({"python3", QEL_AGENT_TEST_DIR "/package_peer.py"}, s_dir->ProgramData());
    }
    static void TearDownTestSuite()
    {
        delete s_peer;
        delete s_dir;
    }
    static std::wstring Url(const std::string& path)
    {
        return Utf8ToWide(("http://127.0.0.1:" + std::to_string(s_peer->Port()) + path).c_str());
    }
    static int CodeOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const HostException& e) {
            return e.GetCode();
        } catch (const QelHttp::HttpException& e) {
            return e.Code;
        }
        return 0;
    }
    static AgentTestFolders* s_dir;
    static QelTesting::PeerProcess* s_peer;
};
AgentTestFolders* Downloads::s_dir = nullptr;
QelTesting::PeerProcess* Downloads::s_peer = nullptr;

TEST_F(Downloads, StatusesAndBodies)
{
    std::ofstream(s_dir->ProgramData() + "/file.bin") << "content";
    Bytes body;
    DownloadToBuffer(Url("/file.bin"), body);
    EXPECT_EQ(std::string(body.begin(), body.end()), "content");
    try {
        DownloadToBuffer(Url("/status/204"), body);
        ADD_FAILURE() << "204 accepted";
    } catch (const HostException& e) {
        EXPECT_EQ(e.GetCode(), 10019);
        EXPECT_EQ(e.GetDetail(), "DownloadFileFromURL(): http status code: 204");
    }
    EXPECT_EQ(CodeOf([&] { DownloadToBuffer(Url("/status/404"), body); }), 122);
}

TEST_F(Downloads, BoundedByTheMachineSettings)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the bounds are read only from a machine file root owns";
    AgentTesting::SetMachineDword("MaxDownloadLength", 100000);
    AgentTesting::SetMachineDword("DownloadStallTimeout", 2);
    Bytes body;
    EXPECT_EQ(CodeOf([&] { DownloadToBuffer(Url("/stream/100000"), body); }), 0);
    EXPECT_EQ(body.size(), 100000u);
    // Refused on its Content-Length, not left to the stall bound.
    EXPECT_EQ(CodeOf([&] { DownloadToBuffer(Url("/announce/100001"), body); }), 105);
    EXPECT_EQ(CodeOf([&] { DownloadToBuffer(Url("/stream/100001"), body); }), 105);
    EXPECT_EQ(CodeOf([&] { DownloadToBuffer(Url("/stall"), body); }), 123);
}
