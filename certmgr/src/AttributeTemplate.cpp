/*
 * Encodes a list of attributes into PKCS#11 records and owns their buffers, which are wiped before
 * they are freed.
 */
#include "certmgr/AttributeTemplate.h"

#include "platform/SecureWipe.h"

#include <cstdlib>

namespace QelCertMgrc {

AttributeTemplate::AttributeTemplate(const qelstd::QelVector<const AttributeBase*>& attributes)
{
    // With the space reserved, push_back cannot throw and lose a buffer just encoded.
    entries_.reserve(attributes.size());
    try {
        for (const AttributeBase* attribute : attributes)
            entries_.push_back(attribute->Encode());
    } catch (...) {
        // The destructor does not run when a constructor throws.
        FreeValues();
        throw;
    }
}

AttributeTemplate::~AttributeTemplate() { FreeValues(); }

void AttributeTemplate::FreeValues()
{
    // Import templates carry private key values.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->pValue)
            qelwin::SecureWipe(it->pValue, it->ulValueLen);
        std::free(it->pValue);
    }
    entries_.clear();
}

} // namespace QelCertMgrc
