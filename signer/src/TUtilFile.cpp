/*
 * Reads, writes and examines files named by UTF-16 paths, which are turned into UTF-8 for the
 * system. The functions report success as a bool, and the read and write paths leave the reason
 * for a system failure in the platform's last error. A replacing write ends in WriteContents,
 * which prepares its whole set of files before putting them in place, while an appending write
 * goes straight into the existing file. Content above kMaxFileSize is refused in both directions.
 */
#include "signer/TUtilFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/FileVersion.h"
#include "platform/LastError.h"
#include "platform/ModulePath.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/WriteAll.h"
#include "signer/TUtil.h"

namespace {

constexpr uint32_t kErrorFileTooLarge = 223; // ERROR_FILE_TOO_LARGE
constexpr uint64_t kWriteChunk = 65535;

std::string NativePath(const std::u16string& path) { return TUtil::WideToMultiByte(path, 65001); }

// Must run before any other call that can change errno, since the code recorded is the one found
// there.
bool Fail() {
    qelwin::SetLastErrorFromErrno(errno);
    return false;
}

} // namespace

// Directories count as existing too, and a link counts only when its target is there, because stat
// follows it.
bool TUtilFile::FileExists(const std::u16string& path) {
    struct stat info {};
    return !path.empty() && ::stat(NativePath(path).c_str(), &info) == 0;
}

std::u16string TUtilFile::GetModulePath(const void* addressInModule) {
    return TUtil::MultiByteToWide(qelwin::ModulePathOf(addressInModule), 65001);
}

bool TUtilFile::GetFileVersion(const std::u16string& path, uint32_t* first, uint32_t* second, uint32_t* third,
                               uint32_t* fourth, bool fileVersion) {
    qelwin::FileVersionInfo info;
    if (path.empty() || !qelwin::ReadFileVersionNote(NativePath(path), info))
        return false;
    // The flag chooses between the file's and the product's four numbers. Callers pass null for
    // parts they don't want, and on failure no output is touched.
    const uint16_t* numbers = fileVersion ? info.file : info.product;
    uint32_t* outs[] = {first, second, third, fourth};
    for (int i = 0; i < 4; ++i)
        if (outs[i] != nullptr)
            *outs[i] = numbers[i];
    return true;
}

bool TUtilFile::ReadFile(const std::u16string& path, std::vector<uint8_t>& out) {
    if (path.empty())
        return false;
    struct stat info {};
    int fd = qelwin::OpenRegularFile(NativePath(path), &info);
    if (fd < 0)
        return Fail();
    // Tested before the buffer is sized, so an oversized file costs no memory.
    if (static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
        ::close(fd);
        qelwin::SetLastError(kErrorFileTooLarge);
        return false;
    }
    bool ok = true;
    // The size found at opening is what gets read: bytes added later are left out, and a file that
    // ends early makes the read return 0 and the call fail. After a failure out may hold part of
    // the content.
    out.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (ok && done < out.size()) {
        ssize_t got = ::read(fd, out.data() + done, out.size() - done);
        // A signal interrupted the read before any data came; ok is still true, so the loop tries
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        ok = got > 0;
        if (ok)
            done += static_cast<size_t>(got);
    }
    // Recorded before the close, which could overwrite errno.
    if (!ok)
        Fail();
    ::close(fd);
    return ok;
}

// The caller's string changes only on success, and an empty file gives true with an empty string.
bool TUtilFile::ReadFileToString(const std::u16string& path, std::string& out) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool TUtilFile::WriteFile(const std::u16string& path, const uint8_t* data, uint64_t size, bool append) {
    // Empty data is refused here, with the last error untouched. To write an empty file, use
    // WriteContent with an empty vector.
    if (path.empty() || data == nullptr || size == 0)
        return false;
    if (size > kMaxFileSize) {
        qelwin::SetLastError(kErrorFileTooLarge);
        return false;
    }
    if (!append)
        return WriteContents({path}, {std::vector<uint8_t>(data, data + size)});
    // Open-always at the end: the file itself is written, so a link keeps
    // pointing at it and its owner and mode stay.
    int fd = qelwin::OpenRegularFile(NativePath(path), O_WRONLY | O_CREAT | O_APPEND, nullptr);
    if (fd < 0)
        return Fail();
    bool ok = true;
    // Goes out in chunks: 150000 bytes become 65535, 65535 and 18930.
    for (uint64_t done = 0; ok && done < size; done += kWriteChunk)
        ok = qelwin::WriteAll(fd, data + done, static_cast<size_t>(std::min<uint64_t>(kWriteChunk, size - done)));
    if (!ok)
        Fail();
    // A delayed write error may show up only at the close, so it counts as failure, unless an
    // earlier error is already recorded.
    if (::close(fd) != 0 && ok)
        return Fail();
    return ok;
}

bool TUtilFile::WriteContent(const std::u16string& path, const std::vector<uint8_t>& content) {
    return WriteContents({path}, {content});
}

bool TUtilFile::WriteContents(const std::vector<std::u16string>& paths,
                              const std::vector<std::vector<uint8_t>>& contents) {
    // Paths and contents are paired by index, so the counts must match.
    if (paths.size() != contents.size()) {
        qelwin::SetLastError(87); // ERROR_INVALID_PARAMETER
        return false;
    }
    std::vector<std::unique_ptr<qelwin::ReplacingFile>> files;
    // Plain pointers for the commit, owned by files. They stay valid as that vector grows, since
    // each object has its own heap allocation.
    std::vector<qelwin::ReplacingFile*> all;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty() || contents[i].size() > kMaxFileSize) {
            // When a path is empty and its content too large as well, the empty path decides the
            // code. Returning from this loop skips the commit, so none of the set is put in place.
            qelwin::SetLastError(paths[i].empty() ? 87 : kErrorFileTooLarge);
            return false;
        }
        files.push_back(
            std::make_unique<qelwin::ReplacingFile>(NativePath(paths[i]), qelwin::ReplaceOptions::OfOpenedFile()));
        all.push_back(files.back().get());
        if (!files.back()->Open())
            return Fail();
        const std::vector<uint8_t>& content = contents[i];
        for (size_t done = 0; done < content.size(); done += kWriteChunk) {
            if (!files.back()->Write(content.data() + done, std::min<size_t>(kWriteChunk, content.size() - done)))
                return Fail();
        }
    }
    // Every file whole before the first is put in place.
    if (!qelwin::CommitTogether(all))
        return Fail();
    return true;
}

bool TUtilFile::WriteFileFromString(const std::u16string& path, const std::string& data, bool append) {
    if (path.empty())
        return false;
    return WriteFile(path, reinterpret_cast<const uint8_t*>(data.data()), data.size(), append);
}
