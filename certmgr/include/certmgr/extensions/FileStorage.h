// Small named files kept on a card: one implementation per kind of storage.
#pragma once

#include <string>

#include "certmgr/extensions/ExtensionBase.h"
#include "common/QelContainers.h"

namespace QelCertMgrc {

class Card;
class DataObject;
class Object;

namespace Extensions {

class FileStorage : public Extension<Card> {
public:
    // The storage that issued it and that storage's record of the file (a
    // data object, a card-core record: the storage's own kind); valid while
    // both live.
    struct FileHandle {
        FileStorage* storage = nullptr;
        void* record = nullptr;
    };

    explicit FileStorage(Card* card) : Extension<Card>(card) {}
    ~FileStorage() override = default;

    // The stored files; a refresh reads the card again and invalidates the
    // handles given before.
    virtual qelstd::QelVector<FileHandle> ListFiles(bool refresh) = 0;
    virtual std::wstring GetFileName(const FileHandle& file) = 0;
    virtual qelstd::QelArray<unsigned char> GetFileContent(const FileHandle& file) = 0;
    virtual FileHandle StoreFile(const std::wstring& name, const qelstd::QelArray<unsigned char>& content) = 0;
    virtual void DeleteFiles(const qelstd::QelVector<FileHandle>& files) = 0;

protected:
    // The record as a data object; InvalidArgument for anything else.
    static DataObject* GetRecFromHandle(void* record);
};

} // namespace Extensions
} // namespace QelCertMgrc
