// Typed PKCS#11 attributes: a type, whether a value is held, and the value in
// the program's form. Encode gives a CK_ATTRIBUTE whose malloc'ed value the
// caller frees; Decode takes what C_GetAttributeValue returned.
#pragma once

#include <string>

#include "certmgr/AttributeTypes.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Pkcs11.h"
#include "common/QelContainers.h"

namespace QelCertMgrc {

class AttributeBase {
public:
    explicit AttributeBase(CK_ATTRIBUTE_TYPE type) : type_(type) {}
    virtual ~AttributeBase() = default;

    virtual CK_ATTRIBUTE Encode() const = 0;
    // A value of length 0 or CK_UNAVAILABLE_INFORMATION changes nothing.
    virtual void Decode(const CK_ATTRIBUTE& attribute) = 0;
    virtual AttributeBase* Clone() const = 0;
    // The size of the PKCS#11 form of a fixed-size value; 0 when the length
    // varies.
    virtual size_t FixedSize() const { return 0; }

    CK_ATTRIBUTE_TYPE GetType() const { return type_; }
    bool HasValue() const { return hasValue_; }

protected:
    // The checks every Decode starts with: false when nothing is to be taken.
    bool AcceptDecode(const CK_ATTRIBUTE& attribute) const;
    void CheckHasValue() const;

    CK_ATTRIBUTE_TYPE type_;
    bool hasValue_ = false;
};

template <typename T>
class Attribute : public AttributeBase {
public:
    explicit Attribute(CK_ATTRIBUTE_TYPE type) : AttributeBase(type), value_() {}
    Attribute(CK_ATTRIBUTE_TYPE type, const T& value) : AttributeBase(type), value_(value) { hasValue_ = true; }

    const T& GetValue() const
    {
        CheckHasValue();
        return value_;
    }
    void SetValue(const T& value)
    {
        value_ = value;
        hasValue_ = true;
    }

protected:
    T value_;
};

class BoolAttribute : public Attribute<bool> {
public:
    using Attribute::Attribute;
    CK_ATTRIBUTE Encode() const override;
    void Decode(const CK_ATTRIBUTE& attribute) override;
    AttributeBase* Clone() const override { return new BoolAttribute(*this); }
    size_t FixedSize() const override { return sizeof(CK_BBOOL); }
};

class ULongAttribute : public Attribute<CK_ULONG> {
public:
    using Attribute::Attribute;
    CK_ATTRIBUTE Encode() const override;
    void Decode(const CK_ATTRIBUTE& attribute) override;
    AttributeBase* Clone() const override { return new ULongAttribute(*this); }
    size_t FixedSize() const override { return sizeof(CK_ULONG); }
};

// Helpers shared by the fixed-size and list classes.
namespace AttributeCoding {
// A malloc'ed CK_ATTRIBUTE value (std::bad_alloc when memory is short).
CK_ATTRIBUTE Allocate(CK_ATTRIBUTE_TYPE type, const void* bytes, size_t length);
// The first CK_ULONG of a value of at least that size.
CK_ULONG ReadULong(const CK_ATTRIBUTE& attribute);
} // namespace AttributeCoding

template <typename E>
class EnumAttribute : public Attribute<E> {
public:
    using Attribute<E>::Attribute;
    CK_ATTRIBUTE Encode() const override
    {
        CK_ULONG number = static_cast<CK_ULONG>(this->GetValue());
        return AttributeCoding::Allocate(this->type_, &number, sizeof number);
    }
    void Decode(const CK_ATTRIBUTE& attribute) override
    {
        if (!this->AcceptDecode(attribute) || attribute.ulValueLen < sizeof(CK_ULONG))
            return;
        this->SetValue(static_cast<E>(AttributeCoding::ReadULong(attribute)));
    }
    AttributeBase* Clone() const override { return new EnumAttribute(*this); }
    size_t FixedSize() const override { return sizeof(CK_ULONG); }
};

class ByteArrayAttribute : public Attribute<qelstd::QelArray<unsigned char>> {
public:
    using Attribute::Attribute;
    // An empty array does not encode (StdLibException 100).
    CK_ATTRIBUTE Encode() const override;
    void Decode(const CK_ATTRIBUTE& attribute) override;
    AttributeBase* Clone() const override { return new ByteArrayAttribute(*this); }
};

class WStringAttribute : public Attribute<qelstd::QelBasicString<wchar_t>> {
public:
    using Attribute::Attribute;
    // UTF-8 without a terminating zero.
    CK_ATTRIBUTE Encode() const override;
    void Decode(const CK_ATTRIBUTE& attribute) override;
    AttributeBase* Clone() const override { return new WStringAttribute(*this); }
};

class DateAttribute : public Attribute<Date> {
public:
    using Attribute::Attribute;
    CK_ATTRIBUTE Encode() const override;
    void Decode(const CK_ATTRIBUTE& attribute) override;
    AttributeBase* Clone() const override { return new DateAttribute(*this); }
    size_t FixedSize() const override { return sizeof(Date::value); }
};

template <typename E>
class EnumVectorAttribute : public Attribute<qelstd::QelVector<E>> {
public:
    using Attribute<qelstd::QelVector<E>>::Attribute;
    CK_ATTRIBUTE Encode() const override
    {
        const auto& values = this->GetValue();
        qelstd::QelVector<CK_ULONG> numbers;
        for (E value : values)
            numbers.push_back(static_cast<CK_ULONG>(value));
        return AttributeCoding::Allocate(this->type_, numbers.data(), numbers.size() * sizeof(CK_ULONG));
    }
    // A remainder shorter than one CK_ULONG is ignored.
    void Decode(const CK_ATTRIBUTE& attribute) override
    {
        if (!this->AcceptDecode(attribute))
            return;
        qelstd::QelVector<E> values;
        const auto* bytes = static_cast<const unsigned char*>(attribute.pValue);
        for (size_t i = 0; i < attribute.ulValueLen / sizeof(CK_ULONG); ++i) {
            CK_ULONG number;
            std::memcpy(&number, bytes + i * sizeof number, sizeof number);
            values.push_back(static_cast<E>(number));
        }
        this->SetValue(values);
    }
    AttributeBase* Clone() const override { return new EnumVectorAttribute(*this); }
};

// A list of attributes that it does not own; never encoded or decoded.
class AttributeVectorAttribute : public Attribute<qelstd::QelVector<const AttributeBase*>> {
public:
    using Attribute::Attribute;
    CK_ATTRIBUTE Encode() const override;
    void Decode(const CK_ATTRIBUTE& attribute) override;
    AttributeBase* Clone() const override { return new AttributeVectorAttribute(*this); }
};

} // namespace QelCertMgrc
