/*
 * Sets up the state shared by keys: the key type and, for public keys, the attributes of a newly
 * loaded key.
 */
#include "core/Key.h"

namespace Tarnel {
namespace Core {

Key::Key(uint32_t keyType) : CoreObject(KindKey), keyType_(keyType) {}

Key::~Key() = default;

AsymPublicKey::AsymPublicKey(uint32_t keyType) : Key(keyType) {}

AsymPublicKey::~AsymPublicKey() = default;

void AsymPublicKey::MarkLoaded()
{
    // Clears first, so nothing from a previously loaded key survives.
    ClearAttributes();
    SetCardObjectId(0);
    SetAttributeFlag(2, true);
    SetAttributeFlag(4, true);
    SetAttributeFlag(7, true);
}

} // namespace Core
} // namespace Tarnel
