// Attribute values as a token returns them, decoded by every attribute class
// and converted back; the first byte picks the reported length's shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "certmgr/Attribute.h"
#include "certmgr/TextConversions.h"

using namespace QelCertMgrc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The two low bits are read apart: bit 0 sets the reported length, bit 1 the source charset
    // further down. Mode 2 thus gives the true length and UTF-8, mode 1 the unavailable length and
    // CP1250.
    const uint8_t mode = data[0];
    ++data;
    --size;
    // The value in a buffer of exactly its length, so reading past it shows.
    std::unique_ptr<uint8_t[]> value(new uint8_t[size > 0 ? size : 1]);
    std::copy(data, data + size, value.get());
    // PKCS #11 reports a value that cannot be had by this all-ones length. Taken as a byte count,
    // it would run far past the buffer.
    CK_ULONG length = (mode & 1) ? CK_UNAVAILABLE_INFORMATION : size;

    std::unique_ptr<AttributeBase> attributes[] = {
        std::unique_ptr<AttributeBase>(new BoolAttribute(CKA_TOKEN)),
        std::unique_ptr<AttributeBase>(new ULongAttribute(CKA_TOKEN)),
        std::unique_ptr<AttributeBase>(new EnumAttribute<KeyType::Type>(CKA_TOKEN)),
        std::unique_ptr<AttributeBase>(new ByteArrayAttribute(CKA_TOKEN)),
        std::unique_ptr<AttributeBase>(new WStringAttribute(CKA_TOKEN)),
        std::unique_ptr<AttributeBase>(new DateAttribute(CKA_TOKEN)),
        std::unique_ptr<AttributeBase>(new EnumVectorAttribute<MechanismType::Type>(CKA_TOKEN)),
        std::unique_ptr<AttributeBase>(new AttributeVectorAttribute(CKA_TOKEN)),
    };
    for (auto& attribute : attributes) {
        // Each class has its own try, so a value that one rejects still reaches those after it.
        try {
            attribute->Decode(CK_ATTRIBUTE{CKA_TOKEN, value.get(), length});
            if (attribute->HasValue()) {
                // The encoded buffer passes to the caller and is released with free, not delete.
                CK_ATTRIBUTE encoded = attribute->Encode();
                std::free(encoded.pValue);
            }
            std::unique_ptr<AttributeBase> copy(attribute->Clone());
        } catch (const qelstd::QelException&) {
        }
    }

    // The conversions run outside any try, so an exception that leaves them ends the run.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::wstring wide = MultiByte2WideChar(text, (mode & 2) ? "UTF-8" : "CP1250");
    WideChar2MultiByte(wide.c_str(), "UTF-8");
    FixedFieldToWide(data, size);
    TrimRight(text);
    PadRight(text, mode);
    ToHexString(data, size);
    return 0;
}
