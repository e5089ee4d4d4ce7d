// The bounds-checked containers of the product's libraries: thin layers over
// the standard ones whose checked access throws StdLibException(100).
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/QelException.h"

namespace qelstd {

namespace detail {
[[noreturn]] inline void ThrowOutOfBounds()
{
    throw StdLibException(StdLibException::OutOfBounds);
}
} // namespace detail

// Contiguous array, used above all as the byte array (DER, digests, outputs).
template <typename T>
class QelArray : public std::vector<T> {
public:
    using Base = std::vector<T>;
    using Base::Base;
    QelArray() = default;
    QelArray(const T* data, size_t count) : Base(data, data + count) {}

    T& at(size_t index)
    {
        if (index >= this->size())
            detail::ThrowOutOfBounds();
        return (*this)[index];
    }
    const T& at(size_t index) const
    {
        if (index >= this->size())
            detail::ThrowOutOfBounds();
        return (*this)[index];
    }
};

// Vector of library objects.
template <typename T>
class QelVector : public std::vector<T> {
public:
    using Base = std::vector<T>;
    using Base::Base;
    QelVector() = default;

    T& at(size_t index)
    {
        if (index >= this->size())
            detail::ThrowOutOfBounds();
        return (*this)[index];
    }
    const T& at(size_t index) const
    {
        if (index >= this->size())
            detail::ThrowOutOfBounds();
        return (*this)[index];
    }
};

// Iterator interface: HasNext, Next (a copy, then advance), Reset.
template <typename T>
class QelIterator {
public:
    virtual ~QelIterator() = default;
    virtual bool HasNext() const = 0;
    virtual T Next() = 0;
    virtual void Reset() = 0;
};

// Iterates over its own copy of a vector, so it stays valid whatever
// happens to the vector it was made from.
template <typename T>
class QelVectorIterator : public QelIterator<T> {
public:
    explicit QelVectorIterator(QelVector<T> items) : items_(std::move(items)) {}

    bool HasNext() const override { return index_ < items_.size(); }
    T Next() override
    {
        if (index_ >= items_.size())
            detail::ThrowOutOfBounds();
        return items_[index_++];
    }
    void Reset() override { index_ = 0; }

private:
    QelVector<T> items_;
    size_t index_ = 0;
};

template <typename T>
class QelBasicString : public std::basic_string<T> {
public:
    using Base = std::basic_string<T>;
    using Base::Base;
    QelBasicString() = default;
    QelBasicString(const Base& other) : Base(other) {}
    QelBasicString(Base&& other) : Base(std::move(other)) {}

    T& at(size_t index)
    {
        if (index >= this->size())
            detail::ThrowOutOfBounds();
        return (*this)[index];
    }
    const T& at(size_t index) const
    {
        if (index >= this->size())
            detail::ThrowOutOfBounds();
        return (*this)[index];
    }

    // Code unit by code unit, unsigned, up to the first NUL of either text:
    // negative, 0 or positive; no case folding, no locale.
    int Compare(const T* text) const
    {
        using Unit = std::make_unsigned_t<T>;
        const T* self = this->c_str();
        const T* other = text ? text : &kEmpty;
        for (;; ++self, ++other) {
            if (*self == T(0))
                return *other == T(0) ? 0 : -1;
            if (*other == T(0))
                return 1;
            if (*self != *other)
                return static_cast<Unit>(*self) < static_cast<Unit>(*other) ? -1 : 1;
        }
    }

private:
    static constexpr T kEmpty = T(0);
};

// The element at the index; an index at or past the end throws
// StdLibException(100).
template <typename Vector>
auto& SafeAt(Vector& items, size_t index)
{
    if (index >= items.size())
        detail::ThrowOutOfBounds();
    return items[index];
}

// Removes the element at the index; past the end throws as SafeAt does.
template <typename Vector>
void SafeErase(Vector& items, size_t index)
{
    if (index >= items.size())
        detail::ThrowOutOfBounds();
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
}

using QelByteArray = QelArray<unsigned char>;
using QelWString = QelBasicString<wchar_t>;

} // namespace qelstd
