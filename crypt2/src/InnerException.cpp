/*
 * Keeps an owned copy of an exception so that it can outlive its catch block and be thrown again
 * later. CaptureInnerException brings several exception families under the one QelException
 * interface and keeps the first failure, while SetInnerException replaces whatever is held.
 */
#include "crypt2/InnerException.h"

#include "crypt2/OcspException.h"
#include "crypt2/QelExceptionWrapper.h"
#include <tsp/TspException.h>

namespace QelCrypt2Lib {

InnerExceptionHolder::InnerExceptionHolder(const InnerExceptionHolder& other)
    : m_held(other.m_held ? other.m_held->Clone() : nullptr)
{
}

InnerExceptionHolder& InnerExceptionHolder::operator=(const InnerExceptionHolder& other)
{
    if (this != &other)
        m_held.reset(other.m_held ? other.m_held->Clone() : nullptr);
    return *this;
}

InnerExceptionHolder::~InnerExceptionHolder() = default;

void InnerExceptionHolder::Clear()
{
    m_held.reset();
}

void InnerExceptionHolder::Reset(qelstd::QelException* owned)
{
    // Takes ownership of the pointer and frees the exception held before; null leaves the holder
    // empty.
    m_held.reset(owned);
}

void SetInnerException(InnerExceptionHolder& holder, const qelstd::QelException& e)
{
    holder.Reset(e.Clone());
}

void RethrowInnerException(const InnerExceptionHolder& holder)
{
    // An empty holder makes this a plain return, so callers can use it without a test of their
    // own.
    if (holder.IsSet())
        holder.Get()->ReThrow();
}

namespace {

template <class T>
qelstd::QelException* Wrap(const T& e)
{
    return new QelExceptionWrapper<T>(e, static_cast<int>(e.GetErrorNumber()), e.GetErrorMessage(),
                                      e.GetErrorDescription());
}

} // namespace

void CaptureInnerException(InnerExceptionHolder& holder)
{
    qelstd::QelException* captured = nullptr;
    try {
        // Rethrows the exception being handled to find its type, so this must run inside a catch
        // block: with none active the program terminates. A type that matches no handler below
        // leaves the function.
        throw;
    } catch (const QelTsp2Lib::TspException& e) {
        captured = Wrap(e);
    } catch (const TimeStampOcspException& e) {
        captured = Wrap(e);
    } catch (const QelOcsp2Lib::OcspException& e) {
        captured = Wrap(e);
    } catch (const qelstd::QelException& e) {
        captured = e.Clone();
    } catch (const std::exception&) {
        captured = new QelExceptionWrapper<std::exception>(std::current_exception(), 101, L"", L"");
    }
    // The first capture wins; a later one is deleted here because nobody else owns it.
    if (!holder.IsSet())
        holder.Reset(captured);
    else
        delete captured;
}

} // namespace QelCrypt2Lib
