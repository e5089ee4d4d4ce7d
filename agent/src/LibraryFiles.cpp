#include "agent/LibraryFiles.h"
#include "agent/AgentLog.h"
#include "agent/AgentText.h"

#include "agent/HostException.h"
#include "agent/LibraryConfig.h"
#include "agent/WinRegistry.h"

#include <common/LoggedUrl.h>
#include <platform/Folders.h>
#include <platform/RegularFile.h>
#include <platform/ReplacingFile.h>
#include <qelhttp/CurlHttpClient.h>

#include "ZipEntryRead.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace QelREVOduroruVodu {

namespace {

// Adds read, write and search for the owner; takes nothing away.
void MakeWritable(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        ::chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU);
}


// Puts the whole buffer in the file's place: a library another program has
// loaded keeps its content, and a failed write leaves the file as it was.
bool WriteWholeFile(const std::string& path, const unsigned char* data, size_t length)
{
    return qelwin::ReplaceFileContent(path, data, length, qelwin::ReplaceOptions());
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace

std::string FileSystemPath(const std::wstring& path)
{
    std::wstring slashed = path;
    for (wchar_t& c : slashed)
        if (c == L'\\')
            c = L'/';
    return WideToUtf8(slashed);
}

namespace {

// A time bound of the machine key in seconds. The HTTP client reads 0 as
// "no bound": 0, and a DWORD that is negative as a signed number, mean the
// default.
int32_t TimeBound(const char* name, int32_t fallback)
{
    const auto value = static_cast<int32_t>(WinRegistry::getSecurityDword(name, static_cast<uint32_t>(fallback)));
    return value > 0 ? value : fallback;
}

} // namespace

DownloadLimits DownloadLimits::FromSettings()
{
    DownloadLimits limits;
    limits.downloadBytes = WinRegistry::getSecurityDword("MaxDownloadLength", uint32_t{256} << 20);
    limits.unpackedBytes = WinRegistry::getSecurityDword("MaxUnpackedLength", uint32_t{1} << 30);
    limits.stallSeconds = TimeBound("DownloadStallTimeout", limits.stallSeconds);
    limits.timeoutSeconds = TimeBound("DownloadTimeout", limits.timeoutSeconds);
    return limits;
}

int GetUserDataRootPath(std::wstring& path, const wchar_t* suffix)
{
    const std::string folder = qelwin::ProgramDataFolder();
    if (folder.empty() || folder[0] != '/')
        return 10036;
    path = Utf8ToWide(folder.c_str());
    if (path.empty())
        return 10036;
    if (suffix)
        path += suffix;
    return 0;
}

int CreateDirectoryTree(const std::wstring& root, const std::wstring& relative)
{
    for (size_t p = relative.find_first_of(L"/\\", 1); p != std::wstring::npos;
         p = relative.find_first_of(L"/\\", p + 1)) {
        const std::wstring directory = root + relative.substr(0, p);
        MainChannel().DebugF(L"CreateDirectoryTree: CreateDirectoryLast: '%ls'", directory.c_str());
        const std::string path = FileSystemPath(directory);
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            MainChannel().ErrorF(L"CreateDirectoryLast: mkdir result: %i when creating dir: %ls", errno,
                                 directory.c_str());
            MakeWritable(path);
            return 10033;
        }
        MakeWritable(path);
    }
    return 0;
}

