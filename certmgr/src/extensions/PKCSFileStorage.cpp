#include "certmgr/extensions/PKCSFileStorage.h"

#include <algorithm>

#include "certmgr/Card.h"
#include "certmgr/Object.h"
#include "certmgr/Session.h"

namespace QelCertMgrc {
namespace Extensions {
namespace {

// A value of length 0 reads back as unset; the token tells an empty file
// (CKA_VALUE present, zero bytes) from a data object without content.
void MarkEmptyFile(Object* object)
{
    auto* data = dynamic_cast<DataObject*>(object);
    if (!data || data->Value.HasValue() || !data->GetSession())
        return;
    CK_ATTRIBUTE probe{CKA_VALUE, nullptr, 0};
    CK_RV rv = data->GetSession()->GetFunctionList()->C_GetAttributeValue(data->GetSession()->GetHandle(),
                                                                           data->GetHandle(), &probe, 1);
    if (rv == CKR_OK && probe.ulValueLen == 0)
        data->Value.SetValue(qelstd::QelArray<unsigned char>());
}

} // namespace

PKCSFileStorage::PKCSFileStorage(Card* card) : FileStorage(card), cache_(nullptr, &PKCSFileStorage::DeleteCache) {}

PKCSFileStorage::~PKCSFileStorage() = default;

void PKCSFileStorage::DeleteCache(Cache* cache)
{
    if (!cache)
        return;
    for (Object* object : *cache)
        delete object;
    delete cache;
}

void PKCSFileStorage::Refresh()
{
    std::unique_ptr<Cache, void (*)(Cache*)> fresh(new Cache, &PKCSFileStorage::DeleteCache);
    *fresh = GetTarget()->FindObjects(0x1u);
    for (Object* object : *fresh)
        MarkEmptyFile(object);
    cache_.swap(fresh);
}

qelstd::QelVector<FileStorage::FileHandle> PKCSFileStorage::ListFiles(bool refresh)
{
    if (!cache_ || refresh)
        Refresh();
    qelstd::QelVector<FileHandle> files;
    for (Object* object : *cache_)
        files.push_back(FileHandle{this, object});
    return files;
}

DataObject* PKCSFileStorage::Record(const FileHandle& file) const
{
    // Compared before use: a handle of an earlier listing points at a
    // deleted object.
    if (file.storage != this || !cache_ ||
        std::find(cache_->begin(), cache_->end(), static_cast<Object*>(file.record)) == cache_->end())
        throw Exceptions::InvalidArgument(0, L"File handle not issued by the current listing", 0, L"file");
    return GetRecFromHandle(file.record);
}

std::wstring PKCSFileStorage::GetFileName(const FileHandle& file)
{
    return Record(file)->Label.GetValue();
}

qelstd::QelArray<unsigned char> PKCSFileStorage::GetFileContent(const FileHandle& file)
{
    return Record(file)->Value.GetValue();
}

FileStorage::FileHandle PKCSFileStorage::StoreFile(const std::wstring& name,
                                                   const qelstd::QelArray<unsigned char>& content)
{
    // The new file joins the listing, so the listing is read first.
    if (!cache_)
        Refresh();
    DataObject file;
    file.Label.SetValue(name);
    file.Token.SetValue(true);
    file.Private.SetValue(false);
    file.Value.SetValue(content);
    Object* created = nullptr;
    GetTarget()->CreateObject(file, &created);
    std::unique_ptr<Object> owned(created);
    MarkEmptyFile(created);
    cache_->push_back(owned.get());
    return FileHandle{this, owned.release()};
}

void PKCSFileStorage::DeleteFiles(const qelstd::QelVector<FileHandle>& files)
{
    std::vector<DataObject*> records;
    for (const FileHandle& file : files) {
        DataObject* record = Record(file);
        if (std::find(records.begin(), records.end(), record) == records.end())
            records.push_back(record);
    }
    Card* card = GetTarget();
    card->Login(CKU_USER);
    try {
        for (DataObject* record : records) {
            card->DestroyObject(record);
            cache_->erase(std::find(cache_->begin(), cache_->end(), record));
            delete record;
        }
    } catch (...) {
        try {
            card->Logout();
        } catch (...) {
        }
        throw;
    }
    card->Logout();
}

} // namespace Extensions
} // namespace QelCertMgrc
