/*
 * Builds, prints and throws the library's exception, which joins an error number and message with
 * an English description and, when there is one, a system error. An error is raised either at
 * once, from a finished message, or through a temporary stream that collects text and throws from
 * its destructor when the statement ends. Both ways end in a thrown QelPKI2Exception; the logging
 * variants use the error log as well. ToString joins the parts into one line and leaves the system
 * error out when its number is zero.
 */
#include "pki2/QelPKI2Exception.h"

#include "pki2/Utils.h"

#include <platform/TextConv.h>

#include <cstdint>
#include <cwchar>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <cstdlib>

namespace QelPKI2Lib {

namespace {

std::wstring Hex(unsigned long value)
{
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%lx", value);
    return buffer;
}

std::string TypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, so it goes back through free, which also
    // accepts the null of a failed call. On failure the mangled name is returned.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name != nullptr ? name : type.name();
    std::free(name);
    return result;
}

} // namespace

QelPKI2Exception::QelPKI2Exception(int errorNumber, const wchar_t* message, int systemErrorNumber)
    : QelException(errorNumber, message), m_description(DescriptionOf(errorNumber)),
      m_systemErrorNumber(systemErrorNumber)
{
}

QelPKI2Exception::QelPKI2Exception(int errorNumber, const wchar_t* message, const wchar_t* description)
    : QelException(errorNumber, message), m_description(description != nullptr ? description : L"")
{
}

QelPKI2Exception& QelPKI2Exception::operator=(const QelPKI2Exception& other)
{
    if (this != &other)
        Copy(other);
    return *this;
}

QelPKI2Exception::~QelPKI2Exception() = default;

void QelPKI2Exception::Copy(const QelPKI2Exception& other)
{
    errorNumber_ = other.errorNumber_;
    message_ = other.message_;
    m_description = other.m_description;
    m_systemErrorNumber = other.m_systemErrorNumber;
}

std::wstring QelPKI2Exception::DescriptionOf(int errorNumber)
{
    switch (errorNumber) {
    case 101: return L"An internal error.";
    case 102: return L"Invalid parameter value.";
    case 103: return L"Out of bounds.";
    case 104: return L"Out of memory.";
    case 105: return L"Base64 encoding error.";
    case 106: return L"Base64 decoding error.";
    case 224: return L"User cancel operation from GUI!";
    default: return L"Unspecified error";
    }
}

std::wstring QelPKI2Exception::GetInternalErrorDescription(int errorNumber) const
{
    return DescriptionOf(errorNumber);
}

std::wstring QelPKI2Exception::GetErrorDescription() const
{
    return m_description;
}

std::wstring QelPKI2Exception::GetSystemErrorNumHex() const
{
    // The cast to 32 bits comes before the widening to unsigned long, so -1 prints as 0xffffffff
    // and not as sixteen digits where long has 64 bits.
    return L"0x" + Hex(static_cast<uint32_t>(m_systemErrorNumber));
}

std::wstring QelPKI2Exception::GetSystemErrorStr() const
{
    // Zero stands for "no system error"; ToString relies on the empty result to leave that part
    // out.
    if (m_systemErrorNumber == 0)
        return std::wstring();
    return L"System error(" + GetSystemErrorNumHex() + L"): '" +
           Utils::GetLastErrorAsStringW(static_cast<uint32_t>(m_systemErrorNumber)) + L"'";
}

std::wstring QelPKI2Exception::ToString() const
{
    std::wstring text = qelwin::Utf8ToWideLossy(TypeName(typeid(*this)));
    text += L" (ErrorNumber: " + std::to_wstring(errorNumber_) + L", ErrorMessage: '" + message_ +
            L"', ErrorDescription: '" + GetErrorDescription() + L"')";
    const std::wstring system = GetSystemErrorStr();
    if (!system.empty()) {
        // Drops the closing parenthesis so that the system error lands inside the same pair: "...
        // 'x')" becomes "... 'x', System error(0x5): '...')".
        text.pop_back();
        text += L", " + system + L")";
    }
    return text;
}

qelstd::QelException* QelPKI2Exception::Clone() const
{
    return new QelPKI2Exception(*this);
}

void QelPKI2Exception::ReThrow() const
{
    throw QelPKI2Exception(*this);
}

qelstd::QelBasicString<wchar_t> QelPKI2Exception::MsgFailedHex(qelstd::QelBasicString<wchar_t> what, long code)
{
    // A 32-bit code (a negative HRESULT too) is printed as its 8 digits.
    const bool thirtyTwoBits = code >= INT32_MIN && code <= static_cast<long>(UINT32_MAX);
    // Without the narrowing, -2146435068 would print as ffffffff80100004 where long has 64 bits;
    // with it the digits are 80100004, with no 0x in front.
    return what + L": failed: " +
           Hex(thirtyTwoBits ? static_cast<unsigned long>(static_cast<uint32_t>(code)) : static_cast<unsigned long>(code)) +
           L". ";
}

void QelPKI2Exception::Throw(int errorNumber, qelstd::QelBasicString<wchar_t> message, int systemErrorNumber)
{
    throw QelPKI2Exception(errorNumber, message.c_str(), systemErrorNumber);
}

void QelPKI2Exception::ThrowAndLog(int errorNumber, qelstd::QelBasicString<wchar_t> message, int systemErrorNumber)
{
    QelPKI2Exception exception(errorNumber, message.c_str(), systemErrorNumber);
    Log::Error() << exception.ToString();
    throw exception;
}

QelPKI2Exception::ThrowStream QelPKI2Exception::Throw(int errorNumber, int systemErrorNumber)
{
    // The returned temporary lives to the end of the caller's full expression, so everything
    // streamed into it is collected before its destructor throws.
    return ThrowStream(errorNumber, systemErrorNumber, true, LogStream(nullptr, Log::LevelError));
}

QelPKI2Exception::ThrowStream QelPKI2Exception::ThrowAndLog(int errorNumber, int systemErrorNumber)
{
    return ThrowStream(errorNumber, systemErrorNumber, true, Log::Error());
}

QelPKI2Exception::ThrowStream::ThrowStream(int errorNumber, int systemErrorNumber, bool armed, LogStream&& base)
    : LogStream(std::move(base)), m_errorNumber(errorNumber), m_systemErrorNumber(systemErrorNumber), m_armed(armed),
      m_uncaughtAtStart(std::uncaught_exceptions())
{
}

QelPKI2Exception::ThrowStream::ThrowStream(ThrowStream&& other) noexcept
    : LogStream(std::move(other)), m_errorNumber(other.m_errorNumber),
      m_systemErrorNumber(other.m_systemErrorNumber), m_armed(other.m_armed), m_uncaughtAtStart(other.m_uncaughtAtStart)
{
    // Disarms the source; otherwise both the moved-from stream and this one would throw for a
    // single error.
    other.m_armed = false;
}

// Destructors are noexcept by default, and a throw would then end the program, hence
// noexcept(false). With a count of 0 at the start and 0 here it throws; if an operand of << threw
// meanwhile, the count is 1 and the stream stays silent.
QelPKI2Exception::ThrowStream::~ThrowStream() noexcept(false)
{
    // Only an exception that began after the stream was made is unwinding
    // through it; a stream used in a destructor that runs during another
    // exception's unwinding still throws (to that destructor's handler).
    if (!m_armed || std::uncaught_exceptions() > m_uncaughtAtStart)
        return;
    m_armed = false;
    // The message argument selects the overload that throws at once; the one with two numbers
    // would only build another stream.
    Throw(m_errorNumber, Text(), m_systemErrorNumber);
}

} // namespace QelPKI2Lib
