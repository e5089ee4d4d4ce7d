// The core objects that only this module has: a public data file of the
// card and the private keys, which name their card record and keep no key
// material. Programs that share the module's card core in the process reach
// them (and the certificates and public keys) through CKA_CORE_OBJECT.
#pragma once

#include <cstdint>
#include <vector>

#include "core/CoreObject.h"
#include "core/Key.h"

namespace Tarnel {
namespace Core {

class FileStorage : public CoreObject {
public:
    static constexpr uint32_t KindFileStorage = 3;

    FileStorage(uint32_t cardObjectId, const std::vector<uint8_t>& data);
    ~FileStorage() override;

    const uint8_t* GetData() const { return data_.data(); }
    uint32_t GetDataLength() const { return static_cast<uint32_t>(data_.size()); }

private:
    std::vector<uint8_t> data_;
};

// A private key on the card: its key type and the object id of its record.
class AsymPrivateKey : public Key {
public:
    ~AsymPrivateKey() override;

protected:
    AsymPrivateKey(uint32_t keyType, uint32_t cardObjectId);
};

class RsaPrivateKey : public AsymPrivateKey {
public:
    explicit RsaPrivateKey(uint32_t cardObjectId);
    ~RsaPrivateKey() override;
};

class EccPrivateKey : public AsymPrivateKey {
public:
    explicit EccPrivateKey(uint32_t cardObjectId);
    ~EccPrivateKey() override;
};

} // namespace Core
} // namespace Tarnel
