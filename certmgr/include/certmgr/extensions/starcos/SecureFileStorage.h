// The card's protected data files (container 0x101, kind bit 1): read and
// written under the storage PIN, whose change, initialisation and unblock
// are here too.
#pragma once

#include "certmgr/extensions/starcos/FileStorage.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class SecureFileStorage : public FileStorage {
public:
    explicit SecureFileStorage(Card* card);
    ~SecureFileStorage() override;

    qelstd::QelArray<unsigned char> GetFileContent(const FileHandle& file) override;
    FileHandle StoreFile(const std::wstring& name, const qelstd::QelArray<unsigned char>& content) override;
    bool IsOwnKind(const Tarnel::Core::CardFileStorageRecord& record) const override;

    // The storage PIN through the card's PIN dialog, or on an Ingenico PIN
    // pad that collects it.
    void ChangePIN();
    void InitPIN();
    void UnlockPIN();
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
