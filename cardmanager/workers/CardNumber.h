// The card number as the card manager shows it, from the serial-number
// bytes a card reports (Gemalto cards report 16).
#pragma once

#include <QString>

#include <vector>

// Digits only: "%1 %2 %3 %4" of the characters 1-4, 5-8, 9-12 and 13-16
// (a shorter number gives shorter or empty groups, a longer one loses the
// rest); otherwise "0x" and the bytes in upper-case hexadecimal. No bytes
// throw qelstd::StdLibException 100.
QString FormatCardNumber(const std::vector<unsigned char>& bytes);
