// Files as PKCS#11 data objects of any token: the name is CKA_LABEL, the
// content CKA_VALUE. The listing is read once and kept current by stores
// and deletions.
#pragma once

#include <memory>

#include "certmgr/extensions/FileStorage.h"

namespace QelCertMgrc {
namespace Extensions {

class PKCSFileStorage : public FileStorage {
public:
    explicit PKCSFileStorage(Card* card);
    ~PKCSFileStorage() override;

    qelstd::QelVector<FileHandle> ListFiles(bool refresh) override;
    std::wstring GetFileName(const FileHandle& file) override;
    qelstd::QelArray<unsigned char> GetFileContent(const FileHandle& file) override;
    // A public token object; no login.
    FileHandle StoreFile(const std::wstring& name, const qelstd::QelArray<unsigned char>& content) override;
    // Logs the user in (the card's PIN dialog or pad), destroys the files and
    // logs out, also on failure. Handles not issued by the current listing
    // are refused before anything is destroyed.
    void DeleteFiles(const qelstd::QelVector<FileHandle>& files) override;

private:
    using Cache = qelstd::QelVector<Object*>;
    static void DeleteCache(Cache* cache);
    void Refresh();
    // The handle's data object, when it belongs to the current listing.
    DataObject* Record(const FileHandle& file) const;

    std::unique_ptr<Cache, void (*)(Cache*)> cache_;
};

} // namespace Extensions
} // namespace QelCertMgrc
