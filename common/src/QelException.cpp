/*
 * Builds the exception text from the object's runtime type, its number, its message and a
 * description supplied by the derived class. Copying and throwing are also left to the derived
 * class, so an exception held through a base pointer keeps its full type.
 */
#include "common/QelException.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include "platform/TextConv.h"

namespace qelstd {
namespace {

// "class ns::Name", the way the exception's type is named in its text.
std::wstring ClassNameOf(const std::type_info& type)
{
    int status = 0;
    // The demangled name is a malloc block, hence std::free as the deleter. If demangling fails,
    // the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = "class ";
    name += (status == 0 && demangled) ? demangled.get() : type.name();
    auto wide = qelwin::NarrowToWide(name);
    return wide ? *wide : qelwin::Utf8ToWideLossy(name);
}

} // namespace

QelException::QelException(int32_t errorNumber, const wchar_t* message)
    : errorNumber_(errorNumber), message_(message ? message : L"")
{
}

QelException::~QelException() = default;

std::wstring QelException::ToString() const
{
    // Dereferencing this makes typeid give the derived type, for example "class
    // qelstd::StdLibException".
    std::wstring text = ClassNameOf(typeid(*this));
    text += L" (ErrorNumber: ";
    text += std::to_wstring(errorNumber_);
    text += L", ErrorMessage: ";
    text += message_.empty() ? std::wstring(L"<no message>") : message_;
    text += L", ErrorDescription: ";
    std::wstring description = GetErrorDescription();
    text += description.empty() ? std::wstring(L"<no description>") : description;
    text += L")";
    return text;
}

void QelException::Rethrow() const
{
    ReThrow();
    // Keeps control from returning to a caller that counts on a throw.
    std::abort(); // ReThrow always throws
}

StdLibException::StdLibException(int32_t errorNumber, const wchar_t* message)
    : QelException(errorNumber, message)
{
}

std::wstring StdLibException::GetErrorDescription() const
{
    switch (errorNumber_) {
    case OutOfBounds: return L"Out of bounds.";
    case OutOfMemory: return L"Out of memory.";
    default: return L"Unknown error.";
    }
}

// The copy is on the heap and belongs to the caller.
QelException* StdLibException::Clone() const { return new StdLibException(*this); }

// The throw names this class, so handlers for StdLibException match and nothing is sliced off.
void StdLibException::ReThrow() const { throw StdLibException(*this); }

} // namespace qelstd
