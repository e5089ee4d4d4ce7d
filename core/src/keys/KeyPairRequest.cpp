/*
 * Carries the data of one key pair operation in fixed buffers, wiping the object at the start and
 * the private value at the end.
 */
#include "core/KeyPairRequest.h"

#include <cstring>

#include <openssl/crypto.h>

namespace Tarnel {
namespace Core {

KeyPairRequest::KeyPairRequest()
{
    Clear(0);
}

KeyPairRequest::~KeyPairRequest()
{
    OPENSSL_cleanse(private_, sizeof private_);
}

void KeyPairRequest::Clear(uint32_t kind)
{
    // Overwrites the whole object, so members must stay plain data; a virtual function, string or
    // vector would be destroyed.
    OPENSSL_cleanse(this, sizeof *this);
    kind_ = kind;
}

bool KeyPairRequest::SetPublicPoint(const uint8_t* point, uint32_t length)
{
    // A rejected value changes nothing; length 0 sets an empty one.
    if (length > MaxPointLength || (point == nullptr && length != 0))
        return false;
    if (length != 0)
        std::memcpy(point_, point, length);
    pointLength_ = length;
    return true;
}

bool KeyPairRequest::SetPrivateValue(const uint8_t* value, uint32_t length)
{
    if (length > MaxPrivateLength || (value == nullptr && length != 0))
        return false;
    if (length != 0)
        std::memcpy(private_, value, length);
    privateLength_ = length;
    return true;
}

} // namespace Core
} // namespace Tarnel
