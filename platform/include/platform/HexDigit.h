// The value of one hexadecimal digit, for every reader of hexadecimal text.
#pragma once

namespace qelwin {

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for any other character.
int HexDigitValue(char c);

} // namespace qelwin
