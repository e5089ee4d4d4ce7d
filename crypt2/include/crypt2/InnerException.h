// A held failure: code that runs several checks keeps the first failure and
// rethrows it when its work is done.
#pragma once

#include <common/QelException.h>

#include <memory>

namespace QelCrypt2Lib {

class InnerExceptionHolder {
public:
    InnerExceptionHolder() = default;
    InnerExceptionHolder(const InnerExceptionHolder& other);
    InnerExceptionHolder& operator=(const InnerExceptionHolder& other);
    ~InnerExceptionHolder();

    bool IsSet() const { return m_held != nullptr; }
    const qelstd::QelException* Get() const { return m_held.get(); }
    void Clear();
    // Takes ownership of an exception already cloned.
    void Reset(qelstd::QelException* owned);

private:
    std::unique_ptr<qelstd::QelException> m_held;
};

// Replaces the held exception with a clone of the given one.
void SetInnerException(InnerExceptionHolder& holder, const qelstd::QelException& e);
// Rethrows the held exception with its own type; returns when none is held.
void RethrowInnerException(const InnerExceptionHolder& holder);
// Called inside a catch block: holds the exception being handled when nothing
// is held yet (time-stamp, OCSP and standard exceptions wrapped, the library's
// own ones cloned). Exceptions of no known family are rethrown.
void CaptureInnerException(InnerExceptionHolder& holder);

} // namespace QelCrypt2Lib
