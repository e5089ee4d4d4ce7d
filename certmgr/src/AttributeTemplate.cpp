#include "certmgr/AttributeTemplate.h"

#include <cstdlib>

#include "platform/SecureWipe.h"

namespace QelCertMgrc {

AttributeTemplate::AttributeTemplate(const qelstd::QelVector<const AttributeBase*>& attributes)
{
    entries_.reserve(attributes.size());
    sizes_.reserve(attributes.size());
    try {
        for (const AttributeBase* attribute : attributes) {
            entries_.push_back(attribute->Encode());
            sizes_.push_back(entries_.back().ulValueLen);
        }
    } catch (...) {
        FreeValues();
        throw;
    }
}

AttributeTemplate::~AttributeTemplate() { FreeValues(); }

void AttributeTemplate::FreeValues()
{
    // A template may carry a key's secret components or a PIN: the values
    // are wiped by the size they were encoded with before they go.
    for (size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i].pValue && i < sizes_.size())
            qelwin::SecureWipe(entries_[i].pValue, sizes_[i]);
        std::free(entries_[i].pValue);
    }
    entries_.clear();
    sizes_.clear();
}

} // namespace QelCertMgrc
