#include "CipherAlgorithm.h"

#include "ExtText.h"

#include <vector>

namespace QelPennonExt {

bool ParseCipherAlgorithm(const std::string& text, CipherAlgorithm& algorithm)
{
    const std::vector<std::string> pieces = SplitSlash(text);
    if (pieces.size() < 2 || pieces[0] != "AES")
        return false;
    CipherAlgorithm parsed;
    if (pieces[1] == "ECB")
        parsed.mode = 1;
    else if (pieces[1] == "CBC")
        parsed.mode = 2;
    else
        return false;
    if (pieces.size() >= 3) {
        if (pieces[2] != "PKCS5PADDING")
            return false;
        parsed.noPadding = 0;
    }
    algorithm = parsed;
    return true;
}

int32_t CipherNumber(const std::string& cipherName, long long bits)
{
    if (cipherName != "AES")
        return 0;
    switch (bits) {
    case 128:
        return 2;
    case 192:
        return 3;
    case 256:
        return 4;
    default:
        return 0;
    }
}

} // namespace QelPennonExt
