/*
 * Sets up the card-backed objects: each constructor fixes the kind or key type through its base
 * class, then records the id of the card object it stands for, which later lookups on the card go
 * by.
 */
#include "objects/CoreObjects.h"

namespace Tarnel {
namespace Core {

FileStorage::FileStorage(uint32_t cardObjectId, const std::vector<uint8_t>& data)
    : CoreObject(KindFileStorage), data_(data)
{
    SetCardObjectId(cardObjectId);
}

FileStorage::~FileStorage() = default;

AsymPrivateKey::AsymPrivateKey(uint32_t keyType, uint32_t cardObjectId) : Key(keyType)
{
    SetCardObjectId(cardObjectId);
}

AsymPrivateKey::~AsymPrivateKey() = default;

RsaPrivateKey::RsaPrivateKey(uint32_t cardObjectId) : AsymPrivateKey(TypeRsaPrivate, cardObjectId) {}
RsaPrivateKey::~RsaPrivateKey() = default;

EccPrivateKey::EccPrivateKey(uint32_t cardObjectId) : AsymPrivateKey(TypeEccPrivate, cardObjectId) {}
EccPrivateKey::~EccPrivateKey() = default;

} // namespace Core
} // namespace Tarnel
