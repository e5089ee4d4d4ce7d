/*
 * Forwards certificate request operations to the card's CertReqStorage extension, which does the
 * work on the card. The storage is fetched or created once, in the constructor, and each method
 * then makes a single call on it. Handles returned by List and Create come from that storage and
 * go back to it in the later calls, so errors about a handle also arise there.
 */
#include "certmgr/extensions/starcos/CertReqStorageAdapter.h"

#include "certmgr/Card.h"
#include "certmgr/extensions/starcos/CertReqStorage.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

CertReqStorageAdapter::CertReqStorageAdapter(Card* card)
    : Extension<Card>(card), storage_(card->GetOrCreateExtension<Starcos::CertReqStorage>())
{
    // A card without the extension is refused here, which is why the other methods use storage_
    // without a null check.
    if (!storage_)
        throw Exceptions::InvalidArgument(0, L"Card does not support CertReqStorage extension", 0, L"card");
}

CertReqStorageAdapter::~CertReqStorageAdapter() = default;

qelstd::QelVector<CertReqStorageAdapter::Handle> CertReqStorageAdapter::List(bool reload)
{
    return storage_->ListFiles(reload);
}

std::wstring CertReqStorageAdapter::GetName(const Handle& request) { return storage_->GetFileName(request); }

qelstd::QelArray<unsigned char> CertReqStorageAdapter::Read(const Handle& request)
{
    return storage_->GetFileContent(request);
}

CertReqStorageAdapter::Handle CertReqStorageAdapter::Create(const std::wstring& name,
                                                            const qelstd::QelArray<unsigned char>& request)
{
    return storage_->StoreFile(name, request);
}

void CertReqStorageAdapter::Delete(const qelstd::QelVector<Handle>& requests) { storage_->DeleteFiles(requests); }

uint32_t CertReqStorageAdapter::GetContainerId(const Handle& request) { return storage_->GetContainerId(request); }

PublicKey* CertReqStorageAdapter::GetPublicKey(const Handle& request) { return storage_->GetPublicKey(request); }

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
