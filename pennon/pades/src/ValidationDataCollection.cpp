/*
 * Collects certificates, CRLs and OCSP responses from their DER form. Each Add method catches
 * whatever parsing throws, logs a warning and leaves the entry out, so one damaged item does not
 * cost the caller the others. Callers therefore cannot tell from the call that an entry was
 * dropped.
 */
#include "pades/ValidationDataCollection.h"

#include <climits>

namespace QelPades2Lib {
namespace {

// The parsing constructors are given an int length. A size above INT_MAX is capped, since a plain
// cast could turn it negative: 3000000000 becomes 2147483647.
int IntSize(const std::vector<unsigned char>& der)
{
    return der.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(der.size());
}

} // namespace

void ValidationDataCollection::Clear()
{
    certificates.clear();
    crls.clear();
    ocspResponses.clear();
}

void ValidationDataCollection::AddCertificate(const std::vector<unsigned char>& der, const Logger& log)
{
    // If the constructor throws, emplace_back adds nothing, and the entries already in the list
    // stay as they are.
    try {
        certificates.emplace_back(der.data(), IntSize(der));
    } catch (...) {
        log.Warning(L"AddCertificateToCollection: A damaged certificate encountered. Ignoring...");
    }
}

void ValidationDataCollection::AddCrl(const std::vector<unsigned char>& der, const Logger& log)
{
    try {
        crls.emplace_back(der.data(), IntSize(der));
    } catch (...) {
        log.Warning(L"AddCRLToCollection: A damaged CRL encountered. Ignoring...");
    }
}

void ValidationDataCollection::AddOcspResponse(const std::vector<unsigned char>& der, const Logger& log)
{
    try {
        // Decoding goes into a local object first, so that a response reaches the list only after
        // it has been parsed completely.
        QelOcsp2Lib::OcspResponse response;
        response.Decode(der);
        ocspResponses.push_back(response);
    } catch (...) {
        log.Warning(L"AddOCSPResponseToCollection: A damaged OCSP response encountered. Ignoring...");
    }
}

} // namespace QelPades2Lib
