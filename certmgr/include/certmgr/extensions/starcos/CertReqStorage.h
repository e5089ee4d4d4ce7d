// The certificate requests on the maker's card: file-storage records of
// kind 4, owned by the container of their key pair. They are made when the
// key pair is generated, never imported.
#pragma once

#include <optional>
#include <vector>

#include "certmgr/extensions/starcos/FileStorage.h"

namespace QelCertMgrc {

class PublicKey;

namespace Extensions {
namespace Starcos {

class CertReqStorage : public FileStorage {
public:
    explicit CertReqStorage(Card* card);
    ~CertReqStorage() override;

    // NotImplemented "Importing certificate requests is not supported".
    FileHandle StoreFile(const std::wstring& name, const qelstd::QelArray<unsigned char>& content) override;
    bool IsOwnKind(const Tarnel::Core::CardFileStorageRecord& record) const override;

    // The token's public key of the request's key pair, owned by the
    // caller; null when the card has none. With two keys in a container,
    // the one whose RSA modulus is the request's.
    PublicKey* GetPublicKey(const FileHandle& request);

private:
    // The RSA modulus of the request's key on the card; none when the card
    // has no such key.
    std::optional<std::vector<unsigned char>> RequestKeyModulus(const FileHandle& request);
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
