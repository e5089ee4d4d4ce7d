// The English text of a status: the failing library's prefix and the
// message of its code.
#pragma once

#include <cstdint>
#include <string>

namespace QelPennon {

// Empty for 0, the NTE_ codes and any code of no family.
std::wstring ErrorMessageText(int32_t status);

} // namespace QelPennon
