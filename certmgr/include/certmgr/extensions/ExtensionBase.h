// Extensions: objects attached at run time to a module, a reader or a card
// (their target) for features that only some of them have.
#pragma once

#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "certmgr/Exceptions.h"

namespace QelCertMgrc {
namespace Extensions {

class ExtensionBase {
public:
    virtual ~ExtensionBase() = 0;
};

template <class T>
class Factory;

template <class T>
class Extension : public ExtensionBase {
public:
    using TargetType = T;

    explicit Extension(T* target) : target_(target)
    {
        if (!target)
            throw Exceptions::InvalidArgument(0, L"Extension target is null", 0, L"target");
    }
    ~Extension() override = default;

    T* GetTarget() const { return target_; }

private:
    friend class Factory<T>;
    T* target_;
};

// One entry of a target's list: the type it was created as, and the
// extension (owned by the list; null after a failed creation).
using ExtensionEntry = std::pair<std::type_index, ExtensionBase*>;
using ExtensionList = std::vector<ExtensionEntry>;

// The first entry in [first, last) of the given type, or last.
ExtensionList::iterator FindExtension(ExtensionList::iterator first, ExtensionList::iterator last,
                                      const std::type_info& type);

} // namespace Extensions
} // namespace QelCertMgrc
