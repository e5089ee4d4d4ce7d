// Which certificates of the user key store a caller accepts: serial
// numbers, or subject names and e-mail addresses read from JSON text
// {"SubjectNames": [{"GivenName": .., "Surname": .., "Email": ..}, ...]}.
#pragma once

#include "Certificate.h"

#include <string>
#include <vector>

namespace QelPennonExt {

struct CertificateFilter {
    std::vector<SubjectNames> subjectEntries;
    std::vector<std::string> serialNumbers;
    bool serialsAreHex = false;

    // The serial test and the subject test both pass (an empty list passes).
    bool Accepts(const Certificate& certificate) const;
};

// The subject entries of the JSON text; 0x8782001c (thrown) for a text that
// is not JSON or of another shape. The JSON null accepts every certificate.
CertificateFilter ParseCertificateFilter(const std::string& text);

// A filter of the serial numbers in a list separated by ";": spaces, tabs,
// CR and LF around each are dropped; a final empty piece after a trailing
// ";" (or an empty list) is no item.
CertificateFilter SerialNumberFilter(const std::string& serials, bool hexadecimal);

} // namespace QelPennonExt
