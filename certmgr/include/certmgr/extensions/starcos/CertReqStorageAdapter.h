// The maker's card's request storage behind the library's interface; it
// forwards every call to the card's own storage, which it does not own.
#pragma once

#include "certmgr/extensions/CertReqStorage.h"
#include "certmgr/extensions/ExtensionBase.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class CertReqStorage;

class CertReqStorageAdapter : public Extensions::CertReqStorage, public Extension<Card> {
public:
    using TargetType = Card;

    // InvalidArgument "Card does not support CertReqStorage extension" when
    // the card has no request storage of its own.
    explicit CertReqStorageAdapter(Card* card);
    ~CertReqStorageAdapter() override;

    qelstd::QelVector<Handle> List(bool reload) override;
    std::wstring GetName(const Handle& request) override;
    qelstd::QelArray<unsigned char> Read(const Handle& request) override;
    Handle Create(const std::wstring& name, const qelstd::QelArray<unsigned char>& request) override;
    void Delete(const qelstd::QelVector<Handle>& requests) override;
    uint32_t GetContainerId(const Handle& request) override;
    PublicKey* GetPublicKey(const Handle& request) override;

private:
    Starcos::CertReqStorage* storage_;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
