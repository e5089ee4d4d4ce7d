// Classifies every PAdES-BES signature of a document into a PAdES level
// from what follows it: 1 a signing-certificate attribute, 2 a signature or
// document time stamp, 3 validation data added after that, 4 a document
// time stamp after the validation data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QelPades2Lib {

class SignedPadesBase;

class SignatureTypeDetector {
public:
    virtual ~SignatureTypeDetector();

    // Sets the level and profile list of every PAdES-BES signature; the
    // number of signatures.
    size_t Detect(SignedPadesBase& document);
    // Whether the store received validation data in the revisions after
    // signature index-1 up to that of signature `index` (for index 0: as of
    // its revision); StdLibException 100 past the end of the list.
    virtual bool HasValidationData(SignedPadesBase& document, size_t index);

    // The profile codes of a level.
    static std::vector<int32_t> ProfilesOf(int32_t level);
};

} // namespace QelPades2Lib
