// What kind of card object a core object of the list is.
#pragma once

#include <cstdint>

#include "core/CoreObject.h"
#include "core/Key.h"
#include "objects/FileStorage.h"

namespace Tarnel {
namespace Pkcs11 {

// The key type of a key object, kNotAKey for any other object.
constexpr uint32_t kNotAKey = 0xFFFFFFFFu;

inline uint32_t KeyTypeOf(const Core::CoreObject& object)
{
    const auto* key = object.GetKind() == Core::CoreObject::KindKey ? dynamic_cast<const Core::Key*>(&object) : nullptr;
    return key == nullptr ? kNotAKey : key->GetKeyType();
}

inline bool IsCertificate(const Core::CoreObject& object)
{
    return object.GetKind() == Core::CoreObject::KindCertificate;
}

inline bool IsFileStorage(const Core::CoreObject& object)
{
    return object.GetKind() == Core::FileStorage::KindFileStorage;
}

inline bool IsPublicKey(const Core::CoreObject& object)
{
    const uint32_t type = KeyTypeOf(object);
    return type == Core::Key::TypeRsaPublic || type == Core::Key::TypeEccPublic;
}

inline bool IsRsaKey(const Core::CoreObject& object)
{
    const uint32_t type = KeyTypeOf(object);
    return type == Core::Key::TypeRsaPublic || type == Core::Key::TypeRsaPrivate;
}

} // namespace Pkcs11
} // namespace Tarnel
