/*
 * Converts typed attribute values to and from PKCS#11 CK_ATTRIBUTE records. Each Encode returns a
 * record with its own heap buffer, which the receiver has to free. Each Decode first asks
 * AcceptDecode whether there is anything to read, and leaves the present value alone if there is
 * not.
 */
#include "certmgr/Attribute.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "certmgr/TextConversions.h"

namespace QelCertMgrc {

namespace AttributeCoding {

// Uses malloc because AttributeTemplate releases these buffers with free.
CK_ATTRIBUTE Allocate(CK_ATTRIBUTE_TYPE type, const void* bytes, size_t length)
{
    // malloc(0) may return null, which would look like a lack of memory, so an empty value still
    // gets one byte. The stored length stays 0.
    void* buffer = std::malloc(length > 0 ? length : 1);
    if (!buffer)
        throw std::bad_alloc();
    // An empty array may have a null data pointer, which memcpy must not be given.
    if (length > 0)
        std::memcpy(buffer, bytes, length);
    CK_ATTRIBUTE attribute;
    attribute.type = type;
    attribute.pValue = buffer;
    attribute.ulValueLen = length;
    return attribute;
}

// Copies instead of casting because the buffer need not be aligned for a CK_ULONG. The caller has
// to check that enough bytes are there.
CK_ULONG ReadULong(const CK_ATTRIBUTE& attribute)
{
    CK_ULONG number;
    std::memcpy(&number, attribute.pValue, sizeof number);
    return number;
}

} // namespace AttributeCoding

using AttributeCoding::Allocate;

// A wrong type is an error and throws, while a missing value is normal and gives false.
bool AttributeBase::AcceptDecode(const CK_ATTRIBUTE& attribute) const
{
    if (attribute.type != type_)
        throw Exceptions::InvalidArgument(0, std::wstring(), CKR_ATTRIBUTE_TYPE_INVALID, L"pAttr");
    // A token reports an attribute it will not or cannot give with CK_UNAVAILABLE_INFORMATION as
    // the length. Taken as a size, that would be an enormous read.
    if (attribute.ulValueLen == 0 || attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return false;
    // A length without a buffer leaves nothing to read.
    return attribute.pValue != nullptr;
}

void AttributeBase::CheckHasValue() const
{
    if (!hasValue_)
        throw Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
}

CK_ATTRIBUTE BoolAttribute::Encode() const
{
    CK_BBOOL flag = GetValue() ? CK_TRUE : CK_FALSE;
    return Allocate(type_, &flag, sizeof flag);
}

void BoolAttribute::Decode(const CK_ATTRIBUTE& attribute)
{
    if (!AcceptDecode(attribute))
        return;
    // Any byte other than 0 counts as true, not just CK_TRUE.
    SetValue(*static_cast<const unsigned char*>(attribute.pValue) != 0);
}

CK_ATTRIBUTE ULongAttribute::Encode() const
{
    CK_ULONG number = GetValue();
    return Allocate(type_, &number, sizeof number);
}

void ULongAttribute::Decode(const CK_ATTRIBUTE& attribute)
{
    // A value that is too short is ignored. Where CK_ULONG has 8 bytes, a 4-byte value changes
    // nothing, and of a longer one the first 8 are read.
    if (!AcceptDecode(attribute) || attribute.ulValueLen < sizeof(CK_ULONG))
        return;
    SetValue(AttributeCoding::ReadULong(attribute));
}

CK_ATTRIBUTE ByteArrayAttribute::Encode() const
{
    // An empty array is a value of its own (an empty file, say): a zero-length
    // attribute, not a failure.
    const auto& bytes = GetValue();
    return Allocate(type_, bytes.data(), bytes.size());
}

void ByteArrayAttribute::Decode(const CK_ATTRIBUTE& attribute)
{
    // A zero length stops here, so decoding an empty array does not set a value.
    if (!AcceptDecode(attribute))
        return;
    SetValue(qelstd::QelArray<unsigned char>(static_cast<const unsigned char*>(attribute.pValue),
                                             attribute.ulValueLen));
}

CK_ATTRIBUTE WStringAttribute::Encode() const
{
    std::string text = WideChar2MultiByte(GetValue().c_str(), "UTF-8");
    // The length is counted in UTF-8 bytes without a terminator, so a single "é" gives 2.
    return Allocate(type_, text.data(), text.size());
}

void WStringAttribute::Decode(const CK_ATTRIBUTE& attribute)
{
    if (!AcceptDecode(attribute))
        return;
    // The token's text has no terminating zero, so its end comes from ulValueLen.
    std::string text(static_cast<const char*>(attribute.pValue), attribute.ulValueLen);
    SetValue(MultiByte2WideChar(text, "UTF-8"));
}

CK_ATTRIBUTE DateAttribute::Encode() const { return Allocate(type_, GetValue().value, sizeof(Date::value)); }

void DateAttribute::Decode(const CK_ATTRIBUTE& attribute)
{
    // The date field has a fixed size, and a shorter value would make the copy below read past the
    // buffer.
    if (!AcceptDecode(attribute) || attribute.ulValueLen < sizeof(Date::value))
        return;
    Date date;
    std::memcpy(date.value, attribute.pValue, sizeof date.value);
    SetValue(date);
}

CK_ATTRIBUTE AttributeVectorAttribute::Encode() const
{
    throw Exceptions::NotImplemented(0, std::wstring(), L"AttributeVectorAttribute::Encode");
}

void AttributeVectorAttribute::Decode(const CK_ATTRIBUTE& attribute)
{
    if (!AcceptDecode(attribute))
        return;
    throw Exceptions::NotImplemented(0, std::wstring(), L"AttributeVectorAttribute::Decode");
}

} // namespace QelCertMgrc
