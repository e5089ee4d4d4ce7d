// The file entries of the card data table over the card's file system.
#include <cstring>
#include <optional>
#include <regex>

#include "CardScopes.h"
#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "Pkcs7CertStore.h"
#include "VirtualFileSystem.h"
#include "common/QelLog.h"
#include "core/CardInfo.h"
#include "core/Certificate.h"
#include "core/ReaderCardPair.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

// 16 MiB, or 16777216 bytes. The test against it uses "greater than", so a file of exactly this
// size is accepted.
constexpr w::DWORD kMaxFileSize = 0x1000000;

// Keeps null pointers out of the log stream, where inserting a null char pointer is undefined
// behaviour.
std::string Text(const char* text)
{
    return text != nullptr ? text : "<NULL>";
}

// A null directory name means the root directory. An empty string is not null and is passed on as
// it is.
std::string Directory(const char* directory)
{
    return directory != nullptr ? directory : VirtualFileSystem::kRootDirectory;
}

// Run before the file name reaches std::string or the pattern match, neither of which accepts a
// null pointer.
void RequireName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
}

// A file of "mscp" that stands for a certificate on the card.
bool IsCertificateFile(const char* directory, const char* file)
{
    // The whole name has to match, with exactly two digits: "ksc07" and "kxc12" do, "ksc7" and
    // "kxc123" don't. Being static, the pattern is compiled once.
    static const std::regex pattern("k(x|s)c(\\d{2})");
    return directory != nullptr && std::strcmp(directory, "mscp") == 0 && file != nullptr &&
           std::regex_match(file, pattern);
}

// GetResult is unsigned while the SCARD constants are passed around as signed values, hence the
// cast before comparing.
bool IsFileNotFound(const MinidriverException& error)
{
    return error.GetResult() == static_cast<uint32_t>(w::SCARD_E_FILE_NOT_FOUND);
}

// Runs `access`; a file of "mscp" that the file system does not hold yet is
// fetched from the card once, and `access` runs again.
template <typename Access>
auto WithFetchedMscpFile(MinidriverContext& context, const char* directory, const char* file, Access access)
{
    try {
        return access();
    } catch (const MinidriverException& error) {
        // Only a missing file in "mscp" is worth fetching. Other errors and other directories, the
        // null root included, go to the caller unchanged.
        if (!IsFileNotFound(error) || directory == nullptr || std::strcmp(directory, "mscp") != 0)
            throw;
    }
    // The second attempt lies outside the try block, so a file that is still missing afterwards
    // raises its error and there is no loop.
    context.AddLazyLoadedMscpFile(file);
    return access();
}

// What a certificate file's name says: which container, and which of its two kinds of key.
struct CertificateFileName {
    uint32_t index;
    bool signature;
};

// Reads fixed positions without checking them, so the name must have passed IsCertificateFile.
// "ksc07" gives index 7 and signature true; "kxc12" gives 12 and false.
CertificateFileName ParseCertificateFileName(const char* file)
{
    return {static_cast<uint32_t>((file[3] - '0') * 10 + (file[4] - '0')), file[1] == 's'};
}

// Uses the key record bits 0x10 for signature and 0x08 for exchange. The first match wins, and
// null means the container has no key of that kind.
Tarnel::Core::CardPublicKeyRecord* FirstKeyOfKind(const std::vector<Tarnel::Core::CardPublicKeyRecord*>& keys,
                                                  bool signature)
{
    const uint32_t flag = signature ? 0x10 : 0x08;
    for (Tarnel::Core::CardPublicKeyRecord* key : keys)
        if (key->common.flags & flag)
            return key;
    return nullptr;
}

