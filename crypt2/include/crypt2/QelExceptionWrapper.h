// Holds an exception of another family inside the qelstd::QelException family
// so that a failure can be kept and rethrown later with its own type.
#pragma once

#include <common/QelException.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace QelCrypt2Lib {

template <class T>
class QelExceptionWrapper : public qelstd::QelException {
public:
    QelExceptionWrapper(const T& inner, int code, const std::wstring& message, const std::wstring& description)
        : qelstd::QelException(static_cast<int32_t>(code), message.c_str()), m_inner(inner), m_description(description)
    {
    }

    std::wstring GetErrorDescription() const override { return m_description; }
    qelstd::QelException* Clone() const override { return new QelExceptionWrapper(*this); }
    // Throws the inner exception by its own type, never the wrapper.
    void ReThrow() const override { throw m_inner; }
    const T& GetInner() const { return m_inner; }

private:
    T m_inner;
    std::wstring m_description;
};

// A plain copy of std::exception would lose its text; the wrapper keeps the
// original exception object and rethrows it unchanged.
template <>
class QelExceptionWrapper<std::exception> : public qelstd::QelException {
public:
    QelExceptionWrapper(std::exception_ptr inner, int code, const std::wstring& message,
                        const std::wstring& description)
        : qelstd::QelException(static_cast<int32_t>(code), message.c_str()), m_inner(inner), m_description(description)
    {
    }

    std::wstring GetErrorDescription() const override { return m_description; }
    qelstd::QelException* Clone() const override { return new QelExceptionWrapper(*this); }
    void ReThrow() const override
    {
        if (m_inner)
            std::rethrow_exception(m_inner);
        throw std::runtime_error("std::exception");
    }

private:
    std::exception_ptr m_inner;
    std::wstring m_description;
};

} // namespace QelCrypt2Lib
