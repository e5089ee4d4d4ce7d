#include "certmgr/extensions/ExtensionBase.h"

namespace QelCertMgrc {
namespace Extensions {

ExtensionBase::~ExtensionBase() = default;

ExtensionList::iterator FindExtension(ExtensionList::iterator first, ExtensionList::iterator last,
                                      const std::type_info& type)
{
    const std::type_index wanted(type);
    for (; first != last; ++first) {
        if (first->first == wanted)
            return first;
    }
    return last;
}

} // namespace Extensions
} // namespace QelCertMgrc