// Puts a file back as it was (content, and for a deletion the file itself)
// unless the card change it stands for was made.
class RestoreGuard {
public:
    // Create it after the file system change has succeeded. An access condition is passed only for
    // a deletion; without one, the destructor rewrites the content of a file that still exists.
    RestoreGuard(VirtualFileSystem& fileSystem, std::string directory, std::string file, Bytes content,
                 std::optional<uint32_t> deletedAccessCondition)
        : fileSystem_(fileSystem), directory_(std::move(directory)), file_(std::move(file)),
          content_(std::move(content)), deletedAccessCondition_(deletedAccessCondition)
    {
    }
    // Two copies would both restore the file, and disarming one would not stop the other.
    RestoreGuard(const RestoreGuard&) = delete;
    RestoreGuard& operator=(const RestoreGuard&) = delete;
    ~RestoreGuard()
    {
        if (!armed_)
            return;
        // A destructor that throws while another exception is unwinding ends the process, so a
        // failed restore is swallowed.
        try {
            // A deleted file has to exist again before it can be written. Both steps use the admin
            // roles, so putting it back doesn't depend on what the caller may do.
            if (deletedAccessCondition_)
                fileSystem_.CreateFile(directory_, file_, VirtualFileSystem::kAdminRoles, *deletedAccessCondition_);
            fileSystem_.WriteFile(directory_, file_, content_, VirtualFileSystem::kAdminRoles);
        } catch (...) {
        }
    }
    void Disarm() { armed_ = false; }

private:
    // Held by reference, so the file system must outlive the guard.
    VirtualFileSystem& fileSystem_;
    std::string directory_;
    std::string file_;
    Bytes content_;
    std::optional<uint32_t> deletedAccessCondition_;
    bool armed_ = true;
};

} // namespace

void MinidriverContext::CardReadFile(char* directory, char* file, w::DWORD flags, w::PBYTE* data,
                                     w::PDWORD dataLength)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardReadFile", 4);
    QelLog::LogInfo() << "(pszDirectoryName=" << Text(directory) << ", pszFileName=" << Text(file) << ", dwFlags=0x"
                      << HexNumber(flags) << ", ppbData=0x" << HexNumber(reinterpret_cast<uintptr_t>(data))
                      << ", pcbData=0x" << HexNumber(reinterpret_cast<uintptr_t>(dataLength)) << ")";
    RequireName(file);
    if (data == nullptr || dataLength == nullptr || flags != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // The lambda may run twice, the second time after a fetch from the card. It asks for
    // FileSystem() and the roles anew on each run.
    const Bytes content = WithFetchedMscpFile(
        *this, directory, file, [&] { return FileSystem().ReadFile(Directory(directory), file, AuthenticatedRoles()); });
    if (content.empty())
        return;
    *data = CopyToCspBuffer(content);
    *dataLength = static_cast<w::DWORD>(content.size());
}

void MinidriverContext::CardGetFileInfo(char* directory, char* file, w::CARD_FILE_INFO* info)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardGetFileInfo", 4);
    QelLog::LogInfo() << "(pszDirectoryName=" << Text(directory) << ", pszFileName=" << Text(file)
                      << ", pCardFileInfo=0x" << HexNumber(reinterpret_cast<uintptr_t>(info)) << ")";
    RequireName(file);
    if (info == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // Version 0 is accepted and answered as version 1.
    if (info->dwVersion > 1)
        ThrowScardError(static_cast<int32_t>(w::ERROR_REVISION_MISMATCH), "FileInfo structure version too high");
    // The pair holds the size first and the access condition second.
    const std::pair<uint32_t, uint32_t> found = WithFetchedMscpFile(*this, directory, file, [&] {
        return FileSystem().GetFileInfo(Directory(directory), file, AuthenticatedRoles());
    });
    info->dwVersion = 1;
    info->cbFileSize = found.first;
    info->AccessCondition = static_cast<w::CARD_FILE_ACCESS_CONDITION>(found.second);
}

