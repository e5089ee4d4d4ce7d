#include "core/PublicKeyDataObject.h"

#include "common/CoreExceptions.h"
#include "core/TlvObject.h"

namespace Tarnel {
namespace Core {

namespace {

const uint8_t kPublicKeyTag[] = {0x7F, 0x49};

const std::vector<uint8_t>& Value(const TlvObject& object)
{
    return object.GetValue();
}

uint32_t Size(const std::vector<uint8_t>& bytes)
{
    return static_cast<uint32_t>(bytes.size());
}

} // namespace

PublicKeyDataObject::~PublicKeyDataObject() = default;

std::unique_ptr<PublicKeyDataObject> PublicKeyDataObject::Decode(const uint8_t* data, uint32_t length, uint32_t* consumed)
{
    TlvObject keyTemplate(data, length, consumed);
    const std::vector<uint8_t>& tag = keyTemplate.GetTag();
    if (tag.size() != 2 || tag[0] != kPublicKeyTag[0] || tag[1] != kPublicKeyTag[1])
        throw TarnelCoreException(TarnelCoreException::InvalidFormat,
                                  L"PublicKeyDataObject::Decode : Incorrect tag found while parsing Public Key data object.");
    const TlvObject first(Value(keyTemplate).data(), Size(Value(keyTemplate)));
    if (first.HasTag(0x81))
        return std::make_unique<RSAPublicKeyDataObject>(keyTemplate);
    return std::make_unique<ECCPublicKeyDataObject>(keyTemplate);
}

RSAPublicKeyDataObject::RSAPublicKeyDataObject(const TlvObject& keyTemplate)
{
    const std::vector<uint8_t>& inner = Value(keyTemplate);
    uint32_t used = 0;
    const TlvObject modulus(inner.data(), Size(inner), &used);
    if (!modulus.HasTag(0x81))
        throw TarnelCoreException(TarnelCoreException::InvalidFormat,
                                  L"RSAPublicKeyDataObject::ParseModulus : Incorrect tag found while parsing Modulus data object.");
    const TlvObject exponent(inner.data() + used, Size(inner) - used);
    if (!exponent.HasTag(0x82))
        throw TarnelCoreException(TarnelCoreException::InvalidFormat,
                                  L"RSAPublicKeyDataObject::ParseExponent : Incorrect tag found while parsing Exponent data object.");
    modulus_ = modulus.GetValue();
    exponent_ = exponent.GetValue();
}

ECCPublicKeyDataObject::ECCPublicKeyDataObject(const TlvObject& keyTemplate)
{
    const std::vector<uint8_t>& inner = Value(keyTemplate);
    const TlvObject point(inner.data(), Size(inner));
    if (!point.HasTag(0x86))
        throw TarnelCoreException(TarnelCoreException::InvalidFormat,
                                  L"ECCPublicKeyDataObject::ParsePublicKey : Incorrect tag found while parsing ECC Public Key data object.");
    point_ = point.GetValue();
}

} // namespace Core
} // namespace Tarnel
