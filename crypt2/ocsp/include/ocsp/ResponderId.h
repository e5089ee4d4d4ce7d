// The responder of an OCSP response: by name (printed text) or by the hash
// of its key; the other member stays empty.
#pragma once

#include <string>
#include <vector>

namespace QelOcsp2Lib {

struct ResponderId {
    std::wstring name;
    std::vector<unsigned char> keyHash;
};

} // namespace QelOcsp2Lib