void MinidriverContext::CardEnumFiles(char* directory, char** fileNames, w::PDWORD fileNamesLength, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardEnumFiles", 4);
    QelLog::LogInfo() << "(pszDirectoryName=" << Text(directory) << ", pmszFileNames=0x"
                      << HexNumber(reinterpret_cast<uintptr_t>(fileNames)) << ", pdwcbFileName=0x"
                      << HexNumber(reinterpret_cast<uintptr_t>(fileNamesLength)) << ", dwFlags=0x"
                      << HexNumber(flags) << ")";
    if (fileNames == nullptr || fileNamesLength == nullptr || flags != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    VirtualFileSystem& fileSystem = FileSystem();
    std::vector<std::string> names = fileSystem.EnumFiles(Directory(directory));
    // Certificates on the card may not be in the file system yet. They are listed by name here
    // without being loaded; the first read or info request fetches them.
    if (directory != nullptr && std::strcmp(directory, "mscp") == 0) {
        OpenScope scope = OpenCard(m_readerCardPair);
        const uint8_t count = static_cast<uint8_t>(fileSystem.ContainerIndexCount());
        for (uint32_t index = 0; index < count; ++index) {
            // Unlike the calls that pass true, this one may return null for an unused index, which
            // is simply skipped.
            Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(index, false);
            if (container == nullptr)
                continue;
            for (Tarnel::Core::CardPublicKeyRecord* key : GetKeysInContainer(container)) {
                std::string name = (key->common.flags & 0x10) ? "ksc" : "kxc";
                // Pads to the two digits IsCertificateFile expects: index 7 with a signature key
                // becomes "ksc07".
                if (index < 10)
                    name += '0';
                name += std::to_string(index);
                // EnumFiles has already listed files that exist, so they are left out here. A key
                // without a certificate on the card gets no name.
                if (!fileSystem.FileExists("mscp", name) &&
                    m_readerCardPair.FindCertificateOfPublicKey(key) != nullptr)
                    names.push_back(name);
            }
        }
    }
    // Builds a multi-string: each name ends in a zero byte and one more zero closes the list.
    // "ksc00" and "kxc00" take 6 + 6 + 1 = 13 bytes; no names give a single zero. The reported
    // length includes the terminators.
    Bytes list;
    for (const std::string& name : names) {
        list.insert(list.end(), name.begin(), name.end());
        list.push_back(0);
    }
    list.push_back(0);
    *fileNames = reinterpret_cast<char*>(CopyToCspBuffer(list));
    *fileNamesLength = static_cast<w::DWORD>(list.size());
}

void MinidriverContext::CardWriteFile(char* directory, char* file, w::DWORD flags, w::PBYTE data,
                                      w::DWORD dataLength)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardWriteFile", 4);
    QelLog::LogInfo() << "(pszDirectoryName=" << Text(directory) << ", pszFileName=" << Text(file) << ", dwFlags=0x"
                      << HexNumber(flags) << ", cbData=" << dataLength << ")";
    QelLog::LogDebug() << "pbData: " << HexDump(data, dataLength & 0xFFFF);
    RequireName(file);
    if ((data == nullptr && dataLength != 0) || flags != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // Checked before the content is copied, so an oversized length costs no allocation.
    if (dataLength > kMaxFileSize)
        ThrowScardError(w::SCARD_E_WRITE_TOO_MANY,
                        "Don't accept files over 16MB, they wouldn't have fit on a card anyways");
    const Bytes content(data, data + dataLength);
    // Ordinary files live in the file system alone. The steps after this branch exist because a
    // certificate file also stands for an object on the card.
    if (!IsCertificateFile(directory, file)) {
        FileSystem().WriteFile(Directory(directory), file, content, AuthenticatedRoles());
        return;
    }
    // Read with the admin roles, so the old content can be kept even where the caller may not read
    // it. The write that follows uses the caller's own roles and is what enforces their rights.
    const Bytes previous = FileSystem().ReadFile(directory, file, VirtualFileSystem::kAdminRoles);
    FileSystem().WriteFile(directory, file, content, AuthenticatedRoles());
    // From here to Disarm, each way out puts the previous content back, early returns as well as
    // exceptions.
    RestoreGuard guard(FileSystem(), directory, file, previous, std::nullopt);
    const CertificateFileName name = ParseCertificateFileName(file);
    Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(name.index, true);
    Tarnel::Core::CardPublicKeyRecord* key = FirstKeyOfKind(GetKeysInContainer(container), name.signature);
    if (key == nullptr)
        return;
    bool same = false;
    // Yields two answers: the record of the key's present certificate, or null, and through `same`
    // whether it already equals the new content.
    Tarnel::Core::CardCertificateRecord* existing = CertificateOfKey(key, content, same);
    if (same) {
        QelLog::LogInfo() << "Cert already exists, successs";
        return;
    }
    CheckIssuerOnCard(content);
    OpenScope scope = OpenCard(m_readerCardPair);
    Tarnel::Core::CardCertificateRecord* created = nullptr;
    // The new certificate is created before the old one is deleted, so a failed import leaves the
    // key with the certificate it had.
    RaiseCoreResult(m_readerCardPair.CreateCertificateClient(content.data(), static_cast<uint32_t>(content.size()), key,
                                                             &created),
                    &m_readerCardPair, "Importing cert failed");
    // The card now holds the new certificate, so the file must keep the new content even if
    // deleting the old one fails.
    guard.Disarm();
    if (existing != nullptr)
        RaiseCoreResult(m_readerCardPair.DeleteCertificate(existing), &m_readerCardPair,
                        "Failed to delete previous cert");
    UpdateCachedData();
}

// Returns quietly once one certificate in "msroots" proves to be the direct issuer; no longer
// chain is built. Otherwise it throws, which makes CardWriteFile restore the file before anything
// is created on the card.
void MinidriverContext::CheckIssuerOnCard(const Bytes& certificate)
{
    VirtualFileSystem& fileSystem = FileSystem();
    // "msroots" is loaded on first need, inside its own card scope, so that the read below finds
    // it.
    if (!fileSystem.FileExists("mscp", "msroots")) {
        OpenScope scope = OpenCard(m_readerCardPair);
        LoadMsRoots();
    }
    const Bytes roots = fileSystem.ReadFile("mscp", "msroots", VirtualFileSystem::kAdminRoles);
    Tarnel::Core::Certificate issued;
    // Parse returns 0 on success. A certificate that can't be parsed skips the search and ends in
    // the same "issuer not found" error.
    if (issued.Parse(certificate.data(), static_cast<uint32_t>(certificate.size())) == 0) {
        Pkcs7CertStore bag;
        bag.LoadFromDer(roots.data(), roots.size());
        for (size_t i = 0; i < bag.Count(); ++i) {
            const Bytes der = bag.CertAt(i);
            Tarnel::Core::Certificate root;
            // A stored root that doesn't parse is passed over, so one bad entry doesn't block a
            // match further on.
            if (root.Parse(der.data(), static_cast<uint32_t>(der.size())) == 0 && issued.IsIssuedBy(root))
                return;
        }
    }
    ThrowScardError(static_cast<int32_t>(qelwin::ERROR_NOT_FOUND), "Issuing cert not found on card");
}

void MinidriverContext::CardCreateFile(char* directory, char* file, w::DWORD initialSize,
                                       w::CARD_FILE_ACCESS_CONDITION accessCondition)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardCreateFile", 4);
    QelLog::LogInfo() << "(pszDirectoryName=" << Text(directory) << ", pszFileName=" << Text(file)
                      << ", cbInitialCreationSize=" << initialSize
                      << ", AccessCondition=" << static_cast<uint32_t>(accessCondition) << ")";
    RequireName(file);
    OpenScope scope = OpenCard(m_readerCardPair);
    Tarnel::Core::CardInfo* info = m_readerCardPair.GetCardInfo(false);
    if (info == nullptr)
        ThrowScardError(w::SCARD_E_UNEXPECTED);
    // The initial size serves only for this comparison with the free memory; CreateFile isn't told
    // about it.
    if (initialSize > info->freeMemory)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Not enough space on the card");
    FileSystem().CreateFile(Directory(directory), file, AuthenticatedRoles(), accessCondition);
}

