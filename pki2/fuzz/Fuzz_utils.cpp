// The text readers of Utils over the same input: Base64 both ways, hexadecimal,
// the container-name date (the bytes read as UTF-8) and version texts (split
// at the first zero byte into two versions).
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelPKI2Lib;
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        qelstd::QelArray<unsigned char> bytes;
        Utils::Base64Decode(input.c_str(), bytes);
        if (!bytes.empty()) {
            qelstd::QelBasicString<char> text;
            Utils::Base64Encode(bytes, text, Utils::CrLf);
            qelstd::QelArray<unsigned char> again;
            Utils::Base64Decode(text, again);
            if (again != bytes)
                std::abort();
        }
    } catch (const QelPKI2Exception&) {
    }
    qelstd::QelArray<unsigned char> hex;
    Utils::HexStr2Bin(input, hex);
    if (hex.size() != (input.size() + 1) / 2)
        std::abort();
    const std::wstring wide = Utils::MultiByte2WideChar(input, "UTF-8");
    Utils::GetDateFromContainerName(qelstd::QelBasicString<wchar_t>(wide));
    const size_t zero = input.find('\0');
    const std::string first = input.substr(0, zero);
    const std::string second = zero == std::string::npos ? std::string() : input.substr(zero + 1);
    if (Utils::IsLessThanVersion(first, second) && Utils::IsLessThanVersion(second, first))
        std::abort();
    Utils::GetDateTimeStr(static_cast<int64_t>(size) * 1000003, false, first.substr(0, 8), "cs_CZ");
    return 0;
}
