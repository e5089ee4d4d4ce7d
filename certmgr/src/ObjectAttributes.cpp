// Attributes that the program adds to an object's template.
#include <memory>

#include "certmgr/Object.h"

namespace QelCertMgrc {

void Object::AddAttribute(const AttributeBase& attribute)
{
    std::unique_ptr<AttributeBase> copy(attribute.Clone());
    AdditionalAttributes.push_back(copy.get());
    copy.release();
}

} // namespace QelCertMgrc
