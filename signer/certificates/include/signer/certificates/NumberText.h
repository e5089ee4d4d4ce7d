// Numbers of the registry stores as decimal text.
#pragma once

#include <cstdint>
#include <string>

// No leading zeros, "-" for a negative number.
std::string NumToStr(int32_t number);
// The decimal integer at the start of the text (an optional sign, then
// digits); 0 when there is none; values beyond 32 bits are held at the
// nearest limit.
int StrToNum(const std::string& text);
