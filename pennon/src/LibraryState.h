// The library's process-wide state: whether OvkInitializeLibrary succeeded
// (and OvkFinalizeLibrary has not run since), and the home path it was
// given, kept whole.
#pragma once

#include <string>

namespace QelPennon {

class LibraryState {
public:
    static LibraryState& Instance();

    bool IsStarted() const;
    void SetStarted(bool started);

    const std::u16string& GetHomePath() const { return m_homePath; }
    // A null or empty path leaves the stored one as it is.
    void SetHomePath(const char16_t* path);

private:
    LibraryState() = default;
    std::u16string m_homePath;
};

} // namespace QelPennon
