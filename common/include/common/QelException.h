// The base exception family shared by every library of the product.
#pragma once

#include <cstdint>
#include <string>

namespace qelstd {

// Thrown by value. Subclasses give the description of their error numbers
// and implement Clone/ReThrow with their own type.
class QelException {
public:
    QelException(int32_t errorNumber, const wchar_t* message);
    QelException(const QelException&) = default;
    QelException& operator=(const QelException&) = default;
    virtual ~QelException();

    virtual std::wstring GetErrorDescription() const = 0;
    // "class <type> (ErrorNumber: n, ErrorMessage: m, ErrorDescription: d)".
    virtual std::wstring ToString() const;
    // A new heap copy owned by the caller.
    virtual QelException* Clone() const = 0;
    // Throws a copy by the most derived type.
    virtual void ReThrow() const = 0;

    // Other spellings used by some callers.
    std::wstring GetDescription() const { return GetErrorDescription(); }
    [[noreturn]] void Rethrow() const;

    int32_t GetErrorNumber() const { return errorNumber_; }
    const std::wstring& GetErrorMessage() const { return message_; }

protected:
    int32_t errorNumber_;
    std::wstring message_;
};

// Index or range outside the data of the bounds-checked containers.
class StdLibException : public QelException {
public:
    static constexpr int32_t OutOfBounds = 100;
    static constexpr int32_t OutOfMemory = 101;

    StdLibException(int32_t errorNumber, const wchar_t* message = nullptr);
    std::wstring GetErrorDescription() const override;
    QelException* Clone() const override;
    void ReThrow() const override;
};

} // namespace qelstd
