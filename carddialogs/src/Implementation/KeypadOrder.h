#pragma once
// The order of the on-screen keypad's digits.

#include <array>

namespace QelCardDialogs::Implementation {

// 1 to 9 then 0; shuffled uniformly from the cryptographic random source
// when asked (throws std::runtime_error when that source fails).
std::array<int, 10> KeypadOrder(bool shuffle);

} // namespace QelCardDialogs::Implementation