void MinidriverContext::CardDeleteFile(char* directory, char* file, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardDeleteFile", 4);
    QelLog::LogInfo() << "pszDirectoryName=" << Text(directory) << ", pszFileName=" << Text(file) << ", dwFlags=0x"
                      << HexNumber(flags);
    RequireName(file);
    if (flags != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    if (!IsCertificateFile(directory, file)) {
        FileSystem().DeleteFile(Directory(directory), file, AuthenticatedRoles());
        return;
    }
    // Optional because there is nothing to restore until the deletion has gone through.
    std::optional<RestoreGuard> guard;
    bool missing = false;
    // The certificate may be on the card although its file was never loaded. A missing file is
    // therefore only noted, and the card part below still runs.
    try {
        const Bytes previous = FileSystem().ReadFile(directory, file, VirtualFileSystem::kAdminRoles);
        // Read before the deletion, because the guard needs it to create the file again.
        const uint32_t accessCondition =
            FileSystem().GetFileInfo(directory, file, VirtualFileSystem::kAdminRoles).second;
        FileSystem().DeleteFile(directory, file, AuthenticatedRoles());
        guard.emplace(FileSystem(), directory, file, previous, accessCondition);
    } catch (const MinidriverException& error) {
        if (!IsFileNotFound(error))
            throw;
        missing = true;
    }
    const CertificateFileName name = ParseCertificateFileName(file);
    Tarnel::Core::CardContainerRecord* container = GetContainerByIndex(name.index, true);
    Tarnel::Core::CardPublicKeyRecord* key = FirstKeyOfKind(GetKeysInContainer(container), name.signature);
    if (key != nullptr) {
        Tarnel::Core::CardCertificateRecord* record = m_readerCardPair.FindCertificateOfPublicKey(key);
        if (record != nullptr) {
            // The login role follows the certificate record's own access class, and the scope
            // lasts until the card's deletion is done.
            LoginScope login = LoginCard(MinidriverPinIdFromCardPin(record->common.accessClass));
            RaiseCoreResult(m_readerCardPair.DeleteCertificate(record), &m_readerCardPair, "Deleting cert failed");
        }
        // Also reached when the key had no certificate, in which case the file's deletion stands.
        // After a failed login or card deletion the guard is still armed and the file comes back.
        if (guard)
            guard->Disarm();
        UpdateCachedData();
    }
    if (missing)
        ThrowScardError(w::SCARD_E_FILE_NOT_FOUND);
}

void MinidriverContext::CardCreateDirectory(char* directory, w::CARD_DIRECTORY_ACCESS_CONDITION accessCondition)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardCreateDirectory", 4);
    QelLog::LogInfo() << "(pszDirectoryName=" << Text(directory) << ", AccessCondition=0x"
                      << HexNumber(accessCondition) << ")";
    // A null name would mean the root elsewhere, but a directory to be created needs a name of its
    // own.
    RequireName(directory);
    FileSystem().CreateDirectory(directory, AuthenticatedRoles(), accessCondition);
}

