#include "certmgr/AttributeTemplate.h"

#include <cstdlib>

namespace QelCertMgrc {

AttributeTemplate::AttributeTemplate(const qelstd::QelVector<const AttributeBase*>& attributes)
{
    entries_.reserve(attributes.size());
    try {
        for (const AttributeBase* attribute : attributes)
            entries_.push_back(attribute->Encode());
    } catch (...) {
        FreeValues();
        throw;
    }
}

AttributeTemplate::~AttributeTemplate() { FreeValues(); }

void AttributeTemplate::FreeValues()
{
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        std::free(it->pValue);
    entries_.clear();
}

} // namespace QelCertMgrc
