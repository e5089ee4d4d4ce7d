// A CK_ATTRIBUTE array encoded from typed attributes; owns the values and
// wipes them when it frees them.
#pragma once

#include <vector>

#include "certmgr/Attribute.h"

namespace QelCertMgrc {

class AttributeTemplate {
public:
    // Encodes each attribute in order; a failing Encode frees what was
    // built and passes on.
    explicit AttributeTemplate(const qelstd::QelVector<const AttributeBase*>& attributes);
    ~AttributeTemplate();
    AttributeTemplate(const AttributeTemplate&) = delete;
    AttributeTemplate& operator=(const AttributeTemplate&) = delete;

    CK_ATTRIBUTE_PTR Data() { return entries_.empty() ? nullptr : entries_.data(); }
    CK_ULONG Count() const { return entries_.size(); }

private:
    void FreeValues();
    std::vector<CK_ATTRIBUTE> entries_;
    // The encoded length of each value, kept apart from what a module may
    // write into the entries.
    std::vector<CK_ULONG> sizes_;
};

} // namespace QelCertMgrc
