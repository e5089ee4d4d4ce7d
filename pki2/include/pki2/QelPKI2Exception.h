// The one exception type of the PKI library: a library error number, a
// message, a description fixed by the number and, where a Windows call
// failed, the Windows error code.
#pragma once

#include "pki2/Export.h"
#include "pki2/Log.h"

#include <common/QelContainers.h>
#include <common/QelException.h>

#include <string>

namespace QelPKI2Lib {

class QELPKI2_EXPORT QelPKI2Exception : public qelstd::QelException {
public:
    // A stream that throws the exception with the streamed text as its
    // message when it is destroyed; use it only as a temporary.
    class QELPKI2_EXPORT ThrowStream : public LogStream {
    public:
        ThrowStream(int errorNumber, int systemErrorNumber, bool armed, LogStream&& base);
        ThrowStream(ThrowStream&& other) noexcept;
        ~ThrowStream() noexcept(false) override;
        bool IsBound() const override { return true; }

        template <typename T>
        ThrowStream& operator<<(const T& value)
        {
            LogStream::operator<<(value);
            return *this;
        }

    private:
        int m_errorNumber;
        int m_systemErrorNumber;
        bool m_armed;
        int m_uncaughtAtStart; // exceptions in flight when the stream was made
    };

    QelPKI2Exception(int errorNumber = 100, const wchar_t* message = nullptr, int systemErrorNumber = 0);
    QelPKI2Exception(const QelPKI2Exception& other) = default;
    QelPKI2Exception& operator=(const QelPKI2Exception& other);
    ~QelPKI2Exception() override;

    std::wstring GetErrorDescription() const override;
    std::wstring ToString() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;

    int GetSystemErrorNum() const { return m_systemErrorNumber; }
    void SetSystemErrorNum(int number) { m_systemErrorNumber = number; }
    std::wstring GetSystemErrorNumHex() const;
    std::wstring GetSystemErrorStr() const;

    static qelstd::QelBasicString<wchar_t> MsgFailedHex(qelstd::QelBasicString<wchar_t> what, long code);

    [[noreturn]] static void Throw(int errorNumber, qelstd::QelBasicString<wchar_t> message, int systemErrorNumber = 0);
    [[noreturn]] static void ThrowAndLog(int errorNumber, qelstd::QelBasicString<wchar_t> message,
                                         int systemErrorNumber = 0);
    static ThrowStream Throw(int errorNumber, int systemErrorNumber = 0);
    static ThrowStream ThrowAndLog(int errorNumber, int systemErrorNumber = 0);

protected:
    QelPKI2Exception(int errorNumber, const wchar_t* message, const wchar_t* description);
    void Copy(const QelPKI2Exception& other);
    virtual std::wstring GetInternalErrorDescription(int errorNumber) const;

private:
    static std::wstring DescriptionOf(int errorNumber);

    std::wstring m_description;
    int m_systemErrorNumber = 0;
};

} // namespace QelPKI2Lib
