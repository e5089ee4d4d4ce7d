// Data files of the maker's card through the card core: the open storage
// (container 0x100, kind 0); the protected and the request storages derive.
// Handles hold the core's file-storage records and are refused once the
// core has read its list again.
#pragma once

#include <cstdint>
#include <string>

#include "certmgr/extensions/FileStorage.h"
#include "certmgr/extensions/starcos/TarnelBase.h"

namespace Tarnel {
namespace Core {
class CardFileStorageRecord;
}
} // namespace Tarnel

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class FileStorage : public Extensions::FileStorage {
public:
    // InvalidArgument "Card does not support Tarnel extensions" without the
    // card core behind the card's reader.
    explicit FileStorage(Card* card);
    ~FileStorage() override;

    qelstd::QelVector<FileHandle> ListFiles(bool refresh) override;
    std::wstring GetFileName(const FileHandle& file) override;
    qelstd::QelArray<unsigned char> GetFileContent(const FileHandle& file) override;
    // The core refuses more than 16384 bytes or the card's free space
    // (CardOutOfMemory) and an empty file (InvalidArgument); a name longer
    // than the card stores is InvalidArgument before the card is touched.
    FileHandle StoreFile(const std::wstring& name, const qelstd::QelArray<unsigned char>& content) override;
    // Under the user PIN; every handle is checked before the first goes.
    void DeleteFiles(const qelstd::QelVector<FileHandle>& files) override;

    // DDMMYYYYhhmmss.
    virtual std::string GetCreationTime(const FileHandle& file);
    virtual uint32_t GetSize(const FileHandle& file);
    virtual uint32_t GetContainerId(const FileHandle& file);
    // Whether the record belongs to this storage.
    virtual bool IsOwnKind(const Tarnel::Core::CardFileStorageRecord& record) const;

protected:
    LockedPair FetchPair();
    // The handle's record, when this storage issued it and the core still
    // lists it; InvalidArgument otherwise. The pair is the caller's.
    Tarnel::Core::CardFileStorageRecord* Record(Tarnel::Core::ReaderCardPair* pair, const FileHandle& file);
    // The record's bytes; the card is open.
    static qelstd::QelArray<unsigned char> ReadContent(Tarnel::Core::ReaderCardPair* pair,
                                                       Tarnel::Core::CardFileStorageRecord* record);
    // InvalidArgument (argument "name") for a name longer than the card's
    // record holds; the pair is the caller's.
    static void CheckName(Tarnel::Core::ReaderCardPair* pair, const std::wstring& name);
    // Creates the file; the card is open (and logged in where needed).
    FileHandle Create(Tarnel::Core::ReaderCardPair* pair, const std::wstring& name,
                      const qelstd::QelArray<unsigned char>& content, uint32_t containerId, uint32_t kind,
                      bool isProtected);
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
