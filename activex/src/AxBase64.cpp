#include "activex/AxBase64.h"

#include <platform/Base64Codec.h>

#include <cstdint>

namespace qelax {

std::string AxBase64Encode(const std::string& bytes) {
    std::string out;
    qelwin::Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), qelwin::Base64EncodeRules(), out);
    return out;
}

// Decodes up to the first character outside the alphabet ("=" included); a
// short last group gives what its characters hold.
std::string AxBase64Decode(const std::string& text) {
    qelwin::Base64DecodeRules rules;
    rules.other = qelwin::Base64DecodeRules::Other::Stop;
    rules.padding = qelwin::Base64DecodeRules::Padding::AsOther;
    rules.shortAtEnd = qelwin::Base64DecodeRules::ShortGroup::Decode;
    bool ok = false;
    std::string out(qelwin::Base64DecodedBound(text.size()), '\0');
    out.resize(qelwin::Base64Decode(text.data(), text.size(), rules, reinterpret_cast<uint8_t*>(&out[0]), out.size(),
                                    ok));
    return out;
}

} // namespace qelax
