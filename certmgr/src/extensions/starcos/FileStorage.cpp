#include "certmgr/extensions/starcos/FileStorage.h"

#include <limits>

#include "certmgr/Card.h"
#include "certmgr/PINDialog.h"
#include "certmgr/extensions/starcos/CardScopes.h"
#include "certmgr/extensions/starcos/TarnelAuthenticator.h"
#include "core/CardRecords.h"
#include "core/CardType.h"
#include "core/ReaderCardPair.h"
#include "platform/TextConv.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

constexpr uint32_t kPlainContainer = 0x100;
constexpr uint32_t kPlainKind = 0;
// The access class of a file made under the storage PIN.
constexpr uint8_t kProtectedAccess = 0x03;

} // namespace

FileStorage::FileStorage(Card* card) : Extensions::FileStorage(card)
{
    if (!TarnelBase::Of(card))
        throw Exceptions::InvalidArgument(0, L"Card does not support Tarnel extensions", 0, L"card");
}

FileStorage::~FileStorage() = default;

LockedPair FileStorage::FetchPair() { return TarnelBase::PairOf(GetTarget()); }

bool FileStorage::IsOwnKind(const Tarnel::Core::CardFileStorageRecord& record) const
{
    // A file of the protected class is not read without the storage PIN,
    // which this storage never asks for.
    return record.common.flags == kPlainKind && record.common.accessClass != kProtectedAccess;
}

Tarnel::Core::CardFileStorageRecord* FileStorage::Record(Tarnel::Core::ReaderCardPair* pair, const FileHandle& file)
{
    auto* record = static_cast<Tarnel::Core::CardFileStorageRecord*>(file.record);
    auto* list = pair->GetFileStorageList(false);
    // Compared by address before use: a handle of an earlier reading
    // points at a record that is gone.
    if (file.storage != this || !record || !list || list->IdOf(record) == 0 || !IsOwnKind(*record))
        throw Exceptions::InvalidArgument(0, L"File handle not issued by the current listing", 0, L"file");
    return record;
}

qelstd::QelVector<FileStorage::FileHandle> FileStorage::ListFiles(bool refresh)
{
    LockedPair pair = FetchPair();
    qelstd::QelVector<FileHandle> files;
    auto* list = pair->GetFileStorageList(refresh);
    if (!list) {
        // Never an empty storage of a card that could not be read.
        ThrowIfCardMissing(pair.get());
        throw Exceptions::CardError(0, L"Couldn't read the card's file list", CKR_DEVICE_ERROR);
    }
    uint32_t id = 0;
    for (auto* record = list->GetFirst(&id); record; record = list->GetNext(&id)) {
        if (record->recordNumber != 0 && IsOwnKind(*record))
            files.push_back(FileHandle{this, record});
    }
    return files;
}

std::wstring FileStorage::GetFileName(const FileHandle& file) { return Record(FetchPair().get(), file)->GetLabel(); }

std::string FileStorage::GetCreationTime(const FileHandle& file)
{
    return Record(FetchPair().get(), file)->common.creationTime;
}

uint32_t FileStorage::GetSize(const FileHandle& file) { return Record(FetchPair().get(), file)->dataLength; }

uint32_t FileStorage::GetContainerId(const FileHandle& file)
{
    return Record(FetchPair().get(), file)->GetContainerId();
}

qelstd::QelArray<unsigned char> FileStorage::ReadContent(Tarnel::Core::ReaderCardPair* pair,
                                                         Tarnel::Core::CardFileStorageRecord* record)
{
    Tarnel::Core::CardFileStorage* data = pair->GetCardFileStorage(record, false);
    if (!data) {
        ThrowIfCardMissing(pair);
        throw Exceptions::InternalError(0, L"Couldn't read the file from the card");
    }
    return qelstd::QelArray<unsigned char>(data->Data(), data->Data() + data->Length());
}

qelstd::QelArray<unsigned char> FileStorage::GetFileContent(const FileHandle& file)
{
    CardOpenScope open(FetchPair());
    return ReadContent(open.Pair(), Record(open.Pair(), file));
}

void FileStorage::CheckName(Tarnel::Core::ReaderCardPair* pair, const std::wstring& name)
{
    // The card's record holds the name in 80 bytes of UTF-8, on a Starcos
    // 3.0 card in 40 characters of its code page; the core would cut a
    // longer one short without a word.
    const bool codePage = pair->GetCardType() == Tarnel::Core::CardTypeStarcos30;
    const size_t length = codePage ? name.size() : qelwin::WideToUtf8Lossy(name).size();
    if (length > (codePage ? 40u : 80u))
        throw Exceptions::InvalidArgument(0, L"The file name is longer than the card can store", CKR_ARGUMENTS_BAD,
                                          L"name");
}

FileStorage::FileHandle FileStorage::Create(Tarnel::Core::ReaderCardPair* pair, const std::wstring& name,
                                            const qelstd::QelArray<unsigned char>& content, uint32_t containerId,
                                            uint32_t kind, bool isProtected)
{
    // Beyond what any card holds; the core judges the rest.
    if (content.size() > std::numeric_limits<uint32_t>::max())
        throw Exceptions::CardOutOfMemory();
    Tarnel::Core::CardFileStorageRecord* record = nullptr;
    const int32_t result = pair->CreateFileStorage(name, containerId, kind, content.data(),
                                                   static_cast<uint32_t>(content.size()), &record, isProtected);
    CheckCoreResult(result, "ReaderCardPair::CreateFileStorage", CoreAuthCode::UserPIN);
    return FileHandle{this, record};
}

FileStorage::FileHandle FileStorage::StoreFile(const std::wstring& name, const qelstd::QelArray<unsigned char>& content)
{
    LockedPair pair = FetchPair();
    CheckName(pair.get(), name);
    CardOpenScope open(std::move(pair));
    return Create(open.Pair(), name, content, kPlainContainer, kPlainKind, false);
}

void FileStorage::DeleteFiles(const qelstd::QelVector<FileHandle>& files)
{
    // By record number: a deletion may make the core read its list again,
    // which replaces the records the handles point at.
    std::vector<uint8_t> numbers;
    TarnelAuthenticator& authenticator = TarnelAuthenticator::Require(GetTarget());
    LockedPair pair = FetchPair();
    for (const FileHandle& file : files)
        numbers.push_back(Record(pair.get(), file)->recordNumber);
    if (numbers.empty())
        return;
    CardLoginScope login =
        authenticator.Authenticate(std::move(pair), CoreAuthCode::UserPIN, DialogVerify, DialogUserPIN);
    for (uint8_t number : numbers) {
        auto* list = login.Pair()->GetFileStorageList(false);
        Tarnel::Core::CardFileStorageRecord* record = nullptr;
        uint32_t id = 0;
        for (auto* candidate = list ? list->GetFirst(&id) : nullptr; candidate && !record;
             candidate = list->GetNext(&id)) {
            if (candidate->recordNumber == number && IsOwnKind(*candidate))
                record = candidate;
        }
        if (!record)
            continue; // the same file twice
        CheckCoreResult(login.Pair()->DeleteFileStorage(record), "ReaderCardPair::DeleteFileStorage",
                        CoreAuthCode::UserPIN);
    }
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
