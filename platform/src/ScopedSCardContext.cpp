#include "platform/ScopedSCardContext.h"

#include <cstring>

#include "platform/WinError.h"

namespace Tarnel {
namespace Core {
namespace {

// A reader list longer than this is not believed.
constexpr DWORD kReaderListLimit = 64 * 1024;

} // namespace

ScopedSCardContext::ScopedSCardContext()
{
    if (GetSCardInterface().SCardEstablishContext(qelwin::SCARD_SCOPE_USER, nullptr, nullptr, &context_) != 0)
        context_ = 0;
}

ScopedSCardContext::~ScopedSCardContext()
{
    if (context_ != 0)
        GetSCardInterface().SCardReleaseContext(context_);
}

bool ScopedSCardContext::ListReaderNames(std::vector<std::string>& names) const
{
    if (context_ == 0)
        return false;
    DWORD length = 0;
    LONG result = GetSCardInterface().SCardListReaders(context_, nullptr, nullptr, &length);
    if (result == qelwin::SCARD_E_NO_READERS_AVAILABLE)
        return true;
    if (result != 0 || length > kReaderListLimit)
        return false;
    std::vector<char> multi(length + 1, '\0');
    const DWORD allocated = length;
    result = GetSCardInterface().SCardListReaders(context_, nullptr, multi.data(), &length);
    if (result == qelwin::SCARD_E_NO_READERS_AVAILABLE)
        return true;
    if (result != 0 || length > allocated)
        return false;
    for (size_t at = 0; at < length && multi[at] != '\0';) {
        const size_t size = strnlen(&multi[at], length - at);
        names.emplace_back(&multi[at], size);
        at += size + 1;
    }
    return true;
}

} // namespace Core
} // namespace Tarnel
