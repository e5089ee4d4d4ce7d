// The folders and files of provisioned libraries below the machine's
// common data folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QelREVOduroruVodu {

// A path of the configuration's texts ("\\" or "/" between parts) as the
// file system takes it: UTF-8 with "/".
std::string FileSystemPath(const std::wstring& path);

// The common data folder (ProgramData), followed by `suffix`; 10036 when
// the platform gives none.
int GetUserDataRootPath(std::wstring& path, const wchar_t* suffix = nullptr);

// Creates below `root` every folder that `relative` names before its last
// separator ("\" or "/"; one at position 0 never splits), each made
// accessible to its owner; 0 or 10033.
int CreateDirectoryTree(const std::wstring& root, const std::wstring& relative);

class LibraryConfig;

// The bounds of downloads and unpacking, DWORDs of the agent's machine key:
// "MaxDownloadLength" (bytes of one download and of one unpacked file,
// 256 MiB), "MaxUnpackedLength" (all files of a package, 1 GiB),
// "DownloadStallTimeout" (seconds without a byte, 30) and
// "DownloadTimeout" (seconds for one download, 1800); a time bound of 0,
// or negative as a signed DWORD, is the default.
struct DownloadLimits {
    uint64_t downloadBytes = uint64_t{256} << 20;
    uint64_t unpackedBytes = uint64_t{1} << 30;
    int32_t stallSeconds = 30;
    int32_t timeoutSeconds = 1800;
    static DownloadLimits FromSettings();
};

// The file's SHA-256 as 64 upper-case hexadecimal digits; 10038 (and no
// bytes) when it cannot be read or is empty.
int GetFileHash(const std::wstring& path, std::vector<unsigned char>& hash);
// Every listed file lies in the library folder with its listed hash (also
// for an empty list).
bool CheckLibraryFiles(const LibraryConfig& config);

// Downloads one URL whole into `output` within the limits. A 2xx reply
// other than 200 raises 10019; transfer failures and other statuses are
// the HTTP client's HttpException.
void DownloadToBuffer(const std::wstring& url, std::vector<unsigned char>& output);
// The package's URL: `libraryUrl` when it begins with "http://",
// "https://" or "www.", else the configuration URL's folder (up to its
// last "/") followed by it.
std::wstring PackageUrl(const std::wstring& libraryUrl, const std::wstring& configurationUrl);
void DownloadLibraryPackage(LibraryConfig& config, const std::wstring& configurationUrl);

// Unpacks the package bytes into the library folder: 0, 10033, 10034,
// 10036 or 10039 (an entry that cannot be read, is damaged, leaves the
// folder, or passes the limits). An archive that cannot be opened raises
// std::runtime_error.
int ExtractLibrary(const LibraryConfig& config, const DownloadLimits& limits = DownloadLimits::FromSettings());

} // namespace QelREVOduroruVodu