void MinidriverContext::CardDeleteDirectory(char* directory)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardDeleteDirectory", 4);
    QelLog::LogInfo() << "(pszDirectoryName=" << Text(directory) << ")";
    // Null is refused, not mapped to the root as Directory() would do, so leaving out the name
    // can't address the root.
    if (directory == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    FileSystem().DeleteDirectory(directory, AuthenticatedRoles());
}

void MinidriverContext::CardQueryFreeSpace(w::DWORD flags, w::CARD_FREE_SPACE_INFO* info)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardQueryFreeSpace", 4);
    QelLog::LogInfo() << "dwFlags=0x" << HexNumber(flags) << ", pCardFreeSpaceInfo=0x"
                      << HexNumber(reinterpret_cast<uintptr_t>(info));
    if (info == nullptr || flags != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // As in CardGetFileInfo, version 0 passes and is answered as version 1.
    if (info->dwVersion > 1)
        ThrowScardError(static_cast<int32_t>(w::ERROR_REVISION_MISMATCH));
    OpenScope scope = OpenCard(m_readerCardPair);
    Tarnel::Core::CardInfo* card = m_readerCardPair.GetCardInfo(false);
    if (card == nullptr)
        ThrowScardError(w::SCARD_E_UNEXPECTED, "GetCardInfoFailed");
    info->dwVersion = 1;
    info->dwBytesAvailable = card->freeMemory;
    // The container counts are reported as unknown; free memory is the one figure taken from the
    // card.
    info->dwKeyContainersAvailable = w::CARD_DATA_VALUE_UNKNOWN;
    info->dwMaxKeyContainers = w::CARD_DATA_VALUE_UNKNOWN;
}

} // namespace TarnelMinidriver
