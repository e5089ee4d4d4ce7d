// The extension list of a target (first base class of the module, reader and
// card classes): creation, lookup and the provider-based lookup.
#pragma once

#include "certmgr/extensions/ExtensionBase.h"
#include "certmgr/extensions/ExtensionProviders.h"

namespace QelCertMgrc {
namespace Extensions {

template <class T>
class Factory {
public:
    Factory() = default;
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    // Deletes the extensions in list order.
    virtual ~Factory()
    {
        for (auto& entry : extensions_)
            delete entry.second;
    }

    // Creates X for this target. An X whose constructor refuses the target
    // (InvalidArgument, FuncLoadFailed) gives null; the entry of the failed
    // attempt stays null and is the one a later attempt fills. Other
    // exceptions pass on.
    template <class X>
    X* CreateExtension()
    {
        if (FindExtension(extensions_.begin(), extensions_.end(), typeid(X)) == extensions_.end())
            extensions_.emplace_back(std::type_index(typeid(X)), nullptr);
        X* created = nullptr;
        try {
            created = new X(static_cast<T*>(this));
        } catch (const Exceptions::InvalidArgument&) {
            return nullptr;
        } catch (const Exceptions::FuncLoadFailed&) {
            return nullptr;
        }
        // The constructor may have attached extensions of its own: look again.
        FindExtension(extensions_.begin(), extensions_.end(), typeid(X))->second = created;
        return created;
    }

    // The extension of class X, created when there is none yet.
    template <class X>
    X* GetOrCreateExtension()
    {
        auto found = FindExtension(extensions_.begin(), extensions_.end(), typeid(X));
        if (found != extensions_.end() && found->second)
            return static_cast<X*>(found->second);
        return CreateExtension<X>();
    }

    // The implementation of interface I for this target: one already listed
    // under I, else the first that a registered provider returns, else null.
    template <class I>
    I* GetExtension()
    {
        auto found = FindExtension(extensions_.begin(), extensions_.end(), typeid(I));
        if (found != extensions_.end() && found->second)
            return dynamic_cast<I*>(found->second);
        for (auto& provider : ExtensionProviders<I>()) {
            if (I* extension = provider(static_cast<T*>(this)))
                return extension;
        }
        return nullptr;
    }

    // Exchanges the lists and points every extension at its new target.
    void SwapExtensions(Factory& other)
    {
        extensions_.swap(other.extensions_);
        Retarget(static_cast<T*>(this));
        other.Retarget(static_cast<T*>(&other));
    }

    ExtensionList& GetExtensionList() { return extensions_; }

private:
    void Retarget(T* target)
    {
        for (auto& entry : extensions_) {
            if (auto* extension = dynamic_cast<Extension<T>*>(entry.second))
                extension->target_ = target;
        }
    }

    ExtensionList extensions_;
};

} // namespace Extensions
} // namespace QelCertMgrc