int GetFileHash(const std::wstring& path, std::vector<unsigned char>& hash)
{
    hash.clear();
    // A FIFO put under a file's name must not block the check.
    const int fd = qelwin::OpenRegularFile(FileSystemPath(path));
    if (fd < 0)
        return 10038;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    size_t total = 0;
    std::vector<unsigned char> block(65536);
    while (ok) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        total += static_cast<size_t>(n);
        ok = EVP_DigestUpdate(context, block.data(), static_cast<size_t>(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && total > 0 && EVP_DigestFinal_ex(context, digest, &length) == 1 && length == 32;
    EVP_MD_CTX_free(context);
    if (!ok)
        return 10038;
    const std::string text = UpperCase(HexOf32Bytes(digest));
    hash.assign(text.begin(), text.end());
    return 0;
}

bool CheckLibraryFiles(const LibraryConfig& config)
{
    for (const LibraryFileEntry& entry : config.files) {
        std::vector<unsigned char> hash;
        GetFileHash(config.libraryFolder + entry.name, hash);
        const bool passed = hash == entry.hash;
        config.log.DebugF(L"CheckLibraryFiles: Checked file: '%ls' %ls", entry.name.c_str(),
                          passed ? L"passed" : L"failed");
        if (!passed)
            return false;
    }
    return true;
}

void DownloadToBuffer(const std::wstring& url, std::vector<unsigned char>& output)
{
    const LogChannel log(L"Download");
    const DownloadLimits limits = DownloadLimits::FromSettings();
    output.clear();
    QelHttp::CurlHttpClient client(AgentLogDomain());
    client.Timeout = limits.timeoutSeconds;
    client.LowSpeedLimit = 1;
    client.LowSpeedTime = limits.stallSeconds;
    client.MaxBodyBytes = static_cast<size_t>(limits.downloadBytes);
    QelHttp::HttpResponse response = client.Get(url);
    log.DebugF(L"Execute: file: %ls, response status: %lu", qelstd::LoggedUrl(url).c_str(),
               static_cast<unsigned long>(response.StatusCode));
    if (response.StatusCode != 200)
        throw HostException(10019, "DownloadFileFromURL(): http status code: " +
                                       std::to_string(response.StatusCode));
    log.DebugF(L"Execute: Http header size: %lu", static_cast<unsigned long>(response.Header.size()));
    output = std::move(response.Body);
    log.DebugF(L"Execute: Http body size: %lu", static_cast<unsigned long>(output.size()));
}

std::wstring PackageUrl(const std::wstring& libraryUrl, const std::wstring& configurationUrl)
{
    for (const wchar_t* prefix : {L"http://", L"https://", L"www."})
        if (libraryUrl.compare(0, std::wcslen(prefix), prefix) == 0)
            return libraryUrl;
    const size_t slash = configurationUrl.rfind(L'/');
    return slash == std::wstring::npos ? libraryUrl : configurationUrl.substr(0, slash + 1) + libraryUrl;
}

void DownloadLibraryPackage(LibraryConfig& config, const std::wstring& configurationUrl)
{
    DownloadToBuffer(PackageUrl(config.libraryUrl, configurationUrl), config.packageBytes);
}

int ExtractLibrary(const LibraryConfig& config, const DownloadLimits& limits)
{
    std::wstring root;
    if (int r = GetUserDataRootPath(root))
        return r;
    const std::wstring rest = config.libraryFolder.compare(0, root.size(), root) == 0
                                  ? config.libraryFolder.substr(root.size())
                                  : config.libraryFolder;
    if (int r = CreateDirectoryTree(root, rest)) {
        config.log.ErrorF(L"ExtractLibrary: error when CreateDirectoryTree: root: '%ls', libpath: '%ls'",
                          root.c_str(), rest.c_str());
        return r;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(config.packageBytes.data(), config.packageBytes.size(), 0, &error);
    zip_t* opened = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!opened) {
        const std::string reason = std::string("ZIP archive not opened: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        if (source)
            zip_source_free(source);
        throw std::runtime_error(reason);
    }
    zip_error_fini(&error);
    const std::unique_ptr<zip_t, ArchiveCloser> archive(opened);
    const zip_int64_t count = zip_get_num_entries(opened, 0);
    uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(opened, i, 0, &info) != 0 || !(info.valid & ZIP_STAT_NAME) || !info.name ||
            !(info.valid & ZIP_STAT_SIZE)) {
            config.log.DebugF(L"ExtractLibrary: unable to read the file information of entry %lu of %ld",
                              static_cast<unsigned long>(i), static_cast<long>(count));
            return 10039;
        }
        const std::wstring name = Utf8ToWide(info.name);
        if (!IsContainedRelativePath(name)) {
            config.log.ErrorF(L"ExtractLibrary: entry '%ls' does not lie below the library folder",
                              Utf8ToWide(info.name).c_str());
            return 10039;
        }
        if (int r = CreateDirectoryTree(config.libraryFolder, name))
            return r;
        const std::string path = FileSystemPath(config.libraryFolder + name);
        uint8_t system = 0;
        zip_uint32_t attributes = 0;
        const bool directory = (zip_file_get_external_attributes(opened, i, 0, &system, &attributes) == 0 &&
                                (system == ZIP_OPSYS_DOS || system == ZIP_OPSYS_WINDOWS_NTFS ||
                                 system == ZIP_OPSYS_UNIX) &&
                                (attributes & 0x10)) ||
                               name.back() == L'/' || name.back() == L'\\';
        if (directory) {
            if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
                MainChannel().ErrorF(L"CreateDirectoryLast: mkdir result: %i when creating dir: %ls", errno,
                                     Utf8ToWide(path.c_str()).c_str());
                return 10033;
            }
            MakeWritable(path);
            continue;
        }
        if (info.size > limits.downloadBytes || info.size > limits.unpackedBytes - std::min(total, limits.unpackedBytes)) {
            config.log.ErrorF(L"ExtractLibrary: entry '%ls' passes the size limits", name.c_str());
            return 10039;
        }
        total += info.size;
        unsigned char* data = nullptr;
        size_t length = 0;
        const qelzip::EntryRead read = qelzip::ReadEntry(opened, i, info.size, data, length);
        const std::unique_ptr<unsigned char, void (*)(void*)> held(data, &std::free);
        if (read != qelzip::EntryRead::Ok) {
            config.log.ErrorF(L"ExtractLibrary: entry '%ls' cannot be read whole", name.c_str());
            return 10039;
        }
        if (!WriteWholeFile(path, data, length)) {
            config.log.DebugF(L"ExtractLibrary: unable to create file: %ls", name.c_str());
            return 10034;
        }
    }
    return 0;
}

} // namespace QelREVOduroruVodu
