// The library's process-wide state: whether OvkInitializeLibrary succeeded
// (and OvkFinalizeLibrary has not run since), the home path it was given,
// kept whole, and the host's CA and root stores (not owned; a handle is
// checked again before anything reads through it).
#pragma once

#include <string>

struct CertStoreHandle;

namespace QelPennon {

class LibraryState {
public:
    static LibraryState& Instance();

    bool IsStarted() const;
    void SetStarted(bool started);

    const std::u16string& GetHomePath() const { return m_homePath; }
    // A null or empty path leaves the stored one as it is.
    void SetHomePath(const char16_t* path);

    // The TrueType font of visible signatures; empty until set.
    const std::wstring& GetFontPath() const { return m_fontPath; }
    void SetFontPath(const std::wstring& path) { m_fontPath = path; }

    CertStoreHandle* GetCaStore() const { return m_caStore; }
    void SetCaStore(CertStoreHandle* store) { m_caStore = store; }
    CertStoreHandle* GetRootStore() const { return m_rootStore; }
    void SetRootStore(CertStoreHandle* store) { m_rootStore = store; }

private:
    LibraryState() = default;
    std::u16string m_homePath;
    std::wstring m_fontPath;
    CertStoreHandle* m_caStore = nullptr;
    CertStoreHandle* m_rootStore = nullptr;
};

} // namespace QelPennon
