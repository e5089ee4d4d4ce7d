// A file written under a new name beside its destination and put in the
// destination's place only once it is whole: a write that fails part-way,
// or a destination that may not be written, leaves what stood there before
// untouched, and the call removes only the new file it made itself. A
// destination with other hard links, or in a folder where no file can be
// made, keeps its identity: the content is gathered in a nameless file and
// copied into it once whole.
#pragma once

#include <string>

namespace qelwin {

class ReplacingFile {
public:
    explicit ReplacingFile(std::string destination);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the new file. An existing destination must be a regular file
    // the caller may write (a symbolic link is followed to it); the new file
    // takes its mode (and its owner where the caller may give it). False
    // with errno when the destination may not be replaced.
    bool Open();
    // The new file's descriptor for writing (-1 before Open).
    int Descriptor() const { return fd_; }
    // Flushes the new file and renames it over the destination. False with
    // errno, the new file removed and the destination unchanged, on failure.
    bool Commit();
    // Removes the new file (also done by the destructor when not committed).
    void Discard();

private:
    bool OpenAside();
    bool CopyAsideIn();

    std::string destination_;
    std::string temporary_;
    int fd_ = -1;
    bool aside_ = false;
};

// The whole of `size` bytes as the new content of `path`, through a
// ReplacingFile. False with errno.
bool ReplaceFileContent(const std::string& path, const void* data, size_t size);

} // namespace qelwin
