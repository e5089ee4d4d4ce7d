// The process-wide provider lists, one per extension interface. A provider
// gets the target and returns the interface's implementation for it, or
// null. Lists are filled once at start-up and read afterwards.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace QelCertMgrc {
namespace Extensions {

template <class I>
using ExtensionProvider = std::function<I*(typename I::TargetType*)>;

template <class I>
std::vector<ExtensionProvider<I>>& ExtensionProviders()
{
    static std::vector<ExtensionProvider<I>> providers;
    return providers;
}

// Appends a provider; the order of registration is the order of precedence.
template <class I>
void RegisterExtensionProvider(ExtensionProvider<I> provider)
{
    ExtensionProviders<I>().push_back(std::move(provider));
}

} // namespace Extensions
} // namespace QelCertMgrc
