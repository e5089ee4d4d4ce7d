// The certificate requests kept on a card, for code that knows only this
// interface: list, read and delete them, and find the container and the key
// object each belongs to.
#pragma once

#include <cstdint>
#include <string>

#include "certmgr/extensions/FileStorage.h"

namespace QelCertMgrc {

class PublicKey;

namespace Extensions {

class CertReqStorage {
public:
    // Implementations are extensions of a card.
    using TargetType = Card;
    using Handle = FileStorage::FileHandle;

    virtual ~CertReqStorage() = default;
    virtual qelstd::QelVector<Handle> List(bool reload) = 0;
    virtual std::wstring GetName(const Handle& request) = 0;
    virtual qelstd::QelArray<unsigned char> Read(const Handle& request) = 0;
    virtual Handle Create(const std::wstring& name, const qelstd::QelArray<unsigned char>& request) = 0;
    virtual void Delete(const qelstd::QelVector<Handle>& requests) = 0;
    // The identifier of the key container the request belongs to.
    virtual uint32_t GetContainerId(const Handle& request) = 0;
    // The token's public key of the request's key pair (the caller's), or
    // null.
    virtual PublicKey* GetPublicKey(const Handle& request) = 0;
};

} // namespace Extensions
} // namespace QelCertMgrc
