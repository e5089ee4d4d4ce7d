/*
 * Parses and builds a single data object whose tag may span several bytes. The parsing constructor
 * validates tag, length and value in turn and can report how many bytes it used, so that a caller
 * can step through a sequence of objects. The methods that look at the tag first demand that there
 * is one. Errors leave as TarnelCoreException with a number and a text.
 */
#include "core/TlvObject.h"

#include <ios>

#include "common/CoreExceptions.h"
#include "core/DataObjectBytes.h"

namespace Tarnel {
namespace Core {

namespace {

[[noreturn]] void Fail(int32_t number, const wchar_t* message)
{
    throw TarnelCoreException(number, message);
}

} // namespace

// The input 5F 20 02 41 42 gives the tag 5F 20, the value 41 42 and a consumed count of 5. Further
// bytes are left alone, and the members are filled after the checks have passed.
TlvObject::TlvObject(const uint8_t* data, uint32_t length, uint32_t* consumed)
{
    if (data == nullptr)
        Fail(TarnelCoreException::InvalidParameter, L"data == NULL");
    if (length < 2)
        Fail(TarnelCoreException::InvalidParameter, L"len < 2");

    // Tag: a first byte with all five low bits set continues while the
    // previous byte has bit 8 set.
    uint32_t pos = 1;
    if ((data[0] & 0x1F) == 0x1F) {
        for (;;) {
            if (pos >= length)
                Fail(TarnelCoreException::InvalidFormat,
                     L"Error while parsing tag of TLV data object: end of input data encountered before end of multi-byte tag field.");
            const uint8_t byte = data[pos];
            // Numbers up to 30 fit the one-byte form, so a second byte below 1F is not a proper
            // encoding; 80 would be a leading group of zeros.
            if (pos == 1 && (byte < 0x1F || byte == 0x80))
                Fail(TarnelCoreException::InvalidFormat,
                     L"Error while parsing tag of TLV data object: invalid value of the second byte in multi-byte tag field.");
            ++pos;
            if ((byte & 0x80) == 0)
                break;
        }
    }
    const uint32_t tagLength = pos;

    // Two bytes can be used up by the tag alone, as in 5F 20, which leaves no length byte.
    if (pos >= length)
        Fail(TarnelCoreException::InvalidParameter, L"len < 1");
    const uint8_t first = data[pos++];
    // 64 bits hold the largest four-byte length without wrapping.
    uint64_t valueLength = 0;
    if (first < 0x80) {
        valueLength = first;
    } else if (first == 0x80) {
        Fail(TarnelCoreException::InvalidFormat,
             L"Error while parsing TLV data object: value '80' is invalid for the first byte of length field.");
    } else if (first > 0x84) {
        Fail(TarnelCoreException::InvalidFormat,
             L"Error while parsing TLV data object: values greater than '84' are currently not supported for the first byte of length field.");
    } else {
        // One to four length bytes follow: 82 01 00 means 256.
        const uint32_t count = first & 0x7F;
        if (length - pos < count)
            Fail(TarnelCoreException::InvalidFormat,
                 L"Error while parsing TLV data object: invalid encoding of length field.");
        for (uint32_t i = 0; i < count; ++i)
            valueLength = valueLength << 8 | data[pos++];
    }

    // pos never exceeds length here, so the subtraction cannot wrap, while a sum of pos and
    // valueLength in 32 bits could.
    if (valueLength > length - pos)
        Fail(TarnelCoreException::InvalidFormat,
             L"Error while parsing TLV data object: length of input data is smaller than data object's length field value.");

    tag_.assign(data, data + tagLength);
    value_.assign(data + pos, data + pos + valueLength);
    if (consumed != nullptr)
        *consumed = pos + static_cast<uint32_t>(valueLength);
}

TlvObject::TlvObject(const uint8_t* tag, uint32_t tagLength, const uint8_t* value, uint32_t valueLength)
{
    if (tag == nullptr)
        Fail(TarnelCoreException::InvalidParameter, L"value == NULL");
    if (tagLength == 0)
        Fail(TarnelCoreException::InvalidParameter, L"len == 0");
    // A null value is accepted as long as its length is zero and gives an object with an empty
    // value.
    if (value == nullptr && valueLength != 0)
        Fail(TarnelCoreException::InvalidParameter, L"value == NULL && valueLen != 0");
    tag_.assign(tag, tag + tagLength);
    if (value != nullptr)
        value_.assign(value, value + valueLength);
}

// An empty tag vector is refused whether its data() is null or not, by one check or the other.
TlvObject::TlvObject(const std::vector<uint8_t>& tag, const std::vector<uint8_t>& value)
    : TlvObject(tag.data(), static_cast<uint32_t>(tag.size()), value.data(), static_cast<uint32_t>(value.size()))
{
}

void TlvObject::RequireTag() const
{
    if (tag_.empty())
        Fail(TarnelCoreException::InvalidState, L"Tag is empty");
}

// A multi-byte tag never matches, even when its first byte is equal.
bool TlvObject::HasTag(uint8_t tag) const
{
    RequireTag();
    return tag_.size() == 1 && tag_[0] == tag;
}

// The number is the low five bits of a one-byte tag, or else seven bits from each following byte:
// 5F 20 gives 32 and 5F 81 01 gives 129.
uint32_t TlvObject::TagNumber() const
{
    RequireTag();
    if (tag_.size() == 1)
        return tag_[0] & 0x1F;
    // Four following bytes make 28 bits and pass; five make 35 and are refused, as they may not
    // fit the result.
    if ((tag_.size() - 1) * 7 > 32)
        Fail(TarnelCoreException::NotSupported,
             L"The tag number value exceeds the maximal value supported by this implementation.");
    uint32_t number = 0;
    for (size_t i = 1; i < tag_.size(); ++i)
        number = number << 7 | (tag_[i] & 0x7F);
    return number;
}

std::vector<uint8_t> TlvObject::Encode() const
{
    RequireTag();
    std::vector<uint8_t> out(tag_);
    AppendBerLength(out, value_.size());
    out.insert(out.end(), value_.begin(), value_.end());
    return out;
}

void TlvObject::TagText(std::ostream& out) const
{
    RequireTag();
    // The flags are put back at the end so that hex output does not carry over into what the
    // caller prints next.
    const std::ios_base::fmtflags flags = out.flags();
    out << "0x" << std::hex;
    for (uint8_t byte : tag_)
        out << static_cast<unsigned>(byte);
    out.flags(flags);
}

} // namespace Core
} // namespace Tarnel
